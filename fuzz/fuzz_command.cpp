// The command splitter: any line is split or refused with a message, never anything else.
#include "FuzzInput.h"
#include "QivEngine.h"
#include "QivErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString line = FuzzText(data, size);
    TCmdData cmd;
    try {
        ParseCommand(line, cmd);
    } catch (const EQivError &) {
        // Only a line that is not a command is refused.
        FUZZ_CHECK(line.isEmpty() || line.front() != QLatin1Char('@'));
        return 0;
    }
    FUZZ_CHECK(!line.isEmpty() && line.front() == QLatin1Char('@'));
    // The name ends at the first blank; parameters never hold more than the line.
    FUZZ_CHECK(!cmd.Name.contains(QLatin1Char(' ')));
    FUZZ_CHECK(line.mid(1).startsWith(cmd.Name));
    qsizetype total = cmd.Name.size();
    for (const QString &param : cmd.Params) {
        total += param.size();
    }
    FUZZ_CHECK(total <= line.size());
    // A second split of the same line gives the same parts.
    TCmdData again;
    ParseCommand(line, again);
    FUZZ_CHECK(again.Name == cmd.Name && again.Params == cmd.Params);

    // The scans the step uses on character lines stay inside the line.
    for (const qsizetype from : { qsizetype(-3), qsizetype(0), line.size() / 2, line.size() + 2 }) {
        const qsizetype at = ScanTo(line, from, u"(:.");
        FUZZ_CHECK(at >= 0 && at <= line.size());
        FUZZ_CHECK(CopyRange(line, from < 0 ? 0 : from, at).size() <= line.size());
    }
    return 0;
}

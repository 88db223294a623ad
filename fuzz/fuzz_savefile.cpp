// The save reader: any bytes are read or refused with a message, at no more memory than the
// limits allow (libFuzzer stops a run past 2 GB). The first byte chooses what the rest is:
// odd, a file as it lies on the disk; even, a body, sealed here with its header and hash so
// that the fuzzer gets past the hash, of format 2 when the byte's second bit is set and of
// format 1 otherwise. What is read is written again and reads back the same, and the slot
// page's summary of the file is what loading it reads.
#include <QCryptographicHash>
#include <QtEndian>

#include "FuzzInput.h"
#include "QivErrors.h"
#include "QivVariables.h"
#include "SaveFile.h"

namespace {

QByteArray Sealed(const QByteArray &body, quint32 version)
{
    char header[8];
    qToBigEndian<quint32>(version, header);
    qToBigEndian<quint32>(quint32(body.size()), header + 4);
    return QByteArrayLiteral("QIVSAVE\n") + QByteArray(header, sizeof header) + body
        + QCryptographicHash::hash(body, QCryptographicHash::Sha256);
}

QList<TQivVariable> Locals(const QList<TQivVariable> &variables)
{
    QList<TQivVariable> locals;
    for (const TQivVariable &var : variables) {
        if (!IsGlobalName(var.Name)) {
            locals.append(var);
        }
    }
    return locals;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if ((data[0] & 1) == 0) {
        bytes = Sealed(bytes, (data[0] & 2) != 0 ? TSaveFile::Version : 1);
    }
    const QString path = FuzzFile(QStringLiteral("slot.qsave"), bytes);
    TSaveInfo summary;
    bool summaryRead = false;
    try {
        summary = TSaveFile::ReadInfo(path);
        summaryRead = true;
    } catch (const EQivError &e) {
        FUZZ_CHECK(e.Message().startsWith(QLatin1String("Cannot load the save \"")));
    }

    TSaveData first;
    try {
        first = TSaveFile::Read(bytes);
    } catch (const EQivError &e) {
        FUZZ_CHECK(!e.Message().isEmpty());
        return 0;
    }
    // A save that loads shows its own summary on the slot page.
    FUZZ_CHECK(summaryRead);
    FUZZ_CHECK(summary.Story == first.Info.Story && summary.Script == first.Info.Script);
    FUZZ_CHECK(summary.Time == first.Info.Time && summary.Chapter == first.Info.Chapter);
    FUZZ_CHECK(summary.Section == first.Info.Section && summary.Words == first.Info.Words);
    FUZZ_CHECK(summary.Thumbnail.size() == first.Info.Thumbnail.size());

    // Written again, it reads back as it was, and writes the same bytes once more.
    const QByteArray again = TSaveFile::Bytes(first);
    TSaveData second;
    try {
        second = TSaveFile::Read(again);
    } catch (const EQivError &e) {
        std::fprintf(stderr, "a save written again is refused: %s\n", e.what());
        std::abort();
    }
    FUZZ_CHECK(second.ScriptLines == first.ScriptLines);
    FUZZ_CHECK(second.State.Place == first.State.Place);
    FUZZ_CHECK(second.State.Variables == Locals(first.State.Variables));
    FUZZ_CHECK(second.State.Characters == first.State.Characters);
    FUZZ_CHECK(second.State.MenuItems == first.State.MenuItems);
    FUZZ_CHECK(second.State.MenuBox.Items == first.State.MenuBox.Items);
    FUZZ_CHECK(second.State.ScreenObjects.size() == first.State.ScreenObjects.size());
    FUZZ_CHECK(second.Info.Thumbnail.size() == first.Info.Thumbnail.size());
    FUZZ_CHECK(TSaveFile::Bytes(second) == again);
    return 0;
}

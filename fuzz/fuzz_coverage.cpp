// The coverage reader: any text is read or refused with a message, and gives a count for each
// line of a small fixed story with an include: -1 for a line the text says nothing of or that
// is never played. What is read is written again as a tracefile and reads back the same.
// Source names in the text are taken in the story's folder, so that the corpus does not
// depend on where that folder is.
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Coverage.h"
#include "FuzzInput.h"
#include "QivEngine.h"
#include "QivErrors.h"

namespace {

const char *const Story = "// The story that the tracefiles cover.\n"
                          "#start\n"
                          "@bg red\n"
                          "Anna: The first page.\n"
                          "\n"
                          "@include parts/scene.qiv\n"
                          "@goto start\n";
const char *const Scene = "#scene\n"
                          "// A comment is never played.\n"
                          "@wait 10\n"
                          "Tom: The second page.\n";

struct TFixture
{
    TFixture()
    {
        QDir(Dir.path()).mkpath(QStringLiteral("parts"));
        for (const auto &[name, text] :
            { std::pair { "story.qiv", Story }, std::pair { "parts/scene.qiv", Scene } }) {
            QFile file(Dir.filePath(QLatin1String(name)));
            FUZZ_CHECK(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        Doc.LoadScript(Dir.filePath(QStringLiteral("story.qiv")));
        FUZZ_CHECK(Doc.HasSourceFile(QStringLiteral("parts/scene.qiv")));
    }

    // Under TMPDIR: scripts/fuzz.sh points it at memory where the machine has some.
    QTemporaryDir Dir;
    TQivParser Doc;
};

const TFixture &Fixture()
{
    static const TFixture fixture;
    return fixture;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const TFixture &fixture = Fixture();
    const TQivParser &doc = fixture.Doc;
    QByteArray lcov(reinterpret_cast<const char *>(data), qsizetype(size));
    lcov.replace("SF:", "SF:" + QFile::encodeName(fixture.Dir.path()) + '/');

    std::vector<int64_t> counts;
    try {
        counts = CoverageFromLcov(doc, lcov);
    } catch (const EQivError &e) {
        FUZZ_CHECK(!e.Message().isEmpty());
        return 0;
    }
    FUZZ_CHECK(counts.size() == size_t(doc.LineCount()));
    std::vector<uint32_t> runs(counts.size(), 0);
    for (size_t i = 0; i < counts.size(); ++i) {
        FUZZ_CHECK(counts[i] >= -1);
        FUZZ_CHECK(counts[i] == -1 || IsCoveredLine(doc.Lines().at(qsizetype(i))));
        if (counts[i] > std::numeric_limits<uint32_t>::max()) {
            // Counts a run of the story cannot reach do not go back into a tracefile.
            return 0;
        }
        runs[i] = uint32_t(std::max<int64_t>(counts[i], 0));
    }

    // Each file of the story is there once, so every count comes back on its own line, and
    // the lines never played stay without one.
    const std::vector<int64_t> back
        = CoverageFromLcov(doc, CoverageToLcov(doc, runs, QStringLiteral("fuzz")));
    FUZZ_CHECK(back.size() == counts.size());
    for (size_t i = 0; i < back.size(); ++i) {
        const bool played = IsCoveredLine(doc.Lines().at(qsizetype(i)));
        FUZZ_CHECK(back[i] == (played ? int64_t(runs[i]) : -1));
    }
    return 0;
}

// The script loader with includes. The input is up to eight files separated by NUL bytes:
// the script first, then a.qiv .. g.qiv (c.qiv and d.qiv in a folder "Parts", which the
// script may name in any case). Loading succeeds or fails with a message; a loaded script
// holds no include directive any more. The line bound is lowered so that includes that
// multiply are met often and cheaply.
#include <algorithm>
#include <iterator>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FilenameUtils.h"
#include "FuzzInput.h"
#include "QivEngine.h"
#include "QivErrors.h"

namespace {

constexpr qint64 MaxLines = 100000;

const char *const FileNames[]
    = { "story.qiv", "a.qiv", "b.qiv", "Parts/c.qiv", "Parts/d.qiv", "e.qiv", "f.qiv", "g.qiv" };

QTemporaryDir &Folder()
{
    // Under TMPDIR: scripts/fuzz.sh points it at memory where the machine has some.
    static QTemporaryDir dir;
    static const bool made = QDir(dir.path()).mkpath(QStringLiteral("Parts"));
    (void)made;
    return dir;
}

bool IsIncludeLine(const QString &line)
{
    if (line.isEmpty() || line.front() != QLatin1Char('@')) {
        return false;
    }
    TCmdData cmd;
    ParseCommand(line, cmd);
    return cmd.Name.compare(QLatin1String("include"), Qt::CaseInsensitive) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir &dir = Folder();
    // A fingerprint of what each file holds now, so that only a file that changes is written
    // again. Nothing stays allocated from one run to the next: libFuzzer takes memory that
    // outlives a run for a leak and checks the whole heap after it.
    static uint64_t written[std::size(FileNames)] = {};
    const auto *bytes = reinterpret_cast<const char *>(data);
    size_t start = 0;
    qsizetype rootLines = 0;
    for (size_t i = 0; i < std::size(FileNames); ++i) {
        const QString path = dir.filePath(QLatin1String(FileNames[i]));
        const bool present = start <= size;
        size_t end = start;
        while (present && end < size && bytes[end] != '\0') {
            ++end;
        }
        const QByteArrayView content(bytes + start, present ? qsizetype(end - start) : 0);
        if (i == 0) {
            rootLines = content.count('\n') + content.count('\r') + 1;
        }
        // FNV-1a over the bytes, and 0 for a file that is not there.
        uint64_t print = 0;
        if (present) {
            print = 14695981039346656037ull;
            for (const char c : content) {
                print = (print ^ static_cast<unsigned char>(c)) * 1099511628211ull;
            }
            print |= 1;
        }
        start = end + 1;
        if (print == written[i]) {
            continue;
        }
        if (present) {
            QFile file(path);
            FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            FUZZ_CHECK(file.write(content.data(), content.size()) == content.size());
        } else {
            QFile::remove(path);
        }
        written[i] = print;
    }

    TQivParser doc;
    doc.SetMaxScriptLines(MaxLines);
    try {
        doc.LoadScript(dir.filePath(QStringLiteral("story.qiv")));
    } catch (const EQivError &e) {
        FUZZ_CHECK(!e.Message().isEmpty());
        FUZZ_CHECK(doc.LineCount() == 0);
        ClearFolderCache();
        return 0;
    }
    FUZZ_CHECK(doc.LineCount() <= std::max<qint64>(MaxLines, rootLines));
    for (const QString &line : doc.Lines()) {
        FUZZ_CHECK(!IsIncludeLine(line));
    }
    ClearFolderCache();
    return 0;
}

// Loading scripts: encodings, line breaks, includes, labels, the call stack, cursor
// notifications and resource lookup.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "FilenameUtils.h"
#include "QivEngine.h"
#include "QivErrors.h"
#include "TestHelpers.h"
#include "TextFiles.h"

namespace {

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QVERIFY(WriteFileAt(path, bytes));
}

} // namespace

class TstScriptDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void encodings_data();
    void encodings();
    void lineBreaks_data();
    void lineBreaks();
    void readInPieces_data();
    void readInPieces();
    void readFileBytes();
    void scriptFolder();
    void oddFilesLoadAsText();
    void includes();
    void includeErrors_data();
    void includeErrors();
    void includeCycles_data();
    void includeCycles();
    void includeLimits_data();
    void includeLimits();
    void labels_data();
    void labels();
    void callStack();
    void cursorBatches();
    void findFileExt();
    void caseInsensitiveLookup();
    void appDataFolder();

private:
    QString Path(const QString &name) const { return FDir->filePath(name); }

    std::unique_ptr<QTemporaryDir> FDir;
};

void TstScriptDocument::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TstScriptDocument::encodings_data()
{
    const QString text = QString::fromUtf8("Anna: Grüße, “hi” €");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QString lines = text + "\r\n#end";
    QTest::addRow("utf-8") << lines.toUtf8() << text;
    QTest::addRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF") + lines.toUtf8() << text;
    QTest::addRow("utf-16 le") << Utf16(lines, false, true) << text;
    QTest::addRow("utf-16 be") << Utf16(lines, true, true) << text;
    // Without a mark: the NULs of the high bytes tell the order.
    QTest::addRow("utf-16 le without mark") << Utf16(lines, false, false) << text;
    QTest::addRow("utf-16 be without mark") << Utf16(lines, true, false) << text;
    // 0x80 is the euro sign and 0x93/0x94 curly quotes in Windows-1252.
    QTest::addRow("windows-1252") << QByteArray("Anna: Gr\xFC\xDF"
                                                "e, \x93hi\x94 \x80\r\n#end")
                                  << text;
}

void TstScriptDocument::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    WriteBytes(Path("enc.qiv"), bytes);
    TQivParser doc;
    doc.LoadScript(Path("enc.qiv"));
    QCOMPARE(doc.Lines(), (QStringList { expected, "#end" }));
}

void TstScriptDocument::lineBreaks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::addRow("lf") << QByteArray("a\nb\n") << QStringList { "a", "b" };
    QTest::addRow("cr") << QByteArray("a\rb") << QStringList { "a", "b" };
    QTest::addRow("cr lf") << QByteArray("a\r\nb\r\n") << QStringList { "a", "b" };
    QTest::addRow("mixed with empty lines")
        << QByteArray("a\r\n\r\n\nb\r\r") << QStringList { "a", "", "", "b", "" };
    QTest::addRow("nothing trimmed") << QByteArray("  a \t\n") << QStringList { "  a \t" };
    QTest::addRow("empty file") << QByteArray() << QStringList {};
}

void TstScriptDocument::lineBreaks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    WriteBytes(Path("lines.qiv"), bytes);
    TQivParser doc;
    doc.LoadScript(Path("lines.qiv"));
    QCOMPARE(doc.Lines(), lines);
}

void TstScriptDocument::oddFilesLoadAsText()
{
    // Every byte value, NUL included, in a file that is not valid UTF-8.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i) {
        binary += char((i * 37) & 0xFF);
    }
    WriteBytes(Path("binary.qiv"), binary);
    TQivParser doc;
    doc.LoadScript(Path("binary.qiv"));
    QVERIFY(doc.LineCount() > 10);
    // Not UTF-8, so each byte is one Windows-1252 character: nothing is dropped.
    QCOMPARE(DecodeText(binary).size(), binary.size());
    QCOMPARE(DecodeText("\x80\x9F\xFF"), QString::fromUtf8("\u20AC\u0178\u00FF"));

    const QByteArray longLine = "@cmd " + QByteArray(1 << 20, 'a') + ",b\n#after";
    WriteBytes(Path("long.qiv"), longLine);
    doc.LoadScript(Path("long.qiv"));
    QCOMPARE(doc.LineCount(), 2);
    TCmdData cmd;
    ParseCommand(doc.Lines().first(), cmd);
    QCOMPARE(cmd.Params.size(), 2);
    QCOMPARE(cmd.Params.first().size(), 1 << 20);
    QCOMPARE(doc.FindLabel("after"), 1);
}

void TstScriptDocument::readInPieces_data()
{
    // Files are read a mebibyte at a time; what straddles two pieces must read as if the
    // file had been decoded whole.
    constexpr int Piece = 1 << 20;
    const QByteArray fill(Piece, 'a');
    QTest::addColumn<QByteArray>("bytes");
    for (int k = 1; k <= 3; ++k) {
        // U+1D11E is four bytes in UTF-8; k of them end the first piece.
        QTest::addRow("utf-8 character split after %d bytes", k)
            << fill.left(Piece - k) + "\xF0\x9D\x84\x9E\n\xC3\xA9nd";
    }
    QTest::addRow("cr lf split") << fill.left(Piece - 1) + "\r\nb";
    QTest::addRow("cr ends a piece") << fill.left(Piece - 1) + "\rb\r";
    const QString units = QString(Piece / 2 - 1, 'a') + QString::fromUtf8("\xF0\x9D\x84\x9E\nz");
    QTest::addRow("utf-16 le surrogates split") << Utf16(units, false, true);
    QTest::addRow("utf-16 be surrogates split") << Utf16(units, true, true);
    QTest::addRow("windows-1252 found in a later piece") << fill + fill + "\r\n\x93hi\x94 \x80";
    QTest::addRow("no-break space begins a piece")
        << "\xEF\xBB\xBF" + fill.left(Piece - 1) + "\n\xEF\xBB\xBFx\n";
}

void TstScriptDocument::readInPieces()
{
    QFETCH(QByteArray, bytes);
    WriteBytes(Path("pieces.qiv"), bytes);
    const QStringList expected = SplitLines(DecodeText(bytes));
    QVERIFY(expected.size() > 1);
    const QStringList lines = ReadTextLines(Path("pieces.qiv"));
    QCOMPARE(lines.size(), expected.size());
    QVERIFY(lines == expected);
}

// Whole files read as bytes stop at their bound, wherever the size they say.
void TstScriptDocument::readFileBytes()
{
    constexpr qint64 bound = 1 << 20;
    const QByteArray full(bound, 'x');
    WriteBytes(Path("full.info"), full);
    QCOMPARE(ReadFileBytes(Path("full.info"), bound), full);
    WriteBytes(Path("over.info"), full + 'x');
    try {
        ReadFileBytes(Path("over.info"), bound);
        QFAIL("a file past the bound was read");
    } catch (const EQivError &e) {
        QCOMPARE(e.Message(), "Cannot open file \"" + Path("over.info") + "\". Larger than 1 MB");
    }
    // The system's own files say they are empty.
    QVERIFY(ReadFileBytes("/proc/self/status", bound).contains("Name:"));
}

void TstScriptDocument::scriptFolder()
{
    WriteBytes(Path("sub/story.qiv"), "#start\n");
    TQivParser doc;
    QVERIFY(doc.ScriptFolder().isEmpty());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(Path("sub"));
    doc.LoadScript("story.qiv");
    QDir::setCurrent(previous);
    const QString folder = QFileInfo(Path("sub")).canonicalFilePath() + "/";
    QCOMPARE(QFileInfo(doc.ScriptFolder()).canonicalFilePath() + "/", folder);
    QVERIFY(doc.ScriptFolder().endsWith("sub/"));
    QCOMPARE(doc.ImagesFolder(), doc.ScriptFolder() + "images/");
    QCOMPARE(doc.FontsFolder(), doc.ScriptFolder() + "fonts/");
    // Loading never changes the process's folder.
    QCOMPARE(QDir::currentPath(), previous);
}

void TstScriptDocument::includes()
{
    // parts.qiv begins with a directive of its own and lives in a subfolder named with
    // a backslash, as stories written on Windows do; empty.qiv just vanishes.
    WriteBytes(Path("story.qiv"),
        "#start\n@INCLUDE parts\\one.qiv\nmiddle\n@include empty.qiv, ignored.qiv\nend\n");
    WriteBytes(Path("parts/one.qiv"), "@include two.qiv\none\n");
    WriteBytes(Path("two.qiv"), "two\n@Include three.qiv\n");
    WriteBytes(Path("three.qiv"), "three");
    WriteBytes(Path("empty.qiv"), "");
    WriteBytes(Path("twice.qiv"), "@include three.qiv\n@include three.qiv\n");

    TQivParser doc;
    int loaded = 0;
    doc.FOnLoaded = [&](TQivParser *) { ++loaded; };
    doc.LoadScript(Path("story.qiv"));
    QCOMPARE(doc.Lines(), (QStringList { "#start", "two", "three", "one", "middle", "end" }));
    QCOMPARE(loaded, 1);
    // Every line knows the file it came from, named as the script names it, and its line
    // there; the stretch after an include goes on where the directive stood.
    const QString main = Path("story.qiv");
    const QList<std::pair<QString, int>> origins { { main, 0 }, { "two.qiv", 0 },
        { "three.qiv", 0 }, { "parts\\one.qiv", 1 }, { main, 2 }, { main, 4 } };
    for (int i = 0; i < doc.LineCount(); ++i) {
        const TLineOrigin origin = doc.Origin(i);
        QCOMPARE(std::make_pair(origin.File, origin.Line), origins.at(i));
    }
    QCOMPARE(doc.Origins().size(), 6);
    // A file's line is found by the name the script uses or by its last part.
    QCOMPARE(doc.FindSourceLine(main, 4), 5);
    QCOMPARE(doc.FindSourceLine("story.qiv", 2), 4);
    QCOMPARE(doc.FindSourceLine("parts/one.qiv", 1), 3);
    QCOMPARE(doc.FindSourceLine("one.qiv", 1), 3);
    QCOMPARE(doc.FindSourceLine("one.qiv", 0), -1); // the directive itself is gone
    QCOMPARE(doc.FindSourceLine("story.qiv", 5), -1);
    QCOMPARE(doc.FindSourceLine("other.qiv", 0), -1);

    // The same file twice side by side is not a cycle.
    doc.LoadScript(Path("twice.qiv"));
    QCOMPARE(doc.Lines(), (QStringList { "three", "three" }));
}

void TstScriptDocument::includeErrors_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("message");
    QTest::addRow("no file") << QByteArray("a\n@include\n")
                             << "Invalid include directive - no file specified.";
    QTest::addRow("missing file")
        << QByteArray("@include nowhere.qiv\n")
        << "Cannot open file \"DIR/nowhere.qiv\". No such file or directory";
    // Reading them would block for ever or never end.
    QTest::addRow("a FIFO") << QByteArray("@include pipe.qiv\n")
                            << "Cannot open file \"DIR/pipe.qiv\". Not a regular file";
    QTest::addRow("a device") << QByteArray("@include zero.qiv\n")
                              << "Cannot open file \"DIR/zero.qiv\". Not a regular file";
    // Nothing outside the story's folder is read.
    QTest::addRow("an absolute name") << QByteArray("@include /etc/passwd\n")
                                      << "File outside the story's folder: \"/etc/passwd\"";
    QTest::addRow("a name above the folder")
        << QByteArray("@include sub/../../story.qiv\n")
        << "File outside the story's folder: \"sub/../../story.qiv\"";
    QTest::addRow("a folder") << QByteArray("@include folder.qiv\n")
                              << "Cannot open file \"DIR/folder.qiv\". Is a directory";
}

void TstScriptDocument::includeErrors()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, message);
    WriteBytes(Path("story.qiv"), script);
    ::mkfifo(QFile::encodeName(Path("pipe.qiv")).constData(), 0600);
    QDir().mkpath(Path("folder.qiv"));
    QFile::link("/dev/zero", Path("zero.qiv"));
    TQivParser doc;
    bool loaded = false;
    doc.FOnLoaded = [&](TQivParser *) { loaded = true; };
    try {
        doc.LoadScript(Path("story.qiv"));
        QFAIL("the load succeeded");
    } catch (const EQivError &e) {
        QCOMPARE(e.Message(), message.replace("DIR", FDir->path()));
    }
    // Those who show the lines hear that there are none now.
    QVERIFY(loaded);
    QVERIFY(doc.Lines().isEmpty());
    QCOMPARE(doc.CurrentLine(), 0);

    // Asked to, the load notes the failure where the directive stands and goes on without it.
    QList<TIncludeProblem> problems;
    doc.LoadScript(Path("story.qiv"), &problems);
    QVERIFY(loaded);
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.at(0).Message, message);
    QCOMPARE(problems.at(0).Where.File, Path("story.qiv"));
    QCOMPARE(problems.at(0).Where.Line, script.count('\n') - 1);
    QVERIFY(!doc.Lines().join('\n').contains("@include"));
}

void TstScriptDocument::includeCycles_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("culprit");
    // Each entry is "name: text"; the first file is the script.
    QTest::addRow("itself") << QStringList { "story.qiv: line\n@include story.qiv" } << "story.qiv";
    QTest::addRow("through another")
        << QStringList { "story.qiv: @include other.qiv", "other.qiv: @include story.qiv" }
        << "story.qiv";
}

void TstScriptDocument::includeCycles()
{
    QFETCH(QStringList, files);
    QFETCH(QString, culprit);
    for (const QString &file : files) {
        WriteBytes(Path(file.section(": ", 0, 0)), file.section(": ", 1).toUtf8());
    }
    TQivParser doc;
    QVERIFY_THROWS_EXCEPTION(EQivError, doc.LoadScript(Path("story.qiv")));
    try {
        doc.LoadScript(Path("story.qiv"));
    } catch (const EQivError &e) {
        QCOMPARE(e.Message(), QString("Recursive include: \"%1\".").arg(culprit));
    }
    // Noted once, at the directive that closes the cycle; the rest expands.
    QList<TIncludeProblem> problems;
    doc.LoadScript(Path("story.qiv"), &problems);
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.at(0).Message, QString("Recursive include: \"%1\".").arg(culprit));
}

void TstScriptDocument::includeLimits_data()
{
    // Each entry is "name: text"; the first file is the script. "CHAIN a b" stands for
    // files na.qiv .. nb.qiv, each including the next, the last one a line of text.
    // work: the most lines read and directives followed that the load may cost.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("work");
    QTest::addRow("nested 200 deep") << QStringList { "story.qiv: @include n1.qiv", "CHAIN 1 200" }
                                     << "Includes nested deeper than 32: \"n33.qiv\"." << 0 << 100;
    QTest::addRow("nested 32 deep")
        << QStringList { "story.qiv: @include n1.qiv", "CHAIN 1 32" } << "" << 1 << 100;
    // n20 is met first near the top, then again 19 levels down, where its chain of
    // includes goes past the limit.
    QTest::addRow("deep the second time")
        << QStringList { "story.qiv: @include n20.qiv\n@include n1.qiv", "CHAIN 1 40" }
        << "Includes nested deeper than 32: \"n33.qiv\"." << 0 << 200;
    QStringList doubling { "story.qiv: @include d1.qiv" };
    for (int i = 1; i < 25; ++i) {
        doubling.append(QString("d%1.qiv: @include d%2.qiv\n@include d%2.qiv").arg(i).arg(i + 1));
    }
    doubling.append("d25.qiv: line\nline\nline\nline");
    // d4.qiv alone gives 2^23 lines: the second include of it in d3 passes 10,000,000.
    QTest::addRow("each file twice, 25 deep")
        << doubling << "Includes make the script longer than 10000000 lines: \"d4.qiv\"." << 0
        << 100;
    // The same tree ending in an empty file expands to no line at all, yet following its
    // directives would take hours: e10.qiv alone follows 2^23 - 2 of them, twice that passes
    // the bound in e9.qiv.
    QStringList empty { "story.qiv: @include e1.qiv" };
    for (int i = 1; i < 32; ++i) {
        empty.append(QString("e%1.qiv: @include e%2.qiv\n@include e%2.qiv").arg(i).arg(i + 1));
    }
    empty.append("e32.qiv: ");
    QTest::addRow("each file twice, 32 deep, no lines")
        << empty << "Includes are followed more than 10000000 times: \"e10.qiv\"." << 0 << 100;
    QStringList wide { "story.qiv: @include w1.qiv" };
    QString tenTimes;
    for (int i = 0; i < 10; ++i) {
        tenTimes += "@include w%1.qiv\n";
    }
    for (int i = 1; i < 7; ++i) {
        wide.append(QString("w%1.qiv: ").arg(i) + tenTimes.arg(i + 1));
    }
    wide.append("w7.qiv: line");
    QTest::addRow("each file ten times, 1,000,000 lines") << wide << "" << 1000000 << 2500000;
}

void TstScriptDocument::includeLimits()
{
    QFETCH(QStringList, files);
    QFETCH(QString, message);
    QFETCH(int, lines);
    QFETCH(int, work);
    for (const QString &file : files) {
        if (file.startsWith("CHAIN ")) {
            const int first = file.section(' ', 1, 1).toInt();
            const int last = file.section(' ', 2, 2).toInt();
            for (int i = first; i <= last; ++i) {
                WriteBytes(Path(QString("n%1.qiv").arg(i)),
                    i < last ? QString("@include n%1.qiv\n").arg(i + 1).toUtf8() : "line\n");
            }
        } else {
            WriteBytes(Path(file.section(": ", 0, 0)), file.section(": ", 1).toUtf8());
        }
    }
    TQivParser doc;
    try {
        doc.LoadScript(Path("story.qiv"));
        QVERIFY2(message.isEmpty(), "the load succeeded");
        QCOMPARE(doc.LineCount(), lines);
    } catch (const EQivError &e) {
        QCOMPARE(e.Message(), message);
        QCOMPARE(doc.LineCount(), 0);
    }
    QVERIFY2(doc.LoadWork() <= work, qPrintable(QString::number(doc.LoadWork())));
    // Checking notes the failure where it happens and goes on without that directive, under
    // the same bounds: the lines it keeps and the directives it follows.
    QList<TIncludeProblem> problems;
    doc.LoadScript(Path("story.qiv"), &problems);
    QCOMPARE(problems.isEmpty(), message.isEmpty());
    const qint64 bounded = 2 * (TQivParser::MaxScriptLines + doc.LineCount()) + 100;
    QVERIFY2(doc.LoadWork() <= std::max<qint64>(work, bounded),
        qPrintable(QString::number(doc.LoadWork())));
}

void TstScriptDocument::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("line");
    QTest::addRow("other case") << "Start" << 1;
    QTest::addRow("first of two") << "twice" << 3;
    QTest::addRow("empty name") << "" << 5;
    QTest::addRow("trailing blank is part of the name") << "start " << 2;
    QTest::addRow("missing") << "nowhere" << -1;
    QTest::addRow("not a label line") << "middle" << -1;
    QTest::addRow("non-ascii case") << "ÉTÉ" << 6;
}

void TstScriptDocument::labels()
{
    QFETCH(QString, name);
    QFETCH(int, line);
    TQivParser doc;
    doc.SetLines({ "text #middle", "#start", "#Start ", "#twice", "#TWICE", "#", "#été" });
    QCOMPARE(doc.FindLabel(name), line);
}

void TstScriptDocument::callStack()
{
    TQivParser doc;
    doc.SetLines({ "a", "b", "c", "d", "e", "f" });
    QStringList events;
    doc.FOnStackChanged
        = [&](TQivParser *d) { events.append(QString("stack %1").arg(d->StackDepth())); };
    doc.FOnCursorChanged
        = [&](TQivParser *d) { events.append(QString("cursor %1").arg(d->CurrentLine())); };

    try {
        doc.Return();
        QFAIL("return with an empty stack");
    } catch (const EQivError &e) {
        QCOMPARE(e.Message(), "At the top stack level, nowhere to return.");
    }
    QVERIFY(events.isEmpty());

    // The step has moved past the calling line before the call.
    doc.SetCursor(2);
    doc.Call(4);
    doc.SetCursor(5);
    doc.Call(0);
    doc.Call(1);
    QCOMPARE(doc.StackFrames(), (QList<int> { 0, 5, 2 }));
    doc.Return();
    QCOMPARE(doc.CurrentLine(), 0);
    QCOMPARE(events,
        (QStringList { "cursor 2", "stack 1", "cursor 4", "cursor 5", "stack 2", "cursor 0",
            "stack 3", "cursor 1", "stack 2", "cursor 0" }));

    doc.Call(3);
    QCOMPARE(doc.StackDepth(), 3);
    events.clear();
    doc.ClearStack();
    QCOMPARE(doc.StackDepth(), 0);
    QCOMPARE(doc.CurrentLine(), 0);
    QCOMPARE(events, (QStringList { "stack 0", "cursor 0" }));

    // Inside a batch, as during a step, the moves are told once at its end.
    events.clear();
    doc.BeginUpdate();
    doc.Call(4);
    doc.NextLine();
    doc.Return();
    doc.EndUpdate();
    QCOMPARE(events, (QStringList { "stack 1", "stack 0", "cursor 0" }));
}

void TstScriptDocument::cursorBatches()
{
    TQivParser doc;
    doc.SetLines({ "a", "b", "c" });
    int cursorEvents = 0;
    doc.FOnCursorChanged = [&](TQivParser *) { ++cursorEvents; };
    doc.NextLine();
    QCOMPARE(cursorEvents, 1);

    doc.BeginUpdate();
    doc.BeginUpdate();
    doc.NextLine();
    doc.NextLine();
    doc.EndUpdate();
    QCOMPARE(cursorEvents, 1);
    doc.EndUpdate();
    QCOMPARE(cursorEvents, 2);
    QCOMPARE(doc.CurrentLine(), 3);

    // An empty batch still notifies once when it closes.
    doc.BeginUpdate();
    doc.EndUpdate();
    QCOMPARE(cursorEvents, 3);
}

void TstScriptDocument::findFileExt()
{
    WriteBytes(Path("images/room.png"), "x");
    WriteBytes(Path("images/room.bmp"), "x");
    WriteBytes(Path("images/hall.jpg.png"), "x");
    QDir().mkpath(Path("images/dir.jpg"));
    const QString base = Path("images/");
    QCOMPARE(FindFileExt(base + "room", ImageExts), Path("images/room.png"));
    QCOMPARE(FindFileExt(base + "hall.jpg", ImageExts), Path("images/hall.jpg.png"));
    QCOMPARE(FindFileExt(base + "hall", ImageExts), QString());
    // A folder is not a file.
    QCOMPARE(FindFileExt(base + "dir", ImageExts), QString());
}

void TstScriptDocument::caseInsensitiveLookup()
{
    WriteBytes(Path("Images/Room.JPG"), "x");
    WriteBytes(Path("Images/room.jpg"), "x");
    WriteBytes(Path("Images/Hall.Png"), "x");
    WriteBytes(Path("Parts/Intro.QIV"), "intro");
    ClearFolderCache();
    // Exact matches win; otherwise the first match in sorted order.
    QCOMPARE(FindFileExt(Path("images/room"), ImageExts), Path("Images/room.jpg"));
    QCOMPARE(FindFileExt(Path("IMAGES/HALL"), ImageExts), Path("Images/Hall.Png"));
    QCOMPARE(FindFileExt(Path("images\\hall"), ImageExts), Path("Images/Hall.Png"));
    QCOMPARE(ResolveCase(Path("images/ROOM.JPG")), Path("Images/Room.JPG"));
    QCOMPARE(ResolveCase(Path("images/none.jpg")), QString());

    WriteBytes(Path("story.qiv"), "@include parts/intro.qiv\n");
    TQivParser doc;
    doc.LoadScript(Path("story.qiv"));
    QCOMPARE(doc.Lines(), QStringList { "intro" });
}

void TstScriptDocument::appDataFolder()
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", Path("data/home").toUtf8());
    const QString folder = AppDataFolder();
    QCOMPARE(folder, Path("data/home"));
    QVERIFY(QFileInfo(folder).isDir());
    qputenv("XDG_DATA_HOME", saved);
}

QTEST_GUILESS_MAIN(TstScriptDocument)
#include "tst_scriptdocument.moc"

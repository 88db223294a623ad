// The dependency scans: defined, required, missing and duplicate labels, the files that
// commands name and the missing ones, over one story with its resource folders.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "FilenameUtils.h"
#include "QivEngine.h"
#include "ScriptScans.h"

namespace {

const QStringList StoryLines = {
    QStringLiteral("// @goto commented_out"),
    QStringLiteral("#start"),
    QStringLiteral("@goto START"),
    QStringLiteral("#Start"),
    QStringLiteral("@gotoif flag"),
    QStringLiteral("@gotoif flag, chapter2"),
    QStringLiteral("@gotoif n, 3, ending"),
    QStringLiteral("@gotorandom left, right, start"),
    QStringLiteral("#intro  "),
    QStringLiteral("@goto intro"),
    QStringLiteral("@call helper"),
    QStringLiteral("@item \"Go\", menu_target"),
    QStringLiteral("#again"),
    QStringLiteral("#again"),
    QStringLiteral("#AGAIN"),
    QStringLiteral("@GOTO again"),
    QStringLiteral("#left"),
    QStringLiteral("#ending"),
    QStringLiteral("@bg Room"),
    QStringLiteral("@bg black, 500"),
    QStringLiteral("@bg hall"),
    QStringLiteral("@bg sub\\door"),
    QStringLiteral("@bg cellar"),
    QStringLiteral("@Bg Cellar"),
    QStringLiteral("@bg"),
    QStringLiteral("@bg None"),
    QStringLiteral("@bgpic attic"),
    QStringLiteral("@bgmusic theme"),
    QStringLiteral("@BGMUSIC theme"),
    QStringLiteral("@bgmusic Theme"),
    QStringLiteral("@bgmusic song.mp3"),
    QStringLiteral("@bgmusic silence"),
    QStringLiteral("@bgmusic Calm"),
    QStringLiteral("@sound click"),
    QStringLiteral("@bgsound rain"),
    QStringLiteral("@bgsound silence"),
    QStringLiteral("@sound Click"),
    QStringLiteral("@sound silence"),
    QStringLiteral("@img gull, gull.png, 1, 2"),
    QStringLiteral("@if a = 1, cursor pointer.png, 8, 8"),
    QStringLiteral("@font Arial"),
    QStringLiteral("@font arial, 12"),
    QStringLiteral("@charfont Foo"),
    QStringLiteral("@namefont Bar"),
};

// Found: room.jpg for "Room", hall.png, sub/door.bmp for "sub\door".
const QStringList StoryFiles = {
    QStringLiteral("images/room.jpg"),
    QStringLiteral("images/hall.png"),
    QStringLiteral("images/sub/door.bmp"),
};

// What the script check finds that the story's commands name, with whether each is there:
// the reports take them as they come, kind by kind.
QList<TNamedFile> Named()
{
    auto at = [](const char *line) { return static_cast<int>(StoryLines.indexOf(line)); };
    return {
        { at("@bg Room"), TNamedFile::Picture, "Room", false },
        { at("@bg cellar"), TNamedFile::Picture, "cellar", true },
        { at("@bgpic attic"), TNamedFile::Picture, "attic", true },
        { at("@bgmusic theme"), TNamedFile::Music, "theme", true },
        { at("@BGMUSIC theme"), TNamedFile::Music, "theme", true },
        { at("@bgmusic Theme"), TNamedFile::Music, "Theme", true },
        { at("@bgmusic song.mp3"), TNamedFile::Music, "song.mp3", true },
        { at("@bgmusic Calm"), TNamedFile::Music, "Calm", false },
        { at("@sound click"), TNamedFile::Sound, "click", false },
        { at("@bgsound rain"), TNamedFile::Sound, "rain", true },
        { at("@sound Click"), TNamedFile::Sound, "Click", false },
        { at("@sound silence"), TNamedFile::Sound, "silence", true },
        { at("@img gull, gull.png, 1, 2"), TNamedFile::Picture, "gull.png", true },
        { at("@if a = 1, cursor pointer.png, 8, 8"), TNamedFile::Picture, "pointer.png", true },
        { at("@font Arial"), TNamedFile::Font, "Arial", false },
        { at("@font arial, 12"), TNamedFile::Font, "arial", false },
        { at("@charfont Foo"), TNamedFile::Font, "Foo", true },
        { at("@namefont Bar"), TNamedFile::Font, "Bar", true },
    };
}

} // namespace

class TstScriptScans : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void reports_data();
    void reports();
    void addOnce();

private:
    QTemporaryDir FDir;
    TQivParser FDocument;
};

void TstScriptScans::initTestCase()
{
    QVERIFY(FDir.isValid());
    for (const QString &name : StoryFiles) {
        const QString path = FDir.filePath(name);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("data");
    }
    QFile script(FDir.filePath(QStringLiteral("story.qiv")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(StoryLines.join(QLatin1Char('\n')).toUtf8());
    script.close();
    FDocument.LoadScript(script.fileName());
    QCOMPARE(FDocument.Lines(), StoryLines);
}

void TstScriptScans::reports_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("expected");
    // "Start" repeats "start"; the label "intro  " keeps its blanks.
    QTest::addRow("#") << 0 << QStringList { "start", "intro  ", "again", "left", "ending" };
    // The labels come as the script check finds them, each kept once in the first spelling.
    QTest::addRow("Required #") << 1
                                << QStringList { "START", "chapter2", "ending", "intro", "helper",
                                       "menu_target", "again" };
    // "intro" is not the label "intro  "; "START" is "start".
    QTest::addRow("Missing #") << 2 << QStringList { "chapter2", "intro", "helper", "menu_target" };
    // Listed where a label is defined the second time; the third time adds nothing.
    QTest::addRow("Duplicate #") << 3 << QStringList { "Start", "again" };
    // A background's first parameter counts as a picture's name, colours and "None" too;
    // the lines of other commands give what the check found.
    QTest::addRow("pictures") << 4
                              << QStringList { "Room", "black", "hall", "sub\\door", "cellar",
                                     "None", "attic", "gull.png", "pointer.png" };
    // A colour is looked for as a picture and not found; "None" names none.
    QTest::addRow("Missing pictures")
        << 5 << QStringList { "black", "cellar", "attic", "gull.png", "pointer.png" };
    // Each once, in the first spelling.
    QTest::addRow("music") << 6 << QStringList { "theme", "song.mp3", "Calm" };
    QTest::addRow("Missing music") << 7 << QStringList { "theme", "song.mp3" };
    QTest::addRow("sounds") << 8 << QStringList { "click", "rain", "silence" };
    // "silence" names no file, so it is never missing.
    QTest::addRow("Missing sounds") << 9 << QStringList { "rain" };
    QTest::addRow("fonts") << 10 << QStringList { "Arial", "Foo", "Bar" };
    QTest::addRow("Missing fonts") << 11 << QStringList { "Foo", "Bar" };
    QTest::addRow("no report type") << -1 << QStringList {};
    QTest::addRow("past the last type") << 12 << QStringList {};
}

void TstScriptScans::reports()
{
    QFETCH(int, index);
    QFETCH(QStringList, expected);
    // A fresh listing, so that the lookup sees the files as they are now.
    ClearFolderCache();
    // What the script check finds in the story's jumps, in script order.
    const TJumpTargets targets = [] {
        return QStringList { "START", "chapter2", "ending", "intro", "helper", "menu_target",
            "again", "Again" };
    };
    QCOMPARE(
        DependencyReport(index, FDocument.Lines(), ResourceFoldersOf(FDocument), targets, &Named),
        expected);
}

void TstScriptScans::addOnce()
{
    TDepList list;
    QVERIFY(list.AddUnique(QStringLiteral("Ärger")));
    QVERIFY(list.AddUnique(QStringLiteral("b")));
    QVERIFY(!list.AddUnique(QStringLiteral("äRGER")));
    QVERIFY(!list.AddUnique(QStringLiteral("B")));
    QCOMPARE(list.IndexOfText(QStringLiteral("ÄRGER")), 0);
    QCOMPARE(list.IndexOfText(QStringLiteral("B")), 1);
    QCOMPARE(list.IndexOfText(QStringLiteral("c")), -1);
    QCOMPARE(list.Items(), (QStringList { "Ärger", "b" }));

    // Removing keeps the order and the lookup of what is left.
    QVERIFY(list.AddUnique(QStringLiteral("c")));
    list.RemoveIf([](const QString &entry) { return entry == QLatin1String("b"); });
    QCOMPARE(list.Items(), (QStringList { "Ärger", "c" }));
    QCOMPARE(list.IndexOfText(QStringLiteral("C")), 1);
    QVERIFY(list.AddUnique(QStringLiteral("B")));
    QCOMPARE(list.IndexOfText(QStringLiteral("b")), 2);
}

QTEST_GUILESS_MAIN(TstScriptScans)
#include "tst_scriptscans.moc"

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
    QStringLiteral("@font Arial"),
    QStringLiteral("@font arial, 12"),
    QStringLiteral("@charfont Foo"),
    QStringLiteral("@namefont Bar"),
};

// Found: room.jpg for "Room", hall.png, sub/door.bmp for "sub\door", calm.ogg for "Calm",
// click.wav. theme.wav is no music file, and song.mp3 is looked up as song.mp3.mp3.
const QStringList StoryFiles = {
    QStringLiteral("images/room.jpg"),
    QStringLiteral("images/hall.png"),
    QStringLiteral("images/sub/door.bmp"),
    QStringLiteral("music/theme.wav"),
    QStringLiteral("music/song.mp3"),
    QStringLiteral("music/calm.ogg"),
    QStringLiteral("sound/click.wav"),
};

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
    QTest::addRow("bg") << 4
                        << QStringList { "Room", "black", "hall", "sub\\door", "cellar", "None" };
    QTest::addRow("Missing bg") << 5 << QStringList { "black", "cellar" };
    QTest::addRow("bgmusic") << 6 << QStringList { "theme", "song.mp3", "silence", "Calm" };
    // "silence" names no file, so it is never missing.
    QTest::addRow("Missing bgmusic") << 7 << QStringList { "theme", "song.mp3" };
    QTest::addRow("sound/bgsound") << 8 << QStringList { "click", "rain", "silence" };
    QTest::addRow("Missing sound/bgsound") << 9 << QStringList { "rain" };
    QTest::addRow("font") << 10 << QStringList { "Arial" };
    QTest::addRow("no report type") << -1 << QStringList {};
    QTest::addRow("past the last type") << 11 << QStringList {};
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
    QCOMPARE(DependencyReport(index, FDocument.Lines(), ResourceFoldersOf(FDocument), targets),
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

// The story's fonts: which of narration, speech, name line, typing and menu fonts each font
// command changes, the messages, and the font files a story brings in its fonts folder.
#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>
#include <QTest>

#include "PlayerFixture.h"

namespace {

// Puts face, size and colour into one text, so that a failed comparison shows all three at once.
// The colour is six hex digits padded with zeros, with red in the lowest byte: red reads 0000ff,
// blue ff0000 and aqua ffff00.
QString Describe(const TFont &font)
{
    return QString("%1 %2 %3").arg(font.Name).arg(font.Size).arg(font.Color, 6, 16, QChar('0'));
}

// A font file of the system's, copied into tests: the DejaVu faces the player needs anyway.
QString SystemFontFile()
{
    // Takes whichever .ttf the iterator meets first, at any depth, so callers must not count on a
    // certain face. The result is empty when there is none, and the callers then skip their test.
    QDirIterator it("/usr/share/fonts", { "*.ttf" }, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

} // namespace

// Table-driven checks of the font commands, followed by single tests for missing faces and font
// files. A test plays a short script through the fixture, then reads fonts back from the live
// scene and messages from FErrors and FLog. Qt Test calls init and cleanup around each data row,
// so a row starts with a new player and fonts set by an earlier row cannot reach it.
class TstFonts : public QObject, private TPlayerFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void commands_data();
    void commands();
    void failures_data();
    void failures();
    void missingFace();
    void fontsFolder();
    void badFontFiles();
    void longFaceName();

private:
    // The fonts as the story uses them: "text|char|name|typing|menu", where text and char
    // are read back through a narration page and a line of speech.
    QString Fonts();
};

void TstFonts::init()
{
    Prepare();
    MakePlayer();
}

void TstFonts::cleanup()
{
    FPlayer.reset();
}

// Works once per Play, because it moves the story on. The script must be waiting at a click, with
// a narration page and then a line of speech ahead.
QString TstFonts::Fonts()
{
    const TTextBox &box = FPlayer->Runtime().Scene().TextBox();
    const QString name = Describe(box.NameFont());
    // The scroller has one font, which the next page replaces, so the typing font must be read
    // before the first Continue. The same call gives the narration font after that Continue and
    // the speech font after the second.
    const QString typing = Describe(box.FScroller.Font());
    const QString menu = Describe(FPlayer->Runtime().Scene().MenuBox().Font());
    Continue();
    const QString text = Describe(box.FScroller.Font());
    Continue();
    const QString speech = Describe(box.FScroller.Font());
    // The order here is the column order of the tables, not the order of reading.
    return QStringList { text, speech, name, typing, menu }.join('|');
}

void TstFonts::commands_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("fonts");
    const QString white = "Lucida Sans Unicode 16 ffffff";
    const QString aqua = "Lucida Sans Unicode 16 ffff00";
    // The tag goes through "%s" so that a percent sign in it is not taken as a format. The five
    // fonts are joined just as Fonts() joins them, which lets one string comparison cover them
    // all.
    auto row = [](const char *tag, const QString &script, const QStringList &fonts) {
        QTest::addRow("%s", tag) << script << fonts.join('|');
    };
    // The baseline for the other rows: with no command, speech alone is aqua and the other four
    // fonts are white.
    row("after a reset", "", { white, aqua, white, white, white });
    row("font spreads to menu and typing", "@font Comic Sans MS, 20, red",
        { "Comic Sans MS 20 0000ff", aqua, white, "Comic Sans MS 20 0000ff",
            "Comic Sans MS 20 0000ff" });
    row("fontsize Huge is 32 points", "@fontsize Huge",
        { "Lucida Sans Unicode 32 ffffff", aqua, white, "Lucida Sans Unicode 32 ffffff",
            "Lucida Sans Unicode 32 ffffff" });
    row("fontsz", "@fontsz 11",
        { "Lucida Sans Unicode 11 ffffff", aqua, white, "Lucida Sans Unicode 11 ffffff",
            "Lucida Sans Unicode 11 ffffff" });
    row("fontcolor", "@fontcolor lime",
        { "Lucida Sans Unicode 16 00ff00", aqua, white, "Lucida Sans Unicode 16 00ff00",
            "Lucida Sans Unicode 16 00ff00" });
    // The whole speech font goes to the name line and the typing font, so both turn aqua as well.
    // The size command below passes on its size alone: after 24 they are 24 points but still
    // white.
    row("charfont keeps size and colour and reaches the name", "@charfont Serif",
        { white, "Serif 16 ffff00", "Serif 16 ffff00", "Serif 16 ffff00", white });
    row("charfontsize", "@charfontsize 24",
        { white, "Lucida Sans Unicode 24 ffff00", "Lucida Sans Unicode 24 ffffff",
            "Lucida Sans Unicode 24 ffffff", white });
    row("charfontsz", "@charfontsz 9",
        { white, "Lucida Sans Unicode 9 ffff00", "Lucida Sans Unicode 9 ffffff",
            "Lucida Sans Unicode 9 ffffff", white });
    row("charfontcolor Lime", "@charfontcolor Lime",
        { white, "Lucida Sans Unicode 16 00ff00", "Lucida Sans Unicode 16 00ff00",
            "Lucida Sans Unicode 16 00ff00", white });
    // Unlike the speech commands, the name-line commands leave the typing font as it was.
    row("namefont touches the name only", "@namefont Mono, 12, blue",
        { white, aqua, "Mono 12 ff0000", white, white });
    row("namefontsize", "@namefontsize 30",
        { white, aqua, "Lucida Sans Unicode 30 ffffff", white, white });
    row("namefontsz", "@namefontsz 8",
        { white, aqua, "Lucida Sans Unicode 8 ffffff", white, white });
    row("namefontcolor", "@namefontcolor navy",
        { white, aqua, "Lucida Sans Unicode 16 800000", white, white });
}

void TstFonts::commands()
{
    QFETCH(QString, script);
    QFETCH(QString, fonts);
    // The command under test runs before the wait, so its effect is in place when Fonts() takes
    // its first readings. The page and the line by Anna are what its two Continue calls show.
    Play(script + "\n@waitclk\n:-\npage\n-:\nAnna: speech\n");
    // Checked before the fonts, so that a rejected command shows its message and not a puzzling
    // font difference.
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
    QCOMPARE(Fonts(), fonts);
}

void TstFonts::failures_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("fonts");
    const QString white = "Lucida Sans Unicode 16 ffffff";
    const QString aqua = "Lucida Sans Unicode 16 ffff00";
    // The script line doubles as the row name, so a failure names the command that caused it.
    auto row = [](const char *line, const char *error, const QStringList &fonts) {
        QTest::addRow("%s", line) << QString(line) << QString(error) << fonts.join('|');
    };
    row("@font", "Illegal \"font\". No font specified.", { white, aqua, white, white, white });
    row("@charfont", "Illegal \"charfont\". No font specified.",
        { white, aqua, white, white, white });
    row("@namefont", "Illegal \"namefont\". No font specified.",
        { white, aqua, white, white, white });
    // A bad size or colour fails after the name (and the size) were stored, before spreading.
    row("@font Serif, 2x", "Invalid font size: \"2x\"",
        { "Serif 16 ffffff", aqua, white, white, white });
    // Values are stored one by one: Serif and 20 are already in the narration font when the colour
    // fails. Typing and menu fonts keep Lucida Sans Unicode 16, since spreading comes last.
    row("@font Serif, 20, dark", "Invalid font color: \"dark\"",
        { "Serif 20 ffffff", aqua, white, white, white });
    row("@charfont Serif, 2x", "Invalid font size: \"2x\"",
        { white, "Serif 16 ffff00", white, white, white });
    // The name line is the command's own target, so it shows the stored face and size although the
    // colour failed.
    row("@namefont Serif, 20, dark", "Invalid font color: \"dark\"",
        { white, aqua, "Serif 20 ffffff", white, white });
    row("@fontsize", "Illegal \"fontsize\". No size specified.",
        { white, aqua, white, white, white });
    // With a single value there is nothing to store before the check, so a bad one leaves all five
    // fonts alone.
    row("@fontsz 2x", "Invalid font size: \"2x\"", { white, aqua, white, white, white });
    row("@fontcolor", "Illegal \"fontcolor\". No color specified.",
        { white, aqua, white, white, white });
    row("@fontcolor dark", "Invalid font color: \"dark\"", { white, aqua, white, white, white });
    row("@charfontsize", "Illegal \"charfontsize\". No size specified.",
        { white, aqua, white, white, white });
    row("@charfontcolor", "Illegal \"charfontcolor\". No color specified.",
        { white, aqua, white, white, white });
    // The name-line commands report with the words of fontsize and fontcolor.
    row("@namefontsize", "Illegal \"fontsize\". No size specified.",
        { white, aqua, white, white, white });
    row("@namefontsz x", "Invalid font size: \"x\"", { white, aqua, white, white, white });
    row("@namefontcolor", "Illegal \"fontcolor\". No color specified.",
        { white, aqua, white, white, white });
}

void TstFonts::failures()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    QFETCH(QString, fonts);
    Play(line + "\n@waitclk\n:-\npage\n-:\nAnna: speech\n");
    // Comparing the whole list also catches a second message. Fonts() then needs the story to run
    // on past the failed line to its page and speech.
    QCOMPARE(FErrors, QStringList { error });
    QCOMPARE(Fonts(), fonts);
}

void TstFonts::missingFace()
{
    // An empty face name is the one the system cannot draw.
    Play("@font \"\", 20\n@charfont \"\"\n@set after");
    // While missing files are skipped, an undrawable face is a log entry and not an error, and the
    // script carries on to the @set line.
    QVERIFY(FErrors.isEmpty());
    QVERIFY(Logged("Font file not found: \"\""));
    QVERIFY(Logged("CharFont file not found: \"\""));
    QCOMPARE(Vars(), "after=1");
    // The size of 20 given with the empty face must not reach the menu either.
    QCOMPARE(FPlayer->Runtime().Scene().MenuBox().Font(), DefaultFont());
    // With skipping off, the same kind of missing face becomes a story error. The setting has to
    // outlast the next Play for this to show.
    FPlayer->Runtime().SetSkipMissingFiles(false);
    Play("@namefont \"\"");
    QCOMPARE(FErrors, QStringList { "Font file not found: \"\"" });
}

void TstFonts::fontsFolder()
{
    const QString font = SystemFontFile();
    if (font.isEmpty()) {
        QSKIP("no font file on this machine");
    }
    const QString fontName = QFileInfo(font).fileName();
    QVERIFY(QDir().mkpath(FDir->filePath("fonts")));
    QVERIFY(QFile::copy(font, FDir->filePath("fonts/" + fontName)));
    // A file without a font suffix is tried too, and its failure is logged without stopping the
    // load.
    WriteFile("fonts/notes.txt", "not a font");
    Play("@waitclk");
    // The exact list fixes the number of entries and their order as well as their wording.
    QCOMPARE(FLog.filter("Font manager"),
        (QStringList { "Font manager: Loaded font " + fontName + ".",
            "Font manager: Cannot load notes.txt: The file is not a font the system can read" }));
    QCOMPARE(FPlayer->Runtime().Scene().LoadedFonts().size(), 1);

    // The story reset unloads them; restart loads them again.
    FPlayer->Runtime().ResetStory();
    QVERIFY(FPlayer->Runtime().Scene().LoadedFonts().isEmpty());
    // Emptied so that the count below covers the restart alone and not the first load.
    FLog.clear();
    FPlayer->Runtime().Restart();
    QCOMPARE(FPlayer->Runtime().Scene().LoadedFonts().size(), 1);
    QCOMPARE(FLog.filter("Loaded font").size(), 1);

    // A story without a fonts folder loads none and says nothing about fonts.
    QVERIFY(QDir(FDir->filePath("fonts")).removeRecursively());
    FLog.clear();
    Play("@waitclk");
    QVERIFY(FPlayer->Runtime().Scene().LoadedFonts().isEmpty());
    QVERIFY(FLog.filter("Font manager").isEmpty());
}

void TstFonts::badFontFiles()
{
    const QString font = SystemFontFile();
    if (font.isEmpty()) {
        QSKIP("no font file on this machine");
    }
    // A folder with a font's suffix is passed over without a log entry, as the check near the end
    // shows.
    QDir().mkpath(FDir->filePath("fonts/folder.ttf"));
    // Opening a pipe for reading normally blocks until something writes to it, so the player has
    // to look at the file type first or this test would hang.
    QCOMPARE(::mkfifo(QFile::encodeName(FDir->filePath("fonts/pipe.ttf")).constData(), 0600), 0);
    WriteFile("fonts/empty.ttf", QByteArray());
    QFile source(font);
    QVERIFY(source.open(QIODevice::ReadOnly));
    // The first 600 bytes keep the start of a real font but lose the rest, so the file fails later
    // than an empty one would. The check below asks for one log entry and leaves its reason open.
    WriteFile("fonts/cut.ttf", source.read(600));
    // Five hundred fonts: links to one file, so the test stays small on disk.
    for (int i = 0; i < 500; ++i) {
        // Names run from f000.ttf to f499.ttf. A hard link looks like a regular file to the
        // player, but it cannot cross file systems, so the story folder must share one with the
        // system font.
        const QByteArray link
            = QFile::encodeName(FDir->filePath(QString("fonts/f%1.ttf").arg(i, 3, 10, QChar('0'))));
        QCOMPARE(::link(QFile::encodeName(font).constData(), link.constData()), 0);
    }
    Play("@waitclk");
    QVERIFY(FErrors.isEmpty());
    // Links to the same data count separately, and none of the four bad entries adds to the 500.
    QCOMPARE(FPlayer->Runtime().Scene().LoadedFonts().size(), 500);
    QVERIFY(Logged("Font manager: Cannot load empty.ttf: The file is empty"));
    QVERIFY(Logged("Font manager: Cannot load pipe.ttf: Not a regular file"));
    QCOMPARE(FLog.filter("Cannot load cut.ttf").size(), 1);
    QVERIFY(FLog.filter("folder.ttf").isEmpty());
    FPlayer->Runtime().ResetStory();
    QVERIFY(FPlayer->Runtime().Scene().LoadedFonts().isEmpty());
}

void TstFonts::longFaceName()
{
    MakePlayer(true);
    Play("@font " + QString(10000, 'x') + ", 20\n:-\nStill readable.\n-:\n");
    QVERIFY(FErrors.isEmpty());
    // The name is kept at its full 10,000 characters, even though no such face exists.
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().FScroller.Font().Name.size(), 10000);
    // The system draws a substitute face: the page is composed with text on it.
    FPlayer->Runtime().ClickAdvance();
    const QImage &frame = Shown();
    QVERIFY(!frame.isNull());
    QVERIFY(FErrors.isEmpty());
}

QTEST_MAIN(TstFonts)
#include "tst_fonts.moc"

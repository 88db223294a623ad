// Checking a script without playing it: every problem is the one playing the same line
// reports, in the same words, and what plays cleanly is not reported.
#include <QBuffer>
#include <QRegularExpression>
#include <QTest>

#include "PlayerFixture.h"
#include "ScriptCheck.h"
#include "ScriptScans.h"
#include "TestHelpers.h"

// Writes small stories and their pictures, sounds and fonts into the story folder, runs
// CheckScript over them and compares the messages word for word. Problems and warnings are
// compared apart, through Check(). Where playing can reach the same lines, the script is also
// played, and the errors and log lines gathered by the fixture must equal the list the check gave.
// init() writes the files the rows name before it makes the player, so a message in a row depends
// on what init() put under that name.
class TstScriptCheck : public QObject, private TPlayerFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    // QtTest calls the slot whose name ends in _data first and then runs the slot of the bare name
    // once for each row, with init() and cleanup() around each run.
    void sameWordsAsPlaying_data();
    void sameWordsAsPlaying();
    void wherePlayingCannotTell();
    void dependenciesAgree();
    void warnings_data();
    void warnings();
    void otherExtensionsSaidAlike_data();
    void otherExtensionsSaidAlike();
    void namesOutsideTheStory();

private:
    // The problems of the script, or its warnings.
    QStringList Check(const QString &script, bool warnings = false);
};

namespace {

// The bytes of picture in format.
QByteArray Encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name to tell the format by, so the caller has to pass it.
    picture.save(&buffer, format);
    return bytes;
}

// A PNG damaged in its image data: the data's checksum wrong, or the compressed data garbled
// under a right checksum.
QByteArray DamagedPng(QByteArray png, bool checksum)
{
    // A PNG chunk is a four byte length, a four byte type, the data and a four byte checksum. The
    // length is big-endian and stands just before the type; its low two bytes are read here, which
    // is enough for image data under 65536 bytes. Bytes 0x01 0x2C give 256 + 44 = 300, so the
    // checksum starts at type + 304. The casts to unsigned char keep a byte of 0x80 or more from
    // turning negative.
    const qsizetype type = png.indexOf("IDAT");
    const qsizetype length = qsizetype(static_cast<unsigned char>(png.at(type - 2))) << 8
        | static_cast<unsigned char>(png.at(type - 1));
    const qsizetype crc = type + 4 + length;
    if (checksum) {
        // An exclusive or with a nonzero value changes the byte whatever it was, so the stored
        // checksum can no longer match, while the image data stays as it was encoded.
        png[crc] = char(png.at(crc) ^ 0x55);
        return png;
    }
    // The data starts at type + 4. Its first four bytes are kept, so the compressed stream still
    // begins properly, and the rest of its first half is overwritten: with a length of 300, data
    // bytes 4 to 149 become 0xFF.
    for (qsizetype i = type + 8; i < type + 4 + length / 2; ++i) {
        png[i] = char(0xFF);
    }
    // The checksum covers the type and the data but not the length. Computing it again over the
    // garbled bytes lets the chunk pass that test, so the damage shows only when the data is
    // decompressed. Whatever follows the old checksum is copied unchanged, and the size stays the
    // same.
    return png.left(crc) + Be32(PngCrc(png.mid(type, 4 + length))) + png.mid(crc + 4);
}

} // namespace

void TstScriptCheck::init()
{
    Prepare();
    QImage picture(64, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // Without a format argument QImage::save goes by the suffix, so each file really has the
    // format its name says. The photo exists only as .jpeg, which makes the rows that name "photo"
    // depend on that extension being tried.
    for (const char *name : { "cursor.bmp", "logo.jpg", "anna.png", "photo.jpeg" }) {
        QVERIFY(picture.save(ImagePath(name)));
    }
    // Files that playing refuses, told by their headers.
    WriteFile("images/empty.png", QByteArray());
    WriteFile("images/text.png", "This is a text, not a picture.\n");
    WriteFile("images/huge.png", PngHeaderOnly(30000, 30000));
    // The decoder counts four bytes a pixel against its limit, a grey picture's too.
    WriteFile("images/grey.png", PngHeaderOnly(5800, 5800, 0));
    // 8000 x 6000 as its header says, 6000 x 8000 as a phone held upright took it.
    WriteFile("images/turned.jpg",
        JpegWithOrientation(JpegSized(Encoded(picture, "JPEG"), 8000, 6000), 6));
    // Files that only decoding tells from good ones.
    QImage shaded(64, 16, QImage::Format_RGB32);
    // A gradient compresses badly, which leaves enough image data for the cuts and overwrites
    // below to land in it; one flat colour would shrink to very little. The red and green values
    // stay in range, 63 * 4 = 252 and 15 * 16 = 240, and the blue is masked because 63 * 15 = 945
    // is not.
    for (int y = 0; y < shaded.height(); ++y) {
        for (int x = 0; x < shaded.width(); ++x) {
            shaded.setPixel(x, y, qRgb(x * 4, y * 16, (x * y) & 0xFF));
        }
    }
    const QByteArray png = Encoded(shaded, "PNG");
    WriteFile("images/checksum.png", DamagedPng(png, true));
    WriteFile("images/garbled.png", DamagedPng(png, false));
    // The last 12 bytes of a PNG are its end chunk: length, type and checksum, without data. All
    // the image data is still there, and the picture is expected to be refused all the same.
    WriteFile("images/endless.png", png.chopped(12));
    WriteFile("images/cut.png", png.left(png.size() / 2));
    // Cut in its data, past its headers.
    const QByteArray jpeg = Encoded(shaded.scaled(256, 128), "JPEG");
    // A JPEG cut short is treated unlike a cut PNG: it is shown as far as it goes. It therefore
    // has a clean row in sameWordsAsPlaying_data() and a row with a message in warnings_data().
    WriteFile("images/halfphoto.jpg", jpeg.left(jpeg.size() * 3 / 4));
    // The name and extension are right, so the lookup finds these two files and the failure comes
    // only when the sound is opened. That separates "Cannot load" from "file not found".
    WriteFile("sound/notes.wav", "This is a text, not a sound.\n");
    WriteFile("music/notes.ogg", "This is a text, not music.\n");
    MakePlayer(true);
    // A missing file fails the line, as it does for an author who turned skipping off.
    FPlayer->Runtime().SetSkipMissingFiles(false);
}

void TstScriptCheck::cleanup()
{
    FPlayer.reset();
}

// Writes the script to story.qiv in the story folder, over any earlier one, and keeps the messages
// whose kind matches the flag, in the order CheckScript gives them. Messages of the other kind are
// dropped silently, so a test that asks for problems does not notice warnings, and the reverse.
// The file stays behind, and dependenciesAgree() loads it again.
QStringList TstScriptCheck::Check(const QString &script, bool warnings)
{
    const QString path = WriteFile(QStringLiteral("story.qiv"), script.toUtf8());
    QStringList found;
    for (const TScriptProblem &problem : CheckScript(path)) {
        if (problem.Warning() == warnings) {
            found.append(problem.Message);
        }
    }
    return found;
}

void TstScriptCheck::sameWordsAsPlaying_data()
{
    QTest::addColumn<QString>("script");
    // What playing the last line reports; empty when it plays cleanly.
    QTest::addColumn<QString>("message");
    // The script doubles as the row's name. It goes through "%s" because addRow takes a printf
    // format, and a percent sign in a script must not be read as one.
    auto row = [](const char *script, const char *message) {
        QTest::addRow("%s", script) << QString(script) << QString(message);
    };
    row("@wait", "Illegal \"wait\". No interval specified.");
    row("@wait soon", "Invalid interval in \"wait\": \"soon\".");
    row("@goto nowhere", "Label not found: nowhere");
    row("@gotoif n, x, end", "'x' is not a valid integer value");
    row("@gotoif n, 0, nowhere", "Label not found: nowhere");
    row("@call nowhere", "Illegal \"call\". Label \"nowhere\" not found.");
    row("@set x, y", "Cannot interpret value: \"y\".");
    row("@inc n, a", "Cannot interpret integer value: \"a\".");
    row("@undef a, b", "Illegal \"undef\". Too many parameters.");
    row("@if a == b, set c", "Illegal comparison operator in expression \"a == b\".");
    row("@ifdef x", "Illegal \"ifdef\". Not enough parameters.");
    // The condition has to hold when the story is played, or the command behind it would never run
    // and playing would report nothing: x is not set here, and 1 is true in the next row. The
    // failure is then worded by the inner command and does not mention the condition.
    row("@ifndef x, wait soon", "Invalid interval in \"wait\": \"soon\".");
    row("@if 1, goto nowhere", "Label not found: nowhere");
    row("@ifndef x, frobnicate 1, 2", "Unrecognized command: frobnicate 1, 2");
    row("@product a/b", "Illegal product name in \"product\": \"a/b\".");
    row("@repaint maybe", "Invalid setting in \"repaint\": maybe");
    row("@bg gone", "BG file not found: \"gone\"");
    row("@bgpic sub\\gone", "BG file not found: \"sub\\gone\"");
    row("@bg Red", "");
    row("@bg photo\n@img photo, 1, 2\n@button photo, 1, 2, end", "");
    row("@bg none", "");
    row("@bgtint red, 256", "Invalid alpha in \"bgtint\": 256.");
    row("@bgpos 1, 2, soon", "Invalid interval in \"bgpos\": soon.");
    row("@bgzoom big", "Invalid zoom in \"bgzoom\": big.");
    row("@bgcolor nothing", "Invalid color in \"bgcolor\":nothing.");
    // Colours written as on the web, red first, wherever a colour is taken.
    row("@bgcolor #ff8800\n@bgtint #f80, 100\n@twcolor #2b1d0e\n@fontcolor #FFF\n"
        "@charfontcolor #00ff00\n@namefontcolor #123\n@img l, logo.jpg, 1, 2, #ffffff\n"
        "@char Anna\n@pose Anna, , anna.png, #ff00ff\n:-\n/c:#ff8800:orange/c::\n-:",
        "");
    // Three and six digits after the # are accepted in the row above; four are refused.
    row("@bgcolor #ff88", "Invalid color in \"bgcolor\":#ff88.");
    row("@bgmusic theme, loud", "Unrecognized effect in bgmusic: \"loud\".");
    row("@bgmusic gone", "BgMusic file not found: \"gone\"");
    row("@bgmusic SILENCE, fade", "");
    row("@bgmusicvol 300", "Illegal volume in bgmusicvol: 300.");
    row("@bgsound gone, once, 300", "Illegal \"bgsound\": incorrect volume \"300\".");
    row("@bgsound silence", "");
    row("@sound gone, , , later", "Illegal wait parameter in sound: \"later\".");
    // The word that stands for no sound in bgmusic and bgsound has no such meaning here: sound
    // looks for a file of that name and fails to find it.
    row("@sound silence", "Sound file not found: \"silence\"");
    row("@font Arial, 2x", "Invalid font size: \"2x\"");
    row("@font \"\"", "Font file not found: \"\"");
    row("@namefontcolor nothing", "Invalid font color: \"nothing\"");
    row("@namefontsize", "Illegal \"fontsize\". No size specified.");
    row("@twpos 1, 2, 3", "Illegal \"twpos\". No position specified.");
    row("@twmargin 1, 2, 3",
        "Illegal \"twmargin\": either use full (l,t,r,b) form, or (w,h) form, but three "
        "arguments are not supported.");
    row("@twpic gone.png", "TwPic file not found: \"DIR/images/gone.png\"");
    row("@cursor gone.bmp, 8, 8", "Cursor file not found: \"DIR/images/gone.bmp\"");
    row("@cursor cursor.bmp, w, 8", "Invalid framewidth/frameheight in \"cursor\": w, 8.");
    // The complaint is about the speed, which means the file was found although the script writes
    // its name in capitals.
    row("@cursor CURSOR.BMP, 8, 8, fast", "Invalid speed in \"cursor\": fast");
    row("@cursor none, 0, 0", "");
    row("@img logo, x, 20", "Illegal coordinates in \"img\": x, 20.");
    row("@img gone, 1, 2", "IMG file not found: \"gone\"");
    row("@bg empty", "Cannot load picture \"DIR/images/empty.png\". Unsupported image format");
    row("@img t, text.png, 1, 2",
        "Cannot load picture \"DIR/images/text.png\". Unsupported image "
        "format");
    // 30000 x 30000 pixels at four bytes are 3,600,000,000 bytes, or 3433.2 MB of 1,048,576 bytes
    // each; the message rounds up to 3434. The file holds little more than a header, so the size
    // must be judged before any decoding.
    row("@bg huge",
        "Cannot load picture \"DIR/images/huge.png\". It is 30000x30000 pixels, 3434 "
        "MB decoded, over the limit of 128 MB.");
    row("@sound notes",
        "Cannot load \"DIR/sound/notes.wav\". Sound error 10. Unknown file "
        "format.");
    row("@bgmusic notes",
        "Cannot load \"DIR/music/notes.ogg\". Sound error 10. Unknown file "
        "format.");
    // A line stops at its first failure, in the order playing meets them: a picture named by
    // the object is looked for first; then the coordinates and the key; then the picture is
    // opened and read.
    row("@img i1, anna.png, 10", "IMG file not found: \"i1\"");
    row("@img gone, a, 2", "IMG file not found: \"gone\"");
    // The file text.png exists, so the lookup by object name passes and the coordinates fail next,
    // before anyone notices that the file is no picture. In the row below, a file given separately
    // is not looked for at that point at all, so its absence goes unmentioned.
    row("@img text, a, 2", "Illegal coordinates in \"img\": a, 2.");
    row("@img x, nofile.png, a, 2", "Illegal coordinates in \"img\": a, 2.");
    row("@img x, text.png, 1, 2, nothing", "Illegal color in \"img\": nothing.");
    row("@button gone, a, 2, end", "BUTTON file not found: \"gone\"");
    row("@button text, a, 2, end", "Illegal coordinates in \"button\": a, 2.");
    row("@button b, logo.jpg, x, 2, nowhere", "Illegal coordinates in \"button\": x, 2.");
    row("@button b, nofile.png, x, 2, nowhere", "Illegal coordinates in \"button\": x, 2.");
    row("@button b, logo.jpg, 1, 2, nothing, end", "Illegal color in \"button\": nothing.");
    // A file given beside the object's name is not searched for by extension. When it is missing,
    // the failure comes from opening it, with the system's reason, instead of "BUTTON file not
    // found".
    row("@button b, gone.png, 1, 2, end",
        "Cannot open file \"DIR/images/gone.png\". No such file or directory");
    // The picture is read before the label, which a click needs, is looked for.
    row("@button b, text.png, 1, 2, nowhere",
        "Cannot load picture \"DIR/images/text.png\". Unsupported image format");
    // A pose's picture is read by the character line that shows it, before its text.
    row("@char Anna\n@pose Anna, happy, anna.png, nothing", "Invalid color in \"pose\": nothing");
    row("@char Anna\n@pose Anna, , gone.png, nothing\nAnna: Hi",
        "Invalid color in \"pose\": nothing");
    // The @pose line itself does not open the picture, so a missing file passes there and the
    // character line fails. In the row before, the colour is wrong and @pose fails on its own
    // line, which leaves no pose whose file could be missed.
    row("@char Anna\n@pose Anna, , gone.png\nAnna: Hi",
        "Cannot open file \"DIR/images/gone.png\". No such file or directory");
    row("@char Anna\n@pose Anna, , text.png\nAnna: /s:Big:",
        "Cannot load picture \"DIR/images/text.png\". Unsupported image format");
    // The second @pose replaces the first before a line shows it, so gone.png is never opened. In
    // the next row no line shows the pose at all. Playing reports nothing in either case, and a
    // check that merely tested whether each named file exists would report both.
    row("@char Anna\n@pose Anna, , gone.png\n@pose Anna, , anna.png\nAnna: Hi", "");
    row("@char Anna\n@pose Anna, sad, gone.png", "");
    // Here the order is the reverse of img and button: the cursor's picture is looked for and read
    // first, and the frame size is judged after it. Both this row and the next carry the bad width
    // "w", and neither message mentions it.
    row("@cursor gone.bmp, w, 8", "Cursor file not found: \"DIR/images/gone.bmp\"");
    row("@cursor text.png, w, 8",
        "Cannot load picture \"DIR/images/text.png\". Unsupported image format");
    row("@bgpic text", "Cannot load picture \"DIR/images/text.png\". Unsupported image format");
    row("@twpic text.png", "Cannot load picture \"DIR/images/text.png\". Unsupported image format");
    // The same wrong effect is paired with a missing file here and with an unreadable one in the
    // next row. Both report the effect, so the arguments are judged before the file is looked for
    // and before it is opened.
    row("@bgmusic gone, loud", "Unrecognized effect in bgmusic: \"loud\".");
    row("@bgmusic notes, loud", "Unrecognized effect in bgmusic: \"loud\".");
    row("@bgsound gone, twice", "Unrecognized effect in bgsound: \"twice\".");
    row("@bgsound notes, once, 300", "Illegal \"bgsound\": incorrect volume \"300\".");
    row("@sound notes, , , later", "Illegal wait parameter in sound: \"later\".");
    row("@font \"\", 2x", "Font file not found: \"\"");
    row("@charfont \"\", 2x", "CharFont file not found: \"\"");
    // Pictures whose damage only decoding finds are refused in the decoder's words; a photo
    // counts as its orientation turns it.
    row("@bg checksum",
        "Cannot load picture \"DIR/images/checksum.png\". Unable to read image data");
    row("@bg garbled", "Cannot load picture \"DIR/images/garbled.png\". Unable to read image data");
    row("@img e, endless.png, 1, 2",
        "Cannot load picture \"DIR/images/endless.png\". Unable to read image data");
    row("@twpic cut.png", "Cannot load picture \"DIR/images/cut.png\". Unable to read image data");
    row("@bg grey",
        "Cannot load picture \"DIR/images/grey.png\". It is 5800x5800 pixels, 129 MB decoded, "
        "over the limit of 128 MB.");
    // The header says 8000 x 6000, but the message gives the turned size, 6000x8000. Either way it
    // is 192,000,000 bytes decoded, 183.1 MB, rounded up to 184.
    row("@bg turned",
        "Cannot load picture \"DIR/images/turned.jpg\". It is 6000x8000 pixels, 184 MB "
        "decoded, over the limit of 128 MB.");
    row("@bg halfphoto", "");
    // A character no @char registers before the line, and none the story can come back from.
    row("@pose Nobody, x, y, not a colour", "Character not registered: Nobody.");
    row("@pose Anna, , anna.png\n@char Anna", "Character not registered: Anna.");
    // In the text the pose stands above the @char, but in play the jump to #cast registers Anna
    // first and only then goes back to #scene. A check that read from top to bottom would report
    // this line wrongly. The next two rows reach the same state through @call with @return and
    // through a menu item.
    row("@goto cast\n#scene\n@pose Anna, , anna.png\n@goto end\n#cast\n@char Anna\n@goto scene",
        "");
    row("@call cast\n@pose Anna, , anna.png\n@goto end\n#cast\n@char Anna\n@return", "");
    row("@item Scene, scene\n@goto cast\n#scene\n@pose Anna, , anna.png\n#cast\n@char Anna\n"
        "@menu",
        "");
    row("@item Go", "Illegal \"item\". Not enough parametres.");
    row("@chapter", "Illegal \"chapter\". No name specified.");
    row("-:", "Invalid text block close!");
    row("Anna(happy: Hi", "Invalid unclosed character state.");
    row("Anna(happy) Hi", "Invalid character line - no line data.");
    row(":-\nfine /c:nothing: never", "\"nothing\" is not a valid color value.");
    row("Anna: fine /s:12", "Invalid size markup in \" fine /s:12\".");
    // The message quotes the chapter title as it is put together, number, full stop and name, not
    // the text of the line.
    row("@chapter 2, /c red", "Invalid color markup in \"2. /c red\".");
    row("Mr. Smith: /c:nothing:", "");
    row("@foo 1, 2", "Unrecognized command: foo 1, 2");
    // A story reads nothing outside its folder, whether the file is there or not.
    row("@bg ../../etc/x", "File outside the story's folder: \"../../etc/x\"");
    // Backslashes separate folders as slashes do, so this climbs out of the story just as the row
    // above it does. The message still quotes the name as written.
    row("@bgpic ..\\..\\x", "File outside the story's folder: \"..\\..\\x\"");
    row("@img a, ../../logo.jpg, 1, 2", "File outside the story's folder: \"../../logo.jpg\"");
    // Names are resolved from the images folder. One step up and back into images stays inside the
    // story, so this plays; the two steps up in the row above leave it.
    row("@img a, ../images/logo.jpg, 1, 2", "");
    row("@twpic /etc/hostname", "File outside the story's folder: \"/etc/hostname\"");
    row("@sound ../../../x", "File outside the story's folder: \"../../../x\"");
    // A path that begins with ":/" names a resource built into the program, which Qt would open
    // like a file. It lies outside the story's folder and is refused like any other.
    row("@bgmusic :/qt-project.org/x", "File outside the story's folder: \":/qt-project.org/x\"");
    row("@char Anna\n@pose Anna, , ../../anna.png\nAnna: Hi",
        "File outside the story's folder: \"../../anna.png\"");
}

void TstScriptCheck::sameWordsAsPlaying()
{
    QFETCH(QString, script);
    QFETCH(QString, message);
    // The story folder's path is known only when the test runs, so the rows write DIR where a
    // message contains it.
    message.replace(QStringLiteral("DIR"), FDir->path());
    // Worded as the error box words a failure; an unknown command is only logged.
    const QStringList expected = message.isEmpty()          ? QStringList()
        : message.startsWith(QLatin1String("Unrecognized")) ? QStringList { message }
                                                            : QStringList { WithFullStop(message) };
    // The label every jump that does not fail goes to.
    script += QStringLiteral("\n@waitclk\n#end\n");
    // The whole list is compared, so an extra message fails the row just as a missing one does.
    QCOMPARE(Check(script), expected);

    Play(script);
    // A failing command ends its pass and the story goes on with the next one, so several passes
    // are needed to get beyond the tested line. The ten seconds before each pass let waits and
    // fades run out, and a frame is asked for as well. Anything reported after the expected
    // message would land in the list and fail the row.
    for (int i = 0; i < 3; ++i) {
        FClock->Advance(10000);
        Shown();
        FPlayer->RunPass();
    }
    // Unknown commands reach only the log, so they are added after the errors. The order between
    // the two does not matter, because a row expects one message at most.
    QStringList reported = FErrors;
    for (const QString &line : std::as_const(FLog)) {
        if (line.startsWith(QLatin1String("Unrecognized command: "))) {
            reported.append(line);
        }
    }
    QCOMPARE(reported, expected);
}

// Lines that fail only when a player chooses or clicks, or that a jump may skip, are found
// all the same; labels and files are reported where they are named.
void TstScriptCheck::wherePlayingCannotTell()
{
    // The lines below "@goto start" are never reached in play, since that jump loops for ever, yet
    // they are checked. Each line gets its own message in its own spelling, so "gone" and "GONE"
    // both appear. Labels match regardless of case, which makes #START a second #start. After ":-"
    // the lines are text, so the unclosed "Anna(happy:" and the @if are not judged as commands or
    // character lines.
    const QStringList found = Check(QStringLiteral("#start\n"
                                                   "@item Stay, start\n"
                                                   "@item Leave, harbour\n"
                                                   "@button go, logo.jpg, 1, 2, pier\n"
                                                   "@button pic, logo.jpg, 1, 2, \"\"\n"
                                                   "@goto start\n"
                                                   "@bg gone\n"
                                                   "@bg GONE\n"
                                                   "#START\n"
                                                   ":-\n"
                                                   "Anna(happy: not a character line\n"
                                                   "@if a = 1, goto start\n"));
    QCOMPARE(found,
        (QStringList { "Label not found: harbour.", "Label not found: pier.",
            "BG file not found: \"gone\"", "BG file not found: \"GONE\"",
            "Label \"START\" is defined twice; jumps go to the first, at " + FDir->path()
                + "/story.qiv:1." }));
}

void TstScriptCheck::warnings_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("warnings");
    auto row = [](const char *name, const char *script, const QStringList &warnings) {
        QTest::addRow("%s", name) << QString(script) << warnings;
    };
    const QString rest = " for the rest of the text: nothing switches it off again.";
    row("slash", ":-\nShe won 9/10 games.\n-:",
        { "\"9/10\" shows as \"910\": a \"/\" that starts no markup is dropped." });
    row("lone underscore",
        ":-\nsnake_case here\n-:", { "\"_\" at \"snake_case\" switches underlining on" + rest });
    row("strikeout closed inside a word", ":-\nIt was --broken-- given up.\n-:",
        { "\"--\" at \"--broken--\" switches strikeout on" + rest });
    row("bold", "Anna: **loud and long", { "\"**\" at \"**loud\" switches bold on" + rest });
    row("italic", "@chapter 2, ~~Storm", { "\"~~\" at \"~~Storm\" switches italic on" + rest });
    // The closing "--" stands apart from the word, as in "--gone -- ". In the strikeout row above
    // it is attached to the end of a word and does not switch the strikeout off. Between two
    // letters, as in "well--known", it switches nothing on.
    row("markup that closes",
        ":-\n**bold** ~~it~~ __under__ --gone -- /c:red:red/c:: well--known\n-:", {});
    row("speaker like a character", "@char Mira\n@pose Mira, , m.png\nMia: hello",
        { "Speaker \"Mia\" is no character the script registers (@char); \"Mira\" is. No pose "
          "picture is shown." });
    // Narrator is not registered either, but the name is not close to Mira, so it passes as an
    // ordinary speaker. "Mia" above differs from it by a single letter and is taken for a slip.
    row("narrator", "@char Mira\n@pose Mira, , m.png\nNarrator: hello", {});
    row("pose nowhere defined", "@char Mira\n@pose Mira, , m.png\nMira(angry): hi",
        { "Character \"Mira\" has no pose \"angry\" (@pose): the line hides the picture and logs "
          "\"Character pose not found - Mira:angry.\"." });
    row("no pose without a name", "@char Mira\nMira: hi",
        { "Character \"Mira\" has no pose without a name (@pose Mira, , FILE): the line hides the "
          "picture and logs \"Character pose not found - Mira:.\"." });
    row("unknown font face", "@font No Such Face Anywhere, 12",
        { "Font face \"No Such Face Anywhere\" is neither installed nor in the story's fonts "
          "folder: another face stands in for it." });
    row("known font faces",
        "@font DejaVu Sans, 12\n@charfont Lucida Sans Unicode\n"
        "@namefont Gull Rock Hand",
        {});
    row("text block never closed", "@set a\n:-\nText",
        { "The text block opened here is never closed with \"-:\": every line after it is read "
          "as text." });
    row("volume after an empty effect", "@sound bell, , 150",
        { "The volume \"150\" of \"sound\" is not used: a volume counts only after \"cut\", so "
          "the default 200 plays." });
    // These sounds do not exist in the folder init() fills. That makes them problems, not
    // warnings, and Check() leaves problems out here, so the row speaks for the volumes alone.
    row("volume after an effect", "@bgmusic theme, fade, 140\n@bgsound surf, once, 90", {});
    row("music with another extension", "@bgmusic night",
        { "Music \"night\" is looked for with the extensions mp3, ogg only; the music folder has "
          "night.flac." });
    const QString dusk = "Picture \"dusk\" is looked for with the extensions jpg, jpeg, png, bmp "
                         "only; the images folder has dusk.gif, dusk.webp.";
    // Two commands name the picture, and the same warning is expected once for each of them.
    row("picture with other extensions", "@bg dusk\n@img dusk, 1, 2", { dusk, dusk });
    row("photo cut short", "@bg halfphoto",
        { "Damaged picture, shown as far as it could be read: \"DIR/images/halfphoto.jpg\"" });
    row("underlined between two words", ":-\nThe a_b and c_d files.\n-:",
        { "\"a_b and c_d\" shows as \"ab and cd\" with \"b and c\" underlined: a \"_\" inside a "
          "word switches underlining on or off." });
    // Underscores at the beginning or end of a word are read as intended markup; the row above
    // warns because both of its underscores stand inside words.
    row("underlined words", ":-\nThe _a b_ and __c__ files.\n-:", {});
    row("web address", "Anna: see http://example.org",
        { "\"http://example.org\" shows as \"http:example.org\": a \"/\" that starts no markup "
          "is dropped." });
    // fontconfig knows a face by each of its family names, in whatever language.
    row("a face by another of its names", "@font IPAゴシック, 12\n@namefont IPAGothic", {});
}

// What playing passes over in silence or changes without a word is a warning; what plays
// as written is not.
void TstScriptCheck::warnings()
{
    QFETCH(QString, script);
    QFETCH(QStringList, warnings);
    // The warning goes by the file names alone, so the contents of these three files need not be
    // music or pictures.
    WriteFile("music/night.flac", "not looked at");
    WriteFile("images/dusk.gif", "not looked at");
    WriteFile("images/dusk.webp", "not looked at");
    for (QString &warning : warnings) {
        warning.replace(QStringLiteral("DIR"), FDir->path());
    }
    // The file is copied under a name that does not resemble the face, so "Gull Rock Hand" in the
    // rows has to be matched by the name inside the font.
    WriteFile("fonts/hand.ttf", ReadAll(QIV_SOURCE_DIR "/examples/story/fonts/gullrock.ttf"));
    QCOMPARE(Check(script, true), warnings);
}

void TstScriptCheck::otherExtensionsSaidAlike_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("said");
    QTest::addRow("music") << "@bgmusic night"
                           << "music/night.flac"
                           << R"(BgMusic file not found: "night")"
                           << "Music \"night\" is looked for with the extensions mp3, ogg only; "
                              "the music folder has night.flac.";
    QTest::addRow("effect") << "@sound chime"
                            << "sound/chime.oga"
                            << R"(Sound file not found: "chime")"
                            << "Sound \"chime\" is looked for with the extensions wav, mp3, flac, "
                               "aif, ogg only; the sound folder has chime.oga.";
    // The script writes the subfolder with a backslash while the file on disk is created with a
    // slash. Both messages keep the backslash, also in front of the file that was found. The
    // extension .aiff does not count as .aif.
    QTest::addRow("background sound, in a subfolder")
        << "@bgsound sea\\surf"
        << "sound/sea/surf.aiff"
        << R"(BgSound file not found: "sea\surf")"
        << "Sound \"sea\\surf\" is looked for with the extensions wav, mp3, flac, aif, ogg only; "
           "the sound folder has sea\\surf.aiff.";
    QTest::addRow("background") << "@bg room"
                                << "images/room.gif"
                                << R"(BG file not found: "room")"
                                << "Picture \"room\" is looked for with the extensions jpg, jpeg, "
                                   "png, bmp only; the images folder has room.gif.";
    QTest::addRow("screen image") << "@img gulls, 1, 2"
                                  << "images/gulls.webp"
                                  << R"(IMG file not found: "gulls")"
                                  << "Picture \"gulls\" is looked for with the extensions jpg, "
                                     "jpeg, png, bmp only; the images folder has gulls.webp.";
}

// Playing logs it after the missing file, in the words the check warns with.
void TstScriptCheck::otherExtensionsSaidAlike()
{
    QFETCH(QString, line);
    QFETCH(QString, file);
    QFETCH(QString, missing);
    QFETCH(QString, said);
    WriteFile(file, "not looked at");
    QCOMPARE(Check(line, true), QStringList { said });
    Play(line + QStringLiteral("\n@waitclk\n"));
    // This looks for a log line equal to the whole message, not for one that contains it.
    const qsizetype at = FLog.indexOf(missing);
    QVERIFY2(at >= 0, qPrintable(FLog.join('\n')));
    // value() gives an empty string past the end of the list, so a log that stops after the
    // missing file fails the comparison instead of reading out of range.
    QCOMPARE(FLog.value(at + 1), said);
}

// The debugger's "Required #" and "Missing #" read the jumps as the check reads them: every
// command that names a label counts, and the missing ones are what the check reports.
void TstScriptCheck::dependenciesAgree()
{
    const QString script = QStringLiteral("#start\n"
                                          "@goto gone_goto\n"
                                          "@gotoif n, gone_gotoif\n"
                                          "@gotoif n, 3, gone_threshold\n"
                                          "@if n > 1, goto gone_if\n"
                                          "@call gone_call\n"
                                          "@item Go, gone_item\n"
                                          "@button b, logo.jpg, 1, 2, gone_button\n"
                                          "@ifdef x, call START\n"
                                          "@gotorandom not, a, command\n");
    // This has to come first: Check() writes the story.qiv that the parser loads next.
    const QStringList problems = Check(script);
    TQivParser doc;
    doc.LoadScript(FDir->filePath(QStringLiteral("story.qiv")));
    const TJumpTargets targets = [&] { return JumpTargets(doc); };
    const TNamedFiles files = [&] { return NamedFiles(doc); };
    // The labels come in script order and as written. START is required although the script spells
    // its label #start, and it is absent from the missing ones below because labels match
    // regardless of case. That leaves seven of the eight.
    QCOMPARE(DependencyReport(1, doc.Lines(), ResourceFoldersOf(doc), targets, files),
        (QStringList { "gone_goto", "gone_gotoif", "gone_threshold", "gone_if", "gone_call",
            "gone_item", "gone_button", "START" }));
    const QStringList missing
        = DependencyReport(2, doc.Lines(), ResourceFoldersOf(doc), targets, files);
    QCOMPARE(missing.size(), 7);
    for (const QString &label : missing) {
        // The underscore is a word character, so "\b" keeps gone_goto from also matching
        // gone_gotoif; a plain search for the text would find two problems and fail.
        QCOMPARE(problems.filter(QRegularExpression("\\b" + label + "\\b")).size(), 1);
    }
    // Seven missing labels and the unknown command. Though its name begins like a jump, gotorandom
    // names no label, so its parameters are not counted as missing ones.
    QCOMPARE(problems.size(), 8);
    QCOMPARE(problems.last(), "Unrecognized command: gotorandom not, a, command");
}

// A name outside the story's folder is refused as it was written, even when the file is
// there; an include so named is never read.
void TstScriptCheck::namesOutsideTheStory()
{
    const QString elsewhere = FDir->filePath("elsewhere");
    QDir().mkpath(elsewhere);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The picture is really there, so the refusal cannot come from a file that was not found.
    QVERIFY(picture.save(elsewhere + "/pic.png"));
    const QString script
        = QString("@bg %1/pic\n@img a, %1/pic.png, 1, 2\n@include /etc/passwd\n").arg(elsewhere);
    const QStringList expected { "File outside the story's folder: \"" + elsewhere + "/pic\"",
        "File outside the story's folder: \"" + elsewhere + "/pic.png\"" };
    const QString include = "File outside the story's folder: \"/etc/passwd\"";
    QCOMPARE(Check(script), expected + QStringList { include });
    // The include fails while the story is being loaded, so no command runs and the two picture
    // lines report nothing: its message is the only one expected. The check, which does not stop
    // there, lists all three.
    FPlayer->Guarded([&] { Play(script); });
    FPlayer->ShowQueuedErrors();
    QCOMPARE(FErrors, QStringList { include });
    FErrors.clear();
    // Sections 0 to 1 are the first two lines, so the story is played again without the include.
    // The errors were cleared before, which leaves only those of the two picture commands.
    Play(script.section('\n', 0, 1) + "\n@waitclk\n");
    // Each failing command ends its pass, so the two of them need a pass each; the third lets the
    // story reach @waitclk.
    for (int i = 0; i < 3; ++i) {
        FPlayer->RunPass();
    }
    QCOMPARE(FErrors, expected);
}

QTEST_MAIN(TstScriptCheck)
#include "tst_scriptcheck.moc"

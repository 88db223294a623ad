// qivassets: makes the pictures and sounds of the example story, so that everything under
// examples/ is made by the project itself. One command a picture, strip or sound, and "all"
// for every asset the story uses; "qivassets help" lists the options.

#include <cstdio>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

#include "AssetArgs.h"
#include "AssetFonts.h"
#include "AssetMusic.h"
#include "AssetPictures.h"
#include "AssetSounds.h"
#include "StoryAssets.h"

namespace {

// Turns one command line into one written file. main hands the words to Run, which picks a handler
// by the first word; the handler parses the rest into TArgs, checks the output's extension and
// fills a plain settings struct from the options. The output folder is created after that parsing,
// so a refused option value leaves nothing behind on disk. RunAll feeds stored command lines back
// through Run, one at a time. Failures travel as exceptions up to main, which prints them and
// picks the exit code.
const char Usage[] = R"(Usage: qivassets COMMAND ...

  picture OUT.(png|jpg|bmp) [options]
      --size WxH              picture size (default 1024x768)
      --gradient C1[,C2...]   ground colours, evenly spaced from top to bottom
      --horizontal            run the gradient from left to right
      --hard-edges            no smoothing, so a key colour stays exact (BMP poses)
      --alpha                 keep transparency (PNG only); a clear ground stays clear
      --circle X,Y,R,COLOR    a filled circle; may be given several times
      --text CAPTION          centred caption, wrapped to the width
      --font FAMILY           caption font (default sans-serif)
      --text-size PX          caption size in pixels (default: a tenth of the height)
      --text-color COLOR      caption colour (default white)
      --quality N             JPEG quality 1..100 (default 90)

  strip OUT.png --frames N --size WxH [picture options] [--bounce PX] [--pulse]
      N frames of WxH side by side; over the strip the shapes and caption move up and
      down by PX (--bounce) and the circles shrink and grow (--pulse), one cycle in all.

  tone OUT.(wav|ogg|flac|aif|mp3) --freq HZ[,HZ...] --ms N [options]
      --freq HZ[,HZ...]       notes played one after another, each N milliseconds
      --volume V              level 0..1 of full scale (default 0.5)
      --rate HZ               sample rate (default 44100)
      --channels 1|2          (default 1)
      --wave sine|square|triangle   (default sine)
      --fade MS               fade in and out of each note (default 10)
      --decay                 notes die away like a bell

  music OUT.(ogg|mp3|wav|flac|aif) --melody NOTES --chords CHORDS [options]
      --melody "E5 D5 _ -"    one beat each: a note, "_" to hold the one before, "-" to rest
      --chords "C Am F G7"    one chord a bar, repeated under a longer melody
      --bpm N                 beats a minute (default 96)
      --beats N               beats a bar (default 4)
      --rate HZ               sample rate (default 44100)
      --wave sine|square|triangle   the melody's voice (default triangle)
      --volume V              loudest sample, 0..1 of full scale (default 0.7)

  ambience OUT.(ogg|mp3|wav|flac|aif) --kind surf|wind --ms N [options]
      --loop                  end joins the start without a seam (else fades in and out)
      --rate HZ               sample rate (default 22050)
      --channels 1|2          (default 1)
      --volume V              loudest sample, 0..1 of full scale (default 0.6)
      --seed N                another seed gives another noise (default 1)

  font OUT.ttf --from FONT.ttf --family NAME
      a copy of a TrueType font whose family is called NAME; its copyright and licence
      names stay as they are (only fonts whose licence allows renamed copies)

  all OUTDIR      writes every asset of the example story below OUTDIR
                  (OUTDIR/images, OUTDIR/music, OUTDIR/sound, OUTDIR/fonts)
  help            this text

COLOR is a name (white, navy, ...), #RRGGBB or #AARRGGBB.
)";

void Print(FILE *stream, const QString &text)
{
    // The temporary byte array lives until the end of this statement, so the pointer stays valid
    // for the whole call. Characters the local encoding lacks are replaced.
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// Output folders are created as needed, so "all" can fill an empty story folder.
void PrepareOutput(const QString &path)
{
    // A bare file name resolves against the working directory, so the folder is never an empty
    // string.
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also makes missing parent folders and succeeds when the folder is already there, so
    // repeated runs pass.
    if (!QDir().mkpath(folder)) {
        throw TAssetError(QStringLiteral("cannot create folder \"%1\"").arg(folder));
    }
}

void ReportWritten(const QString &path)
{
    // The size is read back from disk, so callers must have finished writing before they report.
    Print(stdout, QStringLiteral("wrote %1 (%2 bytes)\n").arg(path).arg(QFileInfo(path).size()));
}

// "512,860,300,#60ffd28a" becomes a centre of (512, 860), a radius of 300 and a partly transparent
// colour. A wrong number of parts is refused before any of them is parsed.
TCircle ReadCircle(const TArgs &args, const QString &text)
{
    const QStringList parts = SplitList(text);
    if (parts.size() != 4) {
        throw args.Error(QStringLiteral("--circle \"%1\" must be X,Y,R,COLOR").arg(text));
    }
    // The parsers know just the part they were given, so their message is thrown again with the
    // option's name in front.
    try {
        // The centre may lie outside the picture, even at negative coordinates. The title card
        // uses this: a circle at y 860 with radius 300 reaches up to y 560, so its top shows in a
        // picture 768 pixels high.
        const double x = ParseReal(parts.at(0), -1e5, 1e5, QStringLiteral("X"));
        const double y = ParseReal(parts.at(1), -1e5, 1e5, QStringLiteral("Y"));
        const double r = ParseReal(parts.at(2), 0, 1e5, QStringLiteral("R"));
        return { { x, y }, r, ParseColor(parts.at(3)) };
    } catch (const TAssetError &e) {
        throw args.Error(QStringLiteral("--circle: %1").arg(e.Message()));
    }
}

// The options picture and strip share.
TPictureLook ReadPictureLook(const TArgs &args, std::optional<QSize> defaultSize)
{
    TPictureLook look;
    // RunPicture supplies 1024x768 as the fallback, while RunStrip supplies none because a frame
    // has no natural default size.
    look.Size = args.Size("size", defaultSize);
    // Without the option the list stays empty, which means a clear ground. A single colour gives a
    // flat fill.
    if (const auto gradient = args.Value("gradient")) {
        for (const QString &item : SplitList(*gradient)) {
            try {
                look.Gradient.append(ParseColor(item));
            } catch (const TAssetError &e) {
                throw args.Error(QStringLiteral("--gradient: %1").arg(e.Message()));
            }
        }
    }
    look.Horizontal = args.Has("horizontal");
    look.Alpha = args.Has("alpha");
    look.HardEdges = args.Has("hard-edges");
    for (const QString &circle : args.Values("circle")) {
        look.Circles.append(ReadCircle(args, circle));
    }
    look.Caption = args.Value("text").value_or(QString());
    look.FontFamily = args.Value("font").value_or(look.FontFamily);
    // The default 0 lies outside the accepted 1 to 2000, so a 0 in the look means that the option
    // was left out and the size follows the picture's height.
    look.CaptionPx = args.Int("text-size", 0, 1, 2000);
    look.CaptionColor = args.Color("text-color", look.CaptionColor);
    return look;
}

// In each rule, false in second place marks a switch that takes no value, and true in third place
// lets the option be repeated. Here that is circle, the one option ReadPictureLook fetches with
// Values. An option read there has to be listed here too.
const std::vector<TOptionRule> PictureOptions = { { "size" }, { "gradient" },
    { "horizontal", false }, { "hard-edges", false }, { "alpha", false }, { "circle", true, true },
    { "text" }, { "font" }, { "text-size" }, { "text-color" } };

// Takes its list by value so that it can grow the caller's temporary and return it. What a command
// adds stays its own: quality belongs to picture, and frames, bounce and pulse to strip.
std::vector<TOptionRule> PictureOptionsAnd(std::vector<TOptionRule> more)
{
    more.insert(more.begin(), PictureOptions.begin(), PictureOptions.end());
    return more;
}

void RunPicture(const QStringList &words)
{
    const TArgs args(QStringLiteral("picture"), words, PictureOptionsAnd({ { "quality" } }));
    args.ExpectPositionals(1, "output file OUT.(png|jpg|bmp)");
    const QString out = args.Positional(0);
    // An empty string means that the format is accepted. The alpha switch takes part in the check
    // because not every format can store transparency.
    if (const QString error = PictureFormatError(out, args.Has("alpha")); !error.isEmpty()) {
        throw args.Error(error);
    }
    const TPictureLook look = ReadPictureLook(args, QSize(1024, 768));
    const int quality = args.Int("quality", 90, 1, 100);
    PrepareOutput(out);
    // The phase is left at its default 0, so a picture equals the first frame of a strip with the
    // same look.
    SavePicture(DrawPicture(look), out, quality);
    ReportWritten(out);
}

void RunStrip(const QStringList &words)
{
    const TArgs args(QStringLiteral("strip"), words,
        PictureOptionsAnd({ { "frames" }, { "bounce" }, { "pulse", false } }));
    args.ExpectPositionals(1, "output file OUT.png");
    const QString out = args.Positional(0);
    if (!out.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        throw args.Error(QStringLiteral("\"%1\" must end in .png").arg(out));
    }
    // Checked apart because the fallback of 1 in the read below would otherwise turn a forgotten
    // option into a strip of one frame.
    if (!args.Has("frames")) {
        throw args.Error(QStringLiteral("option --frames is required"));
    }
    const int frames = args.Int("frames", 1, 1, 256);
    TPictureLook look = ReadPictureLook(args, std::nullopt);
    look.BouncePx = args.Real("bounce", 0, -1e4, 1e4);
    look.Pulse = args.Has("pulse");
    // Widened before multiplying so that a large width times up to 256 frames cannot overflow an
    // int. Frames 1024 wide pass at 31 of them (31744) and are refused at 32 (32768).
    if (qint64(look.Size.width()) * frames > 32767) {
        throw args.Error(QStringLiteral("a strip may be at most 32767 pixels wide"));
    }
    PrepareOutput(out);
    // Quality matters to JPEG alone and a strip is a PNG, so -1 stands for no choice.
    SavePicture(DrawStrip(look, frames), out, -1);
    ReportWritten(out);
}

// The output path, checked to be a sound format the tool writes.
QString SoundOutput(const TArgs &args)
{
    args.ExpectPositionals(1, "output file OUT.(wav|ogg|flac|aif|mp3)");
    const QString out = args.Positional(0);
    if (const QString error = SoundFormatError(out); !error.isEmpty()) {
        throw args.Error(error);
    }
    return out;
}

// The names are matched exactly, case included. A missing option yields sine, which suits tone; a
// caller with another default has to test for the option first, as RunMusic does.
TWave ReadWave(const TArgs &args)
{
    const QString name = args.Value("wave").value_or(QStringLiteral("sine"));
    if (name == QLatin1String("sine")) {
        return TWave::Sine;
    }
    if (name == QLatin1String("square")) {
        return TWave::Square;
    }
    if (name == QLatin1String("triangle")) {
        return TWave::Triangle;
    }
    throw args.Error(
        QStringLiteral("--wave must be sine, square or triangle, not \"%1\"").arg(name));
}

void RunTone(const QStringList &words)
{
    const TArgs args(QStringLiteral("tone"), words,
        { { "freq" }, { "ms" }, { "volume" }, { "rate" }, { "channels" }, { "wave" }, { "fade" },
            { "decay", false } });
    const QString out = SoundOutput(args);
    if (!args.Has("freq") || !args.Has("ms")) {
        throw args.Error(QStringLiteral("options --freq and --ms are required"));
    }
    TTone tone;
    // The rate must be read before the frequencies, whose upper limit is half of it: at 22050 a
    // note may reach 11025 Hz. Passing the struct's own member as the fallback keeps the defaults
    // in TTone.
    tone.Rate = args.Int("rate", tone.Rate, 8000, 192000);
    tone.Ms = args.Int("ms", 0, 1, 600000);
    tone.Volume = args.Real("volume", tone.Volume, 0, 1);
    tone.Channels = args.Int("channels", tone.Channels, 1, 2);
    tone.Wave = ReadWave(args);
    tone.FadeMs = args.Int("fade", tone.FadeMs, 0, 600000);
    tone.Decay = args.Has("decay");
    // Has was tested above, so the optional holds a value here. Each item becomes one note of the
    // full length: "784,587" at 450 ms lasts 900 ms in all.
    for (const QString &item : SplitList(*args.Value("freq"))) {
        try {
            // Above half the sample rate a tone folds back into a different, lower one.
            tone.Freqs.append(ParseReal(item, 1, tone.Rate / 2.0, QStringLiteral("frequency")));
        } catch (const TAssetError &e) {
            throw args.Error(QStringLiteral("--freq: %1").arg(e.Message()));
        }
    }
    PrepareOutput(out);
    WriteTone(tone, out);
    ReportWritten(out);
}

void RunMusic(const QStringList &words)
{
    const TArgs args(QStringLiteral("music"), words,
        { { "melody" }, { "chords" }, { "bpm" }, { "beats" }, { "rate" }, { "wave" },
            { "volume" } });
    const QString out = SoundOutput(args);
    if (!args.Has("melody") || !args.Has("chords")) {
        throw args.Error(QStringLiteral("options --melody and --chords are required"));
    }
    TMusicPiece piece;
    // Skipping empty parts lets a melody use double spaces to set its bars apart, as the story's
    // pieces do. Otherwise each extra space would reach RenderMusic as a note with no name.
    piece.Melody = args.Value("melody")->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    piece.Chords = args.Value("chords")->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    piece.Bpm = args.Int("bpm", piece.Bpm, 20, 400);
    // Sets how many melody entries share a chord. The story's theme has 32 entries at 4 beats,
    // which is 8 bars, so its four chords go round twice.
    piece.BeatsPerBar = args.Int("beats", piece.BeatsPerBar, 1, 16);
    piece.Rate = args.Int("rate", piece.Rate, 8000, 192000);
    // ReadWave would answer sine for a missing option, so it is asked only when the option is
    // there and the piece otherwise keeps its triangle.
    piece.Wave = args.Has("wave") ? ReadWave(args) : piece.Wave;
    piece.Volume = args.Real("volume", piece.Volume, 0, 1);
    // The lambda is called on the spot, so the samples can be const although they come out of a
    // try block. Rendering before the folder is made means that an unreadable note or chord leaves
    // no trace on disk.
    const QList<float> samples = [&] {
        try {
            return RenderMusic(piece);
        } catch (const TAssetError &e) {
            throw args.Error(e.Message());
        }
    }();
    PrepareOutput(out);
    // The channel count is fixed at 2 because RenderMusic returns interleaved stereo; another
    // number would change the speed and mix up the sides.
    WriteSamples(samples, piece.Rate, 2, out);
    ReportWritten(out);
}

void RunAmbience(const QStringList &words)
{
    const TArgs args(QStringLiteral("ambience"), words,
        { { "kind" }, { "ms" }, { "loop", false }, { "rate" }, { "channels" }, { "volume" },
            { "seed" } });
    const QString out = SoundOutput(args);
    if (!args.Has("kind") || !args.Has("ms")) {
        throw args.Error(QStringLiteral("options --kind and --ms are required"));
    }
    TAmbience ambience;
    const QString kind = *args.Value("kind");
    if (kind == QLatin1String("surf")) {
        ambience.Kind = TNoiseKind::Surf;
    } else if (kind == QLatin1String("wind")) {
        ambience.Kind = TNoiseKind::Wind;
    } else {
        // The kind has to be spelled out: the struct's default of surf never stands in for a
        // missing or misspelt one.
        throw args.Error(QStringLiteral("--kind must be surf or wind, not \"%1\"").arg(kind));
    }
    ambience.Ms = args.Int("ms", 0, 100, 600000);
    ambience.Loop = args.Has("loop");
    ambience.Rate = args.Int("rate", ambience.Rate, 8000, 192000);
    ambience.Channels = args.Int("channels", ambience.Channels, 1, 2);
    ambience.Volume = args.Real("volume", ambience.Volume, 0, 1);
    // The upper limit of 2^30 fits both int and unsigned, so neither conversion changes the value.
    ambience.Seed = unsigned(args.Int("seed", int(ambience.Seed), 0, 1 << 30));
    PrepareOutput(out);
    WriteSamples(RenderAmbience(ambience), ambience.Rate, ambience.Channels, out);
    ReportWritten(out);
}

void RunFont(const QStringList &words)
{
    const TArgs args(QStringLiteral("font"), words, { { "from" }, { "family" } });
    args.ExpectPositionals(1, "output file OUT.ttf");
    const QString out = args.Positional(0);
    if (!out.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive)) {
        throw args.Error(QStringLiteral("\"%1\" must end in .ttf").arg(out));
    }
    const auto from = args.Value("from");
    const auto family = args.Value("family");
    // A family name of nothing but spaces counts as missing, since it is trimmed again before use.
    if (!from || !family || family->trimmed().isEmpty()) {
        throw args.Error(QStringLiteral("options --from and --family are required"));
    }
    QFile source(*from);
    if (!source.open(QIODevice::ReadOnly)) {
        // Thrown directly as a TAssetError, so main prints the message without the hint about help
        // and returns 1.
        throw TAssetError(
            QStringLiteral("cannot read \"%1\": %2").arg(*from, source.errorString()));
    }
    QByteArray font;
    try {
        // The whole new font is built in memory before the target is opened. Opening for writing
        // empties an existing file, so a font that cannot be renamed leaves an earlier output as
        // it was.
        font = RenamedFont(source.readAll(), family->trimmed());
    } catch (const TAssetError &e) {
        throw args.Error(QStringLiteral("\"%1\": %2").arg(*from, e.Message()));
    }
    PrepareOutput(out);
    QFile target(out);
    // The tests run in order and stop at the first failure. A short write shows as a byte count
    // that differs from the font's size, and the flush brings out errors still hidden in the
    // buffer, such as a full disk, while they can be reported.
    if (!target.open(QIODevice::WriteOnly) || target.write(font) != font.size()
        || !target.flush()) {
        throw TAssetError(QStringLiteral("cannot write \"%1\": %2").arg(out, target.errorString()));
    }
    target.close();
    ReportWritten(out);
}

// Declared ahead because RunAll and Run call each other.
void Run(const QStringList &words);

void RunAll(const QStringList &words)
{
    const TArgs args(QStringLiteral("all"), words, {});
    args.ExpectPositionals(1, "output folder OUTDIR");
    const QString folder = args.Positional(0);
    // An exception from one entry ends the loop: files already written stay, and later entries are
    // not tried.
    for (const QString &line : StoryAssetCommands()) {
        // Splits at spaces but keeps double-quoted text together without its quotes, so --text
        // "Trim the wick" gives two words.
        QStringList command = QProcess::splitCommand(line);
        Q_ASSERT(command.size() >= 2);
        // The output path has to be the second word of each entry. With the folder "story",
        // "images/title.png" becomes "story/images/title.png"; other paths, such as a font's
        // --from, are left alone.
        command[1] = QDir(folder).filePath(command.at(1));
        Run(command);
    }
}

void Run(const QStringList &words)
{
    // value(0) gives an empty string for an empty list instead of failing, so a call without words
    // ends in the "no command given" branch.
    const QString command = words.value(0);
    const QStringList rest = words.mid(1);
    if (command == QLatin1String("picture")) {
        RunPicture(rest);
    } else if (command == QLatin1String("strip")) {
        RunStrip(rest);
    } else if (command == QLatin1String("tone")) {
        RunTone(rest);
    } else if (command == QLatin1String("music")) {
        RunMusic(rest);
    } else if (command == QLatin1String("ambience")) {
        RunAmbience(rest);
    } else if (command == QLatin1String("font")) {
        RunFont(rest);
    } else if (command == QLatin1String("all")) {
        RunAll(rest);
    } else if (command == QLatin1String("help") || command == QLatin1String("--help")) {
        Print(stdout, QString::fromLatin1(Usage));
    } else if (command.isEmpty()) {
        throw TUsageError(QStringLiteral("no command given"));
    } else {
        throw TUsageError(QStringLiteral("unknown command \"%1\"").arg(command));
    }
}

} // namespace

// Returns 0 on success, 1 when an asset could not be made and 2 when the command line was at
// fault, so scripts can tell the two failures apart.
int main(int argc, char *argv[])
{
    // Help needs no graphical application, whose start may complain of the machine's folders.
    if (argc == 2 && (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        Print(stdout, QString::fromLatin1(Usage));
        return 0;
    }
    // The tool never shows a window; without this it would need a display to start.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        // Must come before the application object, which picks its platform while it is
        // constructed. A value already set by the user is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Needed even without a window, because Qt's fonts and text drawing rely on it. It has to
    // outlive Run.
    const QGuiApplication app(argc, argv);
    try {
        // Qt's list is used rather than argv because it is already decoded to QString and lacks
        // the options Qt took for itself. mid(1) drops the program's name.
        Run(QGuiApplication::arguments().mid(1));
        // Reached only when the command finished without throwing.
        return 0;
    } catch (const TUsageError &e) {
        // Handlers are tried in order, so an error that matches both types ends here and gets the
        // hint about help.
        Print(stderr,
            QStringLiteral("qivassets: %1\nRun \"qivassets help\" for the commands and options.\n")
                .arg(e.Message()));
        return 2;
    } catch (const TAssetError &e) {
        Print(stderr, QStringLiteral("qivassets: %1\n").arg(e.Message()));
        return 1;
    }
}

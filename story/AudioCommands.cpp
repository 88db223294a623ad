// The audio: background music with its cross-fades and volume, the background sound that
// loops or plays once, and effects whose end the story can wait for. Files are found in the
// story's music and sound folders; the sound player does the playing.
#include "CommandContext.h"
#include "PlayerCommands.h"
#include "SoundPlayer.h"
#include "TypeUtils.h"

namespace {

// Used when a bgmusic line gives no volume that counts: "theme" and "theme, fade" both play at
// 100. The check hands the same constant to its warning, so the text names the value that really
// plays.
constexpr uint8_t DefaultMusicVolume = 100;
constexpr uint8_t DefaultBgSoundVolume = 255;
constexpr uint8_t DefaultEffectVolume = 200;
// A sound line without a fourth parameter holds the story for at most this many milliseconds. A
// line that should not hold it has to say "nowait".
constexpr uint32_t DefaultEffectWaitMs = 500;
// "waitend": longer than any effect lasts.
constexpr uint32_t WaitToEndMs = 2147483647;

// An empty parameter counts as present: "theme, , 50" has parameters 1 and 2. Ask here before
// calling Params.at, which needs an index in range.
bool HasParam(const TCmdData &cmd, int index)
{
    return cmd.Params.size() > index;
}

// The effect word at index: true for word, false when absent or empty.
bool EffectParam(
    const TCmdData &cmd, int index, const char *word, bool exactCase, const char *command)
{
    if (!HasParam(cmd, index)) {
        return false;
    }
    const QString &effect = cmd.Params.at(index);
    if (effect.isEmpty()) {
        return false;
    }
    // With exactCase, "Fade" is not accepted for "fade". That is how the music commands ask;
    // bgsound and sound leave the comparison to SameIdent.
    if (exactCase ? effect == QLatin1String(word) : SameIdent(effect, word)) {
        return true;
    }
    throw EQivError(
        QStringLiteral("Unrecognized effect in %1: \"%2\".").arg(QLatin1String(command), effect));
}

// Each names its file without an extension; "silence" names none.
constexpr TFileParam MusicFileParam { "NAME", TFileKind::Music, TFileLookup::ByName, "BgMusic" };
// The check, the command table and the command itself share this one description, so all three
// mean the same file. A change here reaches them together.
constexpr TFileParam BgSoundFileParam { "NAME", TFileKind::Sound, TFileLookup::ByName, "BgSound" };
constexpr TFileParam SoundFileParam { "NAME", TFileKind::Sound, TFileLookup::ByName, "Sound" };

// The three strings go into one arg call, which fills the places in a single pass, so a "%3"
// inside a file name stays as it is written.
QString PlayingLine(const char *what, const QString &name, uint8_t volume)
{
    return QStringLiteral("Playing %1 \"%2\", vol=%3.")
        .arg(QLatin1String(what), name, QString::number(volume));
}

// «name [, fade [, volume]]» or «silence [, fade]».
struct TMusicParams
{
    QString Name;
    bool Fade = false;
    bool Silence = false;
    uint8_t Volume = DefaultMusicVolume;
};

TMusicParams ReadBgMusic(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "bgmusic", "No file specified.");
    TMusicParams r;
    r.Name = cmd.Params.at(0);
    // Read before silence is considered, because silence can fade too. An unknown word therefore
    // fails here even after "silence".
    r.Fade = EffectParam(cmd, 1, "fade", true, "bgmusic");
    r.Silence = SameIdent(r.Name, "silence");
    // A volume counts only after an effect word; "theme, , 50" plays at the default.
    if (!r.Silence && HasParam(cmd, 2) && !cmd.Params.at(1).isEmpty()
        && !TryStrToVolume(cmd.Params.at(2), r.Volume)) {
        throw EQivError(QStringLiteral("Illegal volume in bgmusic: %1.").arg(cmd.Params.at(2)));
    }
    return r;
}

// A volume written after an empty effect is never read: the default plays.
void WarnUnreadVolume(const TCmdData &cmd, TCommandCheck &check, const char *name,
    const char *effect, int defaultVolume)
{
    // The size test comes first because it also covers index 1. "theme, , 50" gets the warning;
    // "theme" and a line whose third parameter is empty do not.
    if (HasParam(cmd, 2) && cmd.Params.at(1).isEmpty() && !cmd.Params.at(2).isEmpty()) {
        check.Warn(TFindingKind::IgnoredVolume,
            QStringLiteral("The volume \"%1\" of \"%2\" is not used: a volume counts only "
                           "after \"%3\", so the default %4 plays.")
                .arg(cmd.Params.at(2), QLatin1String(name), QLatin1String(effect))
                .arg(defaultVolume));
    }
}

void CheckBgMusic(const TCmdData &cmd, TCommandCheck &check)
{
    // Reading with the function the command itself uses makes bad parameters fail here with the
    // same error as in play. Only what reading cannot find out, the file and the unread volume, is
    // added below.
    const TMusicParams r = ReadBgMusic(cmd);
    if (!r.Silence) {
        check.NeedFile(TResourceFile::Of(MusicFileParam, check.Document(), r.Name));
        WarnUnreadVolume(cmd, check, "bgmusic", "fade", DefaultMusicVolume);
    }
}

struct TVolumeParams
{
    uint8_t Volume = 0;
    bool Fade = false;
};

// The order is the reverse of bgmusic: the volume comes first and is required, the fade word
// follows. "40, fade" gives Volume 40 and Fade true.
TVolumeParams ReadBgMusicVol(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "bgmusicvol", "No volume specified.");
    TVolumeParams r;
    if (!TryStrToVolume(cmd.Params.at(0), r.Volume)) {
        throw EQivError(QStringLiteral("Illegal volume in bgmusicvol: %1.").arg(cmd.Params.at(0)));
    }
    r.Fade = EffectParam(cmd, 1, "fade", true, "bgmusicvol");
    return r;
}

// «name [, once [, volume]]» or «silence».
struct TBgSoundParams
{
    QString Name;
    bool Silence = false;
    bool Once = false;
    uint8_t Volume = DefaultBgSoundVolume;
};

TBgSoundParams ReadBgSound(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "bgsound", "No file specified.");
    TBgSoundParams r;
    r.Name = cmd.Params.at(0);
    r.Silence = SameIdent(r.Name, "silence");
    // Leaves before the other parameters are read, so whatever follows "silence" is accepted here.
    // In bgmusic the word after it is still checked.
    if (r.Silence) {
        return r;
    }
    r.Once = EffectParam(cmd, 1, "once", false, "bgsound");
    if (HasParam(cmd, 2) && !cmd.Params.at(1).isEmpty()
        && !TryStrToVolume(cmd.Params.at(2), r.Volume)) {
        throw EQivError(
            QStringLiteral("Illegal \"bgsound\": incorrect volume \"%1\".").arg(cmd.Params.at(2)));
    }
    return r;
}

void CheckBgSound(const TCmdData &cmd, TCommandCheck &check)
{
    const TBgSoundParams r = ReadBgSound(cmd);
    if (!r.Silence) {
        check.NeedFile(TResourceFile::Of(BgSoundFileParam, check.Document(), r.Name));
        WarnUnreadVolume(cmd, check, "bgsound", "once", DefaultBgSoundVolume);
    }
}

// Takes the volume alone: there is no fade word here, and further parameters are not looked at.
uint8_t ReadBgSoundVol(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "bgsoundvol", "No volume specified.");
    uint8_t volume = 0;
    if (!TryStrToVolume(cmd.Params.at(0), volume)) {
        throw EQivError(QStringLiteral("Illegal volume in bgsoundvol: %1.").arg(cmd.Params.at(0)));
    }
    return volume;
}

// «name [, cut [, volume [, wait]]]».
struct TSoundParams
{
    QString Name;
    bool Cut = false;
    uint8_t Volume = DefaultEffectVolume;
    uint32_t WaitMs = DefaultEffectWaitMs;
};

TSoundParams ReadSound(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "sound", "No file specified.");
    TSoundParams r;
    r.Name = cmd.Params.at(0);
    r.Cut = EffectParam(cmd, 1, "cut", false, "sound");
    // The volume needs "cut" before it: "ding, cut, 80" plays at 80, while "ding, , 80" stays at
    // 200.
    if (HasParam(cmd, 2) && !cmd.Params.at(1).isEmpty()
        && !TryStrToVolume(cmd.Params.at(2), r.Volume)) {
        throw EQivError(
            QStringLiteral("Illegal \"sound\": incorrect volume \"%1\".").arg(cmd.Params.at(2)));
    }
    // Unlike the volume, the wait does not depend on the effect word. "ding, , , 1500" skips the
    // volume, plays at 200 and waits up to 1500 ms.
    if (HasParam(cmd, 3)) {
        const QString &wait = cmd.Params.at(3);
        // Signed on purpose, so that a negative number can be read at all. The cast turns -1 into
        // 4294967295, which is even above WaitToEndMs.
        int32_t ms = 0;
        if (TryStrToInt(wait, ms)) {
            // A negative limit becomes a huge one: the wait lasts until the effect ends.
            r.WaitMs = static_cast<uint32_t>(ms);
        } else if (SameIdent(wait, "waitend")) {
            r.WaitMs = WaitToEndMs;
        } else if (SameIdent(wait, "nowait")) {
            r.WaitMs = 0;
        } else {
            throw EQivError(QStringLiteral("Illegal wait parameter in sound: \"%1\".").arg(wait));
        }
    }
    return r;
}

// There is no "silence" case for effects: that word would be looked up as a file like any other
// name.
void CheckSound(const TCmdData &cmd, TCommandCheck &check)
{
    check.NeedFile(TResourceFile::Of(SoundFileParam, check.Document(), ReadSound(cmd).Name));
    WarnUnreadVolume(cmd, check, "sound", "cut", DefaultEffectVolume);
}

} // namespace

// The volume commands need no file, so their check is just the reader run by CheckRead. The other
// three have their own checks and also list the parameter that names a file.
QList<TCommandEntry> TAudioCommands::Entries()
{
    return {
        { "bgmusic", &BgMusic, &CheckBgMusic, nullptr, { MusicFileParam } },
        { "bgmusicvol", &BgMusicVol, &CheckRead<ReadBgMusicVol> },
        { "bgsound", &BgSound, &CheckBgSound, nullptr, { BgSoundFileParam } },
        { "bgsoundvol", &BgSoundVol, &CheckRead<ReadBgSoundVol> },
        { "sound", &Sound, &CheckSound, nullptr, { SoundFileParam } },
    };
}

TRunState TAudioCommands::BgMusic(TCommandContext &c, const TCmdData &cmd)
{
    const TMusicParams r = ReadBgMusic(cmd);
    if (r.Silence) {
        // An empty path stands for silence, and the fade flag goes with it so that the old music
        // can fade out.
        c.Sound.PlayMusic(QString(), r.Fade, 0);
        return rsRunning;
    }
    const TResourceFile music = TResourceFile::Of(MusicFileParam, c.Document, r.Name);
    const QString path = c.Host.FindFile(music);
    if (path.isEmpty()) {
        // This throws unless missing files are skipped. When they are, PlayMusic is not reached
        // and whatever is playing is left alone.
        c.Host.MissingFile(music);
        return rsRunning;
    }
    c.Sound.PlayMusic(path, r.Fade, r.Volume);
    return rsRunning;
}

TRunState TAudioCommands::BgMusicVol(TCommandContext &c, const TCmdData &cmd)
{
    const TVolumeParams r = ReadBgMusicVol(cmd);
    c.Sound.SetMusicVolume(r.Volume, r.Fade);
    return rsRunning;
}

TRunState TAudioCommands::BgSound(TCommandContext &c, const TCmdData &cmd)
{
    const TBgSoundParams r = ReadBgSound(cmd);
    if (r.Silence) {
        c.Sound.PlayBgSound(QString(), false, 0);
        return rsRunning;
    }
    // Logged before the file is looked up, so the line appears in the log even when the file turns
    // out to be missing.
    c.Host.Log(PlayingLine("bgsound", r.Name, r.Volume));
    const TResourceFile sound = TResourceFile::Of(BgSoundFileParam, c.Document, r.Name);
    const QString path = c.Host.FindFile(sound);
    if (path.isEmpty()) {
        c.Host.MissingFile(sound);
        return rsRunning;
    }
    c.Sound.PlayBgSound(path, r.Once, r.Volume);
    return rsRunning;
}

TRunState TAudioCommands::BgSoundVol(TCommandContext &c, const TCmdData &cmd)
{
    c.Sound.SetBgSoundVolume(ReadBgSoundVol(cmd));
    return rsRunning;
}

TRunState TAudioCommands::Sound(TCommandContext &c, const TCmdData &cmd)
{
    const TSoundParams r = ReadSound(cmd);
    c.Host.Log(PlayingLine("sound", r.Name, r.Volume));
    const TResourceFile sound = TResourceFile::Of(SoundFileParam, c.Document, r.Name);
    const QString path = c.Host.FindFile(sound);
    if (path.isEmpty()) {
        c.Host.MissingFile(sound);
        return rsRunning;
    }
    c.Sound.PlayEffect(path, r.Volume);
    // The limit and the cut flag must be handed over before rsWaitSound is returned, since that
    // state starts the wait they describe. "nowait" takes this path too, with a limit of 0. A
    // missing file returned rsRunning above, so nothing waits for an effect that did not start.
    c.Host.SetSoundWait(r.WaitMs, r.Cut);
    return rsWaitSound;
}

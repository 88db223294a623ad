// The audio: background music with its cross-fades and volume, the background sound that
// loops or plays once, and effects whose end the story can wait for. Files are found in the
// story's music and sound folders; the sound player does the playing.
#include "FilenameUtils.h"
#include "PlayerCommands.h"
#include "StoryPlayer.h"
#include "TypeUtils.h"

namespace {

// Each handler here turns one script command into calls on the player's FSoundPlayer. It reads the
// parameters by position and throws EQivError for a bad one before the sound player is touched, so
// a rejected command changes nothing in what is heard. The commands that name a file then look it
// up, and a missing one is reported through MissingFile while the story runs on. Sound is the one
// handler that holds the story: it leaves its limit in FWaitMs and its cut flag in FCutSound and
// returns rsWaitSound, where the others return rsRunning.
constexpr uint8_t DefaultMusicVolume = 100;
constexpr uint8_t DefaultBgSoundVolume = 255;
constexpr uint8_t DefaultEffectVolume = 200;
constexpr uint32_t DefaultEffectWaitMs = 500;
// "waitend": longer than any effect lasts.
constexpr uint32_t WaitToEndMs = 2147483647;

// Indexes count from 0: "theme, fade" has index 1 but not index 2. The handlers ask this before
// Params.at, which needs an index in range.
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
    // With exactCase the word must match letter for letter, so bgmusic refuses "Fade"; otherwise
    // SameIdent decides.
    if (exactCase ? effect == QLatin1String(word) : SameIdent(effect, word)) {
        return true;
    }
    // An unknown word is an error and is not skipped, so "theme, 50" fails here: 50 stands in the
    // effect's place and is not taken as a volume.
    throw EQivError(
        QStringLiteral("Unrecognized effect in %1: \"%2\".").arg(QLatin1String(command), effect));
}

// A file named by the script in one of the story's sound folders; empty when none exists.
QString FindAudioFile(const QString &folder, const QString &name, const QStringList &exts)
{
    // Folder and name are joined as they stand, with no separator put between them.
    return FindFileExt(folder + NormalizeSeparators(name), exts);
}

QString PlayingLine(const char *what, const QString &name, uint8_t volume)
{
    // Passing three strings to one arg call replaces all the places in a single pass, so a file
    // name that itself contains "%3" is logged unchanged. The volume is made a string for that
    // reason.
    return QStringLiteral("Playing %1 \"%2\", vol=%3.")
        .arg(QLatin1String(what), name, QString::number(volume));
}

} // namespace

// The handlers are static members, so a bare &BgMusic can go into the table and each one is given
// the player as a parameter.
void TAudioCommands::Register(TStoryPlayer &player)
{
    RegisterEntries(player, *player.FCommands,
        {
            { "bgmusic", &BgMusic },
            { "bgmusicvol", &BgMusicVol },
            { "bgsound", &BgSound },
            { "bgsoundvol", &BgSoundVol },
            { "sound", &Sound },
        });
}

// The effect word is read before the name is compared with "silence", so "silence, fade" passes
// the fade on, and a wrong effect word fails even for silence.
int TAudioCommands::BgMusic(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "bgmusic", "No file specified.");
    const QString &name = cmd.Params.at(0);
    const bool fade = EffectParam(cmd, 1, "fade", true, "bgmusic");
    // Silence is an empty path to the sound player. Returning here means that a volume written
    // after it is not even checked.
    if (SameIdent(name, "silence")) {
        p.FSoundPlayer->PlayMusic(QString(), fade, 0);
        return rsRunning;
    }
    uint8_t volume = DefaultMusicVolume;
    // A volume counts only after an effect word; "theme, , 50" plays at the default.
    if (HasParam(cmd, 2) && !cmd.Params.at(1).isEmpty()
        && !TryStrToVolume(cmd.Params.at(2), volume)) {
        throw EQivError(QStringLiteral("Illegal volume in bgmusic: %1.").arg(cmd.Params.at(2)));
    }
    const QString path = FindAudioFile(p.FParser->MusicFolder(), name, MusicExts);
    if (path.isEmpty()) {
        // PlayMusic is not called for a missing file, so this command leaves the current music as
        // it is.
        p.MissingFile(QStringLiteral("BgMusic"), name);
        return rsRunning;
    }
    p.FSoundPlayer->PlayMusic(path, fade, volume);
    return rsRunning;
}

int TAudioCommands::BgMusicVol(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "bgmusicvol", "No volume specified.");
    uint8_t volume = 0;
    if (!TryStrToVolume(cmd.Params.at(0), volume)) {
        throw EQivError(QStringLiteral("Illegal volume in bgmusicvol: %1.").arg(cmd.Params.at(0)));
    }
    // Read before SetMusicVolume, so that a wrong effect word leaves the volume unchanged.
    const bool fade = EffectParam(cmd, 1, "fade", true, "bgmusicvol");
    p.FSoundPlayer->SetMusicVolume(volume, fade);
    return rsRunning;
}

int TAudioCommands::BgSound(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "bgsound", "No file specified.");
    const QString &name = cmd.Params.at(0);
    // Tested before the effect word is read, the other way round from BgMusic: whatever follows
    // "silence" is ignored here.
    if (SameIdent(name, "silence")) {
        p.FSoundPlayer->PlayBgSound(QString(), false, 0);
        return rsRunning;
    }
    const bool once = EffectParam(cmd, 1, "once", false, "bgsound");
    uint8_t volume = DefaultBgSoundVolume;
    if (HasParam(cmd, 2) && !cmd.Params.at(1).isEmpty()
        && !TryStrToVolume(cmd.Params.at(2), volume)) {
        throw EQivError(
            QStringLiteral("Illegal \"bgsound\": incorrect volume \"%1\".").arg(cmd.Params.at(2)));
    }
    // Logged before the file is looked for, so the line also appears for a file that turns out to
    // be missing.
    p.Log(PlayingLine("bgsound", name, volume));
    const QString path = FindAudioFile(p.FParser->SoundFolder(), name, SoundExts);
    if (path.isEmpty()) {
        p.MissingFile(QStringLiteral("BgSound"), name);
        return rsRunning;
    }
    p.FSoundPlayer->PlayBgSound(path, once, volume);
    return rsRunning;
}

int TAudioCommands::BgSoundVol(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "bgsoundvol", "No volume specified.");
    uint8_t volume = 0;
    if (!TryStrToVolume(cmd.Params.at(0), volume)) {
        throw EQivError(QStringLiteral("Illegal volume in bgsoundvol: %1.").arg(cmd.Params.at(0)));
    }
    // There is no fade for the background sound: a second parameter is not looked at.
    p.FSoundPlayer->SetBgSoundVolume(volume);
    return rsRunning;
}

// Parameters are file, effect, volume and wait. "bell, cut, 120, 1500" plays at 120 with a limit
// of 1500 ms and the cut flag set; "bell, , , nowait" plays at the default 200 with a limit of 0.
int TAudioCommands::Sound(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "sound", "No file specified.");
    const QString &name = cmd.Params.at(0);
    const bool cut = EffectParam(cmd, 1, "cut", false, "sound");
    uint8_t volume = DefaultEffectVolume;
    if (HasParam(cmd, 2) && !cmd.Params.at(1).isEmpty()
        && !TryStrToVolume(cmd.Params.at(2), volume)) {
        throw EQivError(
            QStringLiteral("Illegal \"sound\": incorrect volume \"%1\".").arg(cmd.Params.at(2)));
    }
    uint32_t waitMs = DefaultEffectWaitMs;
    if (HasParam(cmd, 3)) {
        const QString &wait = cmd.Params.at(3);
        int32_t ms = 0;
        // A number is tried first, then the two words; anything else is an error, raised before
        // the sound starts.
        if (TryStrToInt(wait, ms)) {
            // A negative limit becomes a huge one: the wait lasts until the effect ends.
            waitMs = static_cast<uint32_t>(ms);
        } else if (SameIdent(wait, "waitend")) {
            waitMs = WaitToEndMs;
        } else if (SameIdent(wait, "nowait")) {
            waitMs = 0;
        } else {
            throw EQivError(QStringLiteral("Illegal wait parameter in sound: \"%1\".").arg(wait));
        }
    }
    p.Log(PlayingLine("sound", name, volume));
    const QString path = FindAudioFile(p.FParser->SoundFolder(), name, SoundExts);
    if (path.isEmpty()) {
        p.MissingFile(QStringLiteral("Sound"), name);
        // Leaves FWaitMs and FCutSound alone and does not wait, since there is no sound whose end
        // could come.
        return rsRunning;
    }
    p.FSoundPlayer->PlayEffect(path, volume);
    // Both values belong to the rsWaitSound returned below and must be set before it. "nowait"
    // returns that state too, only with a limit of 0.
    p.FWaitMs = waitMs;
    p.FCutSound = cut;
    return rsWaitSound;
}

// What the command groups share: the table of every command with its handler and its
// check, the checks of parameter counts, the files commands name, and the entry points of
// each group. A command's check runs the same parameter reading as its handler, so playing
// a line and checking it without playing can never disagree.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <QList>
#include <QString>
#include <QStringList>

#include "FileKinds.h"
#include "FindingKinds.h"
#include "FontUtils.h"
#include "QivEngine.h"
#include "QivErrors.h"

struct TCommandContext;

using TPlayerHandler = TRunState (*)(TCommandContext &c, const TCmdData &cmd);

// How a command's parameter names its file.
enum class TFileLookup
{
    // Without an extension: the first of its kind's extensions that is there is taken. A font
    // face is looked for by its name as the system and the story's fonts folder know it.
    ByName,
    // With its extension, as written (letter case aside); a missing one is reported by the
    // path that was looked for.
    Exact,
    // With its extension, opened as written without looking for it first: a missing one fails
    // with the reader's message rather than the missing-file report.
    Opened,
};

// A parameter of a command that names a file: what kind of file, and how the command finds
// it. Each command's entry in the table declares its own; playing, the check, the
// Dependencies window and the explorer all go by it.
struct TFileParam
{
    // The parameter as the reference's forms write it: "NAME", "FILE", "FACE".
    const char *Param = "";
    TFileKind Kind = TFileKind::Picture;
    TFileLookup Lookup = TFileLookup::ByName;
    // The first word of the missing-file report: "BG", "IMG", "BgMusic", ...
    const char *Tag = "";
};

// A file that a command reads, named as the command finds it.
struct TResourceFile
{
    TFileKind Kind = TFileKind::Picture;
    TFileLookup Lookup = TFileLookup::ByName;
    // The missing-file report's first word, the declaration's own text.
    QLatin1String Tag;
    // Where files of the kind are kept.
    QString Folder;
    // As the script wrote it.
    QString Name;
    // The kind's, tried in order after a name looked for without its extension.
    QStringList Exts;

    // What the parameter names when the script writes name there.
    static TResourceFile Of(const TFileParam &param, const TQivParser &doc, const QString &name);

    bool Opened() const { return Lookup == TFileLookup::Opened; }

    // The missing-file report names the path that was looked for rather than the name.
    bool ReportPath() const { return Lookup == TFileLookup::Exact; }

    // Whether the parameter declares this file: the same kind, lookup and tag.
    bool NamedBy(const TFileParam &param) const
    {
        return Kind == param.Kind && Lookup == param.Lookup && Tag == param.Tag;
    }
};

// The path of the file when it exists; empty otherwise. Both fail with OutsideFolderText for
// a name outside the story's folder (the folder above the resource folder).
QString FindResource(const TResourceFile &file);
// Where the command reads the file: ResourcePathOf for one it opens as named, FindResource
// otherwise.
QString LocateResource(const TResourceFile &file);
// Where an exact name is looked for: the path that matches without regard to case.
QString ResourcePathOf(const TResourceFile &file);
// Fails with OutsideFolderText when the file's name leads out of the story's folder.
void RequireInStory(const TResourceFile &file);
// TAG file not found: "NAME"
QString MissingFileText(const QString &tag, const QString &name);
QString MissingFileText(const TResourceFile &file);
// For a picture, music or a sound looked for by name that is not found but is there with an
// extension its kind is not looked for with (night.flac, bell.oga): what playing logs and
// the check warns of; empty otherwise.
QString OtherExtensionsText(const TResourceFile &file);

// "Unrecognized command: NAME P1, P2": what playing logs for a name nobody registered.
QString UnrecognizedCommandText(const TCmdData &cmd);
// The handler of a name nobody registered: it logs UnrecognizedCommandText and goes on.
TRunState UnrecognizedCommand(TCommandContext &c, const TCmdData &cmd);

// "Character not registered: NAME": a command for a character no @char registered.
QString CharacterNotRegisteredText(const QString &name);

// "Label not found: NAME": a jump to a label the script does not have.
QString LabelNotFoundText(const QString &label);
EQivError LabelNotFound(const QString &label);

// What checking a command line finds besides the parameters its handler would reject, which
// the check raises with the handler's message.
class TCommandCheck
{
public:
    using TLabelMessage = QString (*)(const QString &label);

    virtual ~TCommandCheck() = default;
    // The script whose folders hold the files.
    virtual const TQivParser &Document() const = 0;
    // A label the command may jump to; missing(label) is what playing says without it.
    virtual void NeedLabel(const QString &label, TLabelMessage missing) = 0;

    // A file the command looks for and reads at once; a font face is a file of its kind,
    // which may be one that neither the machine nor the story has.
    void NeedFile(const TResourceFile &file)
    {
        FindFile(file);
        ReadFile(file);
    }

    // The first half, for a command that reads more parameters in between: whether the file
    // is there as the command looks for it (a name outside the story's folder is not).
    virtual void FindFile(const TResourceFile &file) = 0;
    // The second half: whether the file found opens and reads as the command reads it.
    virtual void ReadFile(const TResourceFile &file) = 0;
    // A character that must be registered (@char) for the command to succeed.
    virtual void NeedCharacter(const QString &name) = 0;
    virtual void RegistersCharacter(const QString &name) = 0;
    // A pose whose picture the character lines that show it read.
    virtual void DefinesPose(
        const QString &character, const QString &pose, const TResourceFile &picture)
        = 0;
    // A text the text window shows with its markup.
    virtual void ShowsText(const QString &text) = 0;
    // A command written inside this one's parameters (the tail of a condition).
    virtual void CheckTail(const TCmdData &tail) = 0;
    // A problem that does not stop the rest of the command from being checked, under its row
    // of the check's kinds.
    virtual void Problem(TFindingKind kind, const QString &message) = 0;
    // Something playing passes over in silence or changes without a word.
    virtual void Warn(TFindingKind kind, const QString &message) = 0;
};

using TCommandCheckFn = void (*)(const TCmdData &cmd, TCommandCheck &check);

// A command line made ready to run: split once and its handler found once; the commands
// that loops run most also read their parameters and find their labels once.
class TPreparedCommand
{
public:
    virtual ~TPreparedCommand() = default;
    virtual TRunState Run(TCommandContext &c) const = 0;
};

using TPreparedPtr = std::unique_ptr<const TPreparedCommand>;

// What making a command ready may look up.
class TCommandPreparer
{
public:
    virtual ~TCommandPreparer() = default;
    // The line of the label; -1 when the script has none.
    virtual int FindLabel(const QString &label) const = 0;
    // A command written inside another's parameters (the tail of a condition), made ready as
    // a line of its own would be.
    virtual TPreparedPtr Prepare(const TCmdData &cmd) const = 0;
};

// Null when the parameters cannot be read ahead: the handler then reports what is wrong, in
// its own words, each time the line runs.
using TCommandPrepareFn = TPreparedPtr (*)(const TCmdData &cmd, const TCommandPreparer &p);

// Any command made ready: its handler runs on its split parameters.
class TPreparedHandler final : public TPreparedCommand
{
public:
    TPreparedHandler(TCmdData cmd, TPlayerHandler handler)
        : FCmd(std::move(cmd))
        , FHandler(handler)
    { }

    TRunState Run(TCommandContext &c) const override { return FHandler(c, FCmd); }

private:
    TCmdData FCmd;
    TPlayerHandler FHandler;
};

struct TCommandEntry
{
    const char *Name;
    TPlayerHandler Handler;
    // Null for a command that takes no parameters worth checking.
    TCommandCheckFn Check = nullptr;
    // Null for a command whose handler reads its parameters each time it runs.
    TCommandPrepareFn Prepare = nullptr;
    // The files its parameters can name; none for most commands.
    QList<TFileParam> Files = {};
};

// The check of a command that names no label, file or text: reading its parameters as the
// handler reads them is all there is to it.
template <auto Read> void CheckRead(const TCmdData &cmd, TCommandCheck & /*check*/)
{
    static_cast<void>(Read(cmd));
}

// The parameters read as the handler reads them; nothing when the handler would fail on
// them, which it then does, in its own words, each time the line runs.
template <auto Read>
auto TryRead(const TCmdData &cmd) -> std::optional<std::decay_t<decltype(Read(cmd))>>
{
    try {
        return Read(cmd);
    } catch (const EQivError &) {
        return std::nullopt;
    }
}

// Every command in the order the player registers them; two spellings of one command are
// two entries, the first spelling first.
const QList<TCommandEntry> &CommandTable();

// "Illegal \"COMMAND\". TEXT"
EQivError Illegal(const char *command, const char *text);
[[noreturn]] void ThrowIllegal(const char *command, const char *text);

// Fails with Illegal(command, text) when the command has fewer than count parameters.
inline void RequireParams(const TCmdData &cmd, int count, const char *command, const char *text)
{
    if (cmd.Params.size() < count) {
        ThrowIllegal(command, text);
    }
}

// Each group lists its own commands (its file says which).
class TFlowCommands
{
public:
    // reset, exit, wait, waitclk
    static QList<TCommandEntry> WaitEntries();
    // goto, gotoif, call, return
    static QList<TCommandEntry> JumpEntries();

private:
    static TRunState Reset(TCommandContext &c, const TCmdData &cmd);
    static TRunState Exit(TCommandContext &c, const TCmdData &cmd);
    static TRunState Wait(TCommandContext &c, const TCmdData &cmd);
    static TRunState WaitClk(TCommandContext &c, const TCmdData &cmd);
    static TRunState Goto(TCommandContext &c, const TCmdData &cmd);
    static TRunState GotoIf(TCommandContext &c, const TCmdData &cmd);
    static TRunState Call(TCommandContext &c, const TCmdData &cmd);
    static TRunState Return(TCommandContext &c, const TCmdData &cmd);
};

class TVariableCommands
{
public:
    // set, clear, inc, dec, define, undef, ifdef, ifndef, if
    static QList<TCommandEntry> Entries();

private:
    static TRunState Set(TCommandContext &c, const TCmdData &cmd);
    static TRunState Clear(TCommandContext &c, const TCmdData &cmd);
    static TRunState Inc(TCommandContext &c, const TCmdData &cmd);
    static TRunState Dec(TCommandContext &c, const TCmdData &cmd);
    static TRunState AddToVariable(
        TCommandContext &c, const TCmdData &cmd, const char *name, int sign);
    static TRunState Define(TCommandContext &c, const TCmdData &cmd);
    static TRunState Undef(TCommandContext &c, const TCmdData &cmd);
    static TRunState Ifdef(TCommandContext &c, const TCmdData &cmd);
    static TRunState Ifndef(TCommandContext &c, const TCmdData &cmd);
    static TRunState If(TCommandContext &c, const TCmdData &cmd);
    // Executes the parameters from index on as a command of their own.
    static TRunState RunTail(TCommandContext &c, const TCmdData &cmd, int index);
};

class TProductCommands
{
public:
    // product, clearglobals, clearlocals, saveglobals, loadglobals
    static QList<TCommandEntry> Entries();

private:
    static TRunState Product(TCommandContext &c, const TCmdData &cmd);
    static TRunState ClearGlobals(TCommandContext &c, const TCmdData &cmd);
    static TRunState ClearLocals(TCommandContext &c, const TCmdData &cmd);
    static TRunState SaveGlobals(TCommandContext &c, const TCmdData &cmd);
    static TRunState LoadGlobals(TCommandContext &c, const TCmdData &cmd);
};

class TBackgroundCommands
{
public:
    // repaint, bg, bgpic, bgcolor, bgfit, bgfree, bgpos, bgzoom, bgtint
    static QList<TCommandEntry> Entries();
    // Shows text as bgpic does: a colour, "none" or a picture of the images folder.
    static void SetBackground(TCommandContext &c, const QString &text);
    // Starts decoding the pictures that bg and bgpic show from the current line on, up to
    // the first text, jump or wait.
    static void PrefetchPictures(const TQivParser &doc, bool inTextBlock);

private:
    static TRunState Repaint(TCommandContext &c, const TCmdData &cmd);
    static TRunState Bg(TCommandContext &c, const TCmdData &cmd);
    static TRunState BgPic(TCommandContext &c, const TCmdData &cmd);
    static TRunState BgColor(TCommandContext &c, const TCmdData &cmd);
    static TRunState BgFit(TCommandContext &c, const TCmdData &cmd);
    static TRunState BgFree(TCommandContext &c, const TCmdData &cmd);
    static TRunState BgPos(TCommandContext &c, const TCmdData &cmd);
    static TRunState BgZoom(TCommandContext &c, const TCmdData &cmd);
    static TRunState BgTint(TCommandContext &c, const TCmdData &cmd);
};

class TAudioCommands
{
public:
    // bgmusic, bgmusicvol, bgsound, bgsoundvol, sound
    static QList<TCommandEntry> Entries();

private:
    static TRunState BgMusic(TCommandContext &c, const TCmdData &cmd);
    static TRunState BgMusicVol(TCommandContext &c, const TCmdData &cmd);
    static TRunState BgSound(TCommandContext &c, const TCmdData &cmd);
    static TRunState BgSoundVol(TCommandContext &c, const TCmdData &cmd);
    static TRunState Sound(TCommandContext &c, const TCmdData &cmd);
};

class TScreenObjectCommands
{
public:
    // drop, img, button, choose
    static QList<TCommandEntry> Entries();

private:
    static TRunState Drop(TCommandContext &c, const TCmdData &cmd);
    static TRunState Img(TCommandContext &c, const TCmdData &cmd);
    static TRunState Button(TCommandContext &c, const TCmdData &cmd);
    static TRunState Choose(TCommandContext &c, const TCmdData &cmd);
    static TRunState AddScreenObject(TCommandContext &c, const TCmdData &cmd, bool button);
};

class TMenuCommands
{
public:
    // item, menu
    static QList<TCommandEntry> Entries();

private:
    static TRunState Item(TCommandContext &c, const TCmdData &cmd);
    static TRunState Menu(TCommandContext &c, const TCmdData &cmd);
};

class TCharacterCommands
{
public:
    // resetchars, char, pose, hidechars
    static QList<TCommandEntry> Entries();

private:
    static TRunState ResetChars(TCommandContext &c, const TCmdData &cmd);
    static TRunState Char(TCommandContext &c, const TCmdData &cmd);
    static TRunState Pose(TCommandContext &c, const TCmdData &cmd);
    static TRunState HideChars(TCommandContext &c, const TCmdData &cmd);
};

class TTextWindowCommands
{
public:
    // showtw, hidetw, twcolor, twalpha, twpos, twmargin, twpic, cursor (and their aliases)
    static QList<TCommandEntry> Entries();

private:
    static TRunState ShowTw(TCommandContext &c, const TCmdData &cmd);
    static TRunState HideTw(TCommandContext &c, const TCmdData &cmd);
    static TRunState TwColor(TCommandContext &c, const TCmdData &cmd);
    static TRunState TwAlpha(TCommandContext &c, const TCmdData &cmd);
    static TRunState TwPos(TCommandContext &c, const TCmdData &cmd);
    static TRunState TwMargin(TCommandContext &c, const TCmdData &cmd);
    static TRunState TwPic(TCommandContext &c, const TCmdData &cmd);
    static TRunState Cursor(TCommandContext &c, const TCmdData &cmd);
};

class TFontCommands
{
public:
    // font, fontsz/fontsize, fontcolor, charfont, charfontsize/charfontsz, charfontcolor,
    // namefont, namefontsize/namefontsz, namefontcolor
    static QList<TCommandEntry> Entries();

private:
    static TRunState Font(TCommandContext &c, const TCmdData &cmd);
    static TRunState FontSize(TCommandContext &c, const TCmdData &cmd);
    static TRunState FontColor(TCommandContext &c, const TCmdData &cmd);
    static TRunState CharFont(TCommandContext &c, const TCmdData &cmd);
    static TRunState CharFontSize(TCommandContext &c, const TCmdData &cmd);
    static TRunState CharFontColor(TCommandContext &c, const TCmdData &cmd);
    static TRunState NameFont(TCommandContext &c, const TCmdData &cmd);
    static TRunState NameFontSize(TCommandContext &c, const TCmdData &cmd);
    static TRunState NameFontColor(TCommandContext &c, const TCmdData &cmd);
    // Changes font to the face, size and colour the command names and stores it, also when a
    // later parameter fails after the face was set; false when the face is missing and
    // missing files are skipped.
    static bool SetFace(TCommandContext &c, const TCmdData &cmd, const char *name,
        const TFileParam &face, TFont font, const std::function<void(const TFont &)> &store);
};

class TStoryInfoCommands
{
public:
    // title, chapter, section/scene
    static QList<TCommandEntry> Entries();

private:
    static TRunState Title(TCommandContext &c, const TCmdData &cmd);
    static TRunState Chapter(TCommandContext &c, const TCmdData &cmd);
    static TRunState Section(TCommandContext &c, const TCmdData &cmd);
};

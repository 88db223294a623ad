// What the command groups share: the table form in which each group registers its
// commands, the checks of parameter counts, and the entry points the player calls, in the
// order of the command table.
#pragma once

#include <initializer_list>

#include "FontUtils.h"
#include "QivEngine.h"
#include "QivErrors.h"

class TStoryPlayer;
class TCommandManager;

using TPlayerHandler = int (*)(TStoryPlayer &player, const TCmdData &cmd);

struct TCommandEntry
{
    const char *Name;
    TPlayerHandler Handler;
};

// Registers each entry in order; two spellings of one command are two entries.
void RegisterEntries(
    TStoryPlayer &player, TCommandManager &commands, std::initializer_list<TCommandEntry> entries);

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

// Each group registers its own commands (its file says which).
class TFlowCommands
{
public:
    // reset, exit, wait, waitclk
    static void RegisterWaits(TStoryPlayer &player);
    // goto, gotoif, call, return
    static void RegisterJumps(TStoryPlayer &player);

private:
    static int Reset(TStoryPlayer &p, const TCmdData &cmd);
    static int Exit(TStoryPlayer &p, const TCmdData &cmd);
    static int Wait(TStoryPlayer &p, const TCmdData &cmd);
    static int WaitClk(TStoryPlayer &p, const TCmdData &cmd);
    static int Goto(TStoryPlayer &p, const TCmdData &cmd);
    static int GotoIf(TStoryPlayer &p, const TCmdData &cmd);
    static int Call(TStoryPlayer &p, const TCmdData &cmd);
    static int Return(TStoryPlayer &p, const TCmdData &cmd);
};

class TVariableCommands
{
public:
    // set, clear, inc, dec, define, undef, ifdef, ifndef, if
    static void Register(TStoryPlayer &player);

private:
    static int Set(TStoryPlayer &p, const TCmdData &cmd);
    static int Clear(TStoryPlayer &p, const TCmdData &cmd);
    static int Inc(TStoryPlayer &p, const TCmdData &cmd);
    static int Dec(TStoryPlayer &p, const TCmdData &cmd);
    static int AddToVariable(TStoryPlayer &p, const TCmdData &cmd, const char *name, int sign);
    static int Define(TStoryPlayer &p, const TCmdData &cmd);
    static int Undef(TStoryPlayer &p, const TCmdData &cmd);
    static int Ifdef(TStoryPlayer &p, const TCmdData &cmd);
    static int Ifndef(TStoryPlayer &p, const TCmdData &cmd);
    static int If(TStoryPlayer &p, const TCmdData &cmd);
    // Executes the parameters from index on as a command of their own.
    static int RunTail(TStoryPlayer &p, const TCmdData &cmd, int index);
};

class TProductCommands
{
public:
    // product, clearglobals, clearlocals, saveglobals, loadglobals
    static void Register(TStoryPlayer &player);

private:
    static int Product(TStoryPlayer &p, const TCmdData &cmd);
    static int ClearGlobals(TStoryPlayer &p, const TCmdData &cmd);
    static int ClearLocals(TStoryPlayer &p, const TCmdData &cmd);
    static int SaveGlobals(TStoryPlayer &p, const TCmdData &cmd);
    static int LoadGlobals(TStoryPlayer &p, const TCmdData &cmd);
};

class TBackgroundCommands
{
public:
    // repaint, bg, bgpic, bgcolor, bgfit, bgfree, bgpos, bgzoom, bgtint
    static void Register(TStoryPlayer &player);

private:
    static int Repaint(TStoryPlayer &p, const TCmdData &cmd);
    static int Bg(TStoryPlayer &p, const TCmdData &cmd);
    static int BgPic(TStoryPlayer &p, const TCmdData &cmd);
    static int BgColor(TStoryPlayer &p, const TCmdData &cmd);
    static int BgFit(TStoryPlayer &p, const TCmdData &cmd);
    static int BgFree(TStoryPlayer &p, const TCmdData &cmd);
    static int BgPos(TStoryPlayer &p, const TCmdData &cmd);
    static int BgZoom(TStoryPlayer &p, const TCmdData &cmd);
    static int BgTint(TStoryPlayer &p, const TCmdData &cmd);
};

class TAudioCommands
{
public:
    // bgmusic, bgmusicvol, bgsound, bgsoundvol, sound
    static void Register(TStoryPlayer &player);

private:
    static int BgMusic(TStoryPlayer &p, const TCmdData &cmd);
    static int BgMusicVol(TStoryPlayer &p, const TCmdData &cmd);
    static int BgSound(TStoryPlayer &p, const TCmdData &cmd);
    static int BgSoundVol(TStoryPlayer &p, const TCmdData &cmd);
    static int Sound(TStoryPlayer &p, const TCmdData &cmd);
};

class TScreenObjectCommands
{
public:
    // drop, img, button, choose
    static void Register(TStoryPlayer &player);

private:
    static int Drop(TStoryPlayer &p, const TCmdData &cmd);
    static int Img(TStoryPlayer &p, const TCmdData &cmd);
    static int Button(TStoryPlayer &p, const TCmdData &cmd);
    static int Choose(TStoryPlayer &p, const TCmdData &cmd);
    static int AddScreenObject(TStoryPlayer &p, const TCmdData &cmd, bool button);
};

class TMenuCommands
{
public:
    // item, menu
    static void Register(TStoryPlayer &player);

private:
    static int Item(TStoryPlayer &p, const TCmdData &cmd);
    static int Menu(TStoryPlayer &p, const TCmdData &cmd);
};

class TCharacterCommands
{
public:
    // resetchars, char, pose, hidechars
    static void Register(TStoryPlayer &player);

private:
    static int ResetChars(TStoryPlayer &p, const TCmdData &cmd);
    static int Char(TStoryPlayer &p, const TCmdData &cmd);
    static int Pose(TStoryPlayer &p, const TCmdData &cmd);
    static int HideChars(TStoryPlayer &p, const TCmdData &cmd);
};

class TTextWindowCommands
{
public:
    // showtw, hidetw, twcolor, twalpha, twpos, twmargin, twpic, cursor (and their aliases)
    static void Register(TStoryPlayer &player);

private:
    static int ShowTw(TStoryPlayer &p, const TCmdData &cmd);
    static int HideTw(TStoryPlayer &p, const TCmdData &cmd);
    static int TwColor(TStoryPlayer &p, const TCmdData &cmd);
    static int TwAlpha(TStoryPlayer &p, const TCmdData &cmd);
    static int TwPos(TStoryPlayer &p, const TCmdData &cmd);
    static int TwMargin(TStoryPlayer &p, const TCmdData &cmd);
    static int TwPic(TStoryPlayer &p, const TCmdData &cmd);
    static int Cursor(TStoryPlayer &p, const TCmdData &cmd);
};

class TFontCommands
{
public:
    // font, fontsz/fontsize, fontcolor, charfont, charfontsize/charfontsz, charfontcolor,
    // namefont, namefontsize/namefontsz, namefontcolor
    static void Register(TStoryPlayer &player);

private:
    static int Font(TStoryPlayer &p, const TCmdData &cmd);
    static int FontSize(TStoryPlayer &p, const TCmdData &cmd);
    static int FontColor(TStoryPlayer &p, const TCmdData &cmd);
    static int CharFont(TStoryPlayer &p, const TCmdData &cmd);
    static int CharFontSize(TStoryPlayer &p, const TCmdData &cmd);
    static int CharFontColor(TStoryPlayer &p, const TCmdData &cmd);
    static int NameFont(TStoryPlayer &p, const TCmdData &cmd);
    static int NameFontSize(TStoryPlayer &p, const TCmdData &cmd);
    static int NameFontColor(TStoryPlayer &p, const TCmdData &cmd);
    // Stores the face, size and colour the command names in target; false when the face
    // is missing and missing files are skipped.
    static bool SetFace(
        TStoryPlayer &p, const TCmdData &cmd, const char *name, const char *tag, TFont &target);
};

class TStoryInfoCommands
{
public:
    // title, chapter, section/scene
    static void Register(TStoryPlayer &player);

private:
    static int Title(TStoryPlayer &p, const TCmdData &cmd);
    static int Chapter(TStoryPlayer &p, const TCmdData &cmd);
    static int Section(TStoryPlayer &p, const TCmdData &cmd);
};

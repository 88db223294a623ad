// What a command handler works on: the script, the variables, the scene, the sound, the
// globals, and the few things only the interpreter that runs the command can do.
#pragma once

#include <cstdint>

#include <QImage>
#include <QString>

#include "QivEngine.h"

class TGlobalsStore;
class TQivVariables;
class TScreenButton;
class TSoundPlayer;
class TStoryScene;
struct TResourceFile;

// What a handler asks of the interpreter.
class TCommandHost
{
public:
    virtual ~TCommandHost() = default;

    // The wait that the command's rsWaitDelay starts: ms long.
    virtual void SetDelay(uint32_t ms) = 0;
    // The wait that the command's rsWaitSound starts: until the effect ends, at most ms;
    // cut: the effect stops when the limit ends the wait.
    virtual void SetSoundWait(uint32_t ms, bool cut) = 0;
    // Goes on from the label; fails when the script has none of that name.
    virtual void GotoLabel(const QString &label) = 0;
    // The story goes on from the button's label, if the story waits for it.
    virtual void ButtonClicked(TScreenButton *button) = 0;
    // Runs a command written inside another's parameters.
    virtual TRunState RunCommand(const TCmdData &cmd) = 0;
    // The reset command: the story runs, the scene is as at the start, the music and the
    // background sound are silent.
    virtual void ResetScene() = 0;

    // The console log.
    virtual void Log(const QString &text) = 0;
    // Where the command's file is (LocateResource; empty when it is not there): looked up
    // each time a command names it while the story plays in a window, once per run in story
    // time.
    virtual QString FindFile(const TResourceFile &file) = 0;
    // The picture of a file found, as LoadPicture decodes it: in a window a file changed
    // since is decoded again, in story time each file is decoded once per run.
    virtual QImage Picture(const QString &path, bool *damaged) = 0;
    // Tells the console of a picture that was loaded from a file cut short.
    virtual void PictureLoaded(const QString &path, bool damaged) = 0;
    // Logs MissingFileText(file) and after it OtherExtensionsText(file), when there is one,
    // and fails with the first unless missing files are skipped.
    virtual void MissingFile(const TResourceFile &file) = 0;

    // The frame: shown again with the next paint, or at once.
    virtual void Invalidate() = 0;
    virtual void RepaintNow() = 0;
    // The repaint switch: while it is off the last frame stays as it was.
    virtual void SuspendRepaint() = 0;
    virtual void ResumeRepaint() = 0;
    virtual bool RepaintSuspended() const = 0;
};

struct TCommandContext
{
    TCommandHost &Host;
    TQivParser &Document;
    TQivVariables &Variables;
    TStoryScene &Scene;
    TSoundPlayer &Sound;
    TGlobalsStore &Globals;
};

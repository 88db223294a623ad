// Flow and waits: the scene reset, the end of the story, the timed wait and the wait for a
// click; jumps, calls and returns.
#include "PlayerCommands.h"
#include "StoryPlayer.h"
#include "TypeUtils.h"

// Handlers that steer the story in two ways. The waits and the exit do no waiting or ending
// themselves: they return a run state, with the time in FWaitMs for the timed wait, and leave the
// rest to whoever runs the commands. The jumps change the parser's place and return rsRunning, so
// that the story goes on from there. Waits and jumps are registered by separate methods.
void TFlowCommands::RegisterWaits(TStoryPlayer &player)
{
    RegisterEntries(player, *player.FCommands,
        {
            { "reset", &Reset },
            { "exit", &Exit },
            { "wait", &Wait },
            { "waitclk", &WaitClk },
        });
}

void TFlowCommands::RegisterJumps(TStoryPlayer &player)
{
    RegisterEntries(player, *player.FCommands,
        {
            { "goto", &Goto },
            { "gotoif", &GotoIf },
            { "call", &Call },
            { "return", &Return },
        });
}

int TFlowCommands::Reset(TStoryPlayer &p, const TCmdData & /*cmd*/)
{
    p.ResetScene();
    return rsRunning;
}

int TFlowCommands::Exit(TStoryPlayer & /*p*/, const TCmdData & /*cmd*/)
{
    return rsQuit;
}

int TFlowCommands::Wait(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "wait", "No interval specified.");
    int32_t ms = 0;
    if (!TryStrToInt(cmd.Params.at(0), ms)) {
        throw EQivError(
            QStringLiteral("Invalid interval in \"wait\": \"%1\".").arg(cmd.Params.at(0)));
    }
    // A negative interval does not wait.
    p.FWaitMs = ms > 0 ? static_cast<uint32_t>(ms) : 0;
    // Returned for an interval of 0 too; the state is the same and only the time in FWaitMs
    // differs.
    return rsWaitDelay;
}

int TFlowCommands::WaitClk(TStoryPlayer & /*p*/, const TCmdData & /*cmd*/)
{
    return rsWaitClick;
}

int TFlowCommands::Goto(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "goto", "No label specified.");
    p.GotoLabel(cmd.Params.at(0));
    return rsRunning;
}

// With two parameters, variable and label, it jumps when the value is above 0. With three, the
// threshold stands between them: "x, 5, end" jumps for 5 and not for 4. The short form thus equals
// a threshold of 1.
int TFlowCommands::GotoIf(TStoryPlayer &p, const TCmdData &cmd)
{
    const qsizetype count = cmd.Params.size();
    // Exactly two or three are accepted, so a fourth parameter is an error as well.
    if (count != 2 && count != 3) {
        throw Illegal("gotoif", "Insufficient params.");
    }
    const int32_t value = p.FVars->ValueOf(cmd.Params.at(0));
    if (count == 2) {
        if (value > 0) {
            p.GotoLabel(cmd.Params.at(1));
        }
        return rsRunning;
    }
    int32_t threshold = 0;
    if (!TryStrToInt(cmd.Params.at(1), threshold)) {
        // An EConvertError, where the other handlers here throw EQivError for bad numbers. It is
        // raised whatever the variable's value, since the threshold is read before the comparison.
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(cmd.Params.at(1)));
    }
    if (value >= threshold) {
        p.GotoLabel(cmd.Params.at(2));
    }
    return rsRunning;
}

int TFlowCommands::Call(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "call", "No label specified.");
    const QString &label = cmd.Params.at(0);
    const int line = p.FParser->FindLabel(label);
    // FindLabel gives a negative line for an unknown label. Testing it before Call keeps a failed
    // call from changing the parser's place.
    if (line < 0) {
        throw EQivError(QStringLiteral("Illegal \"call\". Label \"%1\" not found.").arg(label));
    }
    p.FParser->Call(line);
    return rsRunning;
}

int TFlowCommands::Return(TStoryPlayer &p, const TCmdData & /*cmd*/)
{
    // The parser keeps the way back: Call hands it only the target line, and nothing about the
    // return is stored here.
    p.FParser->Return();
    return rsRunning;
}

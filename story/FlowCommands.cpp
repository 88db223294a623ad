// Flow and waits: the scene reset, the end of the story, the timed wait and the wait for a
// click; jumps, calls and returns, whose lines find their labels once.
#include "CommandContext.h"
#include "PlayerCommands.h"
#include "QivVariables.h"
#include "TypeUtils.h"

namespace {

// Negative numbers are returned as they are; Wait turns them into no wait. Text that is not a
// number fails, in the check as well as in play.
int32_t ReadWait(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "wait", "No interval specified.");
    int32_t ms = 0;
    if (!TryStrToInt(cmd.Params.at(0), ms)) {
        throw EQivError(
            QStringLiteral("Invalid interval in \"wait\": \"%1\".").arg(cmd.Params.at(0)));
    }
    return ms;
}

// The reference points into cmd.Params, so it may be used only as long as cmd lives and its
// parameters are unchanged.
const QString &ReadGoto(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "goto", "No label specified.");
    return cmd.Params.at(0);
}

void CheckGoto(const TCmdData &cmd, TCommandCheck &check)
{
    check.NeedLabel(ReadGoto(cmd), &LabelNotFoundText);
}

// «name, label» jumps when the variable is above 0; «name, threshold, label» when it is at
// least the threshold.
struct TGotoIf
{
    QString Variable;
    bool HasThreshold = false;
    int32_t Threshold = 0;
    QString Label;
};

TGotoIf ReadGotoIf(const TCmdData &cmd)
{
    const qsizetype count = cmd.Params.size();
    // Exactly two or three parameters are accepted, which makes last() below the label in both
    // forms. "score, win" gives the label "win" without a threshold; "score, 5, win" gives the
    // threshold 5 and the same label.
    if (count != 2 && count != 3) {
        throw Illegal("gotoif", "Insufficient params.");
    }
    TGotoIf r { cmd.Params.at(0), count == 3, 0, cmd.Params.last() };
    if (r.HasThreshold && !TryStrToInt(cmd.Params.at(1), r.Threshold)) {
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(cmd.Params.at(1)));
    }
    return r;
}

void CheckGotoIf(const TCmdData &cmd, TCommandCheck &check)
{
    check.NeedLabel(ReadGotoIf(cmd).Label, &LabelNotFoundText);
}

const QString &ReadCall(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "call", "No label specified.");
    return cmd.Params.at(0);
}

// Used by the check and by both ways of running call, so a missing label reads the same wherever
// it is found.
QString CallLabelNotFoundText(const QString &label)
{
    return QStringLiteral("Illegal \"call\". Label \"%1\" not found.").arg(label);
}

void CheckCall(const TCmdData &cmd, TCommandCheck &check)
{
    check.NeedLabel(ReadCall(cmd), &CallLabelNotFoundText);
}

// A label looked for when the line was made ready: the script's lines, and so its labels,
// stay as they are until the line is made ready again.
struct TTarget
{
    QString Label;
    // -1 when the script has no such label: the jump fails only when it is taken.
    int Line = -1;

    TTarget(const QString &label, const TCommandPreparer &p)
        : Label(label)
        , Line(p.FindLabel(label))
    { }
};

// As the host's GotoLabel.
void Jump(TCommandContext &c, const TTarget &target)
{
    // Tested here rather than when the line is made ready, so a gotoif with an unknown label does
    // no harm while its condition is false.
    if (target.Line < 0) {
        throw LabelNotFound(target.Label);
    }
    c.Document.SetCursor(target.Line);
}

class TPreparedGoto final : public TPreparedCommand
{
public:
    explicit TPreparedGoto(TTarget target)
        : FTarget(std::move(target))
    { }

    // The line number is already known, so a loop that passes here many times does not search for
    // the label again.
    TRunState Run(TCommandContext &c) const override
    {
        Jump(c, FTarget);
        return rsRunning;
    }

private:
    TTarget FTarget;
};

TPreparedPtr PrepareGoto(const TCmdData &cmd, const TCommandPreparer &p)
{
    // When the parameters cannot be read, no prepared command is made. Goto, in the same table
    // entry, reads them again and throws the proper error.
    const auto label = TryRead<ReadGoto>(cmd);
    return label ? std::make_unique<TPreparedGoto>(TTarget(*label, p)) : nullptr;
}

class TPreparedGotoIf final : public TPreparedCommand
{
public:
    TPreparedGotoIf(TGotoIf read, const TCommandPreparer &p)
        : FRead(std::move(read))
        , FTarget(FRead.Label, p)
    { }

    TRunState Run(TCommandContext &c) const override
    {
        // The variable is read at every run, since its value can change between runs; the name,
        // threshold and label were fixed when the line was made ready. With a threshold of 5, the
        // value 5 jumps and 4 does not. Without one, 1 jumps and 0 does not.
        const int32_t value = c.Variables.ValueOf(FRead.Variable);
        if (FRead.HasThreshold ? value >= FRead.Threshold : value > 0) {
            Jump(c, FTarget);
        }
        return rsRunning;
    }

private:
    // Must stay declared before FTarget. Members are initialised in this order, and FTarget is
    // built from FRead.Label after the parameter has been moved away.
    TGotoIf FRead;
    TTarget FTarget;
};

TPreparedPtr PrepareGotoIf(const TCmdData &cmd, const TCommandPreparer &p)
{
    auto read = TryRead<ReadGotoIf>(cmd);
    return read ? std::make_unique<TPreparedGotoIf>(std::move(*read), p) : nullptr;
}

class TPreparedCall final : public TPreparedCommand
{
public:
    explicit TPreparedCall(TTarget target)
        : FTarget(std::move(target))
    { }

    TRunState Run(TCommandContext &c) const override
    {
        if (FTarget.Line < 0) {
            throw EQivError(CallLabelNotFoundText(FTarget.Label));
        }
        // Goes through Document.Call instead of setting the cursor as Jump does, because a call is
        // paired with the Document.Return of the return command.
        c.Document.Call(FTarget.Line);
        return rsRunning;
    }

private:
    TTarget FTarget;
};

TPreparedPtr PrepareCall(const TCmdData &cmd, const TCommandPreparer &p)
{
    const auto label = TryRead<ReadCall>(cmd);
    return label ? std::make_unique<TPreparedCall>(TTarget(*label, p)) : nullptr;
}

} // namespace

QList<TCommandEntry> TFlowCommands::WaitEntries()
{
    return {
        { "reset", &Reset },
        { "exit", &Exit },
        { "wait", &Wait, &CheckRead<ReadWait> },
        { "waitclk", &WaitClk },
    };
}

QList<TCommandEntry> TFlowCommands::JumpEntries()
{
    // The three jumps have both a plain handler and a prepared form. The two must behave alike, so
    // change them together. return names no label and has nothing to prepare or check.
    return {
        { "goto", &Goto, &CheckGoto, &PrepareGoto },
        { "gotoif", &GotoIf, &CheckGotoIf, &PrepareGotoIf },
        { "call", &Call, &CheckCall, &PrepareCall },
        { "return", &Return },
    };
}

TRunState TFlowCommands::Reset(TCommandContext &c, const TCmdData & /*cmd*/)
{
    c.Host.ResetScene();
    return rsRunning;
}

TRunState TFlowCommands::Exit(TCommandContext & /*c*/, const TCmdData & /*cmd*/)
{
    return rsQuit;
}

TRunState TFlowCommands::Wait(TCommandContext &c, const TCmdData &cmd)
{
    // The delay is set even when it is 0, because rsWaitDelay is returned in any case and starts
    // the wait given here.
    const int32_t ms = ReadWait(cmd);
    // A negative interval does not wait.
    c.Host.SetDelay(ms > 0 ? static_cast<uint32_t>(ms) : 0);
    return rsWaitDelay;
}

TRunState TFlowCommands::WaitClk(TCommandContext & /*c*/, const TCmdData & /*cmd*/)
{
    return rsWaitClick;
}

TRunState TFlowCommands::Goto(TCommandContext &c, const TCmdData &cmd)
{
    c.Host.GotoLabel(ReadGoto(cmd));
    return rsRunning;
}

TRunState TFlowCommands::GotoIf(TCommandContext &c, const TCmdData &cmd)
{
    const TGotoIf r = ReadGotoIf(cmd);
    const int32_t value = c.Variables.ValueOf(r.Variable);
    // The same condition as in TPreparedGotoIf::Run. The label is looked up only when the jump is
    // taken, so here too an unknown one fails no earlier.
    if (r.HasThreshold ? value >= r.Threshold : value > 0) {
        c.Host.GotoLabel(r.Label);
    }
    return rsRunning;
}

TRunState TFlowCommands::Call(TCommandContext &c, const TCmdData &cmd)
{
    const QString &label = ReadCall(cmd);
    // Searched at each run, unlike the prepared form. The result is tested before Call, so a
    // missing label throws and leaves the script's position alone.
    const int line = c.Document.FindLabel(label);
    if (line < 0) {
        throw EQivError(CallLabelNotFoundText(label));
    }
    c.Document.Call(line);
    return rsRunning;
}

TRunState TFlowCommands::Return(TCommandContext &c, const TCmdData & /*cmd*/)
{
    c.Document.Return();
    return rsRunning;
}

// Variables and conditions: setting, counting and defining variables, and the commands
// that run the rest of their line as a command of its own when a condition holds.
#include "PlayerCommands.h"
#include "StoryPlayer.h"
#include "TypeUtils.h"

namespace {

// Checks the count of a command's parameters: at least one, at most maxParams.
void CheckVariableParams(const TCmdData &cmd, const char *name, int maxParams)
{
    RequireParams(cmd, 1, name, "No variable specified.");
    if (cmd.Params.size() > maxParams) {
        throw Illegal(name, "Too many parameters.");
    }
}

} // namespace

void TVariableCommands::Register(TStoryPlayer &player)
{
    RegisterEntries(player, *player.FCommands,
        {
            { "set", &Set },
            { "clear", &Clear },
            { "inc", &Inc },
            { "dec", &Dec },
            { "define", &Define },
            { "undef", &Undef },
            { "ifdef", &Ifdef },
            { "ifndef", &Ifndef },
            { "if", &If },
        });
}

int TVariableCommands::Set(TStoryPlayer &p, const TCmdData &cmd)
{
    CheckVariableParams(cmd, "set", 2);
    const int32_t value = cmd.Params.size() > 1 ? ParseValue(cmd.Params.at(1)) : 1;
    p.FVars->SetVar(cmd.Params.at(0), value);
    return rsRunning;
}

int TVariableCommands::Clear(TStoryPlayer &p, const TCmdData &cmd)
{
    CheckVariableParams(cmd, "clear", 1);
    p.FVars->SetVar(cmd.Params.at(0), 0);
    return rsRunning;
}

int TVariableCommands::AddToVariable(
    TStoryPlayer &p, const TCmdData &cmd, const char *name, int sign)
{
    CheckVariableParams(cmd, name, 2);
    const QString &var = cmd.Params.at(0);
    const int32_t value = p.FVars->ValueOf(var);
    const int32_t amount = cmd.Params.size() > 1 ? ParseInteger(cmd.Params.at(1)) : 1;
    // Wraps around in 32 bits.
    const uint32_t delta
        = sign > 0 ? static_cast<uint32_t>(amount) : 0u - static_cast<uint32_t>(amount);
    p.FVars->SetVar(var, static_cast<int32_t>(static_cast<uint32_t>(value) + delta));
    return rsRunning;
}

int TVariableCommands::Inc(TStoryPlayer &p, const TCmdData &cmd)
{
    return AddToVariable(p, cmd, "inc", 1);
}

int TVariableCommands::Dec(TStoryPlayer &p, const TCmdData &cmd)
{
    return AddToVariable(p, cmd, "dec", -1);
}

int TVariableCommands::Define(TStoryPlayer &p, const TCmdData &cmd)
{
    CheckVariableParams(cmd, "define", 1);
    p.FVars->Define(cmd.Params.at(0));
    return rsRunning;
}

int TVariableCommands::Undef(TStoryPlayer &p, const TCmdData &cmd)
{
    CheckVariableParams(cmd, "undef", 1);
    p.FVars->Undefine(cmd.Params.at(0));
    return rsRunning;
}

// «@if cond, goto x»: the tail «goto x» is split at its first blank into a name and a
// first parameter; the parameters after it follow unchanged.
int TVariableCommands::RunTail(TStoryPlayer &p, const TCmdData &cmd, int index)
{
    const QString &head = cmd.Params.at(index);
    const qsizetype blank = head.indexOf(QLatin1Char(' '));
    TCmdData tail;
    tail.Name = blank < 0 ? head : head.left(blank);
    qsizetype rest = blank < 0 ? head.size() : blank;
    while (rest < head.size() && head.at(rest) == QLatin1Char(' ')) {
        ++rest;
    }
    tail.Params.reserve(cmd.Params.size() - index);
    tail.Params.append(head.mid(rest));
    for (qsizetype i = index + 1; i < cmd.Params.size(); ++i) {
        tail.Params.append(cmd.Params.at(i));
    }
    return p.FCommands->Execute(tail);
}

int TVariableCommands::Ifdef(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 2, "ifdef", "Not enough parameters.");
    return p.FVars->IsDefined(cmd.Params.at(0)) ? RunTail(p, cmd, 1) : rsRunning;
}

int TVariableCommands::Ifndef(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 2, "ifndef", "Not enough parameters.");
    return p.FVars->IsDefined(cmd.Params.at(0)) ? rsRunning : RunTail(p, cmd, 1);
}

int TVariableCommands::If(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 2, "if", "Not enough parameters.");
    return EvalCondition(cmd.Params.at(0), *p.FVars) ? RunTail(p, cmd, 1) : rsRunning;
}

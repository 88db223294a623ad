// Variables and conditions: setting, counting and defining variables, and the commands
// that run the rest of their line as a command of its own when a condition holds. Loops run
// these most, so a line of them reads its values, its condition and its tail once.
#include "CommandContext.h"
#include "PlayerCommands.h"
#include "QivVariables.h"
#include "TypeUtils.h"

namespace {

// Checks the count of a command's parameters: at least one, at most maxParams.
const QString &ReadVariable(const TCmdData &cmd, const char *name, int maxParams)
{
    RequireParams(cmd, 1, name, "No variable specified.");
    // Extra parameters are an error rather than ignored: «@clear a, b» is refused because clear
    // passes 1, while set, inc and dec pass 2.
    if (cmd.Params.size() > maxParams) {
        throw Illegal(name, "Too many parameters.");
    }
    return cmd.Params.at(0);
}

// CheckRead takes a reader of cmd alone as its template argument, so the name and the limit are
// bound here at compile time.
template <const char *Name, int MaxParams> const QString &ReadVariableOf(const TCmdData &cmd)
{
    return ReadVariable(cmd, Name, MaxParams);
}

// Names used as template arguments have to be arrays with static storage; a string literal cannot
// be passed there directly.
constexpr char ClearName[] = "clear";
constexpr char DefineName[] = "define";
constexpr char UndefName[] = "undef";

// «@set x» without a value gives 1. ReadVariable is called for its checks on the count; its result
// is not needed here.
int32_t ReadSetValue(const TCmdData &cmd)
{
    ReadVariable(cmd, "set", 2);
    return cmd.Params.size() > 1 ? ParseValue(cmd.Params.at(1)) : 1;
}

// «@inc x» without an amount counts by 1. The amount goes through ParseInteger, whereas set uses
// ParseValue.
int32_t ReadAmount(const TCmdData &cmd, const char *name)
{
    ReadVariable(cmd, name, 2);
    return cmd.Params.size() > 1 ? ParseInteger(cmd.Params.at(1)) : 1;
}

template <const char *Name> int32_t ReadAmountOf(const TCmdData &cmd)
{
    return ReadAmount(cmd, Name);
}

constexpr char IncName[] = "inc";
constexpr char DecName[] = "dec";

// «@if cond, goto x»: the tail «goto x» is split at its first blank into a name and a first
// parameter; the parameters after it follow unchanged.
TCmdData TailCommand(const TCmdData &cmd, int index)
{
    // The index must exist: callers require two parameters first and pass 1.
    const QString &head = cmd.Params.at(index);
    const qsizetype blank = head.indexOf(QLatin1Char(' '));
    TCmdData tail;
    // For «goto x» the blank is at 4, so the name is «goto», rest moves from 4 to 5 and the first
    // parameter is «x».
    tail.Name = blank < 0 ? head : head.left(blank);
    // Without a blank, rest is the end of the text, so a tail such as «showtw» gets one empty
    // parameter rather than none.
    qsizetype rest = blank < 0 ? head.size() : blank;
    // Skips a whole run of blanks, so extra ones before the first parameter do not become part of
    // it.
    while (rest < head.size() && head.at(rest) == QLatin1Char(' ')) {
        ++rest;
    }
    tail.Params.reserve(cmd.Params.size() - index);
    tail.Params.append(head.mid(rest));
    for (qsizetype i = index + 1; i < cmd.Params.size(); ++i) {
        tail.Params.append(cmd.Params.at(i));
    }
    return tail;
}

// Whatever the condition, its tail is a command of the script.
template <const char *Name> void CheckPrefix(const TCmdData &cmd, TCommandCheck &check)
{
    RequireParams(cmd, 2, Name, "Not enough parameters.");
    check.CheckTail(TailCommand(cmd, 1));
}

constexpr char IfdefName[] = "ifdef";
constexpr char IfndefName[] = "ifndef";

TCondition ReadIf(const TCmdData &cmd)
{
    RequireParams(cmd, 2, "if", "Not enough parameters.");
    return TCondition(cmd.Params.at(0));
}

void CheckIf(const TCmdData &cmd, TCommandCheck &check)
{
    RequireParams(cmd, 2, "if", "Not enough parameters.");
    // The condition's syntax is all that can fail: operands read as 0 when undefined.
    const TQivVariables none;
    // A bad condition is noted as a problem instead of leaving the function, so the tail below is
    // checked as well.
    try {
        EvalCondition(cmd.Params.at(0), none);
    } catch (const EQivError &e) {
        check.Problem(TFindingKind::BadParameter, e.Message());
    }
    check.CheckTail(TailCommand(cmd, 1));
}

// Holds the value already parsed, so running the line again in a loop costs only the SetVar.
class TPreparedSet final : public TPreparedCommand
{
public:
    TPreparedSet(const QString &variable, int32_t value)
        : FVariable(variable)
        , FValue(value)
    { }

    TRunState Run(TCommandContext &c) const override
    {
        c.Variables.SetVar(FVariable, FValue);
        return rsRunning;
    }

private:
    QString FVariable;
    int32_t FValue = 0;
};

// Gives null when TryRead yields no value; nothing is raised from here.
TPreparedPtr PrepareSet(const TCmdData &cmd, const TCommandPreparer & /*p*/)
{
    const auto value = TryRead<ReadSetValue>(cmd);
    return value ? std::make_unique<TPreparedSet>(cmd.Params.at(0), *value) : nullptr;
}

class TPreparedAdd final : public TPreparedCommand
{
public:
    // The amount is added, or taken away when sign is negative; either wraps around in
    // 32 bits.
    TPreparedAdd(const QString &variable, int32_t amount, int sign)
        : FVariable(variable)
        , FDelta(sign > 0 ? static_cast<uint32_t>(amount) : 0u - static_cast<uint32_t>(amount))
    { }

    TRunState Run(TCommandContext &c) const override
    {
        // The variable is looked up at each run, since other commands may change it between runs;
        // only the amount is fixed.
        const int32_t value = c.Variables.ValueOf(FVariable);
        // The sum is made unsigned because signed overflow is undefined: 2147483647 plus 1 becomes
        // -2147483648.
        c.Variables.SetVar(FVariable, static_cast<int32_t>(static_cast<uint32_t>(value) + FDelta));
        return rsRunning;
    }

private:
    QString FVariable;
    // Taking away is adding the two's complement: for dec by 1 this is 4294967295, and 5 plus that
    // wraps to 4.
    uint32_t FDelta = 0;
};

template <const char *Name, int Sign>
TPreparedPtr PrepareAdd(const TCmdData &cmd, const TCommandPreparer & /*p*/)
{
    const auto amount = TryRead<ReadAmountOf<Name>>(cmd);
    return amount ? std::make_unique<TPreparedAdd>(cmd.Params.at(0), *amount, Sign) : nullptr;
}

// «@if», «@ifdef», «@ifndef»: the condition read and the tail made ready once.
class TPreparedIf final : public TPreparedCommand
{
public:
    TPreparedIf(TCondition condition, TPreparedPtr tail)
        : FCondition(std::move(condition))
        , FTail(std::move(tail))
    { }

    TRunState Run(TCommandContext &c) const override
    {
        // A condition that does not hold lets the story go on with the next command; otherwise the
        // tail's state is passed on, so a tail that stops the run still does. FTail is called
        // without a test and must not be null.
        return FCondition.Eval(c.Variables) ? FTail->Run(c) : rsRunning;
    }

private:
    TCondition FCondition;
    TPreparedPtr FTail;
};

// Conditions nest through Prepare: «@if a, if b, goto x» gives a tail named «if» with the
// parameters «b» and «goto x», prepared in its turn. ReadIf has made sure that parameter 1 exists
// before the tail is cut.
TPreparedPtr PrepareIf(const TCmdData &cmd, const TCommandPreparer &p)
{
    auto condition = TryRead<ReadIf>(cmd);
    return condition
        ? std::make_unique<TPreparedIf>(std::move(*condition), p.Prepare(TailCommand(cmd, 1)))
        : nullptr;
}

// Serves both ifdef and ifndef: the tail runs when the variable's being defined equals FDefined,
// true for the first and false for the second.
class TPreparedIfDefined final : public TPreparedCommand
{
public:
    TPreparedIfDefined(const QString &variable, bool defined, TPreparedPtr tail)
        : FVariable(variable)
        , FDefined(defined)
        , FTail(std::move(tail))
    { }

    TRunState Run(TCommandContext &c) const override
    {
        return c.Variables.IsDefined(FVariable) == FDefined ? FTail->Run(c) : rsRunning;
    }

private:
    QString FVariable;
    bool FDefined = true;
    TPreparedPtr FTail;
};

template <const char *Name, bool Defined>
TPreparedPtr PrepareIfDefined(const TCmdData &cmd, const TCommandPreparer &p)
{
    // Too few parameters give null here; the message for them comes from RequireParams in the
    // Ifdef and Ifndef handlers.
    if (cmd.Params.size() < 2) {
        return nullptr;
    }
    return std::make_unique<TPreparedIfDefined>(
        cmd.Params.at(0), Defined, p.Prepare(TailCommand(cmd, 1)));
}

} // namespace

// Each check uses the reader its handler uses, or the same count of parameters, so the two have to
// be changed together. Entries without a fourth member, clear, define and undef, have no prepared
// form.
QList<TCommandEntry> TVariableCommands::Entries()
{
    return {
        { "set", &Set, &CheckRead<ReadSetValue>, &PrepareSet },
        { "clear", &Clear, &CheckRead<ReadVariableOf<ClearName, 1>> },
        { "inc", &Inc, &CheckRead<ReadAmountOf<IncName>>, &PrepareAdd<IncName, 1> },
        { "dec", &Dec, &CheckRead<ReadAmountOf<DecName>>, &PrepareAdd<DecName, -1> },
        { "define", &Define, &CheckRead<ReadVariableOf<DefineName, 1>> },
        { "undef", &Undef, &CheckRead<ReadVariableOf<UndefName, 1>> },
        { "ifdef", &Ifdef, &CheckPrefix<IfdefName>, &PrepareIfDefined<IfdefName, true> },
        { "ifndef", &Ifndef, &CheckPrefix<IfndefName>, &PrepareIfDefined<IfndefName, false> },
        { "if", &If, &CheckIf, &PrepareIf },
    };
}

TRunState TVariableCommands::Set(TCommandContext &c, const TCmdData &cmd)
{
    // Read before the variable is touched, so a bad value leaves the old one in place.
    const int32_t value = ReadSetValue(cmd);
    c.Variables.SetVar(cmd.Params.at(0), value);
    return rsRunning;
}

// Stores 0 rather than removing the variable; Undef is the command that calls Undefine.
TRunState TVariableCommands::Clear(TCommandContext &c, const TCmdData &cmd)
{
    c.Variables.SetVar(ReadVariable(cmd, ClearName, 1), 0);
    return rsRunning;
}

// Runs a temporary TPreparedAdd, so a line run directly and a prepared one share the same wrapping
// arithmetic.
TRunState TVariableCommands::AddToVariable(
    TCommandContext &c, const TCmdData &cmd, const char *name, int sign)
{
    const int32_t amount = ReadAmount(cmd, name);
    return TPreparedAdd(cmd.Params.at(0), amount, sign).Run(c);
}

TRunState TVariableCommands::Inc(TCommandContext &c, const TCmdData &cmd)
{
    return AddToVariable(c, cmd, IncName, 1);
}

TRunState TVariableCommands::Dec(TCommandContext &c, const TCmdData &cmd)
{
    return AddToVariable(c, cmd, DecName, -1);
}

TRunState TVariableCommands::Define(TCommandContext &c, const TCmdData &cmd)
{
    c.Variables.Define(ReadVariable(cmd, DefineName, 1));
    return rsRunning;
}

TRunState TVariableCommands::Undef(TCommandContext &c, const TCmdData &cmd)
{
    c.Variables.Undefine(ReadVariable(cmd, UndefName, 1));
    return rsRunning;
}

// Hands the tail to the host as a command of its own and returns its state unchanged. The tail is
// split anew on each call, which the prepared forms avoid.
TRunState TVariableCommands::RunTail(TCommandContext &c, const TCmdData &cmd, int index)
{
    return c.Host.RunCommand(TailCommand(cmd, index));
}

TRunState TVariableCommands::Ifdef(TCommandContext &c, const TCmdData &cmd)
{
    RequireParams(cmd, 2, IfdefName, "Not enough parameters.");
    return c.Variables.IsDefined(cmd.Params.at(0)) ? RunTail(c, cmd, 1) : rsRunning;
}

TRunState TVariableCommands::Ifndef(TCommandContext &c, const TCmdData &cmd)
{
    RequireParams(cmd, 2, IfndefName, "Not enough parameters.");
    return c.Variables.IsDefined(cmd.Params.at(0)) ? rsRunning : RunTail(c, cmd, 1);
}

// Reads the condition from its text each time, unlike TPreparedIf, which keeps it.
TRunState TVariableCommands::If(TCommandContext &c, const TCmdData &cmd)
{
    return ReadIf(cmd).Eval(c.Variables) ? RunTail(c, cmd, 1) : rsRunning;
}

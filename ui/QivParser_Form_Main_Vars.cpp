// Variables, the product and its saved globals, and the flow commands: jumps, calls,
// conditions.
#include <QDir>
#include <QFileInfo>

#include "FilenameUtils.h"
#include "QivErrors.h"
#include "QivParser_Form_Main.h"
#include "QivVariables.h"
#include "TypeUtils.h"

namespace {

// "Illegal \"NAME\". TEXT"
EQivError Illegal(const char *name, const char *text)
{
    return EQivError(
        QStringLiteral("Illegal \"%1\". %2").arg(QLatin1String(name), QLatin1String(text)));
}

// Checks the count of a command's parameters: at least one, at most maxParams.
void CheckVariableParams(const TCmdData &cmd, const char *name, int maxParams)
{
    // Callers may read Params.at(0) unchecked after this returns, but must still test the size
    // before reading a second parameter.
    if (cmd.Params.isEmpty()) {
        throw Illegal(name, "No variable specified.");
    }
    if (cmd.Params.size() > maxParams) {
        throw Illegal(name, "Too many parameters.");
    }
}

// A product or company name becomes a folder name: it must stay one folder.
bool IsSafeFolderName(const QString &name)
{
    // "." and ".." would name an existing folder, a separator would add levels, and a null
    // character would cut the path short in system calls. An empty name passes, so callers have to
    // deal with that case themselves.
    return name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0));
}

} // namespace

void TForm_Main::LoadGlobals()
{
    if (!HasProduct()) {
        throw EQivError(QStringLiteral("Product info is not set."));
    }
    // Cleared before the file is looked for, so a product without a globals.dat starts with no
    // variables instead of those of the product before it.
    FVars->ClearAll();
    const QString path = FProductFolder + QStringLiteral("globals.dat");
    if (FileExists(path)) {
        FVars->LoadFromFile(path);
    }
}

void TForm_Main::SaveGlobals()
{
    if (!HasProduct()) {
        throw EQivError(QStringLiteral("Product info is not set."));
    }
    FVars->SaveToFile(FProductFolder + QStringLiteral("globals.dat"));
}

void TForm_Main::SetProduct(const QString &company, const QString &name)
{
    // Names that differ only in case count as the same product. Returning here keeps the variables
    // in memory; going on would save them and load them again.
    if (company.compare(FProductCompany, Qt::CaseInsensitive) == 0
        && name.compare(FProductName, Qt::CaseInsensitive) == 0) {
        return;
    }
    // The old product's globals must be written while FProductFolder still points to its folder,
    // since OpenProductFolder changes the folder and then replaces the variables.
    if (HasProduct()) {
        SaveGlobals();
    }
    FProductCompany = company;
    FProductName = name;
    OpenProductFolder();
}

void TForm_Main::OpenProductFolder()
{
    const QString appData = AppDataFolder();
    QString folder = appData + QLatin1Char('/');
    // Without a company the product folder lies directly under the application data folder:
    // "name/" instead of "company/name/".
    if (!FProductCompany.isEmpty()) {
        folder += FProductCompany + QLatin1Char('/');
    }
    folder += FProductName;
    // A product is the same whatever the case of its names, so an existing folder that
    // differs only in case is the product's folder.
    const QString existing = ResolveCase(folder, false);
    if (!existing.isEmpty() && QFileInfo(existing).isDir()) {
        folder = existing;
    }
    folder += QLatin1Char('/');
    // A folder that cannot be made shows later, when the globals cannot be written.
    QDir().mkpath(folder);
    // Set before LoadGlobals, which builds the path of globals.dat from it. The trailing slash
    // added above is needed because the file name is appended as it is.
    FProductFolder = folder;
    LoadGlobals();
}

void TForm_Main::CloseProduct()
{
    if (HasProduct()) {
        SaveGlobals();
    }
    // Cleared only after saving, which needs the folder. If SaveGlobals throws, the product stays
    // open.
    FProductCompany.clear();
    FProductName.clear();
    FProductFolder.clear();
}

int TForm_Main::CmdProduct(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty()) {
        throw EQivError(QStringLiteral("Illegal \"product\". Not enough parametres."));
    }
    // One parameter is the product name alone; with two or more the first is the company and the
    // second the name. Further ones are ignored.
    const QString company = cmd.Params.size() > 1 ? cmd.Params.at(0) : QString();
    const QString name = cmd.Params.size() > 1 ? cmd.Params.at(1) : cmd.Params.at(0);
    if (name.isEmpty()) {
        throw EQivError(QStringLiteral("Illegal empty product name in \"product\"."));
    }
    for (const QString &part : { company, name }) {
        // An empty company is allowed and skips the check; an empty name was already refused
        // above.
        if (!part.isEmpty() && !IsSafeFolderName(part)) {
            throw EQivError(
                QStringLiteral("Illegal product name in \"product\": \"%1\".").arg(part));
        }
    }
    SetProduct(company, name);
    return rsRunning;
}

int TForm_Main::CmdClearGlobals(const TCmdData & /*cmd*/)
{
    FVars->ClearAll();
    // Saving at once keeps a later LoadGlobals from bringing the old values back from the file.
    // Without a product only the variables in memory are cleared, and no error is raised.
    if (HasProduct()) {
        SaveGlobals();
    }
    return rsRunning;
}

int TForm_Main::CmdClearLocals(const TCmdData & /*cmd*/)
{
    FVars->ClearLocals();
    return rsRunning;
}

int TForm_Main::CmdSaveGlobals(const TCmdData & /*cmd*/)
{
    SaveGlobals();
    return rsRunning;
}

int TForm_Main::CmdLoadGlobals(const TCmdData & /*cmd*/)
{
    LoadGlobals();
    return rsRunning;
}

int TForm_Main::CmdSet(const TCmdData &cmd)
{
    CheckVariableParams(cmd, "set", 2);
    // "set x" alone stores 1, so a variable can serve as a flag.
    const int32_t value = cmd.Params.size() > 1 ? ParseValue(cmd.Params.at(1)) : 1;
    FVars->SetVar(cmd.Params.at(0), value);
    return rsRunning;
}

int TForm_Main::CmdClear(const TCmdData &cmd)
{
    CheckVariableParams(cmd, "clear", 1);
    // Stores 0; removing a definition is what CmdUndef does.
    FVars->SetVar(cmd.Params.at(0), 0);
    return rsRunning;
}

// Shared by CmdInc and CmdDec, which differ only in sign. The amount is 1 when the script gives
// none.
int TForm_Main::AddToVariable(const TCmdData &cmd, const char *name, int sign)
{
    CheckVariableParams(cmd, name, 2);
    const QString &var = cmd.Params.at(0);
    const int32_t value = FVars->ValueOf(var);
    const int32_t amount = cmd.Params.size() > 1 ? ParseInteger(cmd.Params.at(1)) : 1;
    // Wraps around in 32 bits.
    const uint32_t delta
        = sign > 0 ? static_cast<uint32_t>(amount) : 0u - static_cast<uint32_t>(amount);
    FVars->SetVar(var, static_cast<int32_t>(static_cast<uint32_t>(value) + delta));
    return rsRunning;
}

int TForm_Main::CmdInc(const TCmdData &cmd)
{
    return AddToVariable(cmd, "inc", 1);
}

int TForm_Main::CmdDec(const TCmdData &cmd)
{
    return AddToVariable(cmd, "dec", -1);
}

int TForm_Main::CmdDefine(const TCmdData &cmd)
{
    CheckVariableParams(cmd, "define", 1);
    FVars->Define(cmd.Params.at(0));
    return rsRunning;
}

int TForm_Main::CmdUndef(const TCmdData &cmd)
{
    CheckVariableParams(cmd, "undef", 1);
    FVars->Undefine(cmd.Params.at(0));
    return rsRunning;
}

// Runs the command that starts at parameter index and continues through the remaining ones,
// because the commas inside it were already split along with those of the condition. With index 1,
// the parameters "x", "set y", "5" become the command "set" with "y" and "5". Its result is
// returned unchanged, so the caller sees the same state as if the command had stood alone.
int TForm_Main::RunTail(const TCmdData &cmd, int index)
{
    const QString &head = cmd.Params.at(index);
    const qsizetype blank = head.indexOf(QLatin1Char(' '));
    TCmdData tail;
    tail.Name = blank < 0 ? head : head.left(blank);
    qsizetype rest = blank < 0 ? head.size() : blank;
    // Skips a whole run of blanks, so "set   y" also yields "y". The bound stops the loop when
    // blanks end the text.
    while (rest < head.size() && head.at(rest) == QLatin1Char(' ')) {
        ++rest;
    }
    tail.Params.reserve(cmd.Params.size() - index);
    // Added even when nothing follows the name: "return" runs with one empty parameter, so a
    // nested command never sees an empty Params.
    tail.Params.append(head.mid(rest));
    for (qsizetype i = index + 1; i < cmd.Params.size(); ++i) {
        tail.Params.append(cmd.Params.at(i));
    }
    return FCommands->Execute(tail);
}

int TForm_Main::CmdIfdef(const TCmdData &cmd)
{
    if (cmd.Params.size() < 2) {
        throw EQivError(QStringLiteral("Illegal \"ifdef\". Not enough parameters."));
    }
    // When the test fails the tail is not even split, so mistakes in it go unnoticed until the
    // condition holds.
    return FVars->IsDefined(cmd.Params.at(0)) ? RunTail(cmd, 1) : rsRunning;
}

int TForm_Main::CmdIfndef(const TCmdData &cmd)
{
    if (cmd.Params.size() < 2) {
        throw EQivError(QStringLiteral("Illegal \"ifndef\". Not enough parameters."));
    }
    return FVars->IsDefined(cmd.Params.at(0)) ? rsRunning : RunTail(cmd, 1);
}

int TForm_Main::CmdIf(const TCmdData &cmd)
{
    if (cmd.Params.size() < 2) {
        throw EQivError(QStringLiteral("Illegal \"if\". Not enough parameters."));
    }
    return EvalCondition(cmd.Params.at(0), *FVars) ? RunTail(cmd, 1) : rsRunning;
}

int TForm_Main::CmdGoto(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty()) {
        throw EQivError(QStringLiteral("Illegal \"goto\". No label specified."));
    }
    GotoLabel(cmd.Params.at(0));
    return rsRunning;
}

// With two parameters it jumps when the variable is above 0; with three, when it has reached the
// threshold in the middle. For x at 3, "gotoif x,3,a" jumps and "gotoif x,4,a" goes on to the next
// command.
int TForm_Main::CmdGotoIf(const TCmdData &cmd)
{
    const qsizetype count = cmd.Params.size();
    if (count != 2 && count != 3) {
        throw EQivError(QStringLiteral("Illegal \"gotoif\". Insufficient params."));
    }
    const int32_t value = FVars->ValueOf(cmd.Params.at(0));
    if (count == 2) {
        if (value > 0) {
            GotoLabel(cmd.Params.at(1));
        }
        return rsRunning;
    }
    int32_t threshold = 0;
    if (!TryStrToInt(cmd.Params.at(1), threshold)) {
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(cmd.Params.at(1)));
    }
    if (value >= threshold) {
        GotoLabel(cmd.Params.at(2));
    }
    return rsRunning;
}

int TForm_Main::CmdCall(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty()) {
        throw EQivError(QStringLiteral("Illegal \"call\". No label specified."));
    }
    const QString &label = cmd.Params.at(0);
    const int line = FParser->FindLabel(label);
    // Only a negative result means that the label is unknown; 0 is a line like the others. The
    // check comes before Call, so a failed lookup never reaches it.
    if (line < 0) {
        throw EQivError(QStringLiteral("Illegal \"call\". Label \"%1\" not found.").arg(label));
    }
    FParser->Call(line);
    return rsRunning;
}

int TForm_Main::CmdReturn(const TCmdData & /*cmd*/)
{
    FParser->Return();
    return rsRunning;
}

// The product and its globals: naming the product whose globals are kept, and clearing,
// saving and loading them.
#include "PlayerCommands.h"
#include "StoryPlayer.h"

namespace {

// A product or company name becomes a folder name: it must stay one folder.
bool IsSafeFolderName(const QString &name)
{
    // The dot names would lead to the folder itself or its parent, and a separator would add a
    // level, so "a/b" is refused while "a.b" passes. An empty name passes too; ReadProduct deals
    // with it.
    return name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0));
}

// Company stays empty when the command gives a name alone.
struct TProductName
{
    QString Company;
    QString Name;
};

// «name» or «company, name».
TProductName ReadProduct(const TCmdData &cmd)
{
    // The parameters are read by index below, so at least one must be there.
    RequireParams(cmd, 1, "product", "Not enough parametres.");
    // With "A, B" the company is "A" and the name "B"; with "B" alone the company is empty.
    // Parameters past the second are ignored.
    const bool withCompany = cmd.Params.size() > 1;
    TProductName r { withCompany ? cmd.Params.at(0) : QString(),
        withCompany ? cmd.Params.at(1) : cmd.Params.at(0) };
    if (r.Name.isEmpty()) {
        throw EQivError(QStringLiteral("Illegal empty product name in \"product\"."));
    }
    // The name is known to be filled by now, so an empty part here is an absent company, which is
    // allowed.
    for (const QString &part : { r.Company, r.Name }) {
        if (!part.isEmpty() && !IsSafeFolderName(part)) {
            throw EQivError(
                QStringLiteral("Illegal product name in \"product\": \"%1\".").arg(part));
        }
    }
    return r;
}

// Runs the command's own parsing and drops the result, so the check raises the same errors as the
// command.
void CheckProduct(const TCmdData &cmd, TCommandCheck & /*check*/)
{
    ReadProduct(cmd);
}

} // namespace

QList<TCommandEntry> TProductCommands::Entries()
{
    return {
        { "product", &Product, &CheckProduct },
        { "clearglobals", &ClearGlobals },
        { "clearlocals", &ClearLocals },
        { "saveglobals", &SaveGlobals },
        { "loadglobals", &LoadGlobals },
    };
}

TRunState TProductCommands::Product(TStoryPlayer &p, const TCmdData &cmd)
{
    // A bad name throws here, before SetProduct, and leaves the current product as it was.
    const TProductName r = ReadProduct(cmd);
    p.FGlobals->SetProduct(r.Company, r.Name);
    return rsRunning;
}

TRunState TProductCommands::ClearGlobals(TStoryPlayer &p, const TCmdData & /*cmd*/)
{
    // Cleared before the save, so that what is saved is the state after clearing; with no product
    // set there is nothing to save under.
    p.FVars->ClearAll();
    if (p.FGlobals->HasProduct()) {
        p.FGlobals->Save();
    }
    return rsRunning;
}

TRunState TProductCommands::ClearLocals(TStoryPlayer &p, const TCmdData & /*cmd*/)
{
    p.FVars->ClearLocals();
    return rsRunning;
}

TRunState TProductCommands::SaveGlobals(TStoryPlayer &p, const TCmdData & /*cmd*/)
{
    p.FGlobals->Save();
    return rsRunning;
}

TRunState TProductCommands::LoadGlobals(TStoryPlayer &p, const TCmdData & /*cmd*/)
{
    p.FGlobals->Load();
    return rsRunning;
}

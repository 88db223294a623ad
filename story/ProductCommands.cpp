// The product and its globals: naming the product whose globals are kept, and clearing,
// saving and loading them.
#include "CommandContext.h"
#include "GlobalsStore.h"
#include "PlayerCommands.h"
#include "QivVariables.h"

namespace {

// A product or company name becomes a folder name: it must stay one folder.
bool IsSafeFolderName(const QString &name)
{
    // "." and ".." would resolve to the current or parent folder, a separator would make more than
    // one level, and a null character would end the path early in system calls. An empty name
    // passes, so callers test for that themselves.
    return name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0));
}

struct TProductName
{
    // Stays empty when the command gives a single parameter.
    QString Company;
    QString Name;
};

// «name» or «company, name».
TProductName ReadProduct(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "product", "Not enough parametres.");
    // The order depends on the count: "Studio, Tale" gives Company "Studio" and Name "Tale", while
    // "Tale" alone is the Name. Parameters after the second are ignored.
    const bool withCompany = cmd.Params.size() > 1;
    TProductName r { withCompany ? cmd.Params.at(0) : QString(),
        withCompany ? cmd.Params.at(1) : cmd.Params.at(0) };
    if (r.Name.isEmpty()) {
        throw EQivError(QStringLiteral("Illegal empty product name in \"product\"."));
    }
    for (const QString &part : { r.Company, r.Name }) {
        // An empty company is allowed; an empty name was already refused above.
        if (!part.isEmpty() && !IsSafeFolderName(part)) {
            throw EQivError(
                QStringLiteral("Illegal product name in \"product\": \"%1\".").arg(part));
        }
    }
    return r;
}

void CheckProduct(const TCmdData &cmd, TCommandCheck & /*check*/)
{
    // The result is dropped because only the exceptions matter here.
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

TRunState TProductCommands::Product(TCommandContext &c, const TCmdData &cmd)
{
    const TProductName r = ReadProduct(cmd);
    // Reached only with valid names, since ReadProduct throws before the globals are touched.
    c.Globals.SetProduct(r.Company, r.Name);
    return rsRunning;
}

TRunState TProductCommands::ClearGlobals(TCommandContext &c, const TCmdData & /*cmd*/)
{
    // Clearing comes first, so the save follows the cleared state; without a product nothing is
    // saved.
    c.Variables.ClearAll();
    if (c.Globals.HasProduct()) {
        c.Globals.Save();
    }
    return rsRunning;
}

TRunState TProductCommands::ClearLocals(TCommandContext &c, const TCmdData & /*cmd*/)
{
    // Unlike ClearGlobals, this makes no call to save.
    c.Variables.ClearLocals();
    return rsRunning;
}

TRunState TProductCommands::SaveGlobals(TCommandContext &c, const TCmdData & /*cmd*/)
{
    c.Globals.Save();
    return rsRunning;
}

TRunState TProductCommands::LoadGlobals(TCommandContext &c, const TCmdData & /*cmd*/)
{
    c.Globals.Load();
    return rsRunning;
}

// The product: the folder under the user's data folder where its globals are kept, and
// the loading and saving of those globals.
#include <QDir>
#include <QFileInfo>

#include "FilenameUtils.h"
#include "QivErrors.h"
#include "StoryPlayer.h"

void TStoryPlayer::LoadGlobals()
{
    if (!HasProduct()) {
        throw EQivError(QStringLiteral("Product info is not set."));
    }
    FVars->ClearAll();
    const QString path = FProductFolder + QStringLiteral("globals.dat");
    if (FileExists(path)) {
        FVars->LoadFromFile(path);
    }
}

void TStoryPlayer::SaveGlobals()
{
    if (!HasProduct()) {
        throw EQivError(QStringLiteral("Product info is not set."));
    }
    FVars->SaveToFile(FProductFolder + QStringLiteral("globals.dat"));
}

void TStoryPlayer::SetProduct(const QString &company, const QString &name)
{
    if (company.compare(FProductCompany, Qt::CaseInsensitive) == 0
        && name.compare(FProductName, Qt::CaseInsensitive) == 0) {
        return;
    }
    if (HasProduct()) {
        SaveGlobals();
    }
    FProductCompany = company;
    FProductName = name;
    OpenProductFolder();
}

void TStoryPlayer::OpenProductFolder()
{
    const QString appData = AppDataFolder();
    QString folder = appData + QLatin1Char('/');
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
    FProductFolder = folder;
    LoadGlobals();
}

void TStoryPlayer::CloseProduct()
{
    if (HasProduct()) {
        SaveGlobals();
    }
    FProductCompany.clear();
    FProductName.clear();
    FProductFolder.clear();
}

// The product: the folder under the user's data folder where its globals are kept, the lock
// that keeps a second copy of the program from overwriting them, and the loading and saving
// of those globals.
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include "FilenameUtils.h"
#include "QivErrors.h"
#include "StoryPlayer.h"

namespace {

const QString GlobalsFile = QStringLiteral("globals.dat");
const QString LockFile = QStringLiteral("globals.lock");

} // namespace

void TStoryPlayer::LoadGlobals()
{
    if (!HasProduct()) {
        throw EQivError(QStringLiteral("Product info is not set."));
    }
    FVars->ClearAll();
    const QString path = FProductFolder + GlobalsFile;
    if (FileExists(path)) {
        FVars->LoadFromFile(path);
    }
}

void TStoryPlayer::SaveGlobals()
{
    if (!HasProduct()) {
        throw EQivError(QStringLiteral("Product info is not set."));
    }
    // The copy that holds the product's lock saves for it; this one said so when the
    // product was set.
    if (FGlobalsReadOnly) {
        return;
    }
    const QString path = FProductFolder + GlobalsFile;
    MakeFolder(FProductFolder);
    if (FProductLock) {
        // Under the lock no other copy writes here: what a save of ours left behind was
        // left by a run that was killed halfway.
        RemoveSaveLeftovers(path);
    }
    FVars->SaveToFile(path);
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
    ReleaseProduct();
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
    FProductFolder = folder;
    MakeFolder(folder);
    LockProduct();
    LoadGlobals();
}

void TStoryPlayer::LockProduct()
{
    auto lock = std::make_unique<QLockFile>(FProductFolder + LockFile);
    // Held for as long as the product is set: only a lock whose process is gone is stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        FProductLock = std::move(lock);
        return;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString app;
        lock->getLockInfo(&pid, &host, &app);
        FGlobalsReadOnly = true;
        Log(QStringLiteral("Product \"%1\" is open in another copy of QivParser (process %2): "
                           "its globals are read, but this copy will not save them.")
                .arg(FProductName)
                .arg(pid));
        return;
    }
    Log(QStringLiteral("Cannot lock the product folder \"%1\": another copy of QivParser "
                       "could overwrite its globals.")
            .arg(FProductFolder));
}

void TStoryPlayer::ReleaseProduct()
{
    FProductLock.reset();
    FGlobalsReadOnly = false;
}

void TStoryPlayer::CloseProduct()
{
    if (HasProduct()) {
        SaveGlobals();
    }
    ReleaseProduct();
    FProductCompany.clear();
    FProductName.clear();
    FProductFolder.clear();
}

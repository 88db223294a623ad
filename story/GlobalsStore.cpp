#include "GlobalsStore.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryFile>

#include "FilenameUtils.h"
#include "QivErrors.h"
#include "QivVariables.h"
#include "TextFiles.h"

namespace {

const QString GlobalsFile = QStringLiteral("globals.dat");
const QString LockFile = QStringLiteral("globals.lock");
// QLockFile writes a process number, a program name and a host name.
constexpr qint64 MaxLockBytes = 4096;

// Why no lock could be made at path: what is there instead, or why nothing can be written
// beside it (a full disk, a read-only one, a folder of another user).
QString WhyNoLock(const QString &path)
{
    const QString special = NotARegularFile(path);
    if (!special.isEmpty()) {
        return QStringLiteral("\"%1\": %2").arg(path, special);
    }
    if (QFileInfo::exists(path)) {
        return QStringLiteral("its lock file \"%1\" cannot be read").arg(path);
    }
    QTemporaryFile probe(QFileInfo(path).absolutePath() + QStringLiteral("/lock-XXXXXX"));
    if (!probe.open() || probe.write("lock") != 4 || !probe.flush()
        || ::fsync(probe.handle()) != 0) {
        const QString reason = probe.errorString();
        return reason.isEmpty() || probe.error() == QFileDevice::NoError
            ? QString::fromLocal8Bit(std::strerror(errno))
            : reason;
    }
    return QStringLiteral("the lock file \"%1\" could not be made").arg(path);
}

// A lock file of ours is a regular file of a few lines. Why what is at path is none, or empty
// when it may be one or nothing is there: QLockFile reads a lock it finds to its end, so it
// would wait on a FIFO for ever and read a device or a huge file without end.
QString NotALock(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return QString();
    }
    if (S_ISLNK(info.st_mode)) {
        return QStringLiteral("Is a symbolic link");
    }
    if (S_ISDIR(info.st_mode)) {
        return QStringLiteral("Is a directory");
    }
    if (!S_ISREG(info.st_mode)) {
        return QStringLiteral("Not a regular file");
    }
    if (info.st_size > MaxLockBytes) {
        return QStringLiteral("Larger than %1 kB").arg(MaxLockBytes / 1024);
    }
    return QString();
}

} // namespace

TGlobalsStore::TGlobalsStore(TQivVariables &vars, std::function<void(const QString &)> log)
    : FVars(vars)
    , FLog(std::move(log))
{ }

TGlobalsStore::~TGlobalsStore() = default;

namespace {

QString ProductKey(const QString &company, const QString &name)
{
    return (company + QLatin1Char('/') + name).toCaseFolded();
}

} // namespace

void TGlobalsStore::Detach(bool readSaved)
{
    Release();
    FCompany.clear();
    FName.clear();
    FFolder.clear();
    FDetached = true;
    FReadSaved = readSaved;
    FDetachedSaves.clear();
    FReadFolders.clear();
}

void TGlobalsStore::Load()
{
    if (!HasProduct()) {
        throw EQivError(QStringLiteral("Product info is not set."));
    }
    if (FDetached) {
        const QString key = ProductKey(FCompany, FName);
        auto saved = FDetachedSaves.constFind(key);
        if (saved == FDetachedSaves.constEnd() && FReadSaved) {
            auto read = FReadFolders.constFind(key);
            if (read == FReadFolders.constEnd()) {
                TQivVariables file;
                ReadFolderGlobals(file);
                read = FReadFolders.insert(key, file.Items());
            }
            saved = FDetachedSaves.insert(key, *read);
        }
        FVars.SetItems(saved == FDetachedSaves.constEnd() ? QList<TQivVariable>() : *saved);
        return;
    }
    FVars.ClearAll();
    ReadFolderGlobals(FVars);
}

void TGlobalsStore::ReadFolderGlobals(TQivVariables &vars) const
{
    const QString path = FFolder + GlobalsFile;
    const TFileBytes file = ReadRegularFile(path, MaxGlobalsFileBytes);
    switch (file.Status) {
    case TFileBytes::Read:
        vars.LoadFromBytes(file.Bytes);
        return;
    case TFileBytes::Missing:
        return;
    case TFileBytes::NotRegular:
        // A FIFO, a device or a folder holds no globals: the product starts without any, and
        // its first save puts the file in its place (or fails on a folder).
        FLog(QStringLiteral("Globals file \"%1\" not read: %2. The product starts without saved "
                            "globals.")
                 .arg(path, file.Reason));
        return;
    case TFileBytes::TooLarge:
    case TFileBytes::Failed:
        // A regular file may be the reader's globals all the same: failing here sets no
        // product, so nothing is ever saved over it.
        throw CannotOpenFile(path, file.Reason);
    }
}

void TGlobalsStore::Save()
{
    if (!HasProduct()) {
        throw EQivError(QStringLiteral("Product info is not set."));
    }
    if (FDetached) {
        QList<TQivVariable> globals = FVars.Items();
        globals.removeIf([](const TQivVariable &var) { return !IsGlobalName(var.Name); });
        FDetachedSaves.insert(ProductKey(FCompany, FName), globals);
        return;
    }
    // The copy that holds the product's lock saves for it; this one says so every time.
    if (FReadOnly) {
        FLog(QStringLiteral("Globals of product \"%1\" not saved: they were opened while "
                            "another copy of QivParser held them (process %2).")
                 .arg(FName)
                 .arg(FLockHolder));
        return;
    }
    // Made here first, so that a failure names the folder as the product has it.
    MakeFolder(FFolder);
    WriteKeptFile(FFolder + GlobalsFile, GlobalsFileBytes(FVars), { GlobalsFile });
}

void TGlobalsStore::SetProduct(const QString &company, const QString &name)
{
    if (company.compare(FCompany, Qt::CaseInsensitive) == 0
        && name.compare(FName, Qt::CaseInsensitive) == 0) {
        return;
    }
    if (HasProduct()) {
        Save();
    }
    Release();
    FCompany = company;
    FName = name;

    // A product that cannot be opened is not set: the next one starts afresh.
    struct TUnsetUnlessOpened
    {
        TGlobalsStore &Player;
        bool Opened = false;

        ~TUnsetUnlessOpened()
        {
            if (!Opened) {
                Player.Release();
                Player.FCompany.clear();
                Player.FName.clear();
                Player.FFolder.clear();
            }
        }
    } unset { *this };

    OpenFolder();
    unset.Opened = true;
}

void TGlobalsStore::OpenFolder()
{
    const QString appData = AppDataFolder();
    QString folder = appData + QLatin1Char('/');
    if (!FCompany.isEmpty()) {
        folder += FCompany + QLatin1Char('/');
    }
    folder += FName;
    // A product is the same whatever the case of its names, so an existing folder that
    // differs only in case is the product's folder.
    const QString existing = ResolveCase(folder, false);
    if (!existing.isEmpty() && QFileInfo(existing).isDir()) {
        folder = existing;
    }
    folder += QLatin1Char('/');
    FFolder = folder;
    if (FDetached) {
        Load();
        return;
    }
    MakeFolder(folder);
    Lock();
    Load();
}

void TGlobalsStore::Lock()
{
    const QString path = FFolder + LockFile;
    auto cannotLock = [&](const QString &reason) {
        FLog(QStringLiteral("Cannot lock the product folder \"%1\": %2. Another copy of QivParser "
                            "could overwrite its globals.")
                 .arg(FFolder, reason));
    };
    // The product then opens without the lock, as when none can be made.
    const QString foreign = NotALock(path);
    if (!foreign.isEmpty()) {
        cannotLock(QStringLiteral("\"%1\": %2").arg(path, foreign));
        return;
    }
    auto lock = std::make_unique<QLockFile>(path);
    // Held for as long as the product is set: only a lock whose process is gone is stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        FLock = std::move(lock);
        return;
    }
    qint64 pid = 0;
    QString host;
    QString app;
    if (lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&pid, &host, &app)) {
        FReadOnly = true;
        FLockHolder = pid;
        FLog(QStringLiteral("Product \"%1\" is open in another copy of QivParser (process %2): "
                            "its globals are read, but this copy will not save them.")
                 .arg(FName)
                 .arg(pid));
        return;
    }
    cannotLock(WhyNoLock(path));
}

void TGlobalsStore::Release()
{
    FLock.reset();
    FReadOnly = false;
}

void TGlobalsStore::CloseProduct()
{
    if (HasProduct()) {
        Save();
    }
    Release();
    FCompany.clear();
    FName.clear();
    FFolder.clear();
}

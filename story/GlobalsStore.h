// The product a story sets and its saved globals: the folder under the user's data folder
// where they are kept, the lock that keeps a second copy of the program from overwriting
// them, and their loading and saving.
#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QMap>
#include <QString>

#include "QivVariables.h"

class QLockFile;

// The globals each product saved, by product ("company/name" in lower case).
using TSavedGlobals = QMap<QString, QList<TQivVariable>>;

class TGlobalsStore
{
public:
    // log: the console line of a copy that may not save, and of a lock that failed.
    TGlobalsStore(TQivVariables &vars, std::function<void(const QString &)> log);
    ~TGlobalsStore();
    TGlobalsStore(const TGlobalsStore &) = delete;
    TGlobalsStore &operator=(const TGlobalsStore &) = delete;

    // Saves the globals of the product set before, then opens the folder of this one, locks
    // it and loads its globals. The same names in another case change nothing; a product that
    // cannot be opened is not set.
    void SetProduct(const QString &company, const QString &name);
    // Saves the globals when a product is set, then forgets the product.
    void CloseProduct();
    // Fail with "Product info is not set." without a product.
    void Load();
    void Save();

    bool HasProduct() const { return !FName.isEmpty(); }

    const QString &ProductName() const { return FName; }

    const QString &ProductCompany() const { return FCompany; }

    // Detached, the store never touches a product's folder: saving keeps the globals in
    // memory and loading takes them from there, so a story can be played over and over
    // without changing what the reader saved. readSaved: what is not in memory yet is read
    // (never written) from the product's folder.
    void Detach(bool readSaved);

    const TSavedGlobals &DetachedSaves() const { return FDetachedSaves; }

    void SetDetachedSaves(const TSavedGlobals &saves) { FDetachedSaves = saves; }

private:
    void OpenFolder();
    // The globals saved in the product's folder, into vars.
    void ReadFolderGlobals(TQivVariables &vars) const;
    // Takes the folder's lock, or learns that another copy holds it.
    void Lock();
    void Release();

    TQivVariables &FVars;
    std::function<void(const QString &)> FLog;
    QString FCompany;
    QString FName;
    QString FFolder;
    std::unique_ptr<QLockFile> FLock;
    // Another copy holds the lock: the globals are never written from here.
    bool FReadOnly = false;
    // That copy's process.
    qint64 FLockHolder = 0;
    bool FDetached = false;
    bool FReadSaved = false;
    TSavedGlobals FDetachedSaves;
    // Detached: the saved globals of each product folder read so far.
    TSavedGlobals FReadFolders;
};

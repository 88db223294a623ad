// Path rules for names that scripts write: "/" separators (a "\" from a story written on
// Windows is taken as "/"), resources resolved without regard to case, and the user's
// application-data folder.
#pragma once

#include <QString>
#include <QStringList>

QString NormalizeSeparators(const QString &name);
bool IsAbsolutePath(const QString &path);
// A regular file, not a folder.
bool FileExists(const QString &path);
// Why path cannot be read as a file although something is there: "Is a directory" or "Not a
// regular file" (a FIFO, a device or a socket, which would block or never end); empty for a
// regular file and for a path where nothing is, which opening reports.
QString NotARegularFile(const QString &path);

// The path of an existing entry that matches path, each component compared exactly first
// and then without regard to case (first match in sorted order); empty when none matches.
QString ResolveCase(const QString &path, bool useCache = true);
// Folder listings are kept until this is called (at every script load).
void ClearFolderCache();
// The names in folder, sorted, as kept since the last ClearFolderCache.
QStringList FolderEntries(const QString &folder);

// Where a name a script writes points: inside folder, or where it says when it is absolute
// (as an include's name may be).
QString InFolder(const QString &folder, const QString &name);

// Whether a name that a script writes, looked for in folder, lies outside root, the folder of
// the script that was opened (folder being root or a folder inside it): an absolute name, or
// one whose ".." climb out of root. A story reads nothing outside its own folder.
bool LeavesFolder(const QString &root, const QString &folder, const QString &name);
// The failure for such a name, as the script wrote it.
QString OutsideFolderText(const QString &name);

// A file that a script names exactly (with its extension) in a resource folder: the path of
// the entry that matches without regard to case, or the path as written when none does.
QString ResourcePath(const QString &folder, const QString &name);

// The first of base + "." + extension, in list order, that exists as a file; empty if none.
QString FindFileExt(const QString &base, const QStringList &exts);

// Replaces the file with bytes whole or not at all: written to a temporary file beside it,
// flushed to the disk, then renamed over it (a link there is replaced, its target never
// written). Fails with "Cannot create file ...". The writer holds flock(LOCK_EX) on its
// temporary file until the rename, which is how RemoveSaveLeftovers tells a write that is
// still going from one that was killed.
void WriteFileAtomically(const QString &path, const QByteArray &bytes);

// Removes from folder the temporary files that writes of the files named left behind when
// they were killed halfway: those on which no writer holds its lock. The file of a write
// still going is never touched, whichever process makes it.
void RemoveSaveLeftovers(const QString &folder, const QStringList &names);

// Writes a file the program keeps in folder: makes the folder, removes what killed writes of
// any of folderFiles (the files it keeps there) left, then WriteFileAtomically.
void WriteKeptFile(const QString &path, const QByteArray &bytes, const QStringList &folderFiles);

// Creates the folder and every missing folder above it. Fails with "Cannot create folder
// "FOLDER". REASON", the reason being the one of the folder that could not be made.
void MakeFolder(const QString &folder);

// The user's application-data folder, created when missing.
QString AppDataFolder();

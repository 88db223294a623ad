// The files kept for the user between runs, as bytes and back: the INI files (the window's
// layout, the reader's choices), handed to QSettings only as a private copy so that QSettings
// never opens what stands at their paths (it would wait on a FIFO and write through a link
// into its target) while their format stays its own; the recent list and the pages seen.
#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "TextFiles.h"

// The values of an INI file with these bytes, as QSettings reads them: "@ByteArray(...)" as
// bytes, other values as their text, keys of a group as "GROUP/KEY". Fails with
// EFCreateError when no private copy can be made.
QVariantMap ParseKeptIni(const QByteArray &bytes);

// The bytes QSettings writes for these values. Fails with EFCreateError when no private
// copy can be made.
QByteArray KeptIniBytes(const QVariantMap &values);

// An INI file as read from its path.
struct TKeptIni
{
    QVariantMap Values;
    // Read, Missing, or why the file was not read (its values are then empty).
    TFileBytes::TStatus Status = TFileBytes::Missing;
    QString Reason;
};

// The INI file at path of at most maxBytes.
TKeptIni ReadKeptIni(const QString &path, qint64 maxBytes);

// The pages seen: 64-bit keys, eight bytes each, little-endian. The keys of a file with these
// bytes, in its order; none when it is cut short in a key, for a damaged file counts as
// nothing seen.
std::vector<uint64_t> SeenPagesFrom(const QByteArray &bytes);
// The file's bytes for these keys, in ascending order.
QByteArray SeenPagesBytes(std::vector<uint64_t> keys);

// One spelling for every path to the same file, so that a story is listed once.
QString SameFileKey(const QString &path);
// The recent list: one path a line, UTF-8. The stories of a list with these bytes: absolute
// paths only (others were not written by this program), each file once as SameFileKey spells
// it, the first maxCount.
QStringList RecentListFrom(const QByteArray &bytes, int maxCount);
QByteArray RecentListBytes(const QStringList &stories);

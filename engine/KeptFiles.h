// The INI files kept for the user between runs (the window's layout, the reader's choices):
// read with a bound through ReadRegularFile, and handed to QSettings only as a private copy,
// so that QSettings never opens what stands at their paths (it would wait on a FIFO and
// write through a link into its target) while their format stays QSettings' own.
#pragma once

#include <QByteArray>
#include <QString>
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

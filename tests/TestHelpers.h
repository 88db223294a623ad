// Small helpers shared by the tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringEncoder>

// The bytes of text as UTF-16, little-endian unless told otherwise, without a byte-order
// mark unless one is asked for.
inline QByteArray Utf16(const QString &text, bool bigEndian = false, bool withMark = false)
{
    QStringEncoder encoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
        withMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

inline QByteArray Utf16Le(const QString &text)
{
    return Utf16(text);
}

inline QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Small helpers shared by the tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringEncoder>

// Built with AddressSanitizer: it keeps freed memory aside for a while, so the resident size
// grows with every allocation rather than with what is held, and it reserves more address
// space than a ulimit -v a test would set.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitized = true;
#else
constexpr bool AddressSanitized = false;
#endif
#else
constexpr bool AddressSanitized = false;
#endif

// Points the user's configuration and runtime folders into folder, for this process and the
// programs it starts: a test never reads or writes the user's settings, recent stories or
// window layout, and never hands a story to a window the user has open.
inline bool UseUserFolders(const QString &folder)
{
    const QString config = folder + QStringLiteral("/config");
    const QString runtime = folder + QStringLiteral("/run");
    // The runtime folder must be the user's alone, or Qt names another one.
    if (!QDir().mkpath(config) || !QDir().mkpath(runtime)
        || !QFile::setPermissions(
            runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        return false;
    }
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    return true;
}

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

// Writes bytes to path, making the folders it needs; false when the file was not written
// whole.
inline bool WriteFileAt(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A PNG file of the given size whose pixels are missing: its header alone.
inline QByteArray PngHeaderOnly(quint32 width, quint32 height)
{
    auto be32 = [](quint32 v) {
        const char bytes[4] = { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
        return QByteArray(bytes, 4);
    };
    auto crc32 = [](const QByteArray &data) {
        quint32 crc = 0xFFFFFFFF;
        for (const char c : data) {
            crc ^= static_cast<unsigned char>(c);
            for (int k = 0; k < 8; ++k) {
                crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
            }
        }
        return ~crc;
    };
    auto chunk = [&](const QByteArray &type, const QByteArray &data) {
        return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
    };
    const QByteArray ihdr = be32(width) + be32(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1A\n") + chunk("IHDR", ihdr)
        + chunk("IDAT", QByteArray(8, '\0')) + chunk("IEND", QByteArray());
}

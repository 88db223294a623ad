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

inline QByteArray Be32(quint32 v)
{
    const char bytes[4] = { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
    return QByteArray(bytes, 4);
}

// The CRC that a PNG chunk ends with, over its type and data.
inline quint32 PngCrc(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char c : data) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

inline QByteArray PngChunk(const QByteArray &type, const QByteArray &data)
{
    return Be32(quint32(data.size())) + type + data + Be32(PngCrc(type + data));
}

// A PNG file of the given size whose pixels are missing: its header alone. colorType as the
// header writes it: 2 for RGB, 0 for grey, both of 8 bits.
inline QByteArray PngHeaderOnly(quint32 width, quint32 height, char colorType = 2)
{
    const QByteArray ihdr = Be32(width) + Be32(height) + QByteArray(1, '\x08')
        + QByteArray(1, colorType) + QByteArray(3, '\0');
    return QByteArray("\x89PNG\r\n\x1A\n") + PngChunk("IHDR", ihdr)
        + PngChunk("IDAT", QByteArray(8, '\0')) + PngChunk("IEND", QByteArray());
}

// A JPEG with an Exif segment after its start marker whose orientation tag says how the
// picture is turned: 6 is a quarter turn clockwise, as a phone held upright writes it.
inline QByteArray JpegWithOrientation(const QByteArray &jpeg, quint16 orientation)
{
    const auto be16 = [](quint16 v) { return QByteArray(1, char(v >> 8)) + char(v & 0xFF); };
    // A big-endian TIFF header and one directory of one entry: tag 0x0112, a SHORT, once.
    const QByteArray tiff = QByteArray("MM\0\x2A", 4) + Be32(8) + be16(1) + be16(0x0112) + be16(3)
        + Be32(1) + be16(orientation) + be16(0) + Be32(0);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const QByteArray segment
        = QByteArray("\xFF\xE1", 2) + be16(quint16(payload.size() + 2)) + payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// The JPEG with the width and height of its frame header replaced: a picture whose header
// promises what its data does not hold.
inline QByteArray JpegSized(QByteArray jpeg, quint16 width, quint16 height)
{
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame >= 0 && frame + 9 <= jpeg.size()) {
        jpeg[frame + 5] = char(height >> 8);
        jpeg[frame + 6] = char(height & 0xFF);
        jpeg[frame + 7] = char(width >> 8);
        jpeg[frame + 8] = char(width & 0xFF);
    }
    return jpeg;
}

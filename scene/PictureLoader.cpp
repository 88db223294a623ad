#include "PictureLoader.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <mutex>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

#include "QivErrors.h"

namespace {

unsigned Byte(const QByteArray &bytes, qsizetype i)
{
    return static_cast<unsigned char>(bytes.at(i));
}

uint32_t Le32(const QByteArray &bytes, qsizetype i)
{
    return Byte(bytes, i) | Byte(bytes, i + 1) << 8 | Byte(bytes, i + 2) << 16
        | uint32_t(Byte(bytes, i + 3)) << 24;
}

uint32_t Le16(const QByteArray &bytes, qsizetype i)
{
    return Byte(bytes, i) | Byte(bytes, i + 1) << 8;
}

// A JPEG is whole when its segments and the data of its scans lead up to the end marker.
bool JpegCutShort(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    if (n < 2 || Byte(bytes, 0) != 0xFF || Byte(bytes, 1) != 0xD8) {
        return false;
    }
    qsizetype i = 2;
    for (;;) {
        if (i >= n) {
            return true;
        }
        if (Byte(bytes, i) != 0xFF) {
            return false;
        }
        while (i < n && Byte(bytes, i) == 0xFF) {
            ++i;
        }
        if (i >= n) {
            return true;
        }
        const unsigned marker = Byte(bytes, i++);
        if (marker == 0xD9) {
            return false;
        }
        // Restart markers and TEM stand alone, without a length.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            continue;
        }
        if (i + 2 > n) {
            return true;
        }
        const qsizetype length = qsizetype(Byte(bytes, i)) << 8 | Byte(bytes, i + 1);
        if (length < 2) {
            return false;
        }
        i += length;
        if (i > n) {
            return true;
        }
        if (marker == 0xDA) {
            // The scan's data runs up to the next marker that is neither a stuffed zero nor
            // a restart marker.
            while (i + 1 < n) {
                const unsigned next = Byte(bytes, i + 1);
                if (Byte(bytes, i) == 0xFF && next != 0x00 && next != 0xFF
                    && !(next >= 0xD0 && next <= 0xD7)) {
                    break;
                }
                ++i;
            }
            if (i + 1 >= n) {
                return true;
            }
        }
    }
}

// A BMP is whole when the file holds every row its header promises.
bool BmpCutShort(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    if (n < 26 || !bytes.startsWith("BM")) {
        return false;
    }
    const int64_t offset = Le32(bytes, 10);
    const uint32_t headerSize = Le32(bytes, 14);
    int64_t width = 0;
    int64_t height = 0;
    int64_t bitsPerPixel = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    if (headerSize == 12) {
        width = Le16(bytes, 18);
        height = Le16(bytes, 20);
        bitsPerPixel = Le16(bytes, 24);
    } else {
        if (n < 38) {
            return true;
        }
        width = static_cast<int32_t>(Le32(bytes, 18));
        height = std::abs(int64_t(static_cast<int32_t>(Le32(bytes, 22))));
        bitsPerPixel = Le16(bytes, 28);
        compression = Le32(bytes, 30);
        imageSize = Le32(bytes, 34);
    }
    int64_t needed = 0;
    switch (compression) {
    case 0: // plain rows
    case 3: // bit fields
    case 6: // bit fields with alpha
        needed = offset + (width * bitsPerPixel + 31) / 32 * 4 * height;
        break;
    case 1: // run-length encoded: the header gives the size of the data
    case 2:
        needed = offset + imageSize;
        break;
    default:
        return false;
    }
    return width > 0 && n < needed;
}

} // namespace

bool IsPictureCutShort(const QByteArray &bytes, const QByteArray &format)
{
    if (format == "jpeg" || format == "jpg") {
        return JpegCutShort(bytes);
    }
    if (format == "bmp") {
        return BmpCutShort(bytes);
    }
    return false;
}

namespace {

QImage DecodePicture(const QString &path, bool *damaged);

struct TPrefetched
{
    struct TResult
    {
        QImage Picture;
        bool Damaged = false;
    };

    std::future<TResult> Result;
    // The file as it was when decoding began.
    qint64 Size = -1;
    QDateTime Modified;
    std::chrono::steady_clock::time_point Started;
};

constexpr auto PrefetchKept = std::chrono::seconds(10);

std::mutex PrefetchLock;

QHash<QString, std::shared_ptr<TPrefetched>> &Prefetches()
{
    static QHash<QString, std::shared_ptr<TPrefetched>> prefetches;
    return prefetches;
}

// The prefetch of path, taken out; null when there is none or the file changed since.
std::shared_ptr<TPrefetched> TakePrefetch(const QString &path)
{
    std::shared_ptr<TPrefetched> taken;
    {
        const std::lock_guard lock(PrefetchLock);
        auto &prefetches = Prefetches();
        if (prefetches.isEmpty()) {
            return nullptr;
        }
        taken = prefetches.take(path);
        const auto now = std::chrono::steady_clock::now();
        prefetches.removeIf(
            [&](const auto &entry) { return now - entry.value()->Started > PrefetchKept; });
    }
    if (!taken) {
        return nullptr;
    }
    const QFileInfo info(path);
    if (info.size() != taken->Size || info.lastModified() != taken->Modified) {
        return nullptr;
    }
    return taken;
}

} // namespace

void PrefetchPicture(const QString &path)
{
    auto prefetch = std::make_shared<TPrefetched>();
    const QFileInfo info(path);
    prefetch->Size = info.size();
    prefetch->Modified = info.lastModified();
    prefetch->Started = std::chrono::steady_clock::now();
    prefetch->Result = std::async(std::launch::async, [path] {
        TPrefetched::TResult result;
        result.Picture = DecodePicture(path, &result.Damaged);
        return result;
    });
    const std::lock_guard lock(PrefetchLock);
    Prefetches().insert(path, std::move(prefetch));
}

QImage LoadPicture(const QString &path, bool *damaged)
{
    if (const auto prefetch = TakePrefetch(path)) {
        // A failure of the decoding comes out here, as it would have from decoding now.
        TPrefetched::TResult result = prefetch->Result.get();
        if (damaged) {
            *damaged = result.Damaged;
        }
        return result.Picture;
    }
    return DecodePicture(path, damaged);
}

namespace {

QImage DecodePicture(const QString &path, bool *damaged)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw CannotOpenFile(path, file.errorString());
    }
    QImageReader reader(&file);
    // The decoder refuses a picture over its memory limit with a reason that does not say
    // so; the header's size tells it before anything is decoded.
    const QSize size = reader.size();
    const int limitMb = QImageReader::allocationLimit();
    if (size.isValid() && limitMb > 0) {
        const QImage::Format format = reader.imageFormat();
        const int64_t depth
            = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
        const int64_t bytes = (int64_t(size.width()) * depth + 31) / 32 * 4 * size.height();
        if (bytes > int64_t(limitMb) << 20) {
            throw EQivError(QStringLiteral("Cannot load picture \"%1\". It is %2x%3 pixels, "
                                           "%4 MB decoded, over the limit of %5 MB.")
                                .arg(path)
                                .arg(size.width())
                                .arg(size.height())
                                .arg((bytes + (1 << 20) - 1) >> 20)
                                .arg(limitMb));
        }
    }
    const QByteArray format = reader.format();
    QImage picture = reader.read();
    if (picture.isNull()) {
        throw EQivError(
            QStringLiteral("Cannot load picture \"%1\". %2").arg(path, reader.errorString()));
    }
    if (damaged) {
        *damaged = false;
        if (file.seek(0)) {
            *damaged = IsPictureCutShort(file.readAll(), format);
        }
    }
    return picture;
}

} // namespace

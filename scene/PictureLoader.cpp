#include "PictureLoader.h"

#include <algorithm>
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

#include "FilenameUtils.h"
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

// Decoded pictures by file: every layer that shows a file shares its one copy. An entry
// that only this cache still holds is dropped at the next load, so a picture's memory goes
// with its last user. The explorer's threads share it, under SharedPicturesLock.
struct TSharedPicture
{
    QImage Picture;
    bool Damaged = false;
    // The file as it was when decoded: a file changed since is decoded again.
    qint64 Size = -1;
    QDateTime Modified;
};

// Recursive: a load asks for the bytes in use when it checks the budget.
std::recursive_mutex SharedPicturesLock;

QHash<QString, TSharedPicture> &SharedPictures()
{
    static QHash<QString, TSharedPicture> pictures;
    return pictures;
}

// budgeted: the picture must fit in what the budget leaves (main thread only).
QImage DecodePicture(const QString &path, bool *damaged, bool budgeted);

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
    const QFileInfo info(path);
    const std::lock_guard sharedLock(SharedPicturesLock);
    // A picture shown already is there to be shared.
    const auto shared = SharedPictures().constFind(info.absoluteFilePath());
    if (shared != SharedPictures().constEnd() && shared->Size == info.size()
        && shared->Modified == info.lastModified()) {
        return;
    }
    auto prefetch = std::make_shared<TPrefetched>();
    prefetch->Size = info.size();
    prefetch->Modified = info.lastModified();
    prefetch->Started = std::chrono::steady_clock::now();
    prefetch->Result = std::async(std::launch::async, [path] {
        TPrefetched::TResult result;
        result.Picture = DecodePicture(path, &result.Damaged, false);
        return result;
    });
    const std::lock_guard lock(PrefetchLock);
    Prefetches().insert(path, std::move(prefetch));
}

namespace {

int BudgetMb = DefaultPictureBudgetMb;

void DropUnusedPictures()
{
    SharedPictures().removeIf([](const auto &entry) { return entry.value().Picture.isDetached(); });
}

// Fails when a picture of bytes would take the pictures in use past the budget.
void CheckBudget(const QString &path, QSize size, qint64 bytes)
{
    const qint64 inUse = PicturesInUseBytes();
    if (inUse + bytes <= (qint64(BudgetMb) << 20)) {
        return;
    }
    throw EPictureBudget(
        QStringLiteral("Cannot load picture \"%1\". It is %2x%3 pixels, %4 MB "
                       "decoded; with the %5 MB of pictures shown that is over the "
                       "budget of %6 MB.")
            .arg(path)
            .arg(size.width())
            .arg(size.height())
            .arg((bytes + (1 << 20) - 1) >> 20)
            .arg((inUse + (1 << 20) - 1) >> 20)
            .arg(BudgetMb));
}

} // namespace

qint64 PicturesInUseBytes()
{
    const std::lock_guard lock(SharedPicturesLock);
    DropUnusedPictures();
    qint64 bytes = 0;
    for (const TSharedPicture &shared : std::as_const(SharedPictures())) {
        bytes += shared.Picture.sizeInBytes();
    }
    return bytes;
}

void SetPictureBudgetMb(int mb)
{
    BudgetMb = mb;
}

int PictureBudgetMb()
{
    return BudgetMb;
}

QImage LoadPicture(const QString &path, bool *damaged)
{
    const QFileInfo info(path);
    const QString key = info.absoluteFilePath();
    const std::lock_guard lock(SharedPicturesLock);
    auto &pictures = SharedPictures();
    DropUnusedPictures();
    const auto found = pictures.constFind(key);
    if (found != pictures.constEnd() && found->Size == info.size()
        && found->Modified == info.lastModified()) {
        if (damaged) {
            *damaged = found->Damaged;
        }
        return found->Picture;
    }
    TSharedPicture shared;
    shared.Size = info.size();
    shared.Modified = info.lastModified();
    if (const auto prefetch = TakePrefetch(path)) {
        // A failure of the decoding comes out here, as it would have from decoding now.
        TPrefetched::TResult result = prefetch->Result.get();
        CheckBudget(path, result.Picture.size(), result.Picture.sizeInBytes());
        shared.Picture = std::move(result.Picture);
        shared.Damaged = result.Damaged;
    } else {
        shared.Picture = DecodePicture(path, &shared.Damaged, true);
    }
    if (damaged) {
        *damaged = shared.Damaged;
    }
    pictures.insert(key, shared);
    return shared.Picture;
}

namespace {

// The size the header gives, turned as the picture is shown: a photo that its orientation
// tag turns a quarter is as wide as its header says it is tall.
QSize ShownSize(QImageReader &reader)
{
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        size.transpose();
    }
    return size;
}

// Bytes of a picture of width x height at depth bits a pixel, rows padded to 32 bits.
int64_t PictureBytes(QSize size, int64_t depth)
{
    return (int64_t(size.width()) * depth + 31) / 32 * 4 * size.height();
}

// The bytes the picture takes decoded, as its header tells; fails when that is over the
// decoder's memory limit, which refuses such a picture with a reason that does not say so.
// The decoder counts at least four bytes a pixel against its limit, whatever the picture's
// depth: a grey or indexed picture is refused at the size of a colour one.
int64_t CheckLimit(const QString &path, QImageReader &reader)
{
    const QSize size = ShownSize(reader);
    const QImage::Format format = reader.imageFormat();
    const int64_t depth
        = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const int64_t counted = PictureBytes(size, std::max<int64_t>(depth, 32));
    const int limitMb = QImageReader::allocationLimit();
    if (limitMb > 0 && counted > int64_t(limitMb) << 20) {
        throw EQivError(QStringLiteral("Cannot load picture \"%1\". It is %2x%3 pixels, "
                                       "%4 MB decoded, over the limit of %5 MB.")
                            .arg(path)
                            .arg(size.width())
                            .arg(size.height())
                            .arg((counted + (1 << 20) - 1) >> 20)
                            .arg(limitMb));
    }
    return PictureBytes(size, depth);
}

// Opens the file for reading; a FIFO or a device is refused before, as reading it would
// block for ever or never end.
void OpenPictureFile(const QString &path, QFile &file)
{
    const QString special = NotARegularFile(path);
    if (!special.isEmpty()) {
        throw CannotOpenFile(path, special);
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw CannotOpenFile(path, file.errorString());
    }
}

QImage DecodePicture(const QString &path, bool *damaged, bool budgeted)
{
    QFile file(path);
    OpenPictureFile(path, file);
    QImageReader reader(&file);
    // A photo shows upright as its orientation tag says.
    reader.setAutoTransform(true);
    // The header's size tells what the picture would take before anything is decoded.
    const QSize size = ShownSize(reader);
    if (size.isValid()) {
        const int64_t bytes = CheckLimit(path, reader);
        if (budgeted) {
            CheckBudget(path, size, bytes);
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

bool ReadPicture(const QString &path)
{
    bool damaged = false;
    static_cast<void>(DecodePicture(path, &damaged, false));
    return damaged;
}

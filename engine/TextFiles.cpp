#include "TextFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "FilenameUtils.h"
#include "QivErrors.h"

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five unassigned bytes there
// map to the C1 controls of the same value, as the platform's converter does.
const char16_t Cp1252High[32]
    = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
          0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
          0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

QString DecodeCp1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(Cp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

QString Decode(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace

QString DecodeText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE")) {
        return Decode(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        return Decode(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return Decode(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    }

    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return DecodeCp1252(bytes);
}

QStringList SplitLines(const QString &text)
{
    TLineSplitter splitter;
    splitter.Feed(text);
    return splitter.Finish();
}

void TLineSplitter::Feed(QStringView text)
{
    const QChar *data = text.data();
    const qsizetype n = text.size();
    if (n == 0) {
        return;
    }
    qsizetype start = 0;
    // A CR that ended the last piece and an LF that begins this one are one line break.
    if (FAfterCr && data[0] == QLatin1Char('\n')) {
        start = 1;
    }
    FAfterCr = false;
    for (qsizetype i = start; i < n; ++i) {
        const QChar c = data[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) {
            continue;
        }
        if (FPartial.isEmpty()) {
            FLines.append(QString(data + start, i - start));
        } else {
            FPartial.append(data + start, i - start);
            FPartial.squeeze();
            FLines.append(std::move(FPartial));
            FPartial = QString();
        }
        if (c == QLatin1Char('\r')) {
            if (i + 1 < n && data[i + 1] == QLatin1Char('\n')) {
                ++i;
            } else if (i + 1 == n) {
                FAfterCr = true;
            }
        }
        start = i + 1;
    }
    FPartial.append(data + start, n - start);
}

QStringList TLineSplitter::Finish()
{
    // A last line without a line break still counts; a final line break adds no empty line.
    if (!FPartial.isEmpty()) {
        FPartial.squeeze();
        FLines.append(std::move(FPartial));
        FPartial = QString();
    }
    FAfterCr = false;
    return std::move(FLines);
}

namespace {

// The file is read and decoded a piece at a time, so that its bytes, its whole decoded text
// and its lines are never held at once.
constexpr qint64 PieceBytes = 1 << 20;

enum class TFileEncoding
{
    Utf8,
    Utf16LE,
    Utf16BE,
    Cp1252
};

// Where a piece may end so that no character is split: UTF-8 keeps a sequence that begins
// in its last four bytes for the next piece, UTF-16 an odd byte and a high surrogate.
qsizetype SafeCut(const QByteArray &piece, TFileEncoding encoding)
{
    const qsizetype n = piece.size();
    if (encoding == TFileEncoding::Cp1252) {
        return n;
    }
    if (encoding == TFileEncoding::Utf8) {
        for (qsizetype i = n - 1; i >= 0 && i >= n - 4; --i) {
            const auto b = static_cast<unsigned char>(piece.at(i));
            if ((b & 0xC0) != 0x80) {
                return b >= 0xC0 ? i : n;
            }
        }
        return n;
    }
    qsizetype cut = n & ~qsizetype(1);
    if (cut >= 2) {
        const auto hi = static_cast<unsigned char>(
            piece.at(encoding == TFileEncoding::Utf16LE ? cut - 1 : cut - 2));
        if (hi >= 0xD8 && hi <= 0xDB) {
            cut -= 2;
        }
    }
    return cut;
}

// Decodes the file from offset on and feeds the text to the splitter; false when the
// bytes are not valid in the encoding (only UTF-8 can tell).
bool FeedFile(QFile &file, qint64 offset, TFileEncoding encoding, TLineSplitter &splitter)
{
    if (!file.seek(offset)) {
        return false;
    }
    bool valid = true;
    bool first = true;
    QByteArray carry;
    for (;;) {
        // A read allocates what it is asked for: a small file gets a small buffer.
        qint64 want = PieceBytes;
        if (!file.isSequential()) {
            want = std::clamp<qint64>(file.size() - file.pos(), 0, PieceBytes);
        }
        QByteArray piece = carry + (want > 0 ? file.read(want) : QByteArray());
        const bool last = file.atEnd() || piece.size() == carry.size();
        const qsizetype cut = last ? piece.size() : SafeCut(piece, encoding);
        carry = piece.mid(cut);
        piece.truncate(cut);
        if (encoding == TFileEncoding::Cp1252) {
            splitter.Feed(DecodeCp1252(piece));
        } else {
            // Only a mark at the very start is dropped, as when the text is decoded whole.
            QStringConverter::Flags flags = QStringConverter::Flag::Stateless;
            if (!first) {
                flags |= QStringConverter::Flag::ConvertInitialBom;
            }
            const auto qtEncoding = encoding == TFileEncoding::Utf8 ? QStringConverter::Utf8
                : encoding == TFileEncoding::Utf16LE                ? QStringConverter::Utf16LE
                                                                    : QStringConverter::Utf16BE;
            QStringDecoder decoder(qtEncoding, flags);
            const QString text = decoder.decode(piece);
            splitter.Feed(text);
            valid = valid && !decoder.hasError();
        }
        first = false;
        if (last) {
            break;
        }
    }
    return valid;
}

// UTF-16 written without a byte-order mark: NULs in every other byte of the file's start,
// which no 8-bit text has at all (they are the high bytes of the Latin characters that
// scripts are mostly written in). The order is where they are: in little-endian the second
// byte of each pair.
bool Utf16WithoutMark(const QByteArray &head, TFileEncoding &encoding)
{
    const qsizetype pairs = std::min<qsizetype>(head.size() / 2, 32);
    if (pairs < 2) {
        return false;
    }
    qsizetype evenZeros = 0;
    qsizetype oddZeros = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        evenZeros += head.at(2 * i) == '\0' ? 1 : 0;
        oddZeros += head.at(2 * i + 1) == '\0' ? 1 : 0;
    }
    if (evenZeros == 0 && 2 * oddZeros >= pairs) {
        encoding = TFileEncoding::Utf16LE;
        return true;
    }
    if (oddZeros == 0 && 2 * evenZeros >= pairs) {
        encoding = TFileEncoding::Utf16BE;
        return true;
    }
    return false;
}

// Opens a regular file for reading; a folder, a FIFO or a device fails as one that cannot be
// opened, with what it is.
void OpenRegularFile(QFile &file, const QString &path)
{
    QString reason = NotARegularFile(path);
    if (reason.isEmpty() && !file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    }
    if (!reason.isEmpty()) {
        throw CannotOpenFile(path, reason);
    }
}

} // namespace

QStringList ReadTextLines(const QString &path)
{
    QFile file(path);
    OpenRegularFile(file, path);

    const QByteArray head = file.peek(64);
    TLineSplitter splitter;
    TFileEncoding unmarked = TFileEncoding::Utf8;
    if (head.startsWith("\xFF\xFE")) {
        FeedFile(file, 2, TFileEncoding::Utf16LE, splitter);
    } else if (head.startsWith("\xFE\xFF")) {
        FeedFile(file, 2, TFileEncoding::Utf16BE, splitter);
    } else if (head.startsWith("\xEF\xBB\xBF")) {
        FeedFile(file, 3, TFileEncoding::Utf8, splitter);
    } else if (Utf16WithoutMark(head, unmarked)) {
        FeedFile(file, 0, unmarked, splitter);
    } else if (!FeedFile(file, 0, TFileEncoding::Utf8, splitter)) {
        // Not UTF-8 after all: the lines read so far go, and the file is read again.
        splitter = TLineSplitter();
        FeedFile(file, 0, TFileEncoding::Cp1252, splitter);
    }
    return splitter.Finish();
}

namespace {

QString LargerThan(qint64 maxBytes)
{
    return maxBytes >= (qint64(1) << 20) ? QStringLiteral("Larger than %1 MB").arg(maxBytes >> 20)
                                         : QStringLiteral("Larger than %1 kB").arg(maxBytes >> 10);
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor on every way out.
struct TFd
{
    int Fd = -1;

    ~TFd()
    {
        if (Fd >= 0) {
            ::close(Fd);
        }
    }
};

} // namespace

TFileBytes ReadRegularFile(const QString &path, qint64 maxBytes)
{
    TFileBytes result;
    auto refuse = [&](TFileBytes::TStatus status, const QString &reason) {
        result = TFileBytes { status, QByteArray(), reason };
        return result;
    };
    auto notRegular = [&](mode_t mode) {
        return refuse(TFileBytes::NotRegular,
            S_ISDIR(mode) ? QStringLiteral("Is a directory")
                          : QStringLiteral("Not a regular file"));
    };
    const QByteArray name = QFile::encodeName(path);
    const TFd file { ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) };
    struct stat info = {};
    if (file.Fd < 0) {
        const int error = errno;
        // A socket cannot be opened at all; it is no file either.
        if (error != ENOENT && ::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
            return notRegular(info.st_mode);
        }
        return refuse(
            error == ENOENT ? TFileBytes::Missing : TFileBytes::Failed, SystemReason(error));
    }
    if (::fstat(file.Fd, &info) != 0) {
        return refuse(TFileBytes::Failed, SystemReason(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return notRegular(info.st_mode);
    }
    if (info.st_size > maxBytes) {
        return refuse(TFileBytes::TooLarge, LargerThan(maxBytes));
    }
    // Read to its end a piece at a time: the size a file says is not trusted, for it may grow
    // while it is read, and the system's own files say 0.
    QByteArray &bytes = result.Bytes;
    bytes.reserve(static_cast<qsizetype>(info.st_size));
    for (;;) {
        const qint64 room = std::min<qint64>(PieceBytes, maxBytes + 1 - bytes.size());
        const qsizetype at = bytes.size();
        bytes.resize(at + static_cast<qsizetype>(room));
        const ssize_t got = ::read(file.Fd, bytes.data() + at, static_cast<size_t>(room));
        if (got < 0 && errno == EINTR) {
            bytes.resize(at);
            continue;
        }
        if (got < 0) {
            return refuse(TFileBytes::Failed, SystemReason(errno));
        }
        bytes.resize(at + got);
        if (bytes.size() > maxBytes) {
            return refuse(TFileBytes::TooLarge, LargerThan(maxBytes));
        }
        if (got == 0) {
            break;
        }
    }
    result.Status = TFileBytes::Read;
    return result;
}

QByteArray ReadFileBytes(const QString &path, qint64 maxBytes)
{
    TFileBytes file = ReadRegularFile(path, maxBytes);
    if (file.Status != TFileBytes::Read) {
        throw CannotOpenFile(path, file.Reason);
    }
    return std::move(file.Bytes);
}

#include "TextFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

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
    QStringList lines;
    const QChar *data = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = data[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) {
            continue;
        }
        lines.append(QString(data + start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && data[i + 1] == QLatin1Char('\n')) {
            ++i;
        }
        start = i + 1;
    }
    // A last line without a line break still counts; a final line break adds no empty line.
    if (start < n) {
        lines.append(QString(data + start, n - start));
    }
    return lines;
}

QStringList ReadTextLines(const QString &path)
{
    QFile file(path);
    QString reason;
    if (QFileInfo(path).isDir()) {
        reason = QStringLiteral("Is a directory");
    } else if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    }
    if (!reason.isEmpty()) {
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
    }
    return SplitLines(DecodeText(file.readAll()));
}

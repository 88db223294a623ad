/*
 * Rebuilds a TrueType file under another family name. RenamedFont cuts the file into tables, has
 * RenamedNameTable write a new name table, and joins everything again behind a fresh directory. A
 * new name may change a table's length, so offsets, lengths and checksums are all worked out anew
 * instead of patched. The checksum of the whole file comes last, since it covers every other byte.
 * Numbers are read and written high byte first throughout.
 */
#include "AssetFonts.h"

#include <QList>
#include <QStringEncoder>

#include "AssetArgs.h"

namespace {

uint32_t Read32(const QByteArray &b, qsizetype at)
{
    // The uchar casts matter where char is signed: a byte such as 0x80 would otherwise widen with
    // its upper bits set and spoil the other bytes.
    return (uint32_t(uchar(b[at])) << 24) | (uint32_t(uchar(b[at + 1])) << 16)
        | (uint32_t(uchar(b[at + 2])) << 8) | uint32_t(uchar(b[at + 3]));
}

uint16_t Read16(const QByteArray &b, qsizetype at)
{
    return uint16_t((uint32_t(uchar(b[at])) << 8) | uint32_t(uchar(b[at + 1])));
}

void Put32(QByteArray &b, qsizetype at, uint32_t v)
{
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

void Append16(QByteArray &b, uint16_t v)
{
    b.append(char(v >> 8));
    b.append(char(v));
}

void Append32(QByteArray &b, uint32_t v)
{
    Append16(b, uint16_t(v >> 16));
    Append16(b, uint16_t(v));
}

// The sum of the data as big-endian 32-bit words, the last one padded with zeros.
uint32_t CheckSum(const QByteArray &data)
{
    // Unsigned overflow is intended: the sum is kept modulo 2^32.
    uint32_t sum = 0;
    for (qsizetype i = 0; i < data.size(); i += 4) {
        uint32_t word = 0;
        for (qsizetype k = 0; k < 4; ++k) {
            word = (word << 8) | (i + k < data.size() ? uchar(data[i + k]) : 0u);
        }
        sum += word;
    }
    return sum;
}

struct TTable
{
    QByteArray Tag;
    QByteArray Data;
};

// Text holds the raw encoded bytes, so a record that is not renamed goes back out exactly as it
// was read.
struct TNameRecord
{
    uint16_t Platform = 0;
    uint16_t Encoding = 0;
    uint16_t Language = 0;
    uint16_t NameId = 0;
    QByteArray Text;
};

// Names are UTF-16 big-endian on the Windows and Unicode platforms, single bytes on the
// Macintosh one (the new names are plain ASCII).
QByteArray EncodeName(const QString &text, uint16_t platform)
{
    if (platform == 1) {
        return text.toLatin1();
    }
    QStringEncoder encoder(QStringConverter::Utf16BE);
    return encoder.encode(text);
}

QString DecodeName(const TNameRecord &record)
{
    if (record.Platform == 1) {
        return QString::fromLatin1(record.Text);
    }
    QStringDecoder decoder(QStringConverter::Utf16BE);
    return decoder.decode(record.Text);
}

QByteArray RenamedNameTable(const QByteArray &table, const QString &family)
{
    if (table.size() < 6) {
        throw TAssetError(QStringLiteral("the font's name table is cut short"));
    }
    const uint16_t count = Read16(table, 2);
    const uint16_t storage = Read16(table, 4);
    QList<TNameRecord> records;
    QString style = QStringLiteral("Regular");
    for (uint16_t i = 0; i < count; ++i) {
        // The header takes 6 bytes and each record 12, so record 2 starts at byte 30.
        const qsizetype at = 6 + qsizetype(i) * 12;
        if (at + 12 > table.size()) {
            throw TAssetError(QStringLiteral("the font's name table is cut short"));
        }
        TNameRecord record { Read16(table, at), Read16(table, at + 2), Read16(table, at + 4),
            Read16(table, at + 6), QByteArray() };
        // String offsets in the records count from the start of the string storage, not of the
        // table.
        const qsizetype offset = storage + Read16(table, at + 10);
        record.Text = table.mid(offset, Read16(table, at + 8));
        // The style comes from the Windows records; if several carry it, the last one wins, and
        // "Regular" stands if none does. Records are written in a second pass because the style
        // may turn up after names that depend on it.
        if (record.NameId == 2 && record.Platform == 3) {
            style = DecodeName(record);
        }
        records.append(record);
    }
    // Family "Story Sans" with style "Bold Italic" gives the full name "Story Sans Bold Italic"
    // and the PostScript name "StorySans-BoldItalic". For "Regular" the full name is the family
    // alone, but the PostScript name still ends in "-Regular".
    const QString full
        = style == QLatin1String("Regular") ? family : family + QLatin1Char(' ') + style;
    const QString postScript = QString(family).remove(QLatin1Char(' ')) + QLatin1Char('-')
        + QString(style).remove(QLatin1Char(' '));
    QByteArray out;
    Append16(out, 0);
    Append16(out, count);
    // Storage begins right after the records: at byte 42 for three of them.
    Append16(out, uint16_t(6 + count * 12));
    QByteArray strings;
    for (TNameRecord &record : records) {
        switch (record.NameId) {
        case 1:
        case 16:
            record.Text = EncodeName(family, record.Platform);
            break;
        case 3:
        case 4:
            record.Text = EncodeName(full, record.Platform);
            break;
        case 6:
            record.Text = EncodeName(postScript, record.Platform);
            break;
        default:
            break;
        }
        Append16(out, record.Platform);
        Append16(out, record.Encoding);
        Append16(out, record.Language);
        Append16(out, record.NameId);
        Append16(out, uint16_t(record.Text.size()));
        // The size before appending is this record's offset, so the text must be added only after
        // this line.
        Append16(out, uint16_t(strings.size()));
        strings += record.Text;
    }
    return out + strings;
}

} // namespace

QByteArray RenamedFont(const QByteArray &font, const QString &family)
{
    // The size test comes first because the header fields read here and below need those 12 bytes.
    if (font.size() < 12 || (Read32(font, 0) != 0x00010000 && font.left(4) != "true")) {
        throw TAssetError(QStringLiteral("not a TrueType font"));
    }
    const uint16_t numTables = Read16(font, 4);
    QList<TTable> tables;
    for (uint16_t i = 0; i < numTables; ++i) {
        const qsizetype at = 12 + qsizetype(i) * 16;
        const qsizetype offset = Read32(font, at + 8), length = Read32(font, at + 12);
        if (at + 16 > font.size() || offset + length > font.size()) {
            throw TAssetError(QStringLiteral("the font's table directory is cut short"));
        }
        // The old checksum at at + 4 is not carried over, as each table gets a new one below.
        tables.append(TTable { font.mid(at, 4), font.mid(offset, length) });
    }
    // Tables must reach their final content before the directory is written, because it records
    // their sizes and checksums.
    for (TTable &table : tables) {
        if (table.Tag == "name") {
            table.Data = RenamedNameTable(table.Data, family);
        } else if (table.Tag == "head" && table.Data.size() >= 12) {
            // The whole file's checksum is worked out again below.
            Put32(table.Data, 8, 0);
        }
    }
    // The directory keeps its search fields; tables follow it, each on four bytes.
    QByteArray out = font.left(12);
    // Data starts after the 12-byte header and 16 bytes per table, for example at 172 with ten
    // tables. That is a multiple of four, so padding body alone keeps every table aligned.
    qsizetype offset = 12 + qsizetype(numTables) * 16;
    QByteArray body;
    for (const TTable &table : tables) {
        out += table.Tag;
        Append32(out, CheckSum(table.Data));
        Append32(out, uint32_t(offset + body.size()));
        // The recorded length leaves out the padding; the checksum is the same either way, since
        // the padding is zeros.
        Append32(out, uint32_t(table.Data.size()));
        body += table.Data;
        while (body.size() % 4 != 0) {
            body.append('\0');
        }
    }
    out += body;
    // Walks the layout written above, rounding sizes up in the same way (54 bytes take 56), and
    // gives -1 if there is no such table. The two must change together.
    const qsizetype head = [&] {
        qsizetype at = 12 + qsizetype(numTables) * 16;
        for (const TTable &table : tables) {
            if (table.Tag == "head") {
                return at;
            }
            at += (table.Data.size() + 3) / 4 * 4;
        }
        return qsizetype(-1);
    }();
    if (head >= 0) {
        // The field was zeroed above and sits on a word boundary, so storing the constant minus
        // the current sum brings the sum of the whole file to exactly that constant. The table's
        // own directory checksum stays the one taken with the field at zero.
        Put32(out, head + 8, 0xB1B0AFBAu - CheckSum(out));
    }
    return out;
}

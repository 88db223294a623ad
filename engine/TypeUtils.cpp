/*
 * Turns parameter text into integers, colours, sizes, intervals, bytes and volumes. The Try
 * functions report failure by their result, while StrToColor and StrToSize wrap them and throw
 * EConvertError. Words are looked up in tables through LookupIdent and SameIdent, and text that is
 * no known word falls through to TryStrToInt, which therefore sets the number syntax for all of
 * them.
 */
#include "TypeUtils.h"

#include <QLatin1String>

#include "QivErrors.h"

// Values have blue in the high byte and red in the low one, so 0x0000FF is Red and 0xFF0000 is
// Blue. Two names may share a value, as Aqua and Cyan do.
const TIdentMapEntry BasicColorMap[] = {
    { 0x000000, "Black" },
    { 0x000080, "Maroon" },
    { 0x008000, "Green" },
    { 0x008080, "Olive" },
    { 0x800000, "Navy" },
    { 0x800080, "Purple" },
    { 0x808000, "Teal" },
    { 0x808080, "Gray" },
    { 0xC0C0C0, "Silver" },
    { 0x0000FF, "Red" },
    { 0x00FF00, "Lime" },
    { 0x00FFFF, "Yellow" },
    { 0xFF0000, "Blue" },
    { 0xFF00FF, "Fuchsia" },
    { 0xFF00FF, "Magenta" },
    { 0xFFFF00, "Aqua" },
    { 0xFFFF00, "Cyan" },
    { 0xFFFFFF, "White" },
};

// Searched only after BasicColorMap, so a name in both tables, such as "Red", takes its value from
// there. Where a name stands twice in this table, the first entry counts.
const TIdentMapEntry NamedColorMap[] = {
    { 0x5C5CCD, "IndianRed" },
    { 0x8080F0, "LightCoral" },
    { 0x7280FA, "Salmon" },
    { 0x7A96E9, "DarkSalmon" },
    { 0x7AA0FF, "LightSalmon" },
    { 0x3C14DC, "Crimson" },
    { 0x0000FF, "Red" },
    { 0x2222B2, "FireBrick" },
    { 0x00008B, "DarkRed" },
    { 0xCBC0FF, "Pink" },
    { 0xC1B6FF, "LightPink" },
    { 0xB469FF, "HotPink" },
    { 0x9314FF, "DeepPink" },
    { 0x8515C7, "MediumVioletRed" },
    { 0x9370DB, "PaleVioletRed" },
    { 0x7AA0FF, "LightSalmon" },
    { 0x507FFF, "Coral" },
    { 0x4763FF, "Tomato" },
    { 0x0045FF, "OrangeRed" },
    { 0x008CFF, "DarkOrange" },
    { 0x00A5FF, "Orange" },
    { 0x00D7FF, "Gold" },
    { 0x00FFFF, "Yellow" },
    { 0xE0FFFF, "LightYellow" },
    { 0xCDFAFF, "LemonChiffon" },
    { 0xD2FAFA, "LightGoldenrodYellow" },
    { 0xD5EFFF, "PapayaWhip" },
    { 0xB5E4FF, "Moccasin" },
    { 0xB9DAFF, "PeachPuff" },
    { 0xAAE8EE, "PaleGoldenrod" },
    { 0x8CE6F0, "Khaki" },
    { 0x6BB7BD, "DarkKhaki" },
    { 0xFAE6E6, "Lavender" },
    { 0xD8BFD8, "Thistle" },
    { 0xDDA0DD, "Plum" },
    { 0xEE82EE, "Violet" },
    { 0xD670DA, "Orchid" },
    { 0xFF00FF, "Fuchsia" },
    { 0xFF00FF, "Magenta" },
    { 0xD355BA, "MediumOrchid" },
    { 0xDB7093, "MediumPurple" },
    { 0xCC6699, "Amethyst" },
    { 0xE22B8A, "BlueViolet" },
    { 0xD30094, "DarkViolet" },
    { 0xCC3299, "DarkOrchid" },
    { 0x8B008B, "DarkMagenta" },
    { 0x800080, "Purple" },
    { 0x800080, "X11Purple" },
    { 0x82004B, "Indigo" },
    { 0xCD5A6A, "SlateBlue" },
    { 0x8B3D48, "DarkSlateBlue" },
    { 0xEE687B, "MediumSlateBlue" },
    { 0x2FFFAD, "GreenYellow" },
    { 0x00FF7F, "Chartreuse" },
    { 0x00FC7C, "LawnGreen" },
    { 0x00FF00, "Lime" },
    { 0x32CD32, "LimeGreen" },
    { 0x98FB98, "PaleGreen" },
    { 0x90EE90, "LightGreen" },
    { 0x9AFA00, "MediumSpringGreen" },
    { 0x7FFF00, "SpringGreen" },
    { 0x71B33C, "MediumSeaGreen" },
    { 0x578B2E, "SeaGreen" },
    { 0x228B22, "ForestGreen" },
    { 0x008000, "Green" },
    { 0x008000, "X11Green" },
    { 0x006400, "DarkGreen" },
    { 0x32CD9A, "YellowGreen" },
    { 0x238E6B, "OliveDrab" },
    { 0x008080, "Olive" },
    { 0x2F6B55, "DarkOliveGreen" },
    { 0xAACD66, "MediumAquamarine" },
    { 0x8FBC8F, "DarkSeaGreen" },
    { 0xAAB220, "LightSeaGreen" },
    { 0x8B8B00, "DarkCyan" },
    { 0x808000, "Teal" },
    { 0xFFFF00, "Aqua" },
    { 0xFFFF00, "Cyan" },
    { 0xFFFFE0, "LightCyan" },
    { 0xEEEEAF, "PaleTurquoise" },
    { 0xD4FF7F, "Aquamarine" },
    { 0xD0E040, "Turquoise" },
    { 0xCCD148, "MediumTurquoise" },
    { 0xD1CE00, "DarkTurquoise" },
    { 0xA09E5F, "CadetBlue" },
    { 0xB48246, "SteelBlue" },
    { 0xDEC4B0, "LightSteelBlue" },
    { 0xE6E0B0, "PowderBlue" },
    { 0xE6D8AD, "LightBlue" },
    { 0xEBCE87, "SkyBlue" },
    { 0xFACE87, "LightSkyBlue" },
    { 0xFFBF00, "DeepSkyBlue" },
    { 0xFF901E, "DodgerBlue" },
    { 0xED9564, "CornflowerBlue" },
    { 0xEE687B, "MediumSlateBlue" },
    { 0xE16941, "RoyalBlue" },
    { 0xFF0000, "Blue" },
    { 0xCD0000, "MediumBlue" },
    { 0x8B0000, "DarkBlue" },
    { 0x800000, "Navy" },
    { 0x701919, "MidnightBlue" },
    { 0xDCF8FF, "Cornsilk" },
    { 0xCDEBFF, "BlanchedAlmond" },
    { 0xC4E4FF, "Bisque" },
    { 0xADDEFF, "NavajoWhite" },
    { 0xB3DEF5, "Wheat" },
    { 0x87B8DE, "BurlyWood" },
    { 0x8CB4D2, "Tan" },
    { 0x8F8FBC, "RosyBrown" },
    { 0x60A4F4, "SandyBrown" },
    { 0x20A5DA, "Goldenrod" },
    { 0x0B86B8, "DarkGoldenrod" },
    { 0x3F85CD, "Peru" },
    { 0x1E69D2, "Chocolate" },
    { 0x13458B, "SaddleBrown" },
    { 0x2D52A0, "Sienna" },
    { 0x2A2AA5, "Brown" },
    { 0x000080, "Maroon" },
    { 0x000080, "X11Maroon" },
    { 0xFFFFFF, "White" },
    { 0xFAFAFF, "Snow" },
    { 0xF0FFF0, "Honeydew" },
    { 0xFAFFF5, "MintCream" },
    { 0xFFFFF0, "Azure" },
    { 0xFFF8F0, "AliceBlue" },
    { 0xFFF8F8, "GhostWhite" },
    { 0xF5F5F5, "WhiteSmoke" },
    { 0xEEF5FF, "Seashell" },
    { 0xDCF5F5, "Beige" },
    { 0xE6F5FD, "OldLace" },
    { 0xF0FAFF, "FloralWhite" },
    { 0xF0FFFF, "Ivory" },
    { 0xD7EBFA, "AntiqueWhite" },
    { 0xE6F0FA, "Linen" },
    { 0xF5F0FF, "LavenderBlush" },
    { 0xE1E4FF, "MistyRose" },
    { 0xDCDCDC, "Gainsboro" },
    { 0xD3D3D3, "LightGrey" },
    { 0xC0C0C0, "Silver" },
    { 0xA9A9A9, "DarkGray" },
    { 0x808080, "Gray" },
    { 0x808080, "X11Gray" },
    { 0x696969, "DimGray" },
    { 0x998877, "LightSlateGray" },
    { 0x908070, "SlateGray" },
    { 0x4F4F2F, "DarkSlateGray" },
    { 0x000000, "Black" },
};

// Words accepted in place of a number: "Normal" reads as 18, just as the text "18" does.
const TIdentMapEntry SizeMap[] = {
    { 8, "Tiny" },
    { 14, "Small" },
    { 16, "BelowNormal" },
    { 18, "Normal" },
    { 20, "AboveNormal" },
    { 24, "Large" },
    { 32, "Huge" },
};

namespace {

// The digit's value from 0 to 15, or -1 for any other character; "c" gives 2 + 10 = 12.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

// The array is taken by reference so that its length N is known and the tables need no end marker.
// On a miss value is left untouched, which lets callers try one table after another.
template <size_t N>
bool LookupIdent(const TIdentMapEntry (&map)[N], const QString &text, int32_t &value)
{
    for (const TIdentMapEntry &entry : map) {
        if (SameIdent(text, entry.Name)) {
            value = entry.Value;
            return true;
        }
    }
    return false;
}

} // namespace

// Compares without regard to ASCII case and without building a string. Both texts are walked in
// step: "Redd" against "Red" fails when the name runs out first, and "Re" fails at the end because
// the name still has a letter left.
bool SameIdent(QStringView text, const char *name)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i, ++name) {
        const char16_t a = text.at(i).unicode();
        const char b = *name;
        // The end of the name is tested before the pointer can move past it. A character outside
        // ASCII can match no table name.
        if (b == 0 || a > 0x7F) {
            return false;
        }
        const auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? c + 32 : c; };
        if (lower(a) != lower(static_cast<char16_t>(b))) {
            return false;
        }
    }
    return *name == 0;
}

// Reads optional leading blanks, an optional sign, then decimal or hexadecimal digits up to the
// very end, so "12 " with a trailing blank fails. The value is written only on success.
bool TryStrToInt(QStringView text, int32_t &value)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text.at(i) == QLatin1Char(' ')) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }

    bool hex = false;
    // Hexadecimal is marked by "$", "x" or "0x": "$1F", "x1F" and "0x1F" all read as 31. A "0"
    // without an "x" behind it stays a decimal digit.
    if (i < n
        && (text.at(i) == QLatin1Char('$') || text.at(i) == QLatin1Char('x')
            || text.at(i) == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0')
        && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }

    // Catches empty text, blanks alone, a lone sign and a prefix without digits.
    if (i >= n) {
        return false;
    }
    if (hex) {
        uint32_t bits = 0;
        for (; i < n; ++i) {
            const int digit = HexDigit(text.at(i));
            // Once the top four bits are in use, another digit would push them out, so
            // "$123456789" fails at the 9. Leading zeros don't count towards the limit. All 32
            // bits may be used: "$FFFFFFFF" reads as -1.
            if (digit < 0 || (bits >> 28) != 0) {
                return false;
            }
            bits = (bits << 4) | static_cast<uint32_t>(digit);
        }
        // The pattern is signed; negation wraps in 32 bits, so "-$80000000" stays INT32_MIN.
        value = static_cast<int32_t>(negative ? 0u - bits : bits);
        return true;
    }

    int64_t magnitude = 0;
    for (; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < u'0' || u > u'9') {
            return false;
        }
        magnitude = magnitude * 10 + (u - u'0');
        // Checked after each digit, so that a long number stops well before 64 bits overflow.
        // 2147483648 has to pass here, since it is valid after a minus sign; the test on the
        // signed result refuses it otherwise.
        if (magnitude > 2147483648LL) {
            return false;
        }
    }
    const int64_t result = negative ? -magnitude : magnitude;
    if (result > 2147483647LL) {
        return false;
    }
    value = static_cast<int32_t>(result);
    return true;
}

namespace {

// "#RRGGBB" or "#RGB", red first as on the web; the colour number keeps red in its lowest
// byte.
bool TryWebColor(const QString &text, TColor &color)
{
    if (!text.startsWith(QLatin1Char('#')) || (text.size() != 7 && text.size() != 4)) {
        return false;
    }
    bool ok = false;
    const uint value = QStringView(text).sliced(1).toUInt(&ok, 16);
    // toUInt accepts a leading sign, so "#+12" would have the right length and parse as a number.
    if (!ok || text.at(1) == QLatin1Char('+') || text.at(1) == QLatin1Char('-')) {
        return false;
    }
    uint r = 0;
    uint g = 0;
    uint b = 0;
    if (text.size() == 7) {
        r = value >> 16 & 0xFF;
        g = value >> 8 & 0xFF;
        b = value & 0xFF;
    } else {
        // Multiplying by 0x11 doubles the digit: 8 becomes 0x88, so "#F80" gives the same colour
        // as "#FF8800".
        r = (value >> 8 & 0xF) * 0x11;
        g = (value >> 4 & 0xF) * 0x11;
        b = (value & 0xF) * 0x11;
    }
    // Swaps the order of red and blue: "#FF8000" has r = 0xFF, g = 0x80 and b = 0, which gives
    // 0x0080FF.
    color = static_cast<TColor>(r | g << 8 | b << 16);
    return true;
}

} // namespace

// Tries the web form, then the names, then a plain number, so "#FF0000", "Red", "$0000FF" and
// "255" all give 0x0000FF. A number is taken as it stands, with red in the low byte, unlike the
// web form.
bool TryStrToColor(const QString &text, TColor &color)
{
    if (TryWebColor(text, color)) {
        return true;
    }
    // Text this short or beginning with "$" can't be a colour name, so both tables are skipped.
    // The size test comes first because front() needs a character to look at.
    if (text.size() < 2 || text.front() == QLatin1Char('$')) {
        return TryStrToInt(text, color);
    }
    if (LookupIdent(BasicColorMap, text, color) || LookupIdent(NamedColorMap, text, color)) {
        return true;
    }
    return TryStrToInt(text, color);
}

// For callers that need a colour or an error: the exception carries the refused text.
TColor StrToColor(const QString &text)
{
    TColor color = 0;
    if (!TryStrToColor(text, color)) {
        throw EConvertError(QStringLiteral("\"%1\" is not a valid color value.").arg(text));
    }
    return color;
}

// The words are tried first. Any integer that TryStrToInt accepts passes, with no range check
// here.
bool TryStrToSize(const QString &text, int32_t &size)
{
    return LookupIdent(SizeMap, text, size) || TryStrToInt(text, size);
}

int32_t StrToSize(const QString &text)
{
    int32_t size = 0;
    if (!TryStrToSize(text, size)) {
        throw EConvertError(QStringLiteral("\"%1\" is not a valid size value.").arg(text));
    }
    return size;
}

bool TryStrToInterval(const QString &text, int32_t &ms)
{
    // Empty text counts as an interval of 0, the same as "now"; TryStrToInt alone would refuse it.
    if (text.isEmpty() || SameIdent(text, "now")) {
        ms = 0;
        return true;
    }
    return TryStrToInt(text, ms);
}

bool TryStrToByte(const QString &text, uint8_t &value)
{
    int32_t number = 0;
    // The range is checked while the number still has 32 bits; narrowed first, 256 would turn into
    // 0 and pass.
    if (!TryStrToInt(text, number) || number < 0 || number > 255) {
        return false;
    }
    value = static_cast<uint8_t>(number);
    return true;
}

bool TryStrToVolume(const QString &text, uint8_t &value)
{
    static const TIdentMapEntry words[] = { { 0, "off" }, { 1, "min" }, { 255, "max" } };
    // LookupIdent writes 32 bits, so the word's number goes through a local; the table's values
    // all fit in a byte.
    int32_t number = 0;
    if (LookupIdent(words, text, number)) {
        value = static_cast<uint8_t>(number);
        return true;
    }
    // Other text must be a number from 0 to 255, so "128" passes and "256" fails.
    return TryStrToByte(text, value);
}

// The value notation: integers, colours, sizes, intervals, bytes and volumes as script
// commands and text markup write them.
#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>

#include <QTest>

#include "QivErrors.h"
#include "TypeUtils.h"

namespace {

// Checks the converters from text to number, each with a table of inputs and one function that
// runs once per row. The tables share the columns text, ok and expected. The converters return
// whether the text was accepted and write the result to an output argument. For integers, colours,
// sizes and intervals that output is compared on success alone, while bytes and volumes are
// compared after a failure too. The throwing variants and the two colour tables have tests of
// their own.
constexpr int IntMin = std::numeric_limits<int32_t>::min();
constexpr int IntMax = std::numeric_limits<int32_t>::max();
// Written into byte outputs beforehand so a failed conversion can be seen to leave them alone.
// What the output holds before a call; a failing call leaves it so.
constexpr uint8_t Untouched = 77;

// Must be called before the first addRow of a table. QFETCH looks columns up by these names and
// types, so a change here has to be made in the test functions as well.
void AddColumns()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("expected");
}

// Returns the message of the conversion error that the call throws, or a marker text when it
// throws nothing, so that a missing error fails as an ordinary string comparison. Exceptions of
// other types pass through.
QString ConvertErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const EConvertError &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

class TstTypeUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toInt_data();
    void toInt();
    void toColor_data();
    void toColor();
    void colorTables();
    void toSize_data();
    void toSize();
    void failureMessages();
    void toInterval_data();
    void toInterval();
    void toByte_data();
    void toByte();
    void toVolume_data();
    void toVolume();
};

void TstTypeUtils::toInt_data()
{
    AddColumns();
    QTest::addRow("zero") << "0" << true << 0;
    QTest::addRow("decimal") << "1234" << true << 1234;
    QTest::addRow("largest") << "2147483647" << true << IntMax;
    QTest::addRow("one past largest") << "2147483648" << false << 0;
    // The negative range reaches one further than the positive one: 2147483648 is refused without
    // a sign but accepted with a minus.
    QTest::addRow("smallest") << "-2147483648" << true << IntMin;
    QTest::addRow("one past smallest") << "-2147483649" << false << 0;
    // Guards against a digit loop that wraps around and ends on some value that looks valid.
    QTest::addRow("far too many digits") << "123456789012345678901234567890" << false << 0;
    QTest::addRow("plus sign") << "+7" << true << 7;
    QTest::addRow("minus sign") << "-7" << true << -7;
    QTest::addRow("leading blanks") << "   12" << true << 12;
    QTest::addRow("blanks before the sign") << "  -12" << true << -12;
    // Blanks are skipped at the front only. Together with the row for a blank after the sign this
    // fixes the order: blanks, sign, digits.
    QTest::addRow("trailing blank") << "12 " << false << 0;
    QTest::addRow("blank after the sign") << "- 7" << false << 0;
    QTest::addRow("two signs") << "+-7" << false << 0;
    QTest::addRow("leading tab") << "\t7" << false << 0;
    QTest::addRow("letter after digits") << "12a" << false << 0;
    QTest::addRow("decimal point") << "1.5" << false << 0;
    // These are Arabic-Indic digits, which Unicode classes as decimal digits. Only ASCII digits
    // may count, so a general Unicode digit test would be too generous here.
    QTest::addRow("non-ASCII digits") << QString::fromUtf8("\u0661\u0662") << false << 0;
    QTest::addRow("empty") << "" << false << 0;
    QTest::addRow("only blanks") << "   " << false << 0;
    QTest::addRow("only a sign") << "-" << false << 0;

    QTest::addRow("dollar") << "$1F" << true << 0x1F;
    QTest::addRow("small x") << "x1f" << true << 0x1F;
    QTest::addRow("capital X") << "X1F" << true << 0x1F;
    QTest::addRow("0x") << "0x1F" << true << 0x1F;
    QTest::addRow("0X") << "0X1F" << true << 0x1F;
    QTest::addRow("mixed case digits") << "$aBcDeF" << true << 0xABCDEF;
    QTest::addRow("hex after blanks and sign") << "  +$10" << true << 16;
    // Hexadecimal text is taken as a 32-bit pattern, not as a magnitude: all ones is -1, although
    // the decimal 4294967295 would be out of range.
    QTest::addRow("eight F digits") << "$FFFFFFFF" << true << -1;
    QTest::addRow("largest hex") << "$7FFFFFFF" << true << IntMax;
    QTest::addRow("top bit only") << "$80000000" << true << IntMin;
    // The pattern is already the smallest integer, and its negation does not fit in 32 bits, so it
    // wraps back to itself.
    QTest::addRow("negated top bit wraps") << "-$80000000" << true << IntMin;
    QTest::addRow("negated hex") << "-$1" << true << -1;
    QTest::addRow("negated 0x") << "-0x10" << true << -16;
    // The pattern is read first, giving -1, and the sign is applied afterwards, giving 1.
    QTest::addRow("negated all ones") << "-$FFFFFFFF" << true << 1;
    // The limit is on significant digits: 1 followed by eight zeros needs 33 bits, while the next
    // two rows are longer but still fit in 32.
    QTest::addRow("nine digits") << "$100000000" << false << 0;
    QTest::addRow("leading zeros are free") << "$000000001" << true << 1;
    QTest::addRow("many leading zeros") << "0x0000000000FFFFFFFF" << true << -1;
    QTest::addRow("dollar alone") << "$" << false << 0;
    QTest::addRow("0x alone") << "0x" << false << 0;
    QTest::addRow("x alone") << "x" << false << 0;
    QTest::addRow("not a hex digit") << "$1G" << false << 0;
    QTest::addRow("sign after prefix") << "$-1" << false << 0;
    QTest::addRow("trailing blank after hex") << "$FF " << false << 0;
    QTest::addRow("hash prefix") << "#FF" << false << 0;
}

void TstTypeUtils::toInt()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, expected);

    int32_t value = 0;
    QCOMPARE(TryStrToInt(text, value), ok);
    // In rows that fail, the expected 0 is a filler: nothing is claimed about the output after a
    // refusal.
    if (ok) {
        QCOMPARE(value, expected);
    }
}

void TstTypeUtils::toColor_data()
{
    AddColumns();
    // A colour holds red in the low byte, green in the middle and blue in the high one, so pure
    // red is 0x0000FF.
    QTest::addRow("lower case name") << "red" << true << 0x0000FF;
    QTest::addRow("upper case name") << "RED" << true << 0x0000FF;
    QTest::addRow("mixed case name") << "Red" << true << 0x0000FF;
    QTest::addRow("name with trailing blank") << "Red " << false << 0;
    QTest::addRow("name with leading blank") << " Red" << false << 0;
    QTest::addRow("blue sits in the high byte") << "Blue" << true << 0xFF0000;
    QTest::addRow("navy") << "navy" << true << 0x800000;
    QTest::addRow("magenta equals fuchsia") << "Magenta" << true << 0xFF00FF;
    QTest::addRow("cyan equals aqua") << "cyan" << true << 0xFFFF00;
    // Read from the low byte up this is red CD, green 5C, blue 5C.
    QTest::addRow("first named colour") << "IndianRed" << true << 0x5C5CCD;
    QTest::addRow("last named colour") << "black" << true << 0x000000;
    QTest::addRow("LightGrey") << "LightGrey" << true << 0xD3D3D3;
    QTest::addRow("LightGrey any case") << "LIGHTGREY" << true << 0xD3D3D3;
    QTest::addRow("LightGray is unknown") << "LightGray" << false << 0;
    QTest::addRow("Grey is unknown") << "Grey" << false << 0;
    // Only ASCII letters fold: the Kelvin sign is not a "k".
    QTest::addRow("non-ascii letter") << QString::fromUtf8("\u212Ahaki") << false << 0;
    QTest::addRow("DarkGray") << "DarkGray" << true << 0xA9A9A9;
    QTest::addRow("MediumSlateBlue") << "MediumSlateBlue" << true << 0xEE687B;
    QTest::addRow("LightSalmon") << "lightsalmon" << true << 0x7AA0FF;
    QTest::addRow("X11Maroon") << "X11Maroon" << true << 0x000080;
    QTest::addRow("X11Gray") << "x11gray" << true << 0x808080;
    QTest::addRow("LightSlateGray") << "LightSlateGray" << true << 0x998877;
    QTest::addRow("no name for no colour") << "None" << false << 0;

    // A plain number is the stored value itself, so $FF is red, while the web notation below has
    // its bytes turned round.
    QTest::addRow("dollar number is red") << "$FF" << true << 0x0000FF;
    QTest::addRow("0x number is blue") << "0xFF0000" << true << 0xFF0000;
    QTest::addRow("x number") << "xFF0000" << true << 0xFF0000;
    QTest::addRow("decimal number is blue") << "16711680" << true << 0xFF0000;
    // "#RRGGBB" and "#RGB" read red first, as on the web.
    QTest::addRow("hash notation is red") << "#FF0000" << true << 0x0000FF;
    // Red ff goes to the low byte, green 88 stays in the middle and blue 00 goes to the high byte:
    // 0x0088FF.
    QTest::addRow("hash orange") << "#ff8800" << true << 0x0088FF;
    // Each digit is doubled, so f80 means ff8800 and gives the same colour as the row above.
    QTest::addRow("short hash") << "#f80" << true << 0x0088FF;
    QTest::addRow("hash before a name") << "#red" << false << 0;
    QTest::addRow("hash with five digits") << "#12345" << false << 0;
    // The text after the hash is six characters long, so checking the length alone would let it
    // through. Each character has to be a hex digit.
    QTest::addRow("hash with a sign") << "#-12345" << false << 0;
    QTest::addRow("one digit") << "5" << true << 5;
    QTest::addRow("blank and one digit") << " 5" << true << 5;
    QTest::addRow("one letter") << "r" << false << 0;
    QTest::addRow("empty") << "" << false << 0;
    // Numbers are not limited to 24 bits: any value that fits the integer type is taken as a
    // colour.
    QTest::addRow("minus one") << "-1" << true << -1;
    QTest::addRow("eight F digits") << "$FFFFFFFF" << true << -1;
    QTest::addRow("nine hex digits") << "$100000000" << false << 0;
}

void TstTypeUtils::toColor()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, expected);

    TColor color = 0;
    QCOMPARE(TryStrToColor(text, color), ok);
    if (ok) {
        QCOMPARE(color, expected);
    }
}

void TstTypeUtils::colorTables()
{
    // The counts catch an entry lost or added by accident. A deliberate change to a table has to
    // be repeated here.
    QCOMPARE(std::size(BasicColorMap), size_t(18));
    QCOMPARE(std::size(NamedColorMap), size_t(147));

    // Looking in the basic table first must not change any answer the named table would give.
    for (const TIdentMapEntry &basic : BasicColorMap) {
        // The comparison is case-sensitive, so a basic name must appear in the named table in the
        // same spelling, not just with the same letters.
        const auto named = std::find_if(std::begin(NamedColorMap), std::end(NamedColorMap),
            [&](const TIdentMapEntry &e) { return qstrcmp(e.Name, basic.Name) == 0; });
        QVERIFY2(named != std::end(NamedColorMap), basic.Name);
        QCOMPARE(named->Value, basic.Value);
    }

    // Names listed twice must agree, or the later entry would be a colour nobody gets.
    for (const TIdentMapEntry &entry : NamedColorMap) {
        TColor color = 0;
        // Goes through the public lookup instead of reading the table, so it covers the basic
        // table's precedence and the first of two equal names winning.
        QVERIFY2(TryStrToColor(QLatin1String(entry.Name), color), entry.Name);
        QCOMPARE(color, entry.Value);
    }
}

void TstTypeUtils::toSize_data()
{
    AddColumns();
    QTest::addRow("Tiny") << "Tiny" << true << 8;
    QTest::addRow("Small") << "Small" << true << 14;
    QTest::addRow("BelowNormal") << "BelowNormal" << true << 16;
    QTest::addRow("Normal") << "Normal" << true << 18;
    QTest::addRow("AboveNormal") << "AboveNormal" << true << 20;
    QTest::addRow("Large") << "Large" << true << 24;
    QTest::addRow("Huge") << "Huge" << true << 32;
    QTest::addRow("huge") << "huge" << true << 32;
    QTest::addRow("number") << "12" << true << 12;
    // Text that is no size name is read in the integer notation, prefixes included.
    QTest::addRow("hex number") << "$10" << true << 16;
    QTest::addRow("unknown word") << "Big" << false << 0;
    QTest::addRow("unit suffix") << "12pt" << false << 0;
    QTest::addRow("name with trailing blank") << "Huge " << false << 0;
    QTest::addRow("empty") << "" << false << 0;
}

void TstTypeUtils::toSize()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, expected);

    int32_t size = 0;
    QCOMPARE(TryStrToSize(text, size), ok);
    if (ok) {
        QCOMPARE(size, expected);
    }
}

void TstTypeUtils::failureMessages()
{
    QCOMPARE(StrToColor(QStringLiteral("Navy")), 0x800000);
    QCOMPARE(StrToSize(QStringLiteral("Large")), 24);

    // Four digits fit neither the short form with three nor the long one with six.
    QCOMPARE(ConvertErrorOf([] { StrToColor(QStringLiteral("#FF00")); }),
        QStringLiteral("\"#FF00\" is not a valid color value."));
    // A null string is reported like an empty one, with nothing between the quotes.
    QCOMPARE(ConvertErrorOf([] { StrToColor(QString()); }),
        QStringLiteral("\"\" is not a valid color value."));
    QCOMPARE(ConvertErrorOf([] { StrToSize(QStringLiteral("Big")); }),
        QStringLiteral("\"Big\" is not a valid size value."));
}

void TstTypeUtils::toInterval_data()
{
    AddColumns();
    QTest::addRow("now") << "now" << true << 0;
    QTest::addRow("NOW") << "NOW" << true << 0;
    // Empty text means no waiting here, while the other converters refuse it.
    QTest::addRow("empty") << "" << true << 0;
    QTest::addRow("milliseconds") << "1500" << true << 1500;
    // The sign is not checked, so a caller can receive a negative interval.
    QTest::addRow("negative") << "-5" << true << -5;
    QTest::addRow("hex") << "$10" << true << 16;
    QTest::addRow("other word") << "later" << false << 0;
    QTest::addRow("now with trailing blank") << "now " << false << 0;
    QTest::addRow("unit suffix") << "1500ms" << false << 0;
    QTest::addRow("out of range") << "2147483648" << false << 0;
}

void TstTypeUtils::toInterval()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, expected);

    // Starts at a value no row expects. The rows for "now" and for empty text thus prove that 0 is
    // really written and not just left over.
    int32_t ms = -99;
    QCOMPARE(TryStrToInterval(text, ms), ok);
    if (ok) {
        QCOMPARE(ms, expected);
    }
}

void TstTypeUtils::toByte_data()
{
    AddColumns();
    QTest::addRow("zero") << "0" << true << 0;
    QTest::addRow("largest") << "255" << true << 255;
    QTest::addRow("middle") << "128" << true << 128;
    QTest::addRow("hex") << "$FF" << true << 255;
    QTest::addRow("leading blank") << " 7" << true << 7;
    QTest::addRow("one past largest") << "256" << false << int(Untouched);
    // Cut down to eight bits, -1 would become 255, so the range has to be checked before
    // narrowing. The next row reaches the same -1 through its bit pattern.
    QTest::addRow("negative") << "-1" << false << int(Untouched);
    QTest::addRow("all ones") << "$FFFFFFFF" << false << int(Untouched);
    QTest::addRow("volume word") << "max" << false << int(Untouched);
    QTest::addRow("trailing blank") << "7 " << false << int(Untouched);
    QTest::addRow("empty") << "" << false << int(Untouched);
}

void TstTypeUtils::toByte()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, expected);

    uint8_t value = Untouched;
    QCOMPARE(TryStrToByte(text, value), ok);
    // Compared in failing rows too: there the expected value is Untouched, which shows that a
    // refusal writes nothing.
    QCOMPARE(int(value), expected);
}

void TstTypeUtils::toVolume_data()
{
    AddColumns();
    QTest::addRow("Max") << "Max" << true << 255;
    QTest::addRow("MAX") << "MAX" << true << 255;
    // The quietest audible step is 1, because 0 is taken by "off".
    QTest::addRow("min") << "min" << true << 1;
    QTest::addRow("off") << "off" << true << 0;
    QTest::addRow("OFF") << "OFF" << true << 0;
    QTest::addRow("number") << "128" << true << 128;
    QTest::addRow("zero") << "0" << true << 0;
    QTest::addRow("largest") << "255" << true << 255;
    QTest::addRow("hex") << "$80" << true << 128;
    // A number above 255 is refused, not lowered to the maximum.
    QTest::addRow("too loud") << "300" << false << int(Untouched);
    QTest::addRow("negative") << "-1" << false << int(Untouched);
    // Only "off" has a meaning as a switch. "on" names no level and is refused.
    QTest::addRow("other word") << "on" << false << int(Untouched);
    QTest::addRow("word with trailing blank") << "max " << false << int(Untouched);
    QTest::addRow("empty") << "" << false << int(Untouched);
}

void TstTypeUtils::toVolume()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, expected);

    // The starting value differs from all volumes that succeeding rows expect, so a success that
    // forgot to write would be noticed.
    uint8_t value = Untouched;
    QCOMPARE(TryStrToVolume(text, value), ok);
    QCOMPARE(int(value), expected);
}

QTEST_GUILESS_MAIN(TstTypeUtils)
#include "tst_typeutils.moc"

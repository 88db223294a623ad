// The value notation that commands and text markup share: integers (decimal and
// hexadecimal), colours by name or number, font sizes, intervals, byte values and volumes.
#pragma once

#include <cstdint>

#include <QString>

// A colour number laid out as 0x00BBGGRR (red in the lowest byte).
using TColor = int32_t;
constexpr TColor clNone = 0x1FFFFFFF;

struct TIdentMapEntry
{
    int32_t Value;
    const char *Name;
};

extern const TIdentMapEntry BasicColorMap[18];
extern const TIdentMapEntry NamedColorMap[147];
extern const TIdentMapEntry SizeMap[7];

// Equal to word without regard to the case of ASCII letters; no other character folds.
bool SameIdent(QStringView text, const char *word);
bool TryStrToInt(QStringView text, int32_t &value);
bool TryStrToColor(const QString &text, TColor &color);
TColor StrToColor(const QString &text);
bool TryStrToSize(const QString &text, int32_t &size);
int32_t StrToSize(const QString &text);
// "now" or the empty text give 0; negative values pass and mean "at once" to callers.
bool TryStrToInterval(const QString &text, int32_t &ms);
// Accepts 0..255 only; the output is untouched on failure.
bool TryStrToByte(const QString &text, uint8_t &value);
// "off", "min", "max" or 0..255; the output is untouched on failure.
bool TryStrToVolume(const QString &text, uint8_t &value);

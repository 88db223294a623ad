#include "FontUtils.h"

#include <algorithm>

const TFont &DefaultFont()
{
    static const TFont font { QStringLiteral("Lucida Sans Unicode"), 16, 0xFFFFFF };
    return font;
}

int PointsToPixels(int points)
{
    return static_cast<int>((static_cast<int64_t>(points) * 96 + 36) / 72);
}

void InstallFontSubstitutions()
{
    const QString sans = QStringLiteral("DejaVu Sans");
    QFont::insertSubstitution(QStringLiteral("Lucida Sans Unicode"), sans);
    QFont::insertSubstitution(QStringLiteral("Tahoma"), sans);
    QFont::insertSubstitution(QStringLiteral("Arial"), sans);
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"));
}

QFont ToQFont(const TFont &font)
{
    QFont result(font.Name);
    result.setPixelSize(std::max(1, PointsToPixels(font.Size)));
    result.setBold(font.Bold);
    result.setItalic(font.Italic);
    result.setUnderline(font.Underline);
    result.setStrikeOut(font.StrikeOut);
    return result;
}

#include "FontUtils.h"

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

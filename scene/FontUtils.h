// Story fonts: a face name, a size in points, a colour and a style. Fonts are handed over
// by copying every attribute, so each object owns its own.
#pragma once

#include <QFont>
#include <QString>

#include "TypeUtils.h"

struct TFont
{
    QString Name;
    int Size = 0; // points
    TColor Color = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;

    friend bool operator==(const TFont &, const TFont &) = default;
};

// "Lucida Sans Unicode", 16 points, white: the source of every reset.
const TFont &DefaultFont();

// Points to pixels as on a 96-DPI screen (16 pt is 21 px), so nothing depends on the DPI.
int PointsToPixels(int points);

// The font as Qt draws it: the size in pixels by the rule above, at least 1.
QFont ToQFont(const TFont &font);

// Maps the face names that stories ask for to the installed DejaVu faces.
void InstallFontSubstitutions();

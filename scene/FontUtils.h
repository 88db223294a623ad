// Story fonts: a face name, a size in points, a colour and a style. Fonts are handed over
// by copying every attribute, so each object owns its own. Also the loader of the font
// files a story brings, which this process alone can use.
#pragma once

#include <functional>

#include <QFont>
#include <QList>
#include <QString>

#include "StateFields.h"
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

    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("name", s.Name);
        v("size", s.Size);
        v("color", s.Color);
        v("bold", s.Bold);
        v("italic", s.Italic);
        v("underline", s.Underline);
        v("strikeOut", s.StrikeOut);
    }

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

// The font files of a story's fonts folder, added for this process only and removed again
// when the story is reset.
class TFontManager
{
public:
    TFontManager() = default;
    TFontManager(const TFontManager &) = delete;
    TFontManager &operator=(const TFontManager &) = delete;
    ~TFontManager();

    // Adds every file of folder, in name order; a file that is no font is logged and skipped.
    // A missing or empty folder adds and logs nothing.
    void LoadFolder(const QString &folder);
    void UnloadAll();
    // Whether a font of that face can be drawn: the system substitutes a similar face for
    // an unknown name, so any name that is not empty can.
    static bool FontExists(const QString &name);
    void DoLog(const QString &text);

    // The paths of the fonts added, in the order they were added.
    QStringList Files() const;

    std::function<void(const QString &)> FOnLog;

private:
    struct TLoaded
    {
        QString Path;
        int Id = -1;
    };

    QList<TLoaded> FFiles;
};

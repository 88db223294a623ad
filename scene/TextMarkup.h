// The markup renderer of the text window: in one pass over a text it reads the inline
// markup (bold, italic, underline, strikeout, colour, size), lays the words out in lines
// inside a rectangle and draws as much of the text as typing has reached.
#pragma once

#include <optional>

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QRect>
#include <QStaticText>
#include <QString>

#include "FontUtils.h"
#include "GraphicControls.h"
#include "QivErrors.h"

class QPainter;

// Where the renderer draws: a current font (sizes in device points), single-line measuring
// and clipped single-line drawing, both with "&" handled as a mnemonic prefix.
class TTextCanvas
{
public:
    virtual ~TTextCanvas() = default;
    // The rectangle the text takes when placed with its top-left corner at `at`.
    virtual QRect MeasureText(QStringView text, QPoint at) = 0;

    // The rows the glyphs of text really cover, placed as above: accents on capitals may rise
    // above the measured rectangle. Only the top and bottom count.
    virtual QRect InkRows(QStringView text, QPoint at) { return MeasureText(text, at); }

    // Draws text with its rectangle's top-left corner at `at`, leaving no pixel outside clip.
    virtual void DrawText(QStringView text, QPoint at, const QRect &clip) = 0;

    TFont Font;
    // Device points per point: sizes that markup names are scaled by it, as the window scales
    // the font that Font holds on entry.
    TScaleFactors SizeScale { 1, 1 };
};

// Words measured and laid out before, by font and text. The text is laid out afresh
// for every frame, so a word is measured and shaped once instead of on every frame.
class TTextCache
{
public:
    struct TEntry
    {
        QSize Size;
        // The glyphs' rows relative to the rectangle's top; valid once InkKnown.
        int InkTop = 0;
        int InkBottom = 0;
        bool InkKnown = false;
        QStaticText Static;
        bool HasStatic = false;
    };

    TEntry &Find(const TFont &font, QStringView text);

private:
    QHash<QString, TEntry> FEntries;
    QString FKey;
};

// The canvas of a QPainter: fonts become pixel sizes, text is measured with the same
// flags it is drawn with.
class TPainterCanvas : public TTextCanvas
{
public:
    explicit TPainterCanvas(QPainter &painter, TTextCache *cache = nullptr)
        : FPainter(&painter)
        , FCache(cache)
    { }

    QRect MeasureText(QStringView text, QPoint at) override;
    QRect InkRows(QStringView text, QPoint at) override;
    void DrawText(QStringView text, QPoint at, const QRect &clip) override;

protected:
    // Measures only; drawing is left to a subclass.
    explicit TPainterCanvas(TTextCache *cache)
        : FCache(cache)
    { }

private:
    const QFontMetrics &Metrics();

    QPainter *FPainter = nullptr;
    TTextCache *FCache = nullptr;
    std::optional<TFont> FMetricsFont;
    std::optional<QFontMetrics> FMetrics;
    QFont FQFont;
};

// A markup failure, with the index of the markup that caused it.
class EMarkupError : public EQivError
{
public:
    EMarkupError(QString message, qsizetype position)
        : EQivError(std::move(message))
        , FPosition(position)
    { }

    qsizetype Position() const { return FPosition; }

private:
    qsizetype FPosition = 0;
};

bool IsWordEnd(QStringView text, qsizetype index);

// Draws text into rect (device pixels) up to the visible index maxChars and returns true
// when nothing more can appear (the end was reached or the room ran out). penX, penY end
// at the right end and top of the last word drawn; in a text with right-to-left words, at
// the right end of what is drawn of the last line. The words of a line stand in the order
// of the Unicode bidirectional algorithm. Fails with EMarkupError.
bool DrawMarkupText(TTextCanvas &canvas, const QString &text, const TRect &rect, int maxChars,
    int &penX, int &penY);

// Fails with EMarkupError where drawing the whole text would. Nothing is drawn and no font is
// measured, so it needs no display.
void CheckMarkupText(const QString &text);

// What the markup of text changes without a word: a "/" that starts no markup and is dropped,
// and underlining, strikeout, bold or italic switched on and never off again (a lone "_", a
// "--" whose partner stands inside a word). One sentence each; empty for a text shown as
// written. Stops at faulty markup, which CheckMarkupText reports.
QStringList MarkupWarnings(const QString &text);

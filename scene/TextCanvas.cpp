// The text window's canvas on a painter: measuring, the rows a word's ink covers and drawing,
// with the shaped texts kept between frames.
#include <QPainter>

#include "TextMarkup.h"
#include "TypeUtils.h"

namespace {

constexpr int TextFlags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignTop;

} // namespace

const QFontMetrics &TPainterCanvas::Metrics()
{
    if (!FMetricsFont || !(*FMetricsFont == Font)) {
        FQFont = ToQFont(Font);
        FMetrics.emplace(FQFont);
        FMetricsFont = Font;
    }
    return *FMetrics;
}

TTextCache::TEntry &TTextCache::Find(const TFont &font, QStringView text)
{
    // Bounded: a story shows a limited vocabulary, but nothing may grow without end.
    if (FEntries.size() > 20000) {
        FEntries.clear();
    }
    // The key is built in a buffer kept between calls: a lookup allocates nothing.
    FKey.resize(0);
    FKey += font.Name;
    FKey += QChar(static_cast<char16_t>(font.Size & 0xFFFF));
    FKey += QChar(static_cast<char16_t>((font.Bold ? 1 : 0) | (font.Italic ? 2 : 0)
        | (font.Underline ? 4 : 0) | (font.StrikeOut ? 8 : 0)));
    FKey += QChar(0);
    FKey += text;
    auto found = FEntries.find(FKey);
    if (found == FEntries.end()) {
        // A copy of its own, so that the buffer stays unshared.
        found = FEntries.insert(QString(FKey.constData(), FKey.size()), TEntry {});
    }
    return found.value();
}

QRect TPainterCanvas::MeasureText(QStringView text, QPoint at)
{
    TTextCache::TEntry *entry = FCache ? &FCache->Find(Font, text) : nullptr;
    if (entry && entry->Size.isValid()) {
        return QRect(at, entry->Size);
    }
    const QRect r
        = Metrics().boundingRect(QRect(at, QSize(1 << 24, 1 << 16)), TextFlags, text.toString());
    if (entry) {
        entry->Size = r.size();
    }
    return QRect(at, r.size());
}

QRect TPainterCanvas::InkRows(QStringView text, QPoint at)
{
    TTextCache::TEntry *entry = FCache ? &FCache->Find(Font, text) : nullptr;
    if (!entry || !entry->InkKnown) {
        // The glyphs' own bounds, from the baseline, which lies an ascent below the top.
        const QFontMetrics &metrics = Metrics();
        const QRect glyphs = metrics.boundingRect(text.toString());
        TTextCache::TEntry rows;
        rows.InkTop = metrics.ascent() + glyphs.top();
        rows.InkBottom = metrics.ascent() + glyphs.top() + glyphs.height();
        if (!entry) {
            return QRect(at.x(), at.y() + rows.InkTop, 1, rows.InkBottom - rows.InkTop);
        }
        entry->InkTop = rows.InkTop;
        entry->InkBottom = rows.InkBottom;
        entry->InkKnown = true;
    }
    return QRect(at.x(), at.y() + entry->InkTop, 1, entry->InkBottom - entry->InkTop);
}

void TPainterCanvas::DrawText(QStringView text, QPoint at, const QRect &clip)
{
    // The word is drawn inside clip only: outside the part of the frame being composed it
    // leaves no pixel, and costs no shaping.
    if (!FPainter) {
        return;
    }
    const bool hadClip = FPainter->hasClipping();
    const QRect oldClip = hadClip ? FPainter->clipBoundingRect().toAlignedRect() : QRect();
    if (hadClip && !oldClip.intersects(clip)) {
        return;
    }
    Metrics();
    FPainter->setFont(FQFont);
    FPainter->setPen(ToQColor(Font.Color));
    FPainter->setClipRect(clip, Qt::IntersectClip);
    // A word without "&" is drawn from its prepared layout; "&" needs the mnemonic rules.
    // Underline and strikeout go by the painter's own text path too: under a sideways
    // translation (the black bars beside the story) a prepared layout draws them that far
    // off the word, where the clip cuts them.
    if (FCache && !Font.Underline && !Font.StrikeOut && !text.contains(QLatin1Char('&'))) {
        TTextCache::TEntry &entry = FCache->Find(Font, text);
        if (!entry.HasStatic) {
            entry.Static = QStaticText(text.toString());
            entry.Static.setTextFormat(Qt::PlainText);
            entry.Static.setPerformanceHint(QStaticText::AggressiveCaching);
            entry.Static.prepare(FPainter->transform(), FQFont);
            entry.HasStatic = true;
        }
        FPainter->drawStaticText(at, entry.Static);
    } else {
        FPainter->drawText(
            QRect(at, QSize(1 << 24, 1 << 16)), TextFlags | Qt::TextDontClip, text.toString());
    }
    if (hadClip) {
        FPainter->setClipRect(oldClip);
    } else {
        FPainter->setClipping(false);
    }
}

// How the reader moves through the pages besides clicking: skip (held with Ctrl or switched
// on with Tab) shows each page whole and moves on after a short beat, stopping at the first
// page not seen before unless unread text may be skipped; auto-advance moves on once a page
// has typed and a pause that grows with its length has passed. Both leave menus and buttons
// to the reader. Also the text history: the last pages with their speakers.
#pragma once

#include <cstdint>

#include <QList>
#include <QString>

struct THistoryPage
{
    // The speaker's name; empty for narration.
    QString Name;
    QString Text;
};

class TReadingModes
{
public:
    static constexpr int HistoryPages = 200;
    // How long skip shows a page before it moves on.
    static constexpr uint32_t SkipBeatMs = 60;
    // Auto-advance waits this long after a page has typed, and more for each letter.
    static constexpr uint32_t AutoBaseMs = 1200;
    static constexpr uint32_t AutoMsPerLetter = 30;

    // Skip switched on (Tab) or held (Ctrl); either one skips.
    void SetSkipOn(bool on) { FSkipOn = on; }

    void SetSkipHeld(bool held) { FSkipHeld = held; }

    bool SkipOn() const { return FSkipOn; }

    bool Skipping() const { return FSkipOn || FSkipHeld; }

    // The setting "Skip unread text": skip passes pages not seen before too.
    void SetSkipUnread(bool on) { FSkipUnread = on; }

    bool SkipUnread() const { return FSkipUnread; }

    void SetAutoAdvance(bool on) { FAuto = on; }

    bool AutoAdvance() const { return FAuto; }

    // A page was shown at now; seenBefore: the reader had seen it in an earlier run or
    // earlier in this one.
    void PageShown(const QString &name, const QString &text, bool seenBefore, uint32_t now);
    // The page has typed out whole at now (once per page).
    void PageTyped(uint32_t now);

    // Whether skip may pass the page shown; an unseen page ends skipping unless unread text
    // may be skipped, and the switch goes off so the reader reads it.
    bool SkipMayPass();

    // The time at which the page shown may be left by skip or auto-advance; UINT32_MAX when
    // neither moves on from it. typed: the page has typed whole.
    uint32_t AdvanceAt(bool typed) const;

    const QList<THistoryPage> &History() const { return FHistory; }

    void ClearHistory() { FHistory.clear(); }

private:
    bool FSkipOn = false;
    bool FSkipHeld = false;
    bool FSkipUnread = false;
    bool FAuto = false;
    bool FSeenBefore = true;
    int FPageLetters = 0;
    uint32_t FShownAt = 0;
    uint32_t FTypedAt = 0;
    bool FTyped = false;
    QList<THistoryPage> FHistory;
};

/*
 * Showing a page restarts its timing and adds it to the history; AdvanceAt later turns those times
 * and the active modes into the moment to move on.
 */
#include "ReadingModes.h"

#include <algorithm>

void TReadingModes::PageShown(
    const QString &name, const QString &text, bool seenBefore, uint32_t now)
{
    FSeenBefore = seenBefore;
    FPageLetters = static_cast<int>(text.size());
    FShownAt = now;
    FTyped = false;
    FHistory.append(THistoryPage { name, text });
    if (FHistory.size() > HistoryPages) {
        FHistory.removeFirst();
    }
}

void TReadingModes::PageTyped(uint32_t now)
{
    if (!FTyped) {
        FTyped = true;
        FTypedAt = now;
    }
}

bool TReadingModes::SkipMayPass()
{
    if (!Skipping()) {
        return false;
    }
    if (FSeenBefore || FSkipUnread) {
        return true;
    }
    // This clears the switch only; a held key keeps Skipping true.
    FSkipOn = false;
    return false;
}

uint32_t TReadingModes::AdvanceAt(bool typed) const
{
    if (Skipping() && (FSeenBefore || FSkipUnread)) {
        return FShownAt + SkipBeatMs;
    }
    if (FAuto && typed && FTyped) {
        // A page of 100 letters waits 1200 + 30 * 100 = 4200 ms after typing ends.
        return FTypedAt + AutoBaseMs + AutoMsPerLetter * uint32_t(std::max(FPageLetters, 0));
    }
    return UINT32_MAX;
}

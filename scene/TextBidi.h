// The order of the words of a line when a text holds right-to-left script: the Unicode
// bidirectional algorithm taken at the level of words, which Qt shapes one by one. Each
// word's class is that of its first strong letter; numbers and neutral words take their
// direction from their neighbours as the algorithm's weak and neutral rules say.
#pragma once

#include <QList>
#include <QStringView>

// Whether any letter of text is written right to left (Hebrew, Arabic, Arabic digits): only
// then can words change places.
bool HasRightToLeft(QStringView text);

// What the bidirectional algorithm settled for one word of a paragraph.
struct TBidiWord
{
    // Counts as right to left for the neutrals beside it (numbers do, after a
    // right-to-left letter).
    bool Rtl = false;
    int Level = 0;
};

// The paragraph's words in their written order: its level (0 left to right, 1 right to
// left) and each word's.
struct TBidiParagraph
{
    int Level = 0;
    QList<TBidiWord> Words;

    // Appends the word text (markup taken out) in written order.
    void Add(QStringView word);
    // Settles every word's level, once all are added.
    void Resolve();
    // The level of the gap between two words, or before the first word of the paragraph
    // (before: nullptr).
    int GapLevel(const TBidiWord *before, const TBidiWord &after) const;

private:
    enum class TClass
    {
        L,
        R,
        AL,
        EN,
        AN,
        N
    };
    QList<TClass> FClasses;
};

// The visual order of a line's items given their levels in written order: order[k] is the
// index of the item shown k-th from the left.
QList<int> VisualOrder(const QList<int> &levels);

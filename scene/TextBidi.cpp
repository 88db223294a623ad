// The bidirectional algorithm on whole words: the paragraph level from the first strong
// word, the weak rules for numbers, the neutral rules, the implicit levels and the
// reversal of runs from the highest level down.
#include "TextBidi.h"

#include <algorithm>

#include <QChar>

namespace {

char32_t CodePointAt(QStringView text, qsizetype &i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        const char32_t code = QChar::surrogateToUcs4(c, text[i + 1]);
        i += 2;
        return code;
    }
    ++i;
    return c.unicode();
}

} // namespace

bool HasRightToLeft(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        const QChar::Direction d = QChar::direction(CodePointAt(text, i));
        if (d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN) {
            return true;
        }
    }
    return false;
}

void TBidiParagraph::Add(QStringView word)
{
    TClass cls = TClass::N;
    for (qsizetype i = 0; i < word.size();) {
        const QChar::Direction d = QChar::direction(CodePointAt(word, i));
        if (d == QChar::DirL) {
            cls = TClass::L;
            break;
        }
        if (d == QChar::DirR || d == QChar::DirAL) {
            cls = d == QChar::DirR ? TClass::R : TClass::AL;
            break;
        }
        if (d == QChar::DirEN && cls != TClass::AN) {
            cls = TClass::EN;
        } else if (d == QChar::DirAN) {
            cls = TClass::AN;
        }
    }
    FClasses.append(cls);
}

void TBidiParagraph::Resolve()
{
    Level = 0;
    for (const TClass cls : std::as_const(FClasses)) {
        if (cls == TClass::L || cls == TClass::R || cls == TClass::AL) {
            Level = cls == TClass::L ? 0 : 1;
            break;
        }
    }
    const qsizetype n = FClasses.size();
    // Each word as left to right (L), right to left (R) or a number (EN, AN), neutrals left.
    QList<TClass> types(FClasses);
    TClass lastStrong = Level == 0 ? TClass::L : TClass::R;
    for (TClass &type : types) {
        switch (type) {
        case TClass::L:
        case TClass::R:
            lastStrong = type;
            break;
        case TClass::AL:
            lastStrong = TClass::AL;
            type = TClass::R;
            break;
        case TClass::EN:
            // European digits after Arabic letters are Arabic numbers; after Latin ones, Latin.
            if (lastStrong == TClass::AL) {
                type = TClass::AN;
            } else if (lastStrong == TClass::L) {
                type = TClass::L;
            }
            break;
        default:
            break;
        }
    }
    // Numbers count as right to left for the neutrals between words.
    auto rtl = [](TClass type) { return type != TClass::L; };
    const bool paragraphRtl = Level == 1;
    for (qsizetype i = 0; i < n;) {
        if (types[i] != TClass::N) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && types[end] == TClass::N) {
            ++end;
        }
        const bool before = i == 0 ? paragraphRtl : rtl(types[i - 1]);
        const bool after = end == n ? paragraphRtl : rtl(types[end]);
        const TClass resolved = before == after ? (before ? TClass::R : TClass::L)
                                                : (paragraphRtl ? TClass::R : TClass::L);
        for (; i < end; ++i) {
            types[i] = resolved;
        }
    }
    Words.resize(n);
    for (qsizetype i = 0; i < n; ++i) {
        const TClass type = types[i];
        int level = Level;
        if (Level == 0) {
            level = type == TClass::L ? 0 : (type == TClass::R ? 1 : 2);
        } else {
            level = type == TClass::R ? 1 : 2;
        }
        Words[i] = TBidiWord { rtl(type), level };
    }
}

int TBidiParagraph::GapLevel(const TBidiWord *before, const TBidiWord &after) const
{
    // A blank takes the direction shared by both sides, else the paragraph's.
    const bool left = before ? before->Rtl : Level == 1;
    if (left != after.Rtl) {
        return Level;
    }
    if (left) {
        return 1;
    }
    return Level == 0 ? 0 : 2;
}

QList<int> VisualOrder(const QList<int> &levels)
{
    const qsizetype n = levels.size();
    QList<int> order(n);
    int highest = 0;
    int lowest = n > 0 ? levels[0] : 0;
    for (qsizetype i = 0; i < n; ++i) {
        order[i] = static_cast<int>(i);
        highest = std::max(highest, levels[i]);
        lowest = std::min(lowest, levels[i]);
    }
    // From the highest level down to the lowest odd one, every run at that level or higher
    // is reversed.
    for (int level = highest; level >= (lowest | 1); --level) {
        for (qsizetype i = 0; i < n;) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < n && levels[order[end]] >= level) {
                ++end;
            }
            std::reverse(order.begin() + i, order.begin() + end);
            i = end;
        }
    }
    return order;
}

// The line diff: the shortest edit script between the two texts (Myers' greedy algorithm on
// the lines between their common start and end), bounded in work; a diff past the bound
// falls back to matching each line with its next equal line.
#include "LineMap.h"

#include <algorithm>
#include <vector>

#include <QHash>

namespace {

// Past this many differing lines the exact diff would cost too much memory and time.
constexpr int MaxEdits = 2000;

struct TMatch
{
    int Before;
    int After;
};

// Matched pairs of the shortest edit script of a and b, in order; false past MaxEdits.
bool ShortestEdit(const std::vector<int> &a, const std::vector<int> &b, std::vector<TMatch> &out)
{
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    const int max = std::min(n + m, MaxEdits);
    const int offset = max + 1;
    std::vector<int> v(size_t(2 * max + 3), 0);
    std::vector<std::vector<int>> trace;
    int found = -1;
    for (int d = 0; d <= max && found < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                ? v[size_t(offset + k + 1)]
                : v[size_t(offset + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) {
                ++x;
                ++y;
            }
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0) {
        return false;
    }
    // Walk back through the saved rounds; trace[d] holds v before round d, for k in
    // [-d-1, d+1].
    int x = n, y = m;
    std::vector<TMatch> reversed;
    for (int d = found; d > 0; --d) {
        const std::vector<int> &before = trace[size_t(d)];
        auto at = [&](int k) { return before[size_t(k + d + 1)]; };
        const int k = x - y;
        const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        const int prevK = down ? k + 1 : k - 1;
        const int prevX = at(prevK);
        const int prevY = prevX - prevK;
        const int startX = down ? prevX : prevX + 1;
        const int startY = startX - k;
        while (x > startX && y > startY) {
            --x;
            --y;
            reversed.push_back({ x, y });
        }
        x = prevX;
        y = prevY;
    }
    while (x > 0 && y > 0) {
        --x;
        --y;
        reversed.push_back({ x, y });
    }
    out.assign(reversed.rbegin(), reversed.rend());
    return true;
}

// Each line matched with the next equal line after the last match: rough, but linear.
std::vector<TMatch> GreedyMatches(const std::vector<int> &a, const std::vector<int> &b)
{
    QHash<int, std::vector<int>> where;
    for (int j = 0; j < static_cast<int>(b.size()); ++j) {
        where[b[size_t(j)]].push_back(j);
    }
    std::vector<TMatch> out;
    int next = 0;
    for (int i = 0; i < static_cast<int>(a.size()); ++i) {
        const auto found = where.constFind(a[size_t(i)]);
        if (found == where.cend()) {
            continue;
        }
        const auto it = std::lower_bound(found->begin(), found->end(), next);
        if (it != found->end()) {
            out.push_back({ i, *it });
            next = *it + 1;
        }
    }
    return out;
}

} // namespace

TLineMap::TLineMap(const QStringList &before, const QStringList &after)
    : FBefore(before)
    , FMap(before.size(), -1)
    , FAfterCount(static_cast<int>(after.size()))
    , FUnchanged(before == after)
{
    const int n = static_cast<int>(before.size());
    const int m = static_cast<int>(after.size());
    int head = 0;
    while (head < n && head < m && before.at(head) == after.at(head)) {
        FMap[head] = head;
        ++head;
    }
    int tail = 0;
    while (
        tail < n - head && tail < m - head && before.at(n - 1 - tail) == after.at(m - 1 - tail)) {
        FMap[n - 1 - tail] = m - 1 - tail;
        ++tail;
    }
    // The middle, each distinct line as a number.
    QHash<QString, int> ids;
    auto intern = [&](const QStringList &lines, int from, int to) {
        std::vector<int> out;
        out.reserve(size_t(std::max(to - from, 0)));
        for (int i = from; i < to; ++i) {
            auto it = ids.constFind(lines.at(i));
            if (it == ids.cend()) {
                it = ids.insert(lines.at(i), static_cast<int>(ids.size()));
            }
            out.push_back(it.value());
        }
        return out;
    };
    const std::vector<int> a = intern(before, head, n - tail);
    const std::vector<int> b = intern(after, head, m - tail);
    std::vector<TMatch> matches;
    if (!ShortestEdit(a, b, matches)) {
        matches = GreedyMatches(a, b);
    }
    // Between two matches, the changed lines keep their places as far as the new text has
    // lines there; the rest are gone.
    matches.push_back({ static_cast<int>(a.size()), static_cast<int>(b.size()) });
    int lastA = -1, lastB = -1;
    for (const TMatch &match : matches) {
        for (int i = lastA + 1; i < match.Before; ++i) {
            const int j = lastB + 1 + (i - lastA - 1);
            if (j < match.After) {
                FMap[head + i] = head + j;
            }
        }
        if (match.Before < static_cast<int>(a.size())) {
            FMap[head + match.Before] = head + match.After;
        }
        lastA = match.Before;
        lastB = match.After;
    }
}

int TLineMap::LineOf(int line) const
{
    if (line >= FMap.size()) {
        return FAfterCount;
    }
    return line < 0 ? -1 : FMap.at(line);
}

QString TLineMap::FallbackText(const QString &label, int line)
{
    return label.isEmpty() ? QStringLiteral("the start")
                           : QStringLiteral("#%1 (line %2)").arg(label, QString::number(line + 1));
}

int TLineMap::PlaceOf(int line, QString *label) const
{
    if (label) {
        label->clear();
    }
    const int mapped = LineOf(line);
    if (mapped >= 0) {
        return mapped;
    }
    for (int i = std::min(line, static_cast<int>(FBefore.size())) - 1; i >= 0; --i) {
        if (FBefore.at(i).startsWith(QLatin1Char('#')) && FMap.at(i) >= 0) {
            if (label) {
                *label = FBefore.at(i).sliced(1);
            }
            return FMap.at(i);
        }
    }
    return 0;
}

// The explorer's tables of lists kept, one per kind of list, each looked up by a hash of the
// list's contents.
#include "ExploreStates.h"

#include <algorithm>
#include <type_traits>

namespace {

template <typename T, typename Tuple> struct THasTable;

template <typename T, typename... Tables>
struct THasTable<T, std::tuple<Tables...>> : std::bool_constant<(std::is_same_v<T, Tables> || ...)>
{ };

template <typename T, typename Tuple> constexpr bool HasTable = THasTable<T, Tuple>::value;

size_t Combine(size_t seed, size_t hash)
{
    return seed ^ (hash + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

size_t HashOf(const QString &text)
{
    return qHash(text);
}

size_t HashOf(const TQivVariable &var)
{
    return Combine(qHash(var.Name), qHash(var.Value));
}

size_t HashOf(const TItemPair &item)
{
    return Combine(qHash(item.Caption), qHash(item.Target));
}

size_t HashOf(const TCharData &character)
{
    return Combine(qHash(character.Name), qHash(character.Poses.size()));
}

template <typename T> size_t ListHash(const QList<T> &list)
{
    size_t hash = 0;
    for (const T &item : list) {
        hash = Combine(hash, HashOf(item));
    }
    return hash;
}

// A call stack may be a hundred thousand calls deep.
size_t ListHash(const QList<int> &list)
{
    return qHashBits(list.constData(), static_cast<size_t>(list.size()) * sizeof(int));
}

} // namespace

template <typename T> void TStateInterner::TTable<T>::Intern(QList<T> &list)
{
    if (list.isEmpty()) {
        return;
    }
    const size_t hash = ListHash(list);
    for (auto it = FLists.constFind(hash); it != FLists.cend() && it.key() == hash; ++it) {
        if (it->isSharedWith(list)) {
            return;
        }
        if (*it == list) {
            list = *it;
            return;
        }
    }
    FLists.insert(hash, list);
    FItems += list.size();
    // A list no state holds any more is held here until the next look through them, which
    // comes once they have grown to twice what was left after the last: that bounds what
    // they hold to what the states share, however long their lists, at a cost per list
    // kept that does not grow.
    if (FItems >= 2 * FItemsLeft + 4096) {
        FLists.removeIf([](const auto &entry) { return entry.value().isDetached(); });
        FItems = 0;
        for (const QList<T> &kept : std::as_const(FLists)) {
            FItems += kept.size();
        }
        FItemsLeft = FItems;
    }
}

std::shared_ptr<const TStoryState> TStateInterner::InternScene(TStoryState &&scene)
{
    // The fields that differ most between scenes find the candidates; the comparison of
    // every field decides. Only the latest few are compared: scenes equal in these fields but
    // not in others (a glide stopped at another point) would otherwise make each look-up
    // longer than the last, and the latest are those of the states merged just before.
    size_t hash = 0;
    for (const QString *text : { &scene.TextBox.Text, &scene.TextBox.Name, &scene.Background.File,
             &scene.Pose.File, &scene.Title, &scene.Chapter, &scene.Section, &scene.Sound.Music,
             &scene.Sound.BgSound, &scene.Sound.Effect }) {
        hash = Combine(hash, qHash(*text));
    }
    for (const TItemPair &item : std::as_const(scene.MenuItems)) {
        hash = Combine(hash, HashOf(item));
    }
    for (const TScreenObjectState &object : std::as_const(scene.ScreenObjects)) {
        hash = Combine(hash, Combine(qHash(object.Name), qHash(object.File)));
        hash = Combine(hash, qHash(object.Position.x() * 65599 + object.Position.y()));
        hash = Combine(hash, qHash(object.Frame * 2 + int(object.Visible)));
    }
    for (const TCharData &character : std::as_const(scene.Characters)) {
        hash = Combine(hash, HashOf(character));
    }
    for (const int64_t number : { int64_t(scene.TextBox.Shown), int64_t(scene.TextBox.Elapsed),
             int64_t(scene.TextBox.Cursor.Frame), int64_t(scene.TextBox.Cursor.SinceMs),
             scene.Sound.MusicMs, int64_t(scene.Sound.EffectMs) }) {
        hash = Combine(hash, qHash(number));
    }
    for (const double number : { scene.Background.X, scene.Background.Y, scene.Background.Zoom }) {
        hash = Combine(hash, qHash(number));
    }
    int compared = 0;
    for (auto it = FScenes.constFind(hash);
         it != FScenes.cend() && it.key() == hash && compared < 16; ++it, ++compared) {
        if (**it == scene) {
            return *it;
        }
    }
    auto kept = std::make_shared<const TStoryState>(std::move(scene));
    FScenes.insert(hash, kept);
    // As for the lists: a scene no state holds is let go once they have doubled.
    if (FScenes.size() >= 2 * FScenesLeft + 1024) {
        FScenes.removeIf([](const auto &entry) { return entry.value().use_count() == 1; });
        FScenesLeft = FScenes.size();
    }
    return kept;
}

TKeptState::TKeptState(TStoryState state, TStateInterner &interner)
{
    interner.Intern(state);
    FCourse = std::exchange(static_cast<TStoryCourse &>(state), {});
    FScene = interner.InternScene(std::move(state));
}

TStoryState TKeptState::State() const
{
    TStoryState state = *FScene;
    static_cast<TStoryCourse &>(state) = FCourse;
    return state;
}

template <typename R> void TStateInterner::InternLists(R &record)
{
    auto intern = [this](const char *, auto &field, TFieldTraits = {}) {
        using F = std::remove_reference_t<decltype(field)>;
        if constexpr (FieldRecord<F>) {
            InternLists(field);
        } else if constexpr (IsFieldList<F>) {
            // The items' own lists are shared with the list.
            if constexpr (HasTable<TTable<FieldListItem<F>>, decltype(FTables)>) {
                std::get<TTable<FieldListItem<F>>>(FTables).Intern(field);
            }
        }
    };
    R::Fields(record, intern);
}

void TStateInterner::Intern(TStoryState &state)
{
    InternLists(state);
}

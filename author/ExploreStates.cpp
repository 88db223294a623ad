// The state key written as its fields lie in memory and digested, and the tables of lists
// kept, one per kind of list, each looked up by a hash of the list's contents.
#include "ExploreStates.h"

#include <algorithm>
#include <type_traits>

#include <QByteArray>

namespace {

// The key is only digested, never read back: fields are written as they lie in memory, each
// of a fixed size or after its length, so that two keys are equal only for equal fields. What
// is written follows from the state's field lists: the fields that decide what the story does
// next, and of a list of records, the items that count.
class TKeyWriter
{
public:
    explicit TKeyWriter(QByteArray &bytes)
        : FBytes(bytes)
    { }

    void Number(qint64 value) { Raw(&value, sizeof value); }

    // A null text apart from an empty one, as QString tells them apart.
    void Text(const QString &text)
    {
        Number(text.isNull() ? -1 : text.size());
        Raw(text.constData(), static_cast<size_t>(text.size()) * sizeof(QChar));
    }

    void Variables(const QList<TQivVariable> &vars) { Value(vars, false); }

    template <typename T> void Fields(const T &record) { T::Fields(record, *this); }

    template <typename F>
    void operator()(const char * /*name*/, const F &field, TFieldTraits traits = {})
    {
        if constexpr (std::is_same_v<F, QImage>) {
            // A picture follows from the file it was decoded from.
            Q_ASSERT(!traits.Decides);
        } else if (traits.Decides) {
            Value(field, traits.NoCase);
        }
    }

private:
    template <typename F> void Value(const F &field, bool noCase)
    {
        if constexpr (FieldRecord<F>) {
            Fields(field);
        } else if constexpr (std::is_same_v<F, QString>) {
            Text(noCase ? field.toCaseFolded() : field);
        } else if constexpr (std::is_same_v<F, QList<int>>) {
            // A call stack may be a hundred thousand calls deep.
            Number(field.size());
            Raw(field.constData(), static_cast<size_t>(field.size()) * sizeof(int));
        } else if constexpr (IsFieldList<F>) {
            using Item = FieldListItem<F>;
            if constexpr (requires(const Item &item) { item.InKey(); }) {
                Number(std::count_if(
                    field.cbegin(), field.cend(), [](const Item &item) { return item.InKey(); }));
            } else {
                Number(field.size());
            }
            for (const Item &item : field) {
                if constexpr (requires { item.InKey(); }) {
                    if (!item.InKey()) {
                        continue;
                    }
                }
                Value(item, noCase);
            }
        } else if constexpr (std::is_integral_v<F> || std::is_enum_v<F>) {
            Number(static_cast<qint64>(field));
        } else {
            static_assert(std::is_trivially_copyable_v<F>, "no key for this type");
            Raw(&field, sizeof field);
        }
    }

    void Raw(const void *data, size_t size)
    {
        FBytes.append(static_cast<const char *>(data), static_cast<qsizetype>(size));
    }

    QByteArray &FBytes;
};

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

TStateDigest StateDigest(const TStoryState &state, const TSavedGlobals &saves)
{
    // Each thread keeps its buffer: a key is written for every branch and every page.
    thread_local QByteArray bytes;
    bytes.resize(0);
    TKeyWriter out(bytes);
    out.Fields(state);
    for (auto it = saves.cbegin(); it != saves.cend(); ++it) {
        out.Text(it.key());
        out.Variables(it.value());
    }
    // Two states are taken for one when their keys agree in two 64-bit hashes of different
    // seeds. If the 128 bits behave as random, the chance that any two of a billion
    // different states agree is below 10^-20, far below that of the machine miscounting,
    // and at worst one state is left unexplored. The hashes are not cryptographic: a story
    // written to make two states collide could, but no story does so by chance. SHA-256
    // would rule even that out, but it digests some 200 MB/s where these do 20 GB/s, and a
    // story a hundred thousand calls deep has a 400 kB key at every branch.
    TStateDigest digest;
    digest.High = qHashBits(bytes.constData(), bytes.size(), 0x243F6A8885A308D3ull);
    digest.Low = qHashBits(bytes.constData(), bytes.size(), 0x13198A2E03707344ull);
    return digest;
}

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

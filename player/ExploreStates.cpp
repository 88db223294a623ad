// The state key written with QDataStream and digested, and the tables of lists kept, one per
// kind of list, each looked up by a hash of the list's contents.
#include "ExploreStates.h"

#include <QBuffer>
#include <QDataStream>

namespace {

void WriteVariables(QDataStream &out, const QList<TQivVariable> &vars)
{
    out << qint32(vars.size());
    for (const TQivVariable &var : vars) {
        out << var.Name << var.Value;
    }
}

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
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << qint32(state.Place.Line) << state.Place.Stack << state.InTextBlock
            << qint32(state.RunState);
        WriteVariables(out, state.Variables);
        out << qint32(state.MenuItems.size());
        for (const TItemPair &item : state.MenuItems) {
            out << item.Caption << item.Target;
        }
        for (const TScreenObjectState &object : state.ScreenObjects) {
            if (object.Button) {
                out << object.Name << object.Target << object.Visible;
            }
        }
        out << qint32(state.Characters.size());
        for (const TCharData &character : state.Characters) {
            out << character.Name << qint32(character.Poses.size());
            for (const TCharPose &pose : character.Poses) {
                out << pose.Name << pose.FileName << pose.TransparentColor;
            }
        }
        out << state.ProductCompany.toCaseFolded() << state.Product.toCaseFolded();
        for (auto it = saves.cbegin(); it != saves.cend(); ++it) {
            out << it.key();
            WriteVariables(out, it.value());
        }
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

void TStateInterner::Intern(TStoryState &state)
{
    FStacks.Intern(state.Place.Stack);
    FVariables.Intern(state.Variables);
    FMenuItems.Intern(state.MenuItems);
    FCaptions.Intern(state.MenuBox.Items);
    FCharacters.Intern(state.Characters);
}

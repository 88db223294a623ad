// The character registry and the pose lookup.
#include "CharManager.h"

#include <algorithm>

TCharRef TCharManager::Register(const QString &name)
{
    // Keeps names unique without regard to case. A second registration returns the first object
    // with its original spelling and does not call FOnChange.
    if (TCharRef existing = Find(name)) {
        return existing;
    }
    auto character = std::make_shared<TCharData>();
    character->Name = name;
    FChars.append(character);
    DoChange();
    return character;
}

TCharRef TCharManager::Find(const QString &name) const
{
    for (const TCharRef &character : FChars) {
        if (character->Name.compare(name, Qt::CaseInsensitive) == 0) {
            return character;
        }
    }
    return nullptr;
}

const TCharPose *TCharManager::FindPose(const TCharData &character, const QString &pose)
{
    for (const TCharPose &candidate : character.Poses) {
        if (candidate.Name.compare(pose, Qt::CaseInsensitive) == 0) {
            // Points into the character's own list, so it is valid only until Poses is changed.
            return &candidate;
        }
    }
    return nullptr;
}

void TCharManager::SetPose(
    TCharData &character, const QString &pose, const QString &fileName, TColor color)
{
    for (TCharPose &candidate : character.Poses) {
        if (candidate.Name.compare(pose, Qt::CaseInsensitive) == 0) {
            // The pose keeps its place and the spelling of its name. Being static, this method
            // does not call FOnChange.
            candidate.FileName = fileName;
            candidate.TransparentColor = color;
            return;
        }
    }
    character.Poses.append(TCharPose { pose, fileName, color });
}

void TCharManager::Clear()
{
    FChars.clear();
    DoChange();
}

void TCharManager::DoChange()
{
    if (FOnChange) {
        FOnChange();
    }
}

QList<TCharData> TCharManager::State() const
{
    QList<TCharData> chars;
    chars.reserve(FChars.size());
    for (const TCharRef &character : FChars) {
        chars.append(*character);
    }
    return chars;
}

void TCharManager::SetState(const QList<TCharData> &chars)
{
    // Lists of different length compare as unequal, and names are compared with case here, unlike
    // in Find.
    const bool same = std::equal(FChars.cbegin(), FChars.cend(), chars.cbegin(), chars.cend(),
        [](const TCharRef &mine, const TCharData &theirs) { return *mine == theirs; });
    if (same) {
        // Equal contents keep the present objects, so references held elsewhere still point to
        // registered characters.
        return;
    }
    FChars.clear();
    for (const TCharData &character : chars) {
        // These are new objects: a reference taken earlier keeps its old character alive, but that
        // one is no longer registered.
        FChars.append(std::make_shared<TCharData>(character));
    }
    DoChange();
}

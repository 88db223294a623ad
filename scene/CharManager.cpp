// The character registry and the pose lookup.
#include "CharManager.h"

TCharRef TCharManager::Register(const QString &name)
{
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

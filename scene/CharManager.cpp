#include "CharManager.h"

TCharRef TCharManager::Add(const QString &name)
{
    auto character = std::make_shared<TCharData>();
    character->Name = name;
    FChars.append(character);
    DoChange();
    return character;
}

TCharRef TCharManager::Find(const QString &name) const
{
    for (const TCharRef &character : FChars) {
        if (character->Name.compare(name, Qt::CaseInsensitive) == 0)
            return character;
    }
    return nullptr;
}

const TCharPose *TCharManager::FindPose(const TCharData &character, const QString &pose)
{
    for (const TCharPose &candidate : character.Poses) {
        if (candidate.Name.compare(pose, Qt::CaseInsensitive) == 0)
            return &candidate;
    }
    return nullptr;
}

void TCharManager::Clear()
{
    FChars.clear();
    DoChange();
}

void TCharManager::DoChange()
{
    if (FOnChange)
        FOnChange();
}

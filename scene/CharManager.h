// The character registry: characters and their poses, found by name without regard to
// case. The host keeps a shared reference to the shown character, so clearing the
// registry never leaves it dangling.
#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QString>

#include "TypeUtils.h"

struct TCharPose
{
    QString Name;
    QString FileName;
    TColor TransparentColor = clNone;
};

struct TCharData
{
    QString Name;
    QList<TCharPose> Poses;
};

using TCharRef = std::shared_ptr<TCharData>;

class TCharManager
{
public:
    TCharRef Add(const QString &name);
    TCharRef Find(const QString &name) const;
    static const TCharPose *FindPose(const TCharData &character, const QString &pose);
    void Clear();

    int Count() const { return static_cast<int>(FChars.size()); }

    const QList<TCharRef> &Chars() const { return FChars; }

    std::function<void()> FOnChange;

private:
    void DoChange();

    QList<TCharRef> FChars;
};

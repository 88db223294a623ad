// The character registry: characters and their named poses (a picture and an optional
// key colour), found by name without regard to case. The host keeps a shared reference
// to the shown character, so clearing the registry never leaves it dangling.
#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QString>

#include "StateFields.h"
#include "TypeUtils.h"

// The characters decide what the story does next: a script can ask for a pose.
struct TCharPose
{
    QString Name;
    // As the script gave it: the picture is found when the pose is shown.
    QString FileName;
    TColor TransparentColor = clNone;

    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("name", s.Name, fdDecides);
        v("file", s.FileName, fdDecides);
        v("key", s.TransparentColor, fdDecides);
    }

    friend bool operator==(const TCharPose &, const TCharPose &) = default;
};

struct TCharData
{
    QString Name;
    QList<TCharPose> Poses;

    // A new field is one line here, with its traits (StateFields.h); TCharManager::State and
    // SetState copy it.
    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("name", s.Name, fdDecides);
        v("poses", s.Poses, fdDecides);
    }

    friend bool operator==(const TCharData &, const TCharData &) = default;
};

using TCharRef = std::shared_ptr<TCharData>;

class TCharManager
{
public:
    // Adds a character unless one of that name exists; returns the character either way.
    TCharRef Register(const QString &name);
    TCharRef Find(const QString &name) const;
    static const TCharPose *FindPose(const TCharData &character, const QString &pose);
    // Adds the pose or replaces the file and colour of the pose of that name.
    static void SetPose(
        TCharData &character, const QString &pose, const QString &fileName, TColor color);
    void Clear();

    int Count() const { return static_cast<int>(FChars.size()); }

    const QList<TCharRef> &Chars() const { return FChars; }

    // Copies of every character, in order.
    QList<TCharData> State() const;
    // Replaces the characters with copies of these; told as one change.
    void SetState(const QList<TCharData> &chars);

    std::function<void()> FOnChange;

private:
    void DoChange();

    QList<TCharRef> FChars;
};

// The stories opened last, most recent first, kept in a file of the user's configuration
// folder (one path a line, UTF-8) so that every window and the next start offer them too.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

class TRecentStories
{
public:
    static constexpr int MaxCount = 10;
    // Ten paths of at most 4,096 bytes each; a larger file is no list of ours.
    static constexpr qint64 MaxBytes = qint64(64) * 1024;

    // path: the file the list is kept in; empty keeps it as long as this object. log
    // receives a line for each story dropped and for a list that cannot be read or kept.
    TRecentStories(QString path, std::function<void(const QString &)> log);

    // The stories, most recent first. Those no longer there are dropped from the list.
    QStringList Stories();
    // Puts story at the top, where it moves when the list has it already under any spelling.
    void Add(const QString &story);
    void Clear();

private:
    // The list as another window may have left it; missing stories are dropped.
    void Read();
    void Keep();

    QString FPath;
    std::function<void(const QString &)> FLog;
    QStringList FStories;
};

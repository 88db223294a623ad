// A saved place in a file: the story's state with what the slot page shows (time, chapter,
// section, the first words of the page and a thumbnail of the screen) and the script's text
// at the time, so that the place can be found again after the script was edited. The file
// is versioned and checked whole: one cut short, altered, of a newer version or of another
// story is refused with its reason. Pictures and sounds are named, not stored.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include "StoryState.h"

// What the slot page shows of a save.
struct TSaveInfo
{
    // Which story made it (see TSaveStore::StoryKey).
    QString Story;
    // The script the story was played from.
    QString Script;
    QDateTime Time;
    QString Chapter;
    QString Section;
    // The first words of the page shown.
    QString Words;
    QImage Thumbnail;
};

struct TSaveData
{
    TSaveInfo Info;
    QStringList ScriptLines;
    TStoryState State;
};

class TSaveFile
{
public:
    // Files this program writes; a file of a higher version is refused.
    static constexpr quint32 Version = 1;
    static constexpr int ThumbnailWidth = 256;
    static constexpr int ThumbnailHeight = 192;

    static QByteArray Bytes(const TSaveData &data);
    // Fails with EQivError naming the reason: not a save, cut short, altered, newer version.
    static TSaveData Read(const QByteArray &bytes);

    // Writes the file whole or not at all; fails with "Cannot create file ...".
    static void Write(const QString &path, const TSaveData &data);
    // Fails with "Cannot load the save "PATH": REASON".
    static TSaveData Load(const QString &path);
};

// A saved place in a file: the story's state with what the slot page shows (time, chapter,
// section, the first words of the page and a thumbnail of the screen) and the script's text
// at the time, so that the place can be found again after the script was edited. The file
// is versioned and checked whole: one cut short, altered, of a newer version or of another
// story is refused with its reason. Pictures and sounds are named, not stored. Reading costs
// what the file honestly holds: no count, length or compressed text in it can make the reader
// allocate more than the limits below.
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

    // The thumbnail is saved beside these, as a PNG.
    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("story", s.Story);
        v("script", s.Script);
        v("time", s.Time);
        v("chapter", s.Chapter);
        v("section", s.Section);
        v("words", s.Words);
    }
};

// How much script text a save may bring. The text is kept compressed, so the file's size says
// nothing about it: a save whose text would pass either bound is damaged.
struct TSaveLimit
{
    static constexpr qint64 DefaultScriptBytes = qint64(64) << 20;
    static constexpr qint64 DefaultScriptLines = 1'000'000;

    // UTF-8 bytes of the lines joined by line feeds.
    qint64 ScriptBytes = DefaultScriptBytes;
    qint64 ScriptLines = DefaultScriptLines;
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
    // The format of the files this program writes; a file of a higher one is refused. Format
    // 1 is read still.
    static constexpr quint32 Version = 2;
    // What a body of this format holds: a body of a later minor version is read, and what
    // that version added is passed over.
    static constexpr quint32 MinorVersion = 0;
    static constexpr int ThumbnailWidth = 256;
    static constexpr int ThumbnailHeight = 192;

    // The limit for saves of the script open now: a save keeps the script it was made on, so
    // twice this one's text and lines, and never less than the defaults. A story of any size
    // then loads its own saves.
    static TSaveLimit LimitFor(const QStringList &openScript);

    static QByteArray Bytes(const TSaveData &data);
    // A file of this format around a tagged body (see TSaveWriter): its header and its hash.
    static QByteArray Sealed(const QByteArray &body);
    // Fails with EQivError naming the reason: not a save, cut short, altered, newer version,
    // damaged.
    static TSaveData Read(const QByteArray &bytes, const TSaveLimit &limit = {});

    // Writes the file whole or not at all; fails with "Cannot create file ...".
    static void Write(const QString &path, const TSaveData &data);
    // Fails with "Cannot load the save "PATH": REASON".
    static TSaveData Load(const QString &path, const TSaveLimit &limit = {});
    // What the slot page shows of the save in path, read from its header and the summary at
    // the front of its body alone: a damaged state or script text further on is found when
    // the save is loaded, not here. Fails as Load does.
    static TSaveInfo ReadInfo(const QString &path);
};

// The kinds of file a story names: what a command's parameter or a field of the story's state
// holds, so that looking a file up, checking it, listing it as missing and keeping it in a
// save follow from what it is, never from the words a message uses for it.
#pragma once

#include <QString>
#include <QStringList>

class TQivParser;

enum class TFileKind
{
    // images/: backgrounds, screen images and buttons, poses, the text window's picture and
    // its cursor.
    Picture,
    // music/, streamed.
    Music,
    // sound/: ambience and effects, decoded whole.
    Sound,
    // fonts/, or a face the system has.
    Font,
    // The script and its includes, from the script's folder.
    Script,
};

// "picture", "music", "sound", "font", "script".
inline QString FileKindName(TFileKind kind)
{
    switch (kind) {
    case TFileKind::Picture:
        return QStringLiteral("picture");
    case TFileKind::Music:
        return QStringLiteral("music");
    case TFileKind::Sound:
        return QStringLiteral("sound");
    case TFileKind::Font:
        return QStringLiteral("font");
    case TFileKind::Script:
        return QStringLiteral("script");
    }
    return QString();
}

// Where the story keeps files of the kind: images/, music/, sound/ and fonts/ in the script's
// folder, and the script's folder itself for scripts.
QString FileKindFolder(const TQivParser &doc, TFileKind kind);

// The folder's name as messages write it: "images", "music", "sound", "fonts"; empty for
// scripts.
QString FileKindFolderName(TFileKind kind);

// The extensions tried, in order, for a name written without one: ImageExts, MusicExts or
// SoundExts; none for a font face, which is a name, and for a script, named with its own.
const QStringList &FileKindExts(TFileKind kind);

// The kinds of file a story names: what a command's parameter or a field of the story's state
// holds, so that looking a file up, checking it, listing it as missing and keeping it in a
// save follow from what it is, never from the words a message uses for it.
#pragma once

#include <QString>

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

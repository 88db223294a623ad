// Where each kind of file lives in a story and the extensions its names go without.
#include "FileKinds.h"

#include "QivEngine.h"

QString FileKindFolder(const TQivParser &doc, TFileKind kind)
{
    switch (kind) {
    case TFileKind::Picture:
        return doc.ImagesFolder();
    case TFileKind::Music:
        return doc.MusicFolder();
    case TFileKind::Sound:
        return doc.SoundFolder();
    case TFileKind::Font:
        return doc.FontsFolder();
    case TFileKind::Script:
        return doc.ScriptFolder();
    }
    // Reached only by a value outside the enum; without a default case the compiler can warn of a
    // kind left out.
    return QString();
}

QString FileKindFolderName(TFileKind kind)
{
    switch (kind) {
    case TFileKind::Picture:
        return QStringLiteral("images");
    case TFileKind::Music:
        return QStringLiteral("music");
    case TFileKind::Sound:
        return QStringLiteral("sound");
    case TFileKind::Font:
        return QStringLiteral("fonts");
    // Scripts have no subfolder to name, so they share the empty result below.
    case TFileKind::Script:
        break;
    }
    return QString();
}

const QStringList &FileKindExts(TFileKind kind)
{
    // Static because a reference to it is returned and must outlive the call.
    static const QStringList none;
    switch (kind) {
    case TFileKind::Picture:
        return ImageExts;
    case TFileKind::Music:
        return MusicExts;
    case TFileKind::Sound:
        return SoundExts;
    case TFileKind::Font:
    // Fonts and scripts get the empty list, so a loop over the extensions tries nothing for them.
    case TFileKind::Script:
        break;
    }
    return none;
}

// What a file a command names gives, in playing's words: looked for, opened and read as the
// command reads it, and decoded when it is a picture.
#include "FileFindings.h"

#include <QFile>

#include "FilenameUtils.h"
#include "FontUtils.h"
#include "PictureLoader.h"
#include "QivErrors.h"
#include "SoundPlayer.h"

QString UnknownFaceText(const QString &face)
{
    return QStringLiteral("Font face \"%1\" is neither installed nor in the story's fonts "
                          "folder: another face stands in for it.")
        .arg(face);
}

// The checks run in order and the first problem ends them, so a name outside the story is not
// reported as missing too.
TFileFindings FoundFindings(const TResourceFile &file, TKnownFaces &faces, bool otherExtensions)
{
    TFileFindings findings;
    if (file.Kind == TFileKind::Font) {
        if (!TFontManager::FontExists(file.Name)) {
            findings.Problem = { TFindingKind::FileNotFound, MissingFileText(file) };
        } else if (!faces.Knows(file.Name)) {
            findings.Warning = { TFindingKind::FontFace, UnknownFaceText(file.Name) };
        }
        // A font's name is a face, not a path, so neither the folder check nor the search below
        // applies to it.
        return findings;
    }
    try {
        RequireInStory(file);
    } catch (const EQivError &e) {
        findings.Problem = { TFindingKind::OutsideStory, e.Message() };
        return findings;
    }
    // A file for which Opened() holds is not searched for here; ReadFindings opens it, and a
    // failure shows there.
    if (!file.Opened() && FindResource(file).isEmpty()) {
        findings.Problem = { TFindingKind::FileNotFound, MissingFileText(file) };
        if (otherExtensions) {
            findings.Warning = { TFindingKind::OtherExtension, OtherExtensionsText(file) };
        }
    }
    return findings;
}

// Writes to picture only for a picture that was located and passed the checks before it; otherwise
// picture keeps its old value, so the caller should pass it in empty. It must not be null for a
// picture.
TFileFindings ReadFindings(const TResourceFile &file, QString *picture)
{
    TFileFindings findings;
    // A face is only looked for, and no command reads a script.
    if (file.Kind == TFileKind::Font || file.Kind == TFileKind::Script) {
        return findings;
    }
    try {
        const QString path = LocateResource(file);
        if (file.Opened()) {
            // Asked before the open, because opening a FIFO for reading can wait for a writer. The
            // text returned becomes the reason in the error.
            const QString special = NotARegularFile(path);
            if (!special.isEmpty()) {
                throw CannotOpenFile(path, special);
            }
            QFile reader(path);
            if (!reader.open(QIODevice::ReadOnly)) {
                throw CannotOpenFile(path, reader.errorString());
            }
        }
        // Sounds are read as the sound player reads them, music streamed and effects
        // whole.
        if (file.Kind == TFileKind::Picture) {
            *picture = path;
        } else {
            // The flag is true for Sound alone; any other kind that gets this far is checked with
            // false.
            TSoundPlayer::CheckFile(path, file.Kind == TFileKind::Sound);
        }
    } catch (const EFOpenError &e) {
        // Handlers are tried from the top, so a failed open is told apart here before the general
        // handler calls the rest a bad sound.
        findings.Problem = { TFindingKind::UnreadableFile, e.Message() };
    } catch (const EQivError &e) {
        findings.Problem = { TFindingKind::BadSound, e.Message() };
    }
    return findings;
}

TFileFindings DecodeFindings(const QString &path)
{
    TFileFindings findings;
    try {
        // A true result means the picture could be shown only in part, which is a warning; a
        // picture that cannot be shown throws and becomes the problem, so the two never come
        // together.
        if (ReadPicture(path)) {
            findings.Warning = { TFindingKind::DamagedPicture,
                QStringLiteral("Damaged picture, shown as far as it could be read: \"%1\"")
                    .arg(path) };
        }
    } catch (const EFOpenError &e) {
        findings.Problem = { TFindingKind::UnreadableFile, e.Message() };
    } catch (const EQivError &e) {
        findings.Problem = { TFindingKind::BadPicture, e.Message() };
    }
    return findings;
}

// What a file a command names gives, in playing's words: the problem that stops the line
// and the warning beside it, each maybe empty. The check asks each part once per file.
#pragma once

#include <QString>

#include "FindingKinds.h"
#include "PlayerCommands.h"
#include "ScriptWarnings.h"

struct TFileFindings
{
    TFindingText Problem;
    TFindingText Warning;
};

// "Font face ... is neither installed nor in the story's fonts folder: ...".
QString UnknownFaceText(const QString &face);

// What playing says when it looks for the file: outside the story's folder, or a name looked
// for that finds none; empty when it is there. A face that no font can stand in for is
// missing; one that another face stands in for is a warning. otherExtensions: also the
// warning of the name found with extensions it is not looked for with.
TFileFindings FoundFindings(
    const TResourceFile &file, TKnownFaces &faces, bool otherExtensions = false);

// What playing says when it opens and reads the file it found; empty when it plays. A picture
// found and opened is left to decode: picture then names it.
TFileFindings ReadFindings(const TResourceFile &file, QString *picture);

// What decoding the picture as playing decodes it gives.
TFileFindings DecodeFindings(const QString &path);

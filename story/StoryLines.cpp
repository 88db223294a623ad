// Reading script lines as the step does, for the step and for the script check.
#include "StoryLines.h"

#include "QivEngine.h"
#include "QivErrors.h"

// Sorts a raw script line by its first character or its exact text, and cuts a character line into
// name, pose and text start in one scan from left to right. Neither function keeps state: the
// caller's inTextBlock alone decides whether plain text is narration or a character line.
TLineKind LineKind(const QString &line, bool inTextBlock)
{
    if (line.isEmpty() || line.startsWith(QLatin1String("//"))
        || line.front() == QLatin1Char('#')) {
        return TLineKind::Skip;
    }
    if (line.front() == QLatin1Char('@')) {
        return TLineKind::Command;
    }
    // The whole line must match: with a blank after it, ":- " falls through to the last return.
    if (line == QLatin1String(":-")) {
        return TLineKind::BlockOpen;
    }
    if (line == QLatin1String("-:")) {
        return TLineKind::BlockClose;
    }
    return inTextBlock ? TLineKind::Narration : TLineKind::Character;
}

TCharacterLine SplitCharacterLine(const QString &line)
{
    TCharacterLine r;
    const qsizetype end = line.size();
    qsizetype p = ScanTo(line, 0, u"(:.");
    if (p == end) {
        return r;
    }
    qsizetype nameEnd = p;
    while (nameEnd > 0 && line.at(nameEnd - 1) == QLatin1Char(' ')) {
        --nameEnd;
    }
    r.Name = CopyRange(line, 0, nameEnd);

    if (line.at(p) == QLatin1Char('(')) {
        // "Anna (sad, left): Hi" gives Name "Anna" and Pose "sad"; the rest up to ")" is dropped,
        // and TextStart is 17, so the text keeps its leading blank.
        const qsizetype q = ScanTo(line, p + 1, u",)");
        if (q == end) {
            throw EQivError(QStringLiteral("Invalid unclosed character state."));
        }
        qsizetype poseEnd = q;
        while (poseEnd > p + 1 && line.at(poseEnd - 1) == QLatin1Char(' ')) {
            --poseEnd;
        }
        r.Pose = CopyRange(line, p + 1, poseEnd);
        const qsizetype close = ScanTo(line, q, u")");
        if (close == end) {
            throw EQivError(QStringLiteral("Invalid unclosed character state."));
        }
        p = ScanTo(line, close + 1, u":.");
        if (p == end) {
            throw EQivError(QStringLiteral("Invalid character line - no line data."));
        }
    }

    // Whichever mark comes first decides: "Dr. Who: Hi" shows "Dr" and has no speech.
    if (line.at(p) == QLatin1Char('.')) {
        r.Form = TCharacterLine::Show;
    } else if (p + 1 < end && line.at(p + 1) == QLatin1Char('-')) {
        r.Form = TCharacterLine::Block;
    } else {
        r.Form = TCharacterLine::Speech;
        r.TextStart = p + 1;
    }
    return r;
}

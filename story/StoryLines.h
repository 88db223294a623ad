// How the interpreter step reads a script line: its kind, and the parts of a character line.
// Playing and checking a script read lines through these, so they agree on every line.
#pragma once

#include <QString>

enum class TLineKind
{
    // Empty lines, comments and labels: passed over.
    Skip,
    Command,
    BlockOpen,
    BlockClose,
    // A page of a text block.
    Narration,
    // «Name(pose): text», «Name.», «Name:-».
    Character,
};

TLineKind LineKind(const QString &line, bool inTextBlock);

struct TCharacterLine
{
    enum TForm
    {
        // No "(", ":" or "." at all: the line is passed over.
        NoSpeaker,
        // «Name.»: the speaker is shown and the story goes on.
        Show,
        // «Name:-»: a text block spoken by Name opens.
        Block,
        // «Name: text»
        Speech,
    };

    TForm Form = NoSpeaker;
    QString Name;
    QString Pose;
    // Speech: where the text begins, right after the ":".
    qsizetype TextStart = 0;
};

// Fails with "Invalid unclosed character state." or "Invalid character line - no line data.".
TCharacterLine SplitCharacterLine(const QString &line);

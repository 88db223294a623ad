// What the script check warns about beside its problems: speakers and poses that no command
// of the script registers, font faces that neither the machine nor the story's fonts folder
// has, and the list of every kind of problem and warning the check reports.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "FindingKinds.h"
#include "StoryLines.h"

// The characters and poses that `char` and `pose` register anywhere in a script.
class TCastRegistry
{
public:
    void Read(const QStringList &lines);

    // Why the speaker of a character line would show no pose picture; empty when it would.
    // A speaker no `char` registers is only named when it is close to a name that is
    // registered (a typo): a narrator or a figure on stage speaks without one on purpose.
    TFindingText SpeakerWarning(const TCharacterLine &parts) const;

private:
    // Case-folded name -> the name as first registered.
    QHash<QString, QString> FNames;
    // Case-folded name + "\n" + case-folded pose.
    QSet<QString> FPoses;
};

// The font faces a story can use: those installed, those the program maps to installed ones,
// and those of the files in the story's fonts folder (loaded for the check, and let go after).
// Without a graphical application nothing can be told, and every face counts as known.
class TKnownFaces
{
public:
    explicit TKnownFaces(const QString &fontsFolder);
    ~TKnownFaces();
    TKnownFaces(const TKnownFaces &) = delete;
    TKnownFaces &operator=(const TKnownFaces &) = delete;

    bool Knows(const QString &face);

private:
    void Load();

    QString FFontsFolder;
    bool FLoaded = false;
    bool FCanTell = false;
    QSet<QString> FFaces;
    // Case-folded faces that are none of the families: whether they are another name of one.
    QHash<QString, bool> FOtherNames;
    QList<int> FAdded;
};

// How many single-character edits turn a into b.
int EditDistance(const QString &a, const QString &b);

// Every kind of problem and warning the check reports, written from the table of kinds, for
// `--check --help`.
QString CheckHelpText();

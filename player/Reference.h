// The language reference, docs/reference.md, built into the program: the entry of every
// command, for the console's .help and for the test that keeps the reference and the command
// table in step.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct TReferenceEntry
{
    // The spellings in the heading, the one registered first first.
    QStringList Names;
    // The forms, each beginning with "@" and a name: "@bgmusic NAME [, fade [, VOLUME]]".
    QStringList Forms;
    // What stands between the backticks of each item under "Messages:".
    QStringList Messages;
    // The lines of the example.
    QString Example;
    // The whole entry as lines of plain text, for the console.
    QStringList Lines;
};

// Every command entry of the reference's text: a heading "### `@name`" (or "### `@name`,
// `@other`") up to the next heading.
QList<TReferenceEntry> ParseReference(const QString &markdown);

// The entries of the reference built into the program.
const QList<TReferenceEntry> &Reference();

// The entry of a command, named in any case, with or without its "@"; null when none.
const TReferenceEntry *FindReference(const QString &name);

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

// A part of the reference that is not a command's entry ("## Markup", "### Conditions"):
// its prose, tables and examples, and the commands its own entries describe.
struct TReferenceTopic
{
    QString Title;
    QStringList Lines;
    QStringList Commands;
};

// Every heading of the reference that names no command, in the order they stand; a topic of
// "##" holds its "###" topics' lines too, not its commands' entries.
QList<TReferenceTopic> ParseTopics(const QString &markdown);

const QList<TReferenceTopic> &Topics();

// The topic a word names, in any case: the one titled so, else the first whose title has a
// word beginning with it ("sizes", "conditions", "fonts"; "colors" finds "Colours"); null
// when none.
const TReferenceTopic *FindTopic(const QString &word);

// What the console's .help shows: its words, the commands and the topics; with a name, that
// command's entry or the part of the reference the word names. Fails on a name it lacks.
QStringList ConsoleHelp(const QString &name);

/*
 * Turns the Markdown reference into searchable plain text for the console's help. Two parsers read
 * the same text independently: ParseReference keeps the sections headed by a command, ParseTopics
 * those headed by anything else, and both pass prose through PlainLine. Reference() and Topics()
 * parse the built-in text on their first call and keep the lists for the rest of the run, so the
 * pointers that FindReference and FindTopic return into them stay valid. ConsoleHelp tries a name
 * as a command first and as a topic second.
 */
#include "Reference.h"

#include <QFile>
#include <QRegularExpression>

#include "QivErrors.h"

namespace {

// Where the parser stands inside an entry: it decides whether a line is copied as example text,
// searched for a message or only shown.
enum class TPart
{
    Body,
    Messages,
    Example,
};

// A line of the reference's prose as the console shows it: code spans without their
// backticks, emphasis without its stars, a link as its text. What a code span holds stays as
// written, stars and brackets included.
QString PlainLine(const QString &line)
{
    QString out;
    out.reserve(line.size());
    bool code = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('`')) {
            // The state starts afresh with each call, so a code span cannot run on into the next
            // line.
            code = !code;
        } else if (code) {
            out += c;
        } else if (c == QLatin1Char('*')) {
            continue;
        } else if (c == QLatin1Char('[')) {
            // For "[Markup](#markup)", i is 0, middle 7 and close 16: the six characters from 1
            // are the text, and the loop goes on after the closing parenthesis. A bracket that
            // starts no link is kept, as in "NAME [, fade]".
            const qsizetype middle = line.indexOf(QLatin1String("]("), i + 1);
            const qsizetype close = middle < 0 ? -1 : line.indexOf(QLatin1Char(')'), middle + 2);
            if (close < 0) {
                out += c;
            } else {
                // Link text may hold code spans or emphasis itself. The recursion ends because the
                // text is shorter than the line.
                out += PlainLine(line.sliced(i + 1, middle - i - 1));
                i = close;
            }
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QList<TReferenceEntry> ParseReference(const QString &markdown)
{
    static const QRegularExpression name(QStringLiteral("`@([^`]+)`"));
    // The lazy match ends at the first backtick followed by " — " or the end of the line, so a
    // message may hold backticks: "- `a `b` c`" gives "a `b` c".
    static const QRegularExpression message(QStringLiteral("^- `(.*?)`(?: — |$)"));
    QList<TReferenceEntry> entries;
    TReferenceEntry *entry = nullptr;
    TPart part = TPart::Body;
    for (const QString &line : markdown.split(QLatin1Char('\n'))) {
        // Either heading closes the open entry, but only a "###" heading that begins with a
        // command opens a new one; lines under other headings are skipped.
        if (line.startsWith(QLatin1String("## ")) || line.startsWith(QLatin1String("### "))) {
            entry = nullptr;
            if (line.startsWith(QLatin1String("### `@"))) {
                entries.append(TReferenceEntry());
                // Appending may move the list's items, so the pointer is taken again after each
                // append and never kept across one.
                entry = &entries.last();
                part = TPart::Body;
                for (auto it = name.globalMatch(line); it.hasNext();) {
                    // The "@" is outside the capture: "### `@a`, `@b`" gives the names "a" and
                    // "b". FindReference relies on this.
                    entry->Names.append(it.next().captured(1));
                }
                entry->Lines.append(PlainLine(line.sliced(4)));
            }
            continue;
        }
        if (!entry) {
            continue;
        }
        if (line.startsWith(QLatin1String("```"))) {
            // Only a fence marked qiv opens the example. The closing fence, like any other, goes
            // back to the body, which also ends a list of messages. Fence lines themselves are not
            // shown.
            part = line == QLatin1String("```qiv") ? TPart::Example : TPart::Body;
            continue;
        }
        if (part == TPart::Example) {
            // Example lines are taken as written, since stars, brackets and backticks in them
            // belong to the script.
            entry->Example += line + QLatin1Char('\n');
            entry->Lines.append(line);
            continue;
        }
        // Blank lines do not end the list of messages; "Example:", a fence or the next heading
        // does.
        if (line == QLatin1String("Messages:")) {
            part = TPart::Messages;
        } else if (line == QLatin1String("Example:")) {
            part = TPart::Body;
        } else if (line.startsWith(QLatin1String("    @"))) {
            // Drops the four spaces of the indent and keeps the "@". The line is still shown below
            // with its indent.
            entry->Forms.append(line.sliced(4));
        } else if (part == TPart::Messages) {
            const QRegularExpressionMatch found = message.match(line);
            if (found.hasMatch()) {
                entry->Messages.append(found.captured(1));
            }
        }
        // Four leading spaces mark a code block in Markdown, so such a line keeps its brackets and
        // stars.
        entry->Lines.append(line.startsWith(QLatin1String("    ")) ? line : PlainLine(line));
    }
    // Blank lines at the end of an entry separate it from the next heading only.
    for (TReferenceEntry &each : entries) {
        while (!each.Lines.isEmpty() && each.Lines.last().trimmed().isEmpty()) {
            each.Lines.removeLast();
        }
    }
    return entries;
}

namespace {

// The reference built into the program; empty when it is missing from the build.
QString BuiltInReference()
{
    QFile file(QStringLiteral(":/docs/reference.md"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

const QList<TReferenceEntry> &Reference()
{
    // A local static is set up once, even when several threads make the first call together.
    static const QList<TReferenceEntry> entries = ParseReference(BuiltInReference());
    return entries;
}

QList<TReferenceTopic> ParseTopics(const QString &markdown)
{
    static const QRegularExpression name(QStringLiteral("`@([^`]+)`"));
    QList<TReferenceTopic> topics;
    // The open "##" topic and the open "###" one: a line belongs to both.
    qsizetype section = -1;
    // These are indexes, with -1 for none, because appending a topic may move the items and leave
    // a pointer dangling.
    qsizetype sub = -1;
    bool inCommand = false;
    bool code = false;
    for (const QString &line : markdown.split(QLatin1Char('\n'))) {
        // Inside a fence a line beginning with "## " is text of the example, not a heading.
        const bool heading = !code
            && (line.startsWith(QLatin1String("## ")) || line.startsWith(QLatin1String("### ")));
        if (heading) {
            const bool top = line.startsWith(QLatin1String("## "));
            const QString title = line.sliced(top ? 3 : 4);
            // Any heading closes the "###" topic, but only a "##" heading closes the section
            // around it.
            sub = -1;
            inCommand = title.startsWith(QLatin1String("`@"));
            if (top) {
                section = -1;
            }
            // A command's heading makes no topic: its names join the open section's list, and
            // inCommand leaves out its lines until the next heading.
            if (inCommand) {
                if (section >= 0) {
                    for (auto it = name.globalMatch(title); it.hasNext();) {
                        topics[section].Commands.append(QLatin1Char('@') + it.next().captured(1));
                    }
                }
                continue;
            }
            topics.append(TReferenceTopic { PlainLine(title), { PlainLine(title) }, {} });
            (top ? section : sub) = topics.size() - 1;
            // A subtopic is a topic of its own and also part of its section, so its title is
            // repeated there after a blank line.
            if (!top && section >= 0) {
                topics[section].Lines.append(QString());
                topics[section].Lines.append(PlainLine(title));
            }
            continue;
        }
        // Tested before inCommand, so fences inside skipped command entries still toggle the state
        // and later headings are recognised.
        if (line.startsWith(QLatin1String("```"))) {
            code = !code;
            continue;
        }
        if (inCommand) {
            continue;
        }
        const QString shown
            = code || line.startsWith(QLatin1String("    ")) ? line : PlainLine(line);
        // Text before the first heading has both indexes at -1 and is dropped.
        for (const qsizetype at : { section, sub }) {
            if (at >= 0) {
                topics[at].Lines.append(shown);
            }
        }
    }
    for (TReferenceTopic &topic : topics) {
        while (!topic.Lines.isEmpty() && topic.Lines.last().trimmed().isEmpty()) {
            topic.Lines.removeLast();
        }
        // Added after the trimming, so exactly one blank line stands before the list of commands.
        if (!topic.Commands.isEmpty()) {
            topic.Lines.append(QString());
            topic.Lines.append(QStringLiteral("Commands: %1 (.help NAME shows one).")
                                   .arg(topic.Commands.join(QStringLiteral(", "))));
        }
    }
    return topics;
}

const QList<TReferenceTopic> &Topics()
{
    static const QList<TReferenceTopic> topics = ParseTopics(BuiltInReference());
    return topics;
}

const TReferenceTopic *FindTopic(const QString &word)
{
    QString wanted = word.trimmed().toCaseFolded();
    // Runs after case folding, so the lower-case pattern is enough: "Colors" becomes "colours".
    // Titles are not changed, so they need the "colour" spelling to match.
    wanted.replace(QLatin1String("color"), QLatin1String("colour"));
    if (wanted.isEmpty()) {
        return nullptr;
    }
    const QList<TReferenceTopic> &topics = Topics();
    // All titles are compared whole before any word is, so an exact title wins over an earlier
    // topic that merely has a word with that beginning.
    for (const TReferenceTopic &topic : topics) {
        if (topic.Title.toCaseFolded() == wanted) {
            return &topic;
        }
    }
    static const QRegularExpression words(QStringLiteral("[^\\w]+"));
    for (const TReferenceTopic &topic : topics) {
        for (const QString &each : topic.Title.toCaseFolded().split(words, Qt::SkipEmptyParts)) {
            // Title words hold no blanks or punctuation, so a wanted text of several words can
            // match only as a whole title above.
            if (each.startsWith(wanted)) {
                return &topic;
            }
        }
    }
    return nullptr;
}

const TReferenceEntry *FindReference(const QString &name)
{
    const QString wanted = name.startsWith(QLatin1Char('@')) ? name.sliced(1) : name;
    for (const TReferenceEntry &entry : Reference()) {
        for (const QString &each : entry.Names) {
            // Command names must match in full, unlike topic words, where a beginning is enough.
            if (each.compare(wanted, Qt::CaseInsensitive) == 0) {
                return &entry;
            }
        }
    }
    return nullptr;
}

// .help: the console's words, the commands and the topics; .help NAME: that command's
// reference entry, or the part of the reference that the word names.
QStringList ConsoleHelp(const QString &name)
{
    if (!name.isEmpty()) {
        // Points into the lists kept for the whole run; the lines are copied on return.
        const QStringList *lines = nullptr;
        if (const TReferenceEntry *entry = FindReference(name)) {
            lines = &entry->Lines;
        } else if (const TReferenceTopic *topic = FindTopic(name)) {
            lines = &topic->Lines;
        } else {
            throw EQivError(
                QStringLiteral("No command or topic \"%1\" in the reference; .help lists them.")
                    .arg(name));
        }
        return *lines;
    }
    QStringList help;
    help.append(
        QStringLiteral("Console words: .break LINE or .break FILE:LINE sets or removes a "
                       "breakpoint, .breaks lists them, .continue, .step, .stepin and .stepout go "
                       "on from a pause, .help NAME shows a command's forms and parameters, "
                       ".help TOPIC a part of the reference (.help markup, .help colours, .help "
                       "sizes, .help conditions, .help fonts)."));
    help.append(QStringLiteral("Anything else is a script command, run at once (@set gold, 5); an "
                               "empty line is a click."));
    QStringList names;
    for (const TReferenceEntry &entry : Reference()) {
        // Spellings of one command are shown together, as "a/b".
        names.append(entry.Names.join(QLatin1Char('/')));
    }
    help.append(QStringLiteral("Commands: %1.").arg(names.join(QStringLiteral(", "))));
    QStringList titles;
    for (const TReferenceTopic &topic : Topics()) {
        titles.append(topic.Title);
    }
    help.append(QStringLiteral("Topics: %1.").arg(titles.join(QStringLiteral("; "))));
    return help;
}

/*
 * Turns the markdown reference built into the program into entries and looks them up by command
 * name. ParseReference makes one pass over the lines, with the current entry and its part as its
 * state. Reference runs it once, on first use, and keeps the list until the program ends, so the
 * pointers FindReference hands out stay valid.
 */
#include "Reference.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The part the current line falls in: it decides whether a line is example text, a possible
// message or plain body.
enum class TPart
{
    Body,
    Messages,
    Example,
};

} // namespace

QList<TReferenceEntry> ParseReference(const QString &markdown)
{
    // The capture leaves out the "@": "### `@a`, `@b`" gives "a" and "b".
    static const QRegularExpression name(QStringLiteral("`@([^`]+)`"));
    // The lazy capture runs to the first backtick followed by a dash or the line's end, so a
    // message may hold backticks itself.
    static const QRegularExpression message(QStringLiteral("^- `(.*?)`(?: — |$)"));
    QList<TReferenceEntry> entries;
    // Points into entries, or is null outside a command's entry. An append may move the list, so
    // the pointer is taken again right after it.
    TReferenceEntry *entry = nullptr;
    TPart part = TPart::Body;
    for (const QString &line : markdown.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("## ")) || line.startsWith(QLatin1String("### "))) {
            entry = nullptr;
            if (line.startsWith(QLatin1String("### `@"))) {
                entries.append(TReferenceEntry());
                entry = &entries.last();
                part = TPart::Body;
                for (auto it = name.globalMatch(line); it.hasNext();) {
                    entry->Names.append(it.next().captured(1));
                }
                entry->Lines.append(line.sliced(4).remove(QLatin1Char('`')));
            }
            continue;
        }
        if (!entry) {
            continue;
        }
        if (line.startsWith(QLatin1String("```"))) {
            // A closing fence also lands in Body, and fence lines stay out of Lines.
            part = line == QLatin1String("```qiv") ? TPart::Example : TPart::Body;
            continue;
        }
        // Tested first, so that an example line such as "Messages:" is kept as text.
        if (part == TPart::Example) {
            entry->Example += line + QLatin1Char('\n');
        } else if (line == QLatin1String("Messages:")) {
            part = TPart::Messages;
        } else if (line == QLatin1String("Example:")) {
            part = TPart::Body;
        } else if (line.startsWith(QLatin1String("    @"))) {
            entry->Forms.append(line.sliced(4));
        } else if (part == TPart::Messages) {
            const QRegularExpressionMatch found = message.match(line);
            if (found.hasMatch()) {
                entry->Messages.append(found.captured(1));
            }
        }
        entry->Lines.append(line);
    }
    // Blank lines at the end of an entry separate it from the next heading only.
    for (TReferenceEntry &each : entries) {
        while (!each.Lines.isEmpty() && each.Lines.last().trimmed().isEmpty()) {
            each.Lines.removeLast();
        }
    }
    return entries;
}

const QList<TReferenceEntry> &Reference()
{
    // If the resource cannot be opened, the empty list is kept and every lookup gives null.
    static const QList<TReferenceEntry> entries = [] {
        QFile file(QStringLiteral(":/docs/reference.md"));
        if (!file.open(QIODevice::ReadOnly)) {
            return QList<TReferenceEntry>();
        }
        return ParseReference(QString::fromUtf8(file.readAll()));
    }();
    return entries;
}

const TReferenceEntry *FindReference(const QString &name)
{
    const QString wanted = name.startsWith(QLatin1Char('@')) ? name.sliced(1) : name;
    for (const TReferenceEntry &entry : Reference()) {
        for (const QString &each : entry.Names) {
            if (each.compare(wanted, Qt::CaseInsensitive) == 0) {
                return &entry;
            }
        }
    }
    return nullptr;
}

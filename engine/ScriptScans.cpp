/*
 * Builds the reports on a script's labels and on the pictures, music, sounds and fonts it names.
 * DependencyReport maps a report index to one of the Add functions, which walk the script lines,
 * the jump targets or the files found by an earlier check. Results gather in a TDepList, which
 * ignores case when it drops repeats and keeps the first spelling and the order of arrival.
 * FirstUsefulReport uses the same indices to choose which report to show first.
 */
#include "ScriptScans.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "FilenameUtils.h"
#include "QivEngine.h"

namespace {

bool IsLabelLine(const QString &line)
{
    return line.startsWith(QLatin1Char('#'));
}

bool IsCommandLine(const QString &line)
{
    return line.startsWith(QLatin1Char('@'));
}

// The name as the full split would give it: the text after "@" up to the first blank. Lines
// of other commands are passed over without splitting them, which keeps a large script fast.
QStringView CommandName(const QString &line)
{
    // The line must begin with "@". In "@bg sky" the blank is at 3, so two characters from
    // position 1 give "bg"; without a blank the name runs to the end. The result is a view into
    // the line and must not outlive it.
    const qsizetype end = line.indexOf(QLatin1Char(' '), 1);
    return QStringView(line).sliced(1, (end < 0 ? line.size() : end) - 1);
}

bool NameIn(QStringView name, const QStringList &names)
{
    for (const QString &candidate : names) {
        if (name.compare(candidate, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// "bg none" and "bgmusic silence" take the picture or the music away.
bool NamesNoFile(const QString &name)
{
    return name.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("silence"), Qt::CaseInsensitive) == 0;
}

} // namespace

qsizetype TDepList::IndexOfText(const QString &text) const
{
    return FIndex.value(text.toCaseFolded(), -1);
}

bool TDepList::AddUnique(const QString &text)
{
    const QString key = text.toCaseFolded();
    if (FIndex.contains(key)) {
        return false;
    }
    // The size before the append is the position the text is about to take, so the index has to be
    // updated first.
    FIndex.insert(key, FItems.size());
    FItems.append(text);
    return true;
}

void TDepList::Clear()
{
    FItems.clear();
    FIndex.clear();
}

// FIndex holds positions, which go stale when items are removed from FItems or moved, so the whole
// index is rebuilt from the list.
void TDepList::Reindex()
{
    FIndex.clear();
    FIndex.reserve(FItems.size());
    for (qsizetype i = 0; i < FItems.size(); ++i) {
        FIndex.insert(FItems.at(i).toCaseFolded(), i);
    }
}

TResourceFolders ResourceFoldersOf(const TQivParser &document)
{
    return { document.ImagesFolder(), document.MusicFolder(), document.SoundFolder() };
}

void AddDefinedLabels(TDepList &list, const QStringList &lines)
{
    for (const QString &line : lines) {
        if (IsLabelLine(line)) {
            list.AddUnique(line.sliced(1));
        }
    }
}

void AddRequiredLabels(TDepList &list, const QStringList &jumpTargets)
{
    for (const QString &label : jumpTargets) {
        list.AddUnique(label);
    }
}

void AddMissingLabels(TDepList &list, const QStringList &jumpTargets, const QStringList &lines)
{
    // All targets go in first and the defined ones are then taken out, so the missing labels keep
    // the order of the jump targets. The removal covers whatever the list already held, too.
    AddRequiredLabels(list, jumpTargets);
    QSet<QString> defined;
    for (const QString &line : lines) {
        if (IsLabelLine(line)) {
            defined.insert(line.sliced(1).toCaseFolded());
        }
    }
    list.RemoveIf([&](const QString &label) { return defined.contains(label.toCaseFolded()); });
}

// The first occurrence only enters the seen set; the second is listed, in its own spelling, and
// AddUnique drops further ones. "#End" followed by "#END" lists "END".
void AddDuplicateLabels(TDepList &list, const QStringList &lines)
{
    QSet<QString> seen;
    for (const QString &line : lines) {
        if (!IsLabelLine(line)) {
            continue;
        }
        const QString label = line.sliced(1);
        const QString key = label.toCaseFolded();
        if (seen.contains(key)) {
            list.AddUnique(label);
        } else {
            seen.insert(key);
        }
    }
}

// Walks the lines and the file records side by side with a single cursor, which works only while
// the records are sorted by line number.
void AddNamedFiles(TDepList &list, const QStringList &lines, const TResourceFolders &folders,
    const QList<TNamedFile> &files, TFileKind kind, bool missingOnly)
{
    const QStringList backgrounds { QStringLiteral("bg"), QStringLiteral("bgpic") };
    TCmdData cmd;
    qsizetype next = 0;
    for (int line = 0; line < lines.size() && next <= files.size(); ++line) {
        const QString &text = lines.at(line);
        // The files the check found at this line, which follow in script order.
        while (next < files.size() && files.at(next).Line < line) {
            ++next;
        }
        qsizetype end = next;
        while (end < files.size() && files.at(end).Line == line) {
            ++end;
        }
        const auto here = files.begin() + next;
        const auto hereEnd = files.begin() + end;
        next = end;
        if (kind == TFileKind::Picture && IsCommandLine(text)
            && NameIn(CommandName(text), backgrounds)) {
            // A background's first parameter counts as a picture's name, colours too.
            ParseCommand(text, cmd);
            if (cmd.Params.isEmpty()) {
                continue;
            }
            const QString &name = cmd.Params.first();
            bool missing = false;
            // Where the check recorded a picture on this line, its verdict is used; the disk is
            // searched only when there is no such record.
            const auto named = std::find_if(here, hereEnd,
                [](const TNamedFile &file) { return file.Kind == TFileKind::Picture; });
            if (named != hereEnd) {
                missing = named->Missing;
            } else if (!NamesNoFile(name)) {
                const QString &folder = folders.Images;
                // cleanPath drops a trailing "/" so that path() yields the parent of the pictures
                // folder and not the folder itself. A name that leaves the permitted folder counts
                // as missing without a search.
                missing = LeavesFolder(QFileInfo(QDir::cleanPath(folder)).path(), folder, name)
                    || FindFileExt(InFolder(folder, name), FileKindExts(TFileKind::Picture))
                           .isEmpty();
            }
            if (!missingOnly || missing) {
                list.AddUnique(name);
            }
            // Background lines are finished here; going on to the loop below could list other
            // picture records of the same line.
            continue;
        }
        // Everything else relies on the records alone. "none" and "silence" may appear in a full
        // list but are kept out of a missing one.
        for (auto file = here; file != hereEnd; ++file) {
            if (file->Kind == kind
                && (!missingOnly || (file->Missing && !NamesNoFile(file->Name)))) {
                list.AddUnique(file->Name);
            }
        }
    }
}

// The position of a name is its report index, which the switch in DependencyReport and the list in
// FirstUsefulReport rely on, so the three must change together.
const QStringList DepReportNames = {
    QStringLiteral("#"),
    QStringLiteral("Required #"),
    QStringLiteral("Missing #"),
    QStringLiteral("Duplicate #"),
    QStringLiteral("pictures"),
    QStringLiteral("Missing pictures"),
    QStringLiteral("music"),
    QStringLiteral("Missing music"),
    QStringLiteral("sounds"),
    QStringLiteral("Missing sounds"),
    QStringLiteral("fonts"),
    QStringLiteral("Missing fonts"),
};

// The jump targets and files arrive as functions and are called only in the cases that need them,
// so a plain label report does not ask for them. An index outside 0 to 11 gives an empty list.
QStringList DependencyReport(int index, const QStringList &lines, const TResourceFolders &folders,
    const TJumpTargets &jumpTargets, const TNamedFiles &files)
{
    TDepList list;
    switch (index) {
    case 0:
        AddDefinedLabels(list, lines);
        break;
    case 1:
        AddRequiredLabels(list, jumpTargets());
        break;
    case 2:
        AddMissingLabels(list, jumpTargets(), lines);
        break;
    case 3:
        AddDuplicateLabels(list, lines);
        break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11: {
        // Two reports a kind: all, then the missing.
        static constexpr TFileKind kinds[]
            = { TFileKind::Picture, TFileKind::Music, TFileKind::Sound, TFileKind::Font };
        // From 4 on, even indices list all files and odd ones the missing. Index 7 gives (7 - 4) /
        // 2 = 1, music, and 7 % 2 = 1, missing only.
        AddNamedFiles(list, lines, folders, files(), kinds[(index - 4) / 2], index % 2 == 1);
        break;
    }
    default:
        break;
    }
    return list.Items();
}

// Reports of missing things come first, then the first report of any sort that has entries, and 0
// when all are empty. Each try runs the report in full, and the second pass may repeat ones
// already found empty.
int FirstUsefulReport(const std::function<QStringList(int)> &report)
{
    for (const int missing : { 2, 5, 7, 9, 11 }) {
        if (!report(missing).isEmpty()) {
            return missing;
        }
    }
    for (int index = 0; index < DepReportNames.size(); ++index) {
        if (!report(index).isEmpty()) {
            return index;
        }
    }
    return 0;
}

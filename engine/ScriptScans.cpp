#include "ScriptScans.h"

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

// Calls take(params) for every command line named in names that has at least one parameter.
template <typename Take>
void ForEachFileCommand(const QStringList &lines, const QStringList &names, Take take)
{
    TCmdData cmd;
    for (const QString &line : lines) {
        if (!IsCommandLine(line) || !NameIn(CommandName(line), names)) {
            continue;
        }
        ParseCommand(line, cmd);
        if (!cmd.Params.isEmpty()) {
            take(cmd.Params.first());
        }
    }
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
    FIndex.insert(key, FItems.size());
    FItems.append(text);
    return true;
}

void TDepList::Clear()
{
    FItems.clear();
    FIndex.clear();
}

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
    AddRequiredLabels(list, jumpTargets);
    QSet<QString> defined;
    for (const QString &line : lines) {
        if (IsLabelLine(line)) {
            defined.insert(line.sliced(1).toCaseFolded());
        }
    }
    list.RemoveIf([&](const QString &label) { return defined.contains(label.toCaseFolded()); });
}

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

void AddCommandFiles(TDepList &list, const QStringList &lines, const QStringList &commandNames)
{
    ForEachFileCommand(lines, commandNames, [&](const QString &name) { list.AddUnique(name); });
}

void AddMissingFiles(TDepList &list, const QStringList &lines, const QStringList &commandNames,
    const QString &folder, const QStringList &exts)
{
    // A name that was found once is found again: a story naming the same picture a thousand
    // times costs one lookup.
    QSet<QString> found;
    ForEachFileCommand(lines, commandNames, [&](const QString &name) {
        if (found.contains(name) || list.IndexOfText(name) >= 0 || NamesNoFile(name)) {
            return;
        }
        // A name outside the story's folder is never looked for: the story cannot have it.
        if (LeavesFolder(QFileInfo(QDir::cleanPath(folder)).path(), folder, name)
            || FindFileExt(InFolder(folder, name), exts).isEmpty()) {
            list.AddUnique(name);
        } else {
            found.insert(name);
        }
    });
}

const QStringList DepReportNames = {
    QStringLiteral("#"),
    QStringLiteral("Required #"),
    QStringLiteral("Missing #"),
    QStringLiteral("Duplicate #"),
    QStringLiteral("bg"),
    QStringLiteral("Missing bg"),
    QStringLiteral("bgmusic"),
    QStringLiteral("Missing bgmusic"),
    QStringLiteral("sound/bgsound"),
    QStringLiteral("Missing sound/bgsound"),
    QStringLiteral("font"),
};

QStringList DependencyReport(int index, const QStringList &lines, const TResourceFolders &folders,
    const TJumpTargets &jumpTargets)
{
    const QStringList bg { QStringLiteral("bg") };
    const QStringList bgmusic { QStringLiteral("bgmusic") };
    const QStringList sounds { QStringLiteral("sound"), QStringLiteral("bgsound") };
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
        AddCommandFiles(list, lines, bg);
        break;
    case 5:
        AddMissingFiles(list, lines, bg, folders.Images, ImageExts);
        break;
    case 6:
        AddCommandFiles(list, lines, bgmusic);
        break;
    case 7:
        AddMissingFiles(list, lines, bgmusic, folders.Music, MusicExts);
        break;
    case 8:
        AddCommandFiles(list, lines, sounds);
        break;
    case 9:
        AddMissingFiles(list, lines, sounds, folders.Sound, SoundExts);
        break;
    case 10:
        AddCommandFiles(list, lines, { QStringLiteral("font") });
        break;
    default:
        break;
    }
    return list.Items();
}

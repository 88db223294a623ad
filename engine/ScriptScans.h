// Dependency scans: the labels a script defines and needs, the resource files its commands
// name, and which of them are missing or defined twice. The lines are read as text and
// nothing is executed. The labels that commands jump to come from the script check, so that
// the debugger's report and the command-line check agree.
#pragma once

#include <functional>

#include <QHash>
#include <QString>
#include <QStringList>

class TQivParser;

// Entries kept once each: texts that differ only in letter case are one entry, and the
// first spelling added keeps its place.
class TDepList
{
public:
    // The index of the entry equal to text without regard to case; -1 when there is none.
    qsizetype IndexOfText(const QString &text) const;
    // Adds text when no equal entry is there yet; true when it was added.
    bool AddUnique(const QString &text);
    // Drops every entry for which drop(entry) holds; the others keep their order.
    template <typename Pred> void RemoveIf(Pred drop);
    void Clear();

    const QStringList &Items() const { return FItems; }

    qsizetype Count() const { return FItems.size(); }

private:
    void Reindex();

    QStringList FItems;
    // Case-folded entry -> its index in FItems.
    QHash<QString, qsizetype> FIndex;
};

template <typename Pred> void TDepList::RemoveIf(Pred drop)
{
    const qsizetype removed = FItems.removeIf(drop);
    if (removed > 0) {
        Reindex();
    }
}

// The folders in which the report looks for the files that commands name.
struct TResourceFolders
{
    QString Images;
    QString Music;
    QString Sound;
};

TResourceFolders ResourceFoldersOf(const TQivParser &document);

// Every label that a line "#label" defines (the rest of the line, blanks included).
void AddDefinedLabels(TDepList &list, const QStringList &lines);
// The labels the script's commands can jump to, in script order: what the script check
// finds where it reads each command as playing would.
using TJumpTargets = std::function<QStringList()>;

// Every label that a command can jump to.
void AddRequiredLabels(TDepList &list, const QStringList &jumpTargets);
// Required labels that no label line defines.
void AddMissingLabels(TDepList &list, const QStringList &jumpTargets, const QStringList &lines);
// Labels defined more than once, each listed where it is defined the second time.
void AddDuplicateLabels(TDepList &list, const QStringList &lines);
// The first parameter of every command whose name is one of commandNames.
void AddCommandFiles(TDepList &list, const QStringList &lines, const QStringList &commandNames);
// Those first parameters for which no file folder + name + "." + extension exists, looked up
// as playing looks them up (FindFileExt); "none" and "silence", which name no file, never.
void AddMissingFiles(TDepList &list, const QStringList &lines, const QStringList &commandNames,
    const QString &folder, const QStringList &exts);

// The report types in the order the report offers them: "#", "Required #", ...
extern const QStringList DepReportNames;

// The entries of report type index (0 .. DepReportNames.size() - 1); any other index gives
// an empty list. jumpTargets is asked only by the two reports of required labels.
QStringList DependencyReport(int index, const QStringList &lines, const TResourceFolders &folders,
    const TJumpTargets &jumpTargets);

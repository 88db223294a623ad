// Dependency scans: the labels a script defines and needs, the resource files its commands
// name, and which of them are missing or defined twice. The lines are read as text and
// nothing is executed. The labels that commands jump to come from the script check, so that
// the debugger's report and the command-line check agree.
#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "FileKinds.h"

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

// A file or a font face that a command names, found as the script check finds them.
struct TNamedFile
{
    // The kinds under the names the lists have always used.
    using TKind = TFileKind;
    static constexpr TFileKind Picture = TFileKind::Picture;
    static constexpr TFileKind Music = TFileKind::Music;
    static constexpr TFileKind Sound = TFileKind::Sound;
    static constexpr TFileKind Font = TFileKind::Font;

    // From 0, in the expanded script.
    int Line = 0;
    TFileKind Kind = TFileKind::Picture;
    // As the script writes it.
    QString Name;
    // Not there as the command looks for it (or outside the story's folder); a face that
    // neither the machine nor the story's fonts folder has.
    bool Missing = false;
};

using TNamedFiles = std::function<QList<TNamedFile>()>;

// Every label that a command can jump to.
void AddRequiredLabels(TDepList &list, const QStringList &jumpTargets);
// Required labels that no label line defines.
void AddMissingLabels(TDepList &list, const QStringList &jumpTargets, const QStringList &lines);
// Labels defined more than once, each listed where it is defined the second time.
void AddDuplicateLabels(TDepList &list, const QStringList &lines);
// The files of one kind that commands name, each once, in script order; only the missing
// ones when missingOnly. The first parameter of a @bg or @bgpic line counts as a picture
// name even when it is a colour; "none" and "silence" are never missing.
void AddNamedFiles(TDepList &list, const QStringList &lines, const TResourceFolders &folders,
    const QList<TNamedFile> &files, TFileKind kind, bool missingOnly);

// The report types in the order the report offers them: "#", "Required #", ...
extern const QStringList DepReportNames;

// The entries of report type index (0 .. DepReportNames.size() - 1); any other index gives
// an empty list. jumpTargets is asked only by the two reports of required labels, files only
// by the reports of files.
QStringList DependencyReport(int index, const QStringList &lines, const TResourceFolders &folders,
    const TJumpTargets &jumpTargets, const TNamedFiles &files);

// The report type a window opens on: the first report of something missing that has
// entries, else the first report that has any, else the first.
int FirstUsefulReport(const std::function<QStringList(int)> &report);

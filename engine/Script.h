// The script as a value: its lines with includes expanded, where each line came from, the
// folder it was read in and its label index. Made once by a load and never changed, it is
// shared by everyone who plays or checks it, across threads; a reload makes another one.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Where a line of the expanded script comes from.
struct TLineOrigin
{
    // The file as the script names it: the main script as it was given to LoadScript, an
    // include as its directive writes it. Empty for lines set without a file.
    QString File;
    // Counted from 0 in that file.
    int Line = 0;
};

// Expanded lines First, First + 1, ... are lines FileLine, FileLine + 1, ... of File, up to
// the next run: one record per stretch, however long the script.
struct TOriginRun
{
    int First = 0;
    int FileLine = 0;
    QString File;
};

// An include directive that could not be expanded, where it stands.
struct TIncludeProblem
{
    TLineOrigin Where;
    QString Message;
};

// What a player makes of a script once, for every player of it: kept beside the lines and
// freed with them, though the script does not know what it holds.
class TScriptCompanion
{
public:
    virtual ~TScriptCompanion() = default;
};

class TScript
{
    struct TToken
    { };

public:
    using TPtr = std::shared_ptr<const TScript>;

    // Includes nest at most this deep.
    static constexpr int MaxIncludeDepth = 32;
    // Includes may make a script at most this long.
    static constexpr qint64 MaxScriptLines = 10'000'000;

    // Reads path and expands its includes, their names resolved against its folder. problems:
    // when given, a directive that cannot be expanded is noted there and left out; otherwise
    // it fails the load. maxLines bounds both the lines includes make and the directives
    // followed. work: set to the lines read and directives followed, whether or not the load
    // fails.
    static TPtr Load(const QString &path, QList<TIncludeProblem> *problems = nullptr,
        qint64 maxLines = MaxScriptLines, qint64 *work = nullptr);
    // Lines set without a file; path and folder are those of the script they stand for.
    static TPtr FromLines(const QStringList &lines, const QString &path = QString(),
        const QString &folder = QString());
    // No lines, no file: one for the whole program.
    static const TPtr &Empty();

    // Scripts made from a file or from lines so far, by every thread: one per load.
    static quint64 Made() { return FMade.load(); }

    // Public for make_shared; made only through the functions above.
    explicit TScript(TToken) { }

    TScript(const TScript &) = delete;
    TScript &operator=(const TScript &) = delete;

    const QStringList &Lines() const { return FLines; }

    int LineCount() const { return static_cast<int>(FLines.size()); }

    const QList<TOriginRun> &Origins() const { return FOrigins; }

    // The path the script was loaded from, as it was given; empty for none.
    const QString &Path() const { return FPath; }

    // Absolute, ending in "/"; empty for none.
    const QString &Folder() const { return FFolder; }

    TLineOrigin Origin(int line) const;
    // The expanded line that is line fileLine (from 0) of file, where file is either the name
    // the script uses for it or that name's last part; the first one when the file is
    // included more than once; -1 when there is none.
    int FindSourceLine(const QString &file, int fileLine) const;
    // Whether some line of the expanded script comes from file, named as FindSourceLine
    // takes it.
    bool HasSourceFile(const QString &file) const;

    // The first line that carries the label, without regard to case; -1 when none does.
    int FindLabel(const QString &name) const;

    // The companion make returns, made by the first to ask, from whichever thread; later asks
    // get the same one. A script has one kind of companion.
    const TScriptCompanion &Companion(
        const std::function<std::unique_ptr<TScriptCompanion>(const TScript &)> &make) const;

private:
    static TPtr Make(QStringList lines, QList<TOriginRun> origins, QString path, QString folder);

    QStringList FLines;
    QList<TOriginRun> FOrigins;
    QString FPath;
    QString FFolder;
    // Case-folded label name -> first line that carries it.
    QHash<QString, int> FLabels;

    mutable std::once_flag FCompanionMade;
    mutable std::unique_ptr<TScriptCompanion> FCompanion;

    static inline std::atomic<quint64> FMade = 0;
};

// The script as a value: read once with its includes expanded, its labels indexed, then
// shared as it is by every player, explorer job and check of it.
#include "Script.h"

#include <algorithm>
#include <unordered_map>

#include <QFileInfo>

#include "FilenameUtils.h"
#include "QivEngine.h"
#include "QivErrors.h"
#include "TextFiles.h"

// An include directive is a command line named "include", without regard to case. The
// name is checked before the line is split, so ordinary commands cost almost nothing.
static bool IsIncludeDirective(const QString &line)
{
    static const QLatin1String include("include");
    if (line.size() < 8 || line.front() != QLatin1Char('@')) {
        return false;
    }
    if (line.size() > 8 && line.at(8) != QLatin1Char(' ')) {
        return false;
    }
    return QStringView(line).mid(1, 7).compare(include, Qt::CaseInsensitive) == 0;
}

namespace {

// Expands include directives over files that are each read once per load. A first walk
// measures the expanded script without building it: it finds cycles, nesting that is too
// deep and growth past the line bound before any line is copied. A file measured once is
// not walked again, so a file included a million times costs one read and one walk. A
// second walk then builds the lines in the order of expanding each directive in place, and
// notes where each stretch of them comes from.
class TIncludeExpander
{
public:
    TIncludeExpander(const QString &folder, qint64 maxLines, QList<TIncludeProblem> *problems)
        : FFolder(folder)
        , FMaxLines(maxLines)
        , FProblems(problems)
    { }

    // Lines looked at and directives followed so far: the work of the expansion.
    qint64 Work() const { return FWork; }

    // identity: the absolute path of the file the lines come from, empty when none; name:
    // what the origins call it.
    QStringList Expand(QStringList lines, const QString &identity, const QString &name,
        QList<TOriginRun> *origins = nullptr)
    {
        TFile &root = FFiles[identity];
        root.Lines = std::move(lines);
        QStringList chain;
        if (!identity.isEmpty()) {
            chain.append(identity);
        }
        Measure(root, name, chain);
        if (root.Includes.isEmpty()) {
            if (origins && !root.Lines.isEmpty()) {
                origins->append(TOriginRun { 0, 0, name });
            }
            return std::move(root.Lines);
        }
        QStringList out;
        out.reserve(static_cast<qsizetype>(root.Count));
        Build(root, name, out, origins);
        return out;
    }

private:
    struct TInclude
    {
        qsizetype Index = 0;
        // Empty for a directive that failed and is left out.
        QString Identity;
        QString Name;
    };

    struct TFile
    {
        QStringList Lines;
        QList<TInclude> Includes;
        // Lines once expanded; -1 until measured.
        qint64 Count = -1;
        // Include directives followed to expand it, its includes' own included.
        qint64 Followed = 0;
        // How deep its includes nest below it.
        int Height = 0;
    };

    void Measure(TFile &file, const QString &fileName, QStringList &chain)
    {
        qint64 count = 0;
        qint64 followed = 0;
        int height = 0;
        file.Includes.clear();
        FWork += file.Lines.size();
        for (qsizetype i = 0; i < file.Lines.size(); ++i) {
            const QString &line = file.Lines.at(i);
            if (!IsIncludeDirective(line)) {
                ++count;
                continue;
            }
            TCmdData cmd;
            ParseCommand(line, cmd);
            const QString name = cmd.Params.value(0);
            try {
                if (cmd.Params.isEmpty()) {
                    throw EQivError(
                        QStringLiteral("Invalid include directive - no file specified."));
                }
                const QString identity = Open(name, chain);
                TFile &included = FFiles.at(identity);
                // A file measured at a shallower place is walked again where its includes
                // would nest too deep, so that the failure names the file where it happens.
                if (included.Count < 0
                    || chain.size() + included.Height > TScript::MaxIncludeDepth) {
                    chain.append(identity);
                    Measure(included, name, chain);
                    chain.removeLast();
                }
                if (count + included.Count > FMaxLines) {
                    throw EQivError(
                        QStringLiteral("Includes make the script longer than %1 lines: \"%2\".")
                            .arg(FMaxLines)
                            .arg(name));
                }
                // Files that include each other many times over can expand to few lines
                // or none and still take for ever to expand: following a directive counts
                // as a line does.
                if (followed + 1 + included.Followed > FMaxLines) {
                    throw EQivError(
                        QStringLiteral("Includes are followed more than %1 times: \"%2\".")
                            .arg(FMaxLines)
                            .arg(name));
                }
                count += included.Count;
                followed += 1 + included.Followed;
                height = std::max(height, included.Height + 1);
                file.Includes.append({ i, identity, name });
            } catch (const EQivError &e) {
                if (!FProblems) {
                    throw;
                }
                FProblems->append({ TLineOrigin { fileName, static_cast<int>(i) }, e.Message() });
                file.Includes.append({ i, QString(), name });
            }
        }
        file.Count = count;
        file.Followed = followed;
        file.Height = height;
    }

    // Reads the file a directive names, once per load; returns its identity.
    QString Open(const QString &name, const QStringList &chain)
    {
        if (LeavesFolder(FFolder, FFolder, name)) {
            throw EQivError(OutsideFolderText(name));
        }
        QString path = InFolder(FFolder, name);
        const QString resolved = ResolveCase(path);
        if (!resolved.isEmpty()) {
            path = resolved;
        }
        const QString identity = QFileInfo(path).absoluteFilePath();
        if (chain.contains(identity)) {
            throw EQivError(QStringLiteral("Recursive include: \"%1\".").arg(name));
        }
        if (chain.size() > TScript::MaxIncludeDepth) {
            throw EQivError(QStringLiteral("Includes nested deeper than %1: \"%2\".")
                                .arg(TScript::MaxIncludeDepth)
                                .arg(name));
        }
        if (FFiles.find(identity) == FFiles.end()) {
            QStringList read = ReadTextLines(path);
            FFiles.emplace(identity, TFile {}).first->second.Lines = std::move(read);
        }
        return identity;
    }

    void Build(const TFile &file, const QString &name, QStringList &out, QList<TOriginRun> *origins)
    {
        qsizetype next = 0;
        auto copy = [&](qsizetype end) {
            FWork += 1;
            if (end > next) {
                if (origins) {
                    origins->append(
                        TOriginRun { static_cast<int>(out.size()), static_cast<int>(next), name });
                }
                out.append(file.Lines.mid(next, end - next));
            }
        };
        for (const TInclude &include : file.Includes) {
            copy(include.Index);
            if (!include.Identity.isEmpty()) {
                Build(FFiles.at(include.Identity), include.Name, out, origins);
            }
            next = include.Index + 1;
        }
        copy(file.Lines.size());
    }

    QString FFolder;
    qint64 FMaxLines = TScript::MaxScriptLines;
    QList<TIncludeProblem> *FProblems = nullptr;
    qint64 FWork = 0;
    // Node-based, so a file stays where it is while others are added.
    std::unordered_map<QString, TFile> FFiles;
};

} // namespace

namespace {

QString FolderOf(const QString &localPath)
{
    QString folder = QFileInfo(localPath).absolutePath();
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}

} // namespace

TScript::TPtr TScript::Load(
    const QString &path, QList<TIncludeProblem> *problems, qint64 maxLines, qint64 *work)
{
    if (work) {
        *work = 0;
    }
    // A load reads the folders afresh: files may have come or gone since the last one.
    ClearFolderCache();
    const QString localPath = NormalizeSeparators(path);
    QStringList lines = ReadTextLines(localPath);
    QString folder = FolderOf(localPath);

    TIncludeExpander expander(folder, maxLines, problems);

    struct TCountWork
    {
        const TIncludeExpander &Expander;
        qint64 *Work;

        ~TCountWork()
        {
            if (Work) {
                *Work = Expander.Work();
            }
        }
    } counted { expander, work };

    QList<TOriginRun> origins;
    lines = expander.Expand(
        std::move(lines), QFileInfo(localPath).absoluteFilePath(), path, &origins);
    return Make(std::move(lines), std::move(origins), path, std::move(folder));
}

TScript::TPtr TScript::FromLines(
    const QStringList &lines, const QString &path, const QString &folder)
{
    QList<TOriginRun> origins;
    if (!lines.isEmpty()) {
        origins.append(TOriginRun {});
    }
    return Make(lines, std::move(origins), path, folder);
}

const TScript::TPtr &TScript::Empty()
{
    static const TPtr empty = std::make_shared<const TScript>(TToken {});
    return empty;
}

TScript::TPtr TScript::Make(
    QStringList lines, QList<TOriginRun> origins, QString path, QString folder)
{
    auto script = std::make_shared<TScript>(TToken {});
    script->FLines = std::move(lines);
    script->FOrigins = std::move(origins);
    script->FPath = std::move(path);
    script->FFolder = std::move(folder);
    // Walking backwards lets the first of several equal labels win.
    for (int i = script->LineCount() - 1; i >= 0; --i) {
        const QString &line = script->FLines.at(i);
        if (!line.isEmpty() && line.front() == QLatin1Char('#')) {
            script->FLabels.insert(line.mid(1).toCaseFolded(), i);
        }
    }
    ++FMade;
    return script;
}

TLineOrigin TScript::Origin(int line) const
{
    // The last run that starts at or before the line.
    auto run = std::upper_bound(FOrigins.cbegin(), FOrigins.cend(), line,
        [](int value, const TOriginRun &r) { return value < r.First; });
    if (run == FOrigins.cbegin()) {
        return TLineOrigin { QString(), line };
    }
    --run;
    return TLineOrigin { run->File, run->FileLine + (line - run->First) };
}

namespace {

// file is the name the script uses for the run's file, or that name's last part.
bool NamesFile(const QString &runFile, const QString &wanted)
{
    const QString name = NormalizeSeparators(runFile);
    return name == wanted
        || QStringView(name).sliced(name.lastIndexOf(QLatin1Char('/')) + 1) == wanted;
}

} // namespace

int TScript::FindSourceLine(const QString &file, int fileLine) const
{
    const QString wanted = NormalizeSeparators(file);
    for (qsizetype i = 0; i < FOrigins.size(); ++i) {
        const TOriginRun &run = FOrigins.at(i);
        const int end = i + 1 < FOrigins.size() ? FOrigins.at(i + 1).First : LineCount();
        if (fileLine >= run.FileLine && fileLine < run.FileLine + (end - run.First)
            && NamesFile(run.File, wanted)) {
            return run.First + (fileLine - run.FileLine);
        }
    }
    return -1;
}

bool TScript::HasSourceFile(const QString &file) const
{
    const QString wanted = NormalizeSeparators(file);
    return std::any_of(FOrigins.cbegin(), FOrigins.cend(),
        [&](const TOriginRun &run) { return NamesFile(run.File, wanted); });
}

int TScript::FindLabel(const QString &name) const
{
    return FLabels.value(name.toCaseFolded(), -1);
}

const TScriptCompanion &TScript::Companion(
    const std::function<std::unique_ptr<TScriptCompanion>(const TScript &)> &make) const
{
    std::call_once(FCompanionMade, [&] { FCompanion = make(*this); });
    Q_ASSERT(FCompanion);
    return *FCompanion;
}

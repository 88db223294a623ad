#include "QivEngine.h"

#include <algorithm>
#include <unordered_map>

#include <QFileInfo>

#include "FilenameUtils.h"
#include "QivErrors.h"
#include "TextFiles.h"

const QStringList ImageExts = { QStringLiteral("jpg"), QStringLiteral("jpeg"),
    QStringLiteral("png"), QStringLiteral("bmp") };
const QStringList MusicExts = { QStringLiteral("mp3"), QStringLiteral("ogg") };
const QStringList SoundExts = { QStringLiteral("wav"), QStringLiteral("mp3"),
    QStringLiteral("flac"), QStringLiteral("aif"), QStringLiteral("ogg") };

void ParseCommand(const QString &line, TCmdData &cmd)
{
    cmd.Name.clear();
    cmd.Params.clear();
    if (line.isEmpty() || line.front() != QLatin1Char('@')) {
        throw EQivError(QStringLiteral("\"%1\" - not a command, missing \"@\" symbol").arg(line));
    }

    const qsizetype n = line.size();
    qsizetype nameEnd = line.indexOf(QLatin1Char(' '), 1);
    if (nameEnd < 0) {
        nameEnd = n;
    }
    cmd.Name = line.mid(1, nameEnd - 1);

    // Blanks outside quotes are dropped at both ends of a parameter and kept inside it, so a
    // parameter is the text from its first kept character to its last, quotes and all; then
    // a pair of quotes that encloses it is removed.
    qsizetype first = -1;
    qsizetype last = -1;
    bool inQuotes = false;
    auto take = [&] {
        if (last > first && line.at(first) == QLatin1Char('"')
            && line.at(last) == QLatin1Char('"')) {
            ++first;
            --last;
        }
        cmd.Params.append(line.mid(first, last - first + 1));
        first = -1;
    };
    for (qsizetype i = nameEnd; i < n; ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
        } else if (!inQuotes && c == QLatin1Char(',')) {
            if (first >= 0) {
                take();
            } else {
                cmd.Params.append(QString());
            }
            continue;
        } else if (!inQuotes && c == QLatin1Char(' ')) {
            continue;
        }
        if (first < 0) {
            first = i;
        }
        last = i;
    }
    if (first >= 0) {
        take();
    }
}

qsizetype ScanTo(const QString &text, qsizetype pos, QStringView chars)
{
    const qsizetype n = text.size();
    for (qsizetype i = qMax<qsizetype>(pos, 0); i < n; ++i) {
        if (chars.contains(text.at(i))) {
            return i;
        }
    }
    return n;
}

QString CopyRange(const QString &text, qsizetype first, qsizetype last)
{
    if (last <= first) {
        return QString();
    }
    return text.mid(first, last - first);
}

void Unquote(QString &text)
{
    if (text.size() >= 2 && text.front() == QLatin1Char('"') && text.back() == QLatin1Char('"')) {
        text = text.mid(1, text.size() - 2);
    }
}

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
                    || chain.size() + included.Height > TQivParser::MaxIncludeDepth) {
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
        if (chain.size() > TQivParser::MaxIncludeDepth) {
            throw EQivError(QStringLiteral("Includes nested deeper than %1: \"%2\".")
                                .arg(TQivParser::MaxIncludeDepth)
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
    qint64 FMaxLines = TQivParser::MaxScriptLines;
    QList<TIncludeProblem> *FProblems = nullptr;
    qint64 FWork = 0;
    // Node-based, so a file stays where it is while others are added.
    std::unordered_map<QString, TFile> FFiles;
};

} // namespace

void TQivParser::LoadScript(const QString &path, QList<TIncludeProblem> *problems)
{
    // A load tells the debugger through its own events, not through cursor moves.
    FStack.clear();
    FCurrentLine = 0;
    Fire(FOnStackChanged);
    FLines.clear();
    FOrigins.clear();
    FLoadWork = 0;
    FScriptPath = path;
    IndexLabels();
    ClearFolderCache();

    // A load that fails leaves no lines, and those who show them hear of it as of a load.
    struct TLoadedAnyway
    {
        TQivParser &Doc;
        bool Done = false;

        ~TLoadedAnyway()
        {
            if (!Done) {
                Doc.Fire(Doc.FOnLoaded);
            }
        }
    } failed { *this };

    const QString localPath = NormalizeSeparators(path);
    QStringList lines = ReadTextLines(localPath);
    FScriptFolder = QFileInfo(localPath).absolutePath();
    if (!FScriptFolder.endsWith(QLatin1Char('/'))) {
        FScriptFolder += QLatin1Char('/');
    }

    TIncludeExpander expander(FScriptFolder, FMaxScriptLines, problems);

    struct TCountWork
    {
        const TIncludeExpander &Expander;
        qint64 &Work;

        ~TCountWork() { Work = Expander.Work(); }
    } counted { expander, FLoadWork };

    FLines = expander.Expand(
        std::move(lines), QFileInfo(localPath).absoluteFilePath(), path, &FOrigins);
    IndexLabels();

    failed.Done = true;
    Fire(FOnLoaded);
    Fire(FOnStackChanged);
}

void TQivParser::ExpandIncludes(QStringList &lines)
{
    TIncludeExpander expander(FScriptFolder, FMaxScriptLines, nullptr);
    lines = expander.Expand(std::move(lines), QString(), QString());
}

void TQivParser::SetLines(const QStringList &lines)
{
    FLines = lines;
    FOrigins.clear();
    if (!FLines.isEmpty()) {
        FOrigins.append(TOriginRun {});
    }
    IndexLabels();
}

void TQivParser::TakeScript(TQivParser &&fresh)
{
    FLines = std::move(fresh.FLines);
    FOrigins = std::move(fresh.FOrigins);
    FScriptPath = std::move(fresh.FScriptPath);
    FScriptFolder = std::move(fresh.FScriptFolder);
    // Every change of the lines indexes their labels, so fresh's index is that of its lines:
    // taken, a copy of one loaded document shares it rather than building its own.
    FLabels = std::move(fresh.FLabels);
    ++FGeneration;
}

void TQivParser::TakeLoaded(TQivParser loaded)
{
    FStack.clear();
    FCurrentLine = 0;
    FLoadWork = loaded.FLoadWork;
    TakeScript(std::move(loaded));
    Fire(FOnLoaded);
    Fire(FOnStackChanged);
}

void TQivParser::SetStackFrames(const QList<int> &returnLines)
{
    FStack = returnLines;
    Fire(FOnStackChanged);
}

TLineOrigin TQivParser::Origin(int line) const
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

int TQivParser::FindSourceLine(const QString &file, int fileLine) const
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

bool TQivParser::HasSourceFile(const QString &file) const
{
    const QString wanted = NormalizeSeparators(file);
    return std::any_of(FOrigins.cbegin(), FOrigins.cend(),
        [&](const TOriginRun &run) { return NamesFile(run.File, wanted); });
}

void TQivParser::IndexLabels()
{
    ++FGeneration;
    FLabels.clear();
    // Walking backwards lets the first of several equal labels win.
    for (int i = LineCount() - 1; i >= 0; --i) {
        const QString &line = FLines.at(i);
        if (!line.isEmpty() && line.front() == QLatin1Char('#')) {
            FLabels.insert(line.mid(1).toCaseFolded(), i);
        }
    }
}

int TQivParser::FindLabel(const QString &name) const
{
    return FLabels.value(name.toCaseFolded(), -1);
}

void TQivParser::Call(int line)
{
    FStack.append(FCurrentLine);
    Fire(FOnStackChanged);
    SetCursor(line);
}

void TQivParser::Return()
{
    if (FStack.isEmpty()) {
        throw EQivError(QStringLiteral("At the top stack level, nowhere to return."));
    }
    const int line = FStack.takeLast();
    Fire(FOnStackChanged);
    SetCursor(line);
}

void TQivParser::SetPlace(const TDocPlace &place)
{
    // Not !=: see TDocPlace's comparison.
    if (!std::equal(FStack.cbegin(), FStack.cend(), place.Stack.cbegin(), place.Stack.cend())) {
        FStack = place.Stack;
        Fire(FOnStackChanged);
    }
    SetCursor(place.Line);
}

void TQivParser::ClearStack()
{
    FStack.clear();
    Fire(FOnStackChanged);
    SetCursor(0);
}

void TQivParser::Restart()
{
    ClearStack();
}

void TQivParser::EndUpdate()
{
    const int before = FUpdateCount--;
    if (before == 1 && FUpdateCount <= 0) {
        Fire(FOnCursorChanged);
    }
}

QList<int> TQivParser::StackFrames() const
{
    QList<int> frames;
    frames.reserve(FStack.size());
    for (auto it = FStack.crbegin(); it != FStack.crend(); ++it) {
        frames.append(*it);
    }
    return frames;
}

void TQivParser::Fire(const TEvent &event)
{
    if (event) {
        event(this);
    }
}

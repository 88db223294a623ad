#include "QivEngine.h"

#include <algorithm>
#include <unordered_map>

#include <QFileInfo>

#include "FilenameUtils.h"
#include "QivErrors.h"
#include "TextFiles.h"

const QStringList ImageExts
    = { QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("bmp") };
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

    // Blanks are held back and only written when another character follows them inside
    // the same parameter, which drops them at both ends.
    bool hasCurrent = false;
    int heldBlanks = 0;
    bool inQuotes = false;
    auto add = [&](QChar c) {
        if (hasCurrent) {
            QString &current = cmd.Params.last();
            for (; heldBlanks > 0; --heldBlanks) {
                current += QLatin1Char(' ');
            }
            current += c;
        } else {
            cmd.Params.append(QString(c));
            hasCurrent = true;
            heldBlanks = 0;
        }
    };
    for (qsizetype i = nameEnd; i < n; ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            add(c);
        } else if (inQuotes) {
            add(c);
        } else if (c == QLatin1Char(',')) {
            if (hasCurrent) {
                hasCurrent = false;
            } else {
                cmd.Params.append(QString());
            }
        } else if (c == QLatin1Char(' ')) {
            ++heldBlanks;
        } else {
            add(c);
        }
    }
    for (QString &param : cmd.Params) {
        Unquote(param);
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
// second walk then builds the lines in the order of expanding each directive in place.
class TIncludeExpander
{
public:
    TIncludeExpander(const QString &folder, qint64 maxLines)
        : FFolder(folder)
        , FMaxLines(maxLines)
    { }

    // identity: the absolute path of the file the lines come from, empty when none.
    QStringList Expand(QStringList lines, const QString &identity)
    {
        TFile &root = FFiles[identity];
        root.Lines = std::move(lines);
        QStringList chain;
        if (!identity.isEmpty()) {
            chain.append(identity);
        }
        Measure(root, chain);
        if (root.Includes.isEmpty()) {
            return std::move(root.Lines);
        }
        QStringList out;
        out.reserve(static_cast<qsizetype>(root.Count));
        Build(root, out);
        return out;
    }

private:
    struct TFile
    {
        QStringList Lines;
        // Line index of each directive and the file it names.
        QList<std::pair<qsizetype, QString>> Includes;
        // Lines once expanded; -1 until measured.
        qint64 Count = -1;
        // How deep its includes nest below it.
        int Height = 0;
    };

    void Measure(TFile &file, QStringList &chain)
    {
        qint64 count = 0;
        int height = 0;
        file.Includes.clear();
        for (qsizetype i = 0; i < file.Lines.size(); ++i) {
            const QString &line = file.Lines.at(i);
            if (!IsIncludeDirective(line)) {
                ++count;
                continue;
            }
            TCmdData cmd;
            ParseCommand(line, cmd);
            if (cmd.Params.isEmpty()) {
                throw EQivError(QStringLiteral("Invalid include directive - no file specified."));
            }
            const QString name = cmd.Params.first();
            QString path = NormalizeSeparators(name);
            if (!QFileInfo(path).isAbsolute()) {
                path = FFolder + path;
            }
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
            auto found = FFiles.find(identity);
            if (found == FFiles.end()) {
                QStringList read = ReadTextLines(path);
                found = FFiles.emplace(identity, TFile {}).first;
                found->second.Lines = std::move(read);
            }
            TFile &included = found->second;
            // A file measured at a shallower place is walked again where its includes
            // would nest too deep, so that the failure names the file where it happens.
            if (included.Count < 0
                || chain.size() + included.Height > TQivParser::MaxIncludeDepth) {
                chain.append(identity);
                Measure(included, chain);
                chain.removeLast();
            }
            count += included.Count;
            height = std::max(height, included.Height + 1);
            file.Includes.append({ i, identity });
            if (count > FMaxLines) {
                throw EQivError(
                    QStringLiteral("Includes make the script longer than %1 lines: \"%2\".")
                        .arg(FMaxLines)
                        .arg(name));
            }
        }
        file.Count = count;
        file.Height = height;
    }

    void Build(const TFile &file, QStringList &out) const
    {
        qsizetype next = 0;
        for (const auto &[index, identity] : file.Includes) {
            out.append(file.Lines.mid(next, index - next));
            Build(FFiles.at(identity), out);
            next = index + 1;
        }
        out.append(file.Lines.mid(next));
    }

    QString FFolder;
    qint64 FMaxLines = TQivParser::MaxScriptLines;
    // Node-based, so a file stays where it is while others are added.
    std::unordered_map<QString, TFile> FFiles;
};

} // namespace

void TQivParser::LoadScript(const QString &path)
{
    // A load tells the debugger through its own events, not through cursor moves.
    FStack.clear();
    FCurrentLine = 0;
    Fire(FOnStackChanged);
    FLines.clear();
    IndexLabels();
    ClearFolderCache();

    const QString localPath = NormalizeSeparators(path);
    QStringList lines = ReadTextLines(localPath);
    FScriptFolder = QFileInfo(localPath).absolutePath();
    if (!FScriptFolder.endsWith(QLatin1Char('/'))) {
        FScriptFolder += QLatin1Char('/');
    }

    TIncludeExpander expander(FScriptFolder, FMaxScriptLines);
    FLines = expander.Expand(std::move(lines), QFileInfo(localPath).absoluteFilePath());
    IndexLabels();

    Fire(FOnLoaded);
    Fire(FOnStackChanged);
}

void TQivParser::ExpandIncludes(QStringList &lines)
{
    TIncludeExpander expander(FScriptFolder, FMaxScriptLines);
    lines = expander.Expand(std::move(lines), QString());
}

void TQivParser::SetLines(const QStringList &lines)
{
    FLines = lines;
    IndexLabels();
}

const TCmdData &TQivParser::Command(int index) const
{
    std::unique_ptr<TCmdData> &cached = FCommands.at(static_cast<size_t>(index));
    if (!cached) {
        auto cmd = std::make_unique<TCmdData>();
        ParseCommand(FLines.at(index), *cmd);
        cached = std::move(cmd);
    }
    return *cached;
}

void TQivParser::IndexLabels()
{
    FCommands.clear();
    FCommands.resize(static_cast<size_t>(FLines.size()));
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

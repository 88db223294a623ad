#include "QivEngine.h"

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

    QStringList chain { QFileInfo(localPath).absoluteFilePath() };
    QStringList expanded;
    expanded.reserve(lines.size());
    ExpandInto(expanded, lines, chain);
    FLines = std::move(expanded);
    IndexLabels();

    Fire(FOnLoaded);
    Fire(FOnStackChanged);
}

void TQivParser::ExpandIncludes(QStringList &lines)
{
    QStringList chain;
    QStringList expanded;
    expanded.reserve(lines.size());
    ExpandInto(expanded, lines, chain);
    lines = std::move(expanded);
}

// Expands depth-first into out, which gives the same lines as expanding each directive
// in place and rescanning from the first inserted line. The chain holds the files being
// expanded, so a file that includes itself, directly or through others, is caught.
void TQivParser::ExpandInto(QStringList &out, const QStringList &lines, QStringList &chain)
{
    for (const QString &line : lines) {
        if (!IsIncludeDirective(line)) {
            out.append(line);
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
            path = FScriptFolder + path;
        }
        const QString resolved = ResolveCase(path);
        if (!resolved.isEmpty()) {
            path = resolved;
        }
        const QString identity = QFileInfo(path).absoluteFilePath();
        if (chain.size() > MaxIncludeDepth || chain.contains(identity)) {
            throw EQivError(QStringLiteral("Recursive include: \"%1\".").arg(name));
        }
        const QStringList included = ReadTextLines(path);
        chain.append(identity);
        ExpandInto(out, included, chain);
        chain.removeLast();
    }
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

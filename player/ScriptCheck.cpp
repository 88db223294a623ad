// The script check: one walk over the expanded lines that reads each as the step would and
// runs each command's own check, then the problems in the order of their files and lines.
#include "ScriptCheck.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "FilenameUtils.h"
#include "PictureLoader.h"
#include "PlayerCommands.h"
#include "QivEngine.h"
#include "QivErrors.h"
#include "ScriptWarnings.h"
#include "SoundPlayer.h"
#include "StoryLines.h"
#include "TextMarkup.h"

namespace {

// A problem or a warning at a line of the expanded script.
struct TFinding
{
    int Line = 0;
    QString Message;
    bool Warning = false;
};

// Walks the expanded script once, in document order, as the step would read it.
class TScriptChecker final : public TCommandCheck
{
public:
    // labelsOnly: only the labels that commands need are gathered (JumpTargets); files and
    // texts are passed over.
    explicit TScriptChecker(const TQivParser &doc, bool labelsOnly = false)
        : FDoc(doc)
        , FLabelsOnly(labelsOnly)
        , FFaces(doc.FontsFolder())
    {
        // The first registration of a name wins, as in the player.
        for (const TCommandEntry &entry : CommandTable()) {
            FChecks.insert(QString::fromLatin1(entry.Name).toCaseFolded(), entry.Check);
        }
    }

    // Problems and warnings, in the order they were found.
    QList<TFinding> Run()
    {
        if (!FLabelsOnly) {
            FCast.Read(FDoc.Lines());
        }
        bool inTextBlock = false;
        int blockOpened = -1;
        for (FLine = 0; FLine < FDoc.LineCount(); ++FLine) {
            if (!inTextBlock) {
                blockOpened = FLine;
            }
            const QString &line = FDoc.Lines().at(FLine);
            switch (LineKind(line, inTextBlock)) {
            case TLineKind::Skip:
                CheckLabelLine(line);
                break;
            case TLineKind::Command:
                ParseCommand(line, FCmd);
                CheckCommand(FCmd);
                break;
            case TLineKind::BlockOpen:
                inTextBlock = true;
                break;
            case TLineKind::BlockClose:
                if (!inTextBlock) {
                    Problem(QStringLiteral("Invalid text block close!"));
                }
                inTextBlock = false;
                break;
            case TLineKind::Narration:
                ShowsText(line);
                break;
            case TLineKind::Character:
                inTextBlock = CheckCharacterLine(line);
                break;
            }
        }
        if (inTextBlock && !FLabelsOnly) {
            FLine = blockOpened;
            Warn(QStringLiteral("The text block opened here is never closed with \"-:\": every "
                                "line after it is read as text."));
        }
        return std::move(FProblems);
    }

    // What NeedLabel gathered, when only labels are gathered.
    QStringList TakeTargets() { return std::move(FTargets); }

    // The lines (from 0) that needed them, one for each.
    QList<int> TakeTargetLines() { return std::move(FTargetLines); }

    const TQivParser &Document() const override { return FDoc; }

    void NeedLabel(const QString &label, TLabelMessage missing) override
    {
        if (FLabelsOnly) {
            FTargets.append(label);
            FTargetLines.append(FLine);
        } else if (FDoc.FindLabel(label) < 0) {
            Problem(missing(label));
        }
    }

    void NeedFile(const TResourceFile &file) override
    {
        if (FLabelsOnly) {
            return;
        }
        // A story names the same picture many times: each is looked for once.
        const QString key = file.Tag + QChar(0) + file.Folder + QChar(0) + file.Name + QChar(0)
            + file.Exts.join(QLatin1Char(',')) + QChar(file.Opened ? u'o' : u'-')
            + QChar(file.ReportPath ? u'p' : u'-');
        auto found = FFiles.constFind(key);
        if (found == FFiles.constEnd()) {
            TFileFindings findings { MissingMessage(file), QString() };
            if (findings.Problem == MissingFileText(file)) {
                findings.Warning = OtherExtensionsText(file);
            }
            found = FFiles.insert(key, findings);
        }
        if (!found->Problem.isEmpty()) {
            Problem(found->Problem);
        }
        if (!found->Warning.isEmpty()) {
            Warn(found->Warning);
        }
    }

    void ShowsText(const QString &text) override
    {
        if (FLabelsOnly) {
            return;
        }
        try {
            CheckMarkupText(text);
        } catch (const EQivError &e) {
            Problem(e.Message());
        }
        for (const QString &warning : MarkupWarnings(text)) {
            Warn(warning);
        }
    }

    void CheckTail(const TCmdData &tail) override { CheckCommand(tail); }

    // Worded as the error box words it.
    void Problem(const QString &message) override { Record(WithFullStop(message)); }

    // A line may have several warnings, each once.
    void Warn(const QString &message) override
    {
        if (FLabelsOnly) {
            return;
        }
        for (qsizetype i = FProblems.size() - 1; i >= 0 && FProblems.at(i).Line == FLine; --i) {
            if (FProblems.at(i).Warning && FProblems.at(i).Message == message) {
                return;
            }
        }
        FProblems.append({ FLine, message, true });
    }

    void UsesFontFace(const QString &face) override
    {
        if (!FLabelsOnly && !FFaces.Knows(face)) {
            Warn(QStringLiteral("Font face \"%1\" is neither installed nor in the story's fonts "
                                "folder: another face stands in for it.")
                     .arg(face));
        }
    }

private:
    void CheckCommand(const TCmdData &cmd)
    {
        auto entry = FChecks.constFind(cmd.Name.toCaseFolded());
        if (entry == FChecks.constEnd()) {
            // Playing logs this line and goes on: no error box, no full stop.
            Record(UnrecognizedCommandText(cmd));
            return;
        }
        if (!*entry) {
            return;
        }
        try {
            (*entry)(cmd, *this);
        } catch (const EQivError &e) {
            Problem(e.Message());
        }
    }

    // Playing stops a line at its first failure: a line has one problem at most.
    void Record(const QString &message)
    {
        for (qsizetype i = FProblems.size() - 1; i >= 0 && FProblems.at(i).Line == FLine; --i) {
            if (!FProblems.at(i).Warning) {
                return;
            }
        }
        FProblems.append({ FLine, message, false });
    }

    void CheckLabelLine(const QString &line)
    {
        if (!line.startsWith(QLatin1Char('#'))) {
            return;
        }
        const int first = FDoc.FindLabel(line.sliced(1));
        if (first != FLine) {
            const TLineOrigin where = FDoc.Origin(first);
            Problem(
                QStringLiteral("Label \"%1\" is defined twice; jumps go to the first, at %2:%3.")
                    .arg(line.sliced(1), where.File, QString::number(where.Line + 1)));
        }
    }

    // True when the line opens a text block.
    bool CheckCharacterLine(const QString &line)
    {
        try {
            const TCharacterLine parts = SplitCharacterLine(line);
            if (parts.Form == TCharacterLine::NoSpeaker) {
                return false;
            }
            if (!FLabelsOnly) {
                const QString cast = FCast.SpeakerWarning(parts);
                if (!cast.isEmpty()) {
                    Warn(cast);
                }
            }
            if (parts.Form == TCharacterLine::Speech) {
                ShowsText(line.mid(parts.TextStart));
            }
            return parts.Form == TCharacterLine::Block;
        } catch (const EQivError &e) {
            Problem(e.Message());
            return false;
        }
    }

    // What playing says about the file; empty when it is there and would play.
    static QString MissingMessage(const TResourceFile &file)
    {
        try {
            RequireInStory(file);
        } catch (const EQivError &e) {
            return e.Message();
        }
        QString path;
        if (!file.Opened) {
            path = FindResource(file);
            if (path.isEmpty()) {
                return MissingFileText(file);
            }
        } else {
            path = ResourcePathOf(file);
            QFile reader(path);
            const QString special = NotARegularFile(path);
            if (!special.isEmpty()) {
                return CannotOpenFile(path, special).Message();
            }
            if (!reader.open(QIODevice::ReadOnly)) {
                return CannotOpenFile(path, reader.errorString()).Message();
            }
        }
        try {
            ReadHeader(file.Tag, path);
        } catch (const EQivError &e) {
            return e.Message();
        }
        return QString();
    }

    // Fails as playing would on what the file's header tells, by the kind of file the tag
    // names: pictures, music (streamed), sounds (decoded whole). Fonts are the system's.
    static void ReadHeader(const QString &tag, const QString &path)
    {
        static const QStringList pictures { QStringLiteral("BG"), QStringLiteral("IMG"),
            QStringLiteral("BUTTON"), QStringLiteral("TwPic"), QStringLiteral("Cursor"),
            QString() };
        if (pictures.contains(tag)) {
            CheckPictureHeader(path);
        } else if (tag == QLatin1String("BgMusic")) {
            TSoundPlayer::CheckFile(path, false);
        } else if (tag == QLatin1String("BgSound") || tag == QLatin1String("Sound")) {
            TSoundPlayer::CheckFile(path, true);
        }
    }

    const TQivParser &FDoc;
    const bool FLabelsOnly;
    int FLine = 0;
    TCmdData FCmd;
    // Case-folded command name -> its check (null when it has none).
    QHash<QString, TCommandCheckFn> FChecks;

    // What a file gives, found once per file: the problem and the warning, each maybe empty.
    struct TFileFindings
    {
        QString Problem;
        QString Warning;
    };

    QHash<QString, TFileFindings> FFiles;
    QList<TFinding> FProblems;
    QStringList FTargets;
    QList<int> FTargetLines;
    TCastRegistry FCast;
    TKnownFaces FFaces;
};

} // namespace

QList<TScriptProblem> CheckScript(const QString &path)
{
    TQivParser doc;
    QList<TIncludeProblem> includeProblems;
    doc.LoadScript(path, &includeProblems);
    TScriptChecker checker(doc);
    const QList<TFinding> found = checker.Run();

    QList<TScriptProblem> problems;
    problems.reserve(includeProblems.size() + found.size());
    for (const TIncludeProblem &problem : std::as_const(includeProblems)) {
        problems.append(
            { problem.Where.File, problem.Where.Line + 1, WithFullStop(problem.Message) });
    }
    for (const TFinding &finding : found) {
        const TLineOrigin where = doc.Origin(finding.Line);
        problems.append({ where.File, where.Line + 1, finding.Message, finding.Warning });
    }

    // A script names few files: they are ranked once, so that sorting compares numbers.
    QHash<QString, int> rank;
    for (const TScriptProblem &problem : std::as_const(problems)) {
        rank.insert(problem.File, 0);
    }
    QStringList files = rank.keys();
    std::sort(files.begin(), files.end());
    for (int i = 0; i < files.size(); ++i) {
        rank[files.at(i)] = i;
    }

    struct TKey
    {
        int File;
        int Line;
        qsizetype Index;
    };

    std::vector<TKey> keys;
    keys.reserve(static_cast<size_t>(problems.size()));
    for (qsizetype i = 0; i < problems.size(); ++i) {
        keys.push_back({ rank.value(problems.at(i).File), problems.at(i).Line, i });
    }
    // Within a line, problems keep the order they were found in.
    std::sort(keys.begin(), keys.end(), [](const TKey &a, const TKey &b) {
        return std::tie(a.File, a.Line, a.Index) < std::tie(b.File, b.Line, b.Index);
    });

    QList<TScriptProblem> sorted;
    sorted.reserve(problems.size());
    qsizetype lineStart = 0;
    for (const TKey &key : keys) {
        TScriptProblem &problem = problems[key.Index];
        if (!sorted.isEmpty()
            && (sorted.last().Line != problem.Line || sorted.last().File != problem.File)) {
            lineStart = sorted.size();
        }
        // A file included twice has its problems found twice.
        const bool again = std::any_of(
            sorted.cbegin() + lineStart, sorted.cend(), [&](const TScriptProblem &earlier) {
                return earlier.Message == problem.Message && earlier.Warning == problem.Warning;
            });
        if (!again) {
            sorted.append(std::move(problem));
        }
    }
    return sorted;
}

QStringList JumpTargets(const TQivParser &doc)
{
    TScriptChecker checker(doc, true);
    checker.Run();
    return checker.TakeTargets();
}

QList<TJumpTarget> LineJumpTargets(const TQivParser &doc)
{
    TScriptChecker checker(doc, true);
    checker.Run();
    const QStringList labels = checker.TakeTargets();
    const QList<int> lines = checker.TakeTargetLines();
    QList<TJumpTarget> targets;
    targets.reserve(labels.size());
    for (qsizetype i = 0; i < labels.size(); ++i) {
        targets.append(TJumpTarget { lines.at(i), labels.at(i) });
    }
    return targets;
}

QString FormatProblem(const TScriptProblem &problem)
{
    return QStringLiteral("%1:%2: %3%4")
        .arg(problem.File, QString::number(problem.Line),
            problem.Warning ? QStringLiteral("warning: ") : QString(), problem.Message);
}

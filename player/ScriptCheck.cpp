#include "ScriptCheck.h"

#include <algorithm>

#include <QFile>
#include <QHash>
#include <QSet>

#include "PlayerCommands.h"
#include "QivEngine.h"
#include "QivErrors.h"
#include "StoryLines.h"
#include "TextMarkup.h"

namespace {

// Walks the expanded script once, in document order, as the step would read it.
class TScriptChecker final : public TCommandCheck
{
public:
    explicit TScriptChecker(const TQivParser &doc)
        : FDoc(doc)
    {
        // The first registration of a name wins, as in the player.
        for (const TCommandEntry &entry : CommandTable()) {
            FChecks.insert(QString::fromLatin1(entry.Name).toCaseFolded(), entry.Check);
        }
    }

    // Problems as (expanded line, message), in the order they were found.
    QList<std::pair<int, QString>> Run()
    {
        bool inTextBlock = false;
        for (FLine = 0; FLine < FDoc.LineCount(); ++FLine) {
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
        return std::move(FProblems);
    }

    const TQivParser &Document() const override { return FDoc; }

    void NeedLabel(const QString &label, TLabelMessage missing) override
    {
        if (FDoc.FindLabel(label) < 0) {
            Problem(missing(label));
        }
    }

    void NeedFile(const TResourceFile &file) override
    {
        // A story names the same picture many times: each is looked for once.
        const QString key = file.Tag + QChar(0) + file.Folder + QChar(0) + file.Name + QChar(0)
            + file.Exts.join(QLatin1Char(',')) + QChar(file.Opened ? u'o' : u'-')
            + QChar(file.ReportPath ? u'p' : u'-');
        auto found = FFiles.constFind(key);
        if (found == FFiles.constEnd()) {
            found = FFiles.insert(key, MissingMessage(file));
        }
        if (!found->isEmpty()) {
            Problem(*found);
        }
    }

    void ShowsText(const QString &text) override
    {
        try {
            CheckMarkupText(text);
        } catch (const EQivError &e) {
            Problem(e.Message());
        }
    }

    void CheckTail(const TCmdData &tail) override { CheckCommand(tail); }

    void Problem(const QString &message) override { FProblems.append({ FLine, message }); }

private:
    void CheckCommand(const TCmdData &cmd)
    {
        auto entry = FChecks.constFind(cmd.Name.toCaseFolded());
        if (entry == FChecks.constEnd()) {
            Problem(UnrecognizedCommandText(cmd));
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
            if (parts.Form == TCharacterLine::Speech) {
                ShowsText(line.mid(parts.TextStart));
            }
            return parts.Form == TCharacterLine::Block;
        } catch (const EQivError &e) {
            Problem(e.Message());
            return false;
        }
    }

    // What playing says about the file; empty when it is there.
    static QString MissingMessage(const TResourceFile &file)
    {
        if (!file.Opened) {
            return FindResource(file).isEmpty() ? MissingFileText(file) : QString();
        }
        const QString path = ResourcePathOf(file);
        QFile reader(path);
        if (!reader.open(QIODevice::ReadOnly)) {
            return CannotOpenFile(path, reader.errorString()).Message();
        }
        return QString();
    }

    const TQivParser &FDoc;
    int FLine = 0;
    TCmdData FCmd;
    // Case-folded command name -> its check (null when it has none).
    QHash<QString, TCommandCheckFn> FChecks;
    QHash<QString, QString> FFiles;
    QList<std::pair<int, QString>> FProblems;
};

} // namespace

QList<TScriptProblem> CheckScript(const QString &path)
{
    TQivParser doc;
    QList<TIncludeProblem> includeProblems;
    doc.LoadScript(path, &includeProblems);

    QList<TScriptProblem> problems;
    for (const TIncludeProblem &problem : std::as_const(includeProblems)) {
        problems.append({ problem.Where.File, problem.Where.Line + 1, problem.Message });
    }
    TScriptChecker checker(doc);
    for (const auto &[line, message] : checker.Run()) {
        const TLineOrigin where = doc.Origin(line);
        problems.append({ where.File, where.Line + 1, message });
    }
    std::stable_sort(
        problems.begin(), problems.end(), [](const TScriptProblem &a, const TScriptProblem &b) {
            return a.File != b.File ? a.File < b.File : a.Line < b.Line;
        });
    // A file included twice has its problems found twice.
    QSet<QString> seen;
    problems.removeIf([&](const TScriptProblem &problem) {
        const QString text = FormatProblem(problem);
        if (seen.contains(text)) {
            return true;
        }
        seen.insert(text);
        return false;
    });
    return problems;
}

QString FormatProblem(const TScriptProblem &problem)
{
    return QStringLiteral("%1:%2: %3")
        .arg(problem.File, QString::number(problem.Line), problem.Message);
}

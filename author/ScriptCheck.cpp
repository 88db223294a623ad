// The script check: one walk over the expanded lines that reads each as the step would and
// runs each command's own check, then the problems in the order of their files and lines.
#include "ScriptCheck.h"

#include <algorithm>
#include <climits>
#include <future>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include "FilenameUtils.h"
#include "PictureLoader.h"
#include "PlayerCommands.h"
#include "QivEngine.h"
#include "QivErrors.h"
#include "ScriptChecker.h"
#include "ScriptScans.h"
#include "ScriptWarnings.h"
#include "SoundPlayer.h"
#include "StoryLines.h"
#include "TextMarkup.h"

using namespace ScriptCheckWalk;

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
            { problem.Where.File, problem.Where.Line + 1, WithFullStop(problem.Message), Include });
    }
    for (const TFinding &finding : found) {
        const TLineOrigin where = doc.Origin(finding.Line);
        problems.append(
            { where.File, where.Line + 1, finding.Message, finding.Kind, finding.File });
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
                return earlier.Message == problem.Message && earlier.Kind == problem.Kind;
            });
        if (!again) {
            sorted.append(std::move(problem));
        }
    }
    return sorted;
}

namespace {

QStringList Labels(const QList<TNamedJump> &jumps)
{
    QStringList labels;
    labels.reserve(jumps.size());
    for (const TNamedJump &jump : jumps) {
        labels.append(jump.Label);
    }
    return labels;
}

} // namespace

QStringList JumpTargets(const TQivParser &doc)
{
    TScriptChecker gather(doc, TScriptChecker::TMode::Gather);
    gather.Run();
    return Labels(gather.Jumps());
}

QList<TJumpTarget> LineJumpTargets(const TQivParser &doc)
{
    TScriptChecker gather(doc, TScriptChecker::TMode::Gather);
    gather.Run();
    QList<TJumpTarget> targets;
    targets.reserve(gather.Jumps().size());
    for (const TNamedJump &jump : gather.Jumps()) {
        targets.append(TJumpTarget { jump.Line, jump.Label });
    }
    return targets;
}

QList<TNamedFile> NamedFiles(const TQivParser &doc, QStringList *jumpTargets)
{
    TScriptChecker gather(doc, TScriptChecker::TMode::GatherFiles);
    gather.Run();
    if (jumpTargets) {
        *jumpTargets = Labels(gather.Jumps());
    }
    QList<TNamedFile> files;
    files.reserve(gather.Uses().size());
    // Each file is looked for once, however often it is named.
    QHash<QString, bool> missing;
    for (const TNamedUse &use : gather.Uses()) {
        const TResourceFile &file = use.File;
        QString key;
        key += QChar(u'0' + static_cast<int>(file.Kind));
        key += QChar(u'0' + static_cast<int>(file.Lookup));
        key += file.Folder + QChar(0) + file.Name;
        auto known = missing.constFind(key);
        if (known == missing.constEnd()) {
            const auto found = gather.FoundFindings(file);
            // A face that another stands in for is missing from the story all the same; a
            // file opened as named is missing when it is not there to open.
            bool gone = !found.Problem.Text.isEmpty()
                || (file.Kind == TFileKind::Font && !found.Warning.Text.isEmpty());
            if (!gone && file.Opened()) {
                gone = !FileExists(ResourcePathOf(file));
            }
            known = missing.insert(key, gone);
        }
        files.append(TNamedFile { use.Line, file.Kind, file.Name, *known });
    }
    return files;
}

QString FormatProblem(const TScriptProblem &problem)
{
    return QStringLiteral("%1:%2: %3%4")
        .arg(problem.File, QString::number(problem.Line),
            problem.Warning() ? QStringLiteral("warning: ") : QString(), problem.Message);
}

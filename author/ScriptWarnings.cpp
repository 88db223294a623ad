/*
 * Judges the names a script uses: whether a line's speaker and pose are among those registered by
 * commands, and whether a font face can be had. TCastRegistry::Read has to go over the lines
 * before SpeakerWarning is asked, and since it takes them all at once, a @char or @pose further
 * down counts as well. TKnownFaces gathers its faces at the first question and gives back the
 * fonts it added when it is destroyed. Names are compared case-folded throughout, while messages
 * keep the script's spelling. The help text of the check is put together here too.
 */
#include "ScriptWarnings.h"

#include <algorithm>
#include <vector>

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include "FilenameUtils.h"
#include "FindingKinds.h"
#include "FontUtils.h"
#include "QivEngine.h"

namespace {

// The line break keeps the two parts apart: without it "ab" with pose "c" and "a" with pose "bc"
// would share the key "abc".
QString PoseKey(const QString &name, const QString &pose)
{
    return name.toCaseFolded() + QLatin1Char('\n') + pose.toCaseFolded();
}

bool IsCommand(const QString &line, QLatin1String name)
{
    // The size test comes first because sliced() needs name.size() characters after the "@". The
    // last test wants the name to end there: "@char" and "@char X" match "char", "@character" does
    // not.
    return line.size() > name.size() && line.front() == QLatin1Char('@')
        && QStringView(line).sliced(1, name.size()).compare(name, Qt::CaseInsensitive) == 0
        && (line.size() == name.size() + 1 || line.at(name.size() + 1) == QLatin1Char(' '));
}

} // namespace

void TCastRegistry::Read(const QStringList &lines)
{
    TCmdData cmd;
    for (const QString &line : lines) {
        if (IsCommand(line, QLatin1String("char"))) {
            ParseCommand(line, cmd);
            if (!cmd.Params.isEmpty()) {
                // Keyed by the folded name, with the spelling kept for the warning; a later @char
                // of the same name replaces that spelling.
                FNames.insert(cmd.Params.first().toCaseFolded(), cmd.Params.first());
            }
        } else if (IsCommand(line, QLatin1String("pose"))) {
            ParseCommand(line, cmd);
            // With fewer than three parameters there is no picture file, so the pose does not
            // count as defined.
            if (cmd.Params.size() >= 3) {
                FPoses.insert(PoseKey(cmd.Params.at(0), cmd.Params.at(1)));
            }
        }
    }
}

// An empty result means there is nothing to warn about.
TFindingText TCastRegistry::SpeakerWarning(const TCharacterLine &parts) const
{
    const QString key = parts.Name.toCaseFolded();
    if (!FNames.contains(key)) {
        // The registered name nearest to the speaker, when it is near enough to be a typo.
        QString nearest;
        // Starting at 3 lets only distances of 1 or 2 through: "Alcie" is 2 away from "Alice" and
        // is reported, a name 3 away is not.
        int best = 3;
        for (auto it = FNames.cbegin(); it != FNames.cend(); ++it) {
            const int distance = EditDistance(key, it.key());
            if (distance < best) {
                best = distance;
                nearest = it.value();
            }
        }
        // In a name of one or two characters, two edits could replace everything, so such a
        // speaker is passed over.
        if (nearest.isEmpty() || parts.Name.size() < 3 || best >= parts.Name.size()) {
            return {};
        }
        return { TFindingKind::NearName,
            QStringLiteral("Speaker \"%1\" is no character the script registers (@char); "
                           "\"%2\" is. No pose picture is shown.")
                .arg(parts.Name, nearest) };
    }
    if (FPoses.contains(PoseKey(parts.Name, parts.Pose))) {
        return {};
    }
    // An empty pose name gets its own wording, which shows the empty parameter in the @pose
    // command.
    if (parts.Pose.isEmpty()) {
        return { TFindingKind::UndefinedPose,
            QStringLiteral("Character \"%1\" has no pose without a name (@pose %1, , FILE): "
                           "the line hides the picture and logs \"Character pose not found "
                           "- %1:.\".")
                .arg(parts.Name) };
    }
    return { TFindingKind::UndefinedPose,
        QStringLiteral("Character \"%1\" has no pose \"%2\" (@pose): the line hides the "
                       "picture and logs \"Character pose not found - %1:%2.\".")
            .arg(parts.Name, parts.Pose) };
}

TKnownFaces::TKnownFaces(const QString &fontsFolder)
    : FFontsFolder(fontsFolder)
{ }

// Application fonts belong to the whole process, so they would otherwise outlast this object.
TKnownFaces::~TKnownFaces()
{
    for (const int id : std::as_const(FAdded)) {
        QFontDatabase::removeApplicationFont(id);
    }
}

bool TKnownFaces::Knows(const QString &face)
{
    if (!FLoaded) {
        Load();
    }
    // Without a GUI application fonts cannot be queried, so every face passes rather than being
    // reported as missing.
    if (!FCanTell) {
        return true;
    }
    const QString key = face.toCaseFolded();
    if (FFaces.contains(key)) {
        return true;
    }
    // A font is known by each of its family names, in every language it gives one for
    // (IPAGothic is also IPAゴシック); the list of families has only the first. Asking
    // fontconfig costs: each face is asked about once.
    auto known = FOtherNames.constFind(key);
    if (known == FOtherNames.constEnd()) {
        known = FOtherNames.insert(key, QFontDatabase::hasFamily(face));
    }
    return *known;
}

void TKnownFaces::Load()
{
    // Set before the early returns, so that a load that ends early is not tried again at each
    // question.
    FLoaded = true;
    FCanTell = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (!FCanTell) {
        return;
    }
    for (const QString &family : QFontDatabase::families()) {
        FFaces.insert(family.toCaseFolded());
    }
    // The faces stories written elsewhere name, which the program maps to installed ones.
    InstallFontSubstitutions();
    // substitutions() lists the names being replaced, so it must be read after the mappings are
    // installed.
    for (const QString &name : QFont::substitutions()) {
        FFaces.insert(name.toCaseFolded());
    }
    const QString folder = ResolveCase(FFontsFolder);
    if (folder.isEmpty()) {
        return;
    }
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        if (!NotARegularFile(path).isEmpty()) {
            continue;
        }
        const int id = QFontDatabase::addApplicationFont(path);
        // Qt gives -1 for a file it cannot load as a font.
        if (id < 0) {
            continue;
        }
        FAdded.append(id);
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            FFaces.insert(family.toCaseFolded());
        }
    }
}

// Levenshtein distance in a single row: after round i, row[j] is the cost of turning the first i
// characters of a into the first j of b. For "ab" and "b" the row goes from 0 1 to 1 1 to 2 1,
// giving 1. Case counts here, so callers fold first.
int EditDistance(const QString &a, const QString &b)
{
    std::vector<int> row(static_cast<size_t>(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j) {
        row[j] = static_cast<int>(j);
    }
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, as the next column needs it as its diagonal.
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min({ above + 1, row[size_t(j - 1)] + 1,
                diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1) });
            diagonal = above;
        }
    }
    return row.back();
}

QString CheckHelpText()
{
    const QString intro = QStringLiteral(
        "qivparser --check SCRIPT [--strict]\n"
        "Reads the script with its includes and prints each finding as FILE:LINE: message,\n"
        "sorted by file and line. Exit status: 0 without problems, 1 with problems (or, with\n"
        "--strict, with warnings), 2 when the script itself cannot be read.\n"
        "\n"
        "Problems (what playing would refuse or report, in its words; one per line, the first\n"
        "that playing meets):\n");
    const QString warnings = QStringLiteral(
        "\n"
        "Warnings (FILE:LINE: warning: message; what playing passes over in silence):\n");
    return intro + FindingsHelp(TFindingTool::Check, TFindingSeverity::Problem) + warnings
        + FindingsHelp(TFindingTool::Check, TFindingSeverity::Warning);
}

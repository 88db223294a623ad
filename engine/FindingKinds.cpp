// The table of kinds, and the help written from it. The rows stand in the order of the enum,
// which the compiler holds them to, so that a kind without its row cannot be built.
#include "FindingKinds.h"

#include <iterator>
#include <string_view>

#include <QStringList>

namespace {

using enum TFindingKind;
using enum TFindingTool;
using enum TFindingSeverity;

// FindingRow uses a kind's value as the index here, so a new kind needs its row at the same
// position as in the enum. The order is also the order of the help. A name identifies a kind only
// together with its tool: "missing-file" stands once for Check and once for Explore. Help texts
// split over several literals are joined as they are, so the space at the end of each piece is
// needed.
constexpr TFindingRow Rows[] = {
    { LabelNotFound, Check, Problem, "label-not-found",
        "a label that goto, gotoif, call, item, button or a condition's command names and the "
        "script does not define" },
    { DuplicateLabel, Check, Problem, "duplicate-label",
        "a label defined twice; jumps go to the first" },
    { FileNotFound, Check, Problem, "missing-file",
        "a picture, music or sound that is missing, looked for as playing looks for it, or a "
        "font command without a face" },
    { OutsideStory, Check, Problem, "outside-story",
        "a file named outside the story's folder, which playing never reads" },
    { UnreadableFile, Check, Problem, "unreadable-file",
        "a file that cannot be opened, such as the picture of a button or a pose, which is "
        "opened without being looked for" },
    { BadPicture, Check, Problem, "bad-picture",
        "a picture playing would refuse, decoded as playing decodes it: a PNG whose data is "
        "damaged, an empty or mangled file, one that is no picture, one over the decoder's "
        "limit" },
    { BadSound, Check, Problem, "bad-sound",
        "a sound that playing would refuse, told by its header: not a sound, too long to be "
        "decoded whole, or one that decodes nothing" },
    { Unregistered, Check, Problem, "unregistered",
        "a @pose for a character that no @char can have registered by then" },
    { UnknownCommand, Check, Problem, "unknown-command", "an unknown command" },
    { BadParameter, Check, Problem, "bad-parameter",
        "a parameter a command refuses: counts, colours, sizes, intervals, alphas, volumes, "
        "numbers, conditions, product names" },
    { Include, Check, Problem, "include",
        "an include that cannot be read, lies outside the story's folder, includes itself, "
        "nests too deep, or makes the script too long" },
    { BlockClose, Check, Problem, "block-close", "\"-:\" outside a text block" },
    { CharacterLine, Check, Problem, "character-line",
        "a broken character line: a pose left open, or no words after it" },
    { Markup, Check, Problem, "markup",
        "markup that fails in a text line, a character's words or a chapter: a colour or a "
        "size that is none, markup cut short" },
    { DroppedMarkup, Check, Warning, "dropped-markup",
        "text whose markup drops or hides characters: a \"/\" that starts no markup, a lone "
        "\"_\", a \"--\", \"**\" or \"~~\" that switches a style on for good, two \"_\" inside "
        "words that underline what stands between them" },
    { NearName, Check, Warning, "near-name",
        "a speaker whose name is close to a registered character's but is not one" },
    { UndefinedPose, Check, Warning, "undefined-pose",
        "a character line whose pose no @pose defines" },
    { FontFace, Check, Warning, "font-face",
        "a font face that neither the machine nor the story's fonts folder has" },
    { UnclosedBlock, Check, Warning, "unclosed-block", "a text block \":-\" that is never closed" },
    { IgnoredVolume, Check, Warning, "ignored-volume",
        "a volume that the empty effect before it makes the command ignore" },
    { OtherExtension, Check, Warning, "other-extension",
        "a picture or music found only with an extension it is not looked for with; a "
        "sound that is found only with an extension sounds are not looked for in" },
    { DamagedPicture, Check, Warning, "damaged-picture",
        "a JPEG or BMP cut short, which playing shows as far as it could be read" },
    { Error, Explore, Finding, "error", "a failure playing would show in its error box" },
    { MissingFile, Explore, Finding, "missing-file", "a file a command names and cannot find" },
    { MissingPose, Explore, Finding, "missing-pose",
        "a character line names a pose its character does not have" },
    { DeadEnd, Explore, Finding, "dead-end",
        "a menu with no items, or a choose with no button to click" },
    { EndlessLoop, Explore, Finding, "endless-loop",
        "a path that runs more lines than --max-lines without waiting for the reader (the "
        "window would freeze), or that comes back to the same page with no choice or ending "
        "ahead" },
    { Unreached, Explore, Warning, "unreached",
        "lines and labels no path reaches (warnings unless --strict)" },
};

// The help sets each name in a column of its own, as the manual page reads it.
constexpr std::string_view::size_type NameColumn = 18;
// The longest help line, not counting its line break. The text starts after 2 + 18 characters,
// which leaves it 62.
constexpr qsizetype HelpWidth = 82;

// Evaluated while compiling, by the assertion below, so a misplaced row stops the build instead of
// giving a kind another one's name and severity.
constexpr bool RowsInOrder()
{
    for (std::size_t i = 0; i < std::size(Rows); ++i) {
        // A name must be shorter than its column, at most 17 characters, so that a space is left
        // before the help text. The severity test bars Finding from Check and Problem from
        // Explore; Warning is open to both.
        if (static_cast<std::size_t>(Rows[i].Kind) != i
            || std::string_view(Rows[i].Name).size() >= NameColumn
            || Rows[i].Severity == (Rows[i].Tool == Check ? Finding : Problem)) {
            return false;
        }
    }
    return true;
}

static_assert(RowsInOrder(),
    "each kind has its row, in order, with a name that fits its column "
    "and a severity its tool reports");
// RowsInOrder looks only at rows that exist and would miss one lacking at the end, so the count is
// tied to the last kind. A kind added after Unreached has to replace it here.
static_assert(std::size(Rows) == static_cast<std::size_t>(Unreached) + 1,
    "every kind up to the last has its row");

// Fills lines word by word: a word that no longer fits moves to a new line, indented to the column
// where the help text starts.
QString HelpLines(const TFindingRow &row)
{
    const QString indent(static_cast<qsizetype>(NameColumn) + 2, QLatin1Char(' '));
    // Two spaces and the name padded to 18 make 20 characters, the same as indent, so wrapped
    // lines align with the first.
    QString line = QStringLiteral("  ")
        + QString::fromLatin1(row.Name).leftJustified(static_cast<qsizetype>(NameColumn));
    QString out;
    // True while the line holds no help word yet: the next word then gets no space before it and
    // is placed without a width check, so a word too long for any line still goes in, on a line of
    // its own.
    bool first = true;
    for (const QString &word : QString::fromUtf8(row.Help).split(QLatin1Char(' '))) {
        // The 1 is the space before the word. At 75 characters a word of 6 still fits, giving 82,
        // and a word of 7 wraps.
        if (!first && line.size() + 1 + word.size() > HelpWidth) {
            out += line + QLatin1Char('\n');
            line = indent;
            first = true;
        }
        if (!first) {
            line += QLatin1Char(' ');
        }
        line += word;
        first = false;
    }
    // The loop adds a line to out only when it wraps, so the last one is still pending here.
    return out + line + QLatin1Char('\n');
}

} // namespace

// The span points at the static table and stays valid for the whole run.
std::span<const TFindingRow> FindingRows()
{
    return Rows;
}

// Indexes without a search or a range check, relying on the assertions above and on kind being one
// of the enum's values.
const TFindingRow &FindingRow(TFindingKind kind)
{
    return Rows[static_cast<std::size_t>(kind)];
}

QString FindingKindName(TFindingKind kind)
{
    return QString::fromLatin1(FindingRow(kind).Name);
}

bool IsWarning(TFindingKind kind)
{
    return FindingRow(kind).Severity == Warning;
}

// Rows come in table order; a pair that no row has, such as Check with Finding, gives an empty
// string.
QString FindingsHelp(TFindingTool tool, TFindingSeverity severity)
{
    QString out;
    for (const TFindingRow &row : Rows) {
        if (row.Tool == tool && row.Severity == severity) {
            out += HelpLines(row);
        }
    }
    return out;
}

// Severities are not told apart here: for Explore, the warning row of Unreached follows the
// findings with nothing to mark it except its own help text.
QString FindingsHelp(TFindingTool tool)
{
    QString out;
    for (const TFindingRow &row : Rows) {
        if (row.Tool == tool) {
            out += HelpLines(row);
        }
    }
    return out;
}

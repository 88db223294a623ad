// The command table in the player's order, the files commands name, and the parameter checks
// the command groups share.
#include "PlayerCommands.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

#include "CommandContext.h"
#include "FilenameUtils.h"

// Built at the first call and kept for the whole run, so references and pointers to its entries
// stay good as long as nobody copies the list.
const QList<TCommandEntry> &CommandTable()
{
    // The order is the one in which the first registration of a name wins.
    static const QList<TCommandEntry> table = [] {
        QList<TCommandEntry> all;
        // The flow commands come in two parts, waits first and jumps after the variables, so
        // moving a group can change which entry wins for a name listed twice.
        for (const QList<TCommandEntry> &group :
            { TFlowCommands::WaitEntries(), TBackgroundCommands::Entries(),
                TAudioCommands::Entries(), TFontCommands::Entries(), TTextWindowCommands::Entries(),
                TCharacterCommands::Entries(), TVariableCommands::Entries(),
                TFlowCommands::JumpEntries(), TStoryInfoCommands::Entries(),
                TMenuCommands::Entries(), TScreenObjectCommands::Entries(),
                TProductCommands::Entries() }) {
            all.append(group);
        }
        return all;
    }();
    return table;
}

TResourceFile TResourceFile::Of(const TFileParam &param, const TQivParser &doc, const QString &name)
{
    TResourceFile file;
    file.Kind = param.Kind;
    file.Lookup = param.Lookup;
    file.Tag = QLatin1String(param.Tag);
    file.Folder = FileKindFolder(doc, param.Kind);
    file.Name = name;
    // For other lookups no extensions are set here, and FindResource takes an empty list to mean
    // that the name is complete.
    if (param.Lookup == TFileLookup::ByName) {
        file.Exts = FileKindExts(param.Kind);
    }
    return file;
}

void RequireInStory(const TResourceFile &file)
{
    // Every resource folder (images/, music/, sound/) lies in the script's own folder.
    const QString story = QFileInfo(QDir::cleanPath(file.Folder)).path();
    // cleanPath drops the trailing slash, without which path() would give the resource folder
    // itself. For "/s/images/" the name is thus measured against "/s".
    if (LeavesFolder(story, file.Folder, file.Name)) {
        throw EQivError(OutsideFolderText(file.Name));
    }
}

// Throws for a name that leaves the story, but does not look whether the file exists.
QString ResourcePathOf(const TResourceFile &file)
{
    RequireInStory(file);
    return ResourcePath(file.Folder, file.Name);
}

// Returns an empty string when no file is found; a name outside the story throws instead.
QString FindResource(const TResourceFile &file)
{
    // Needed for the search by extension below, which does not pass through ResourcePathOf.
    RequireInStory(file);
    if (file.Exts.isEmpty()) {
        const QString path = ResourcePathOf(file);
        return FileExists(path) ? path : QString();
    }
    return FindFileExt(InFolder(file.Folder, file.Name), file.Exts);
}

QString LocateResource(const TResourceFile &file)
{
    // An opened file gets its path even if nothing is there, so a non-empty result does not prove
    // that the file exists.
    return file.Opened() ? ResourcePathOf(file) : FindResource(file);
}

QString MissingFileText(const QString &tag, const QString &name)
{
    return tag + QStringLiteral(" file not found: \"") + name + QLatin1Char('"');
}

QString MissingFileText(const TResourceFile &file)
{
    // With ReportPath the text goes through ResourcePathOf, so building it can throw for a name
    // outside the story.
    return MissingFileText(file.Tag, file.ReportPath() ? ResourcePathOf(file) : file.Name);
}

// Returns an empty string when there is nothing to suggest.
QString OtherExtensionsText(const TResourceFile &file)
{
    // Only pictures, music and sounds named without extension are looked for with any.
    if (file.Exts.isEmpty()) {
        return QString();
    }
    const QFileInfo base(InFolder(file.Folder, file.Name));
    const QString folder = ResolveCase(base.absolutePath());
    if (folder.isEmpty()) {
        return QString();
    }
    // Named as the script names them, with the subfolders it writes.
    const QString written = file.Name.left(
        std::max(file.Name.lastIndexOf(QLatin1Char('/')), file.Name.lastIndexOf(QLatin1Char('\\')))
        + 1);
    QStringList found;
    // The dot keeps longer names out: "night." matches "Night.tiff" but not "night2.png".
    const QString prefix = base.fileName() + QLatin1Char('.');
    for (const QString &entry : FolderEntries(folder)) {
        if (entry.startsWith(prefix, Qt::CaseInsensitive)
            && FileExists(folder + QLatin1Char('/') + entry)) {
            // For "bg/night" written is "bg/". Without a slash both searches give -1, so left(0)
            // makes it empty.
            found.append(written + entry);
        }
    }
    if (found.isEmpty()) {
        return QString();
    }
    QString word = FileKindName(file.Kind);
    // Needs a kind name of at least one letter.
    word[0] = word.at(0).toUpper();
    // One arg call with all the values fills the places in a single pass, so a "%1" inside a file
    // name stays as it is.
    return QStringLiteral("%1 \"%2\" is looked for with the extensions %3 only; the %4 folder "
                          "has %5.")
        .arg(word, file.Name, file.Exts.join(QStringLiteral(", ")), FileKindFolderName(file.Kind),
            found.join(QStringLiteral(", ")));
}

QString UnrecognizedCommandText(const TCmdData &cmd)
{
    return QStringLiteral("Unrecognized command: ") + cmd.Name + QLatin1Char(' ')
        + cmd.Params.join(QStringLiteral(", "));
}

// Stands in as the handler when TLineTable::Prepare finds no entry for a name: the command is
// logged and the story runs on.
TRunState UnrecognizedCommand(TCommandContext &c, const TCmdData &cmd)
{
    c.Host.Log(UnrecognizedCommandText(cmd));
    return rsRunning;
}

// CheckItem passes this function to NeedLabel, and LabelNotFound builds its error from it, so both
// use one wording.
QString LabelNotFoundText(const QString &label)
{
    return QStringLiteral("Label not found: ") + label;
}

// Returns the error instead of throwing it, leaving the throw to the caller.
EQivError LabelNotFound(const QString &label)
{
    return EQivError(LabelNotFoundText(label));
}

EQivError Illegal(const char *command, const char *text)
{
    // "item" with "Not enough parametres." gives: Illegal "item". Not enough parametres.
    return EQivError(
        QStringLiteral("Illegal \"%1\". %2").arg(QLatin1String(command), QLatin1String(text)));
}

void ThrowIllegal(const char *command, const char *text)
{
    throw Illegal(command, text);
}

// The story's folder and its pages seen. The pages seen are a file of 64-bit keys, eight
// bytes each, little-endian; a damaged file counts as nothing seen.
#include "SaveStore.h"

#include <vector>

#include <QCryptographicHash>
#include <QFileInfo>

#include "FilenameUtils.h"
#include "KeptFiles.h"
#include "QivEngine.h"
#include "QivErrors.h"
#include "TextFiles.h"

namespace {

// Ties a script to one folder and remembers which page keys were met in it. SetStory derives a key
// from the script's product, or failing that from its path, turns the key into a folder name and
// loads that folder's seen pages. MarkSeen then changes only memory, and SaveSeen writes the set
// back. The path getters build on the same folder, so SetStory must run before any of them is
// useful.
const QString SeenFile = QStringLiteral("seen.dat");
const QString QuickFile = QStringLiteral("quick.qsave");
const QString ContinueFile = QStringLiteral("continue.qsave");

QString SlotFile(int slot)
{
    return QStringLiteral("slot-%1.qsave").arg(slot, 2, 10, QLatin1Char('0'));
}

// The product the script sets on its first @product line, as "company/name"; empty when
// there is none.
QString ProductOf(const QStringList &lines)
{
    // The prefix test is only a cheap filter: "@products" passes it too, so the parsed name is
    // compared again below. Lines that fail to parse are passed over.
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("@product"), Qt::CaseInsensitive)) {
            continue;
        }
        TCmdData cmd;
        try {
            ParseCommand(line, cmd);
        } catch (const EQivError &) {
            continue;
        }
        if (cmd.Name.compare(QLatin1String("product"), Qt::CaseInsensitive) != 0
            || cmd.Params.isEmpty()) {
            continue;
        }
        const bool withCompany = cmd.Params.size() > 1;
        const QString company = withCompany ? cmd.Params.at(0) : QString();
        const QString name = withCompany ? cmd.Params.at(1) : cmd.Params.at(0);
        if (!name.isEmpty()) {
            // A lone parameter is the name, so "@product Storm" gives "/Storm".
            return company + QLatin1Char('/') + name;
        }
    }
    return QString();
}

// Letters, digits and a few marks of a name, for a folder that a person can recognise.
QString Readable(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        if (c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'-' || c == u'_')) {
            out += c;
        } else if (!out.endsWith(u'_')) {
            // A run of other characters becomes one underscore: "café au lait" gives
            // "caf_au_lait".
            out += u'_';
        }
        if (out.size() >= 40) {
            break;
        }
    }
    return out.isEmpty() ? QStringLiteral("story") : out;
}

} // namespace

void TSaveStore::SetStory(const QStringList &lines, const QString &path)
{
    const QString product = ProductOf(lines);
    QString readable;
    if (!product.isEmpty()) {
        FKey = QStringLiteral("product:") + product.toCaseFolded();
        readable = product.section(QLatin1Char('/'), -1).toCaseFolded();
    } else {
        FKey = QStringLiteral("script:") + QFileInfo(path).absoluteFilePath();
        readable = QFileInfo(path).completeBaseName();
    }
    const QByteArray hash = QCryptographicHash::hash(FKey.toUtf8(), QCryptographicHash::Sha1);
    // Different names can read alike or be cut to the same 40 characters; the ten hash digits of
    // the full key keep their folders apart. Changing the key or this format would leave existing
    // saves behind.
    FFolder = AppDataFolder() + QStringLiteral("/QivParser/saves/") + Readable(readable)
        + QLatin1Char('-') + QString::fromLatin1(hash.toHex().left(10)) + QLatin1Char('/');
    // Needs FFolder set, and replaces the previous story's pages, including marks not yet saved.
    LoadSeen();
}

void TSaveStore::Clear()
{
    FKey.clear();
    FFolder.clear();
    FSeen.clear();
    FSeenDirty = false;
}

QString TSaveStore::SlotPath(int slot) const
{
    return FFolder + SlotFile(slot);
}

QString TSaveStore::QuickPath() const
{
    return FFolder + QuickFile;
}

QString TSaveStore::ContinuePath() const
{
    return FFolder + ContinueFile;
}

uint64_t TSaveStore::PageKey(const QString &text)
{
    // FNV-1a: the same in every run, unlike Qt's seeded hashes.
    uint64_t hash = 14695981039346656037ull;
    for (const QChar c : text) {
        // Mixes whole UTF-16 units and wraps modulo 2^64. The keys are stored on disk, so another
        // formula would forget every page seen.
        hash = (hash ^ c.unicode()) * 1099511628211ull;
    }
    return hash;
}

QStringList TSaveStore::FileNames()
{
    QStringList names { QuickFile, ContinueFile, SeenFile };
    for (int slot = 1; slot <= SlotCount; ++slot) {
        names.append(SlotFile(slot));
    }
    return names;
}

void TSaveStore::RemoveLeftovers() const
{
    if (HasStory()) {
        RemoveSaveLeftovers(FFolder, FileNames());
    }
}

void TSaveStore::MarkSeen(uint64_t page)
{
    // Only a new key sets the flag, so rereading pages causes no write.
    if (HasStory() && FSeen.insert(page).second) {
        FSeenDirty = true;
    }
}

void TSaveStore::LoadSeen()
{
    FSeen.clear();
    FSeenDirty = false;
    const QString path = FFolder + SeenFile;
    // Millions of pages at most; a larger file is not ours.
    const TFileBytes file = ReadRegularFile(path, qint64(64) << 20);
    if (file.Status != TFileBytes::Read) {
        // A missing file is normal for a story not yet saved and stays silent.
        if (file.Status != TFileBytes::Missing && FOnLog) {
            FOnLog(QStringLiteral("The pages seen in \"%1\" are not read: %2. No page counts as "
                                  "seen.")
                       .arg(path, file.Reason));
        }
        return;
    }
    // Inserted directly rather than through MarkSeen, so loading leaves the set clean.
    for (const uint64_t key : SeenPagesFrom(file.Bytes)) {
        FSeen.insert(key);
    }
}

void TSaveStore::SaveSeen()
{
    if (!FSeenDirty || !HasStory()) {
        return;
    }
    MakeFolder(FFolder);
    WriteKeptFile(FFolder + SeenFile,
        SeenPagesBytes(std::vector<uint64_t>(FSeen.cbegin(), FSeen.cend())), FileNames());
    // Cleared last: if the write throws, the next call tries again.
    FSeenDirty = false;
}

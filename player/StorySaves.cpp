/*
 * Turns the player's running story into a save and puts a save back, always against the story last
 * given to the store. StoryOpened has to run for a newly opened script first, since saving and
 * loading both ask the store whether it has a story, and loading compares its key. Make copies the
 * state and shortens the file names in it. LoadFrom goes the other way on a private copy: it finds
 * the files, decodes the pictures, moves the line numbers, and hands the result to the runtime as
 * its last step.
 */
#include "StorySaves.h"

#include <QFileInfo>

#include "FilenameUtils.h"
#include "LineMap.h"
#include "PictureLoader.h"
#include "QivErrors.h"
#include "StoryPlayer.h"
#include "TextMarkup.h"

namespace {

// Gives each record in record (and record itself) that names a picture file the picture
// decoded from it, in its decoded field; its Decoded() then makes what it draws from it.
template <typename R> void SetDecodedPictures(R &record)
{
    // One picture serves the record at this level. Nested records and list items recurse with a
    // picture of their own, and if two fields here named picture files, the later one would win.
    QImage picture;
    bool decoded = false;
    auto decode = [&](const char *, auto &field, TFieldTraits traits = {}) {
        using F = std::remove_reference_t<decltype(field)>;
        if constexpr (FieldRecord<F>) {
            SetDecodedPictures(field);
        } else if constexpr (IsFieldList<F>) {
            if constexpr (FieldRecord<FieldListItem<F>>) {
                for (auto &item : field) {
                    SetDecodedPictures(item);
                }
            }
        } else if constexpr (std::is_same_v<F, QString>) {
            if (traits.File == TFileKind::Picture && !field.isEmpty()) {
                picture = LoadPicture(field);
                decoded = true;
            }
        }
    };
    R::Fields(record, decode);
    if (!decoded) {
        return;
    }
    auto give = [&picture](const char *, auto &field, TFieldTraits traits = {}) {
        // The lambda is compiled for each field type, so the assignment needs a compile-time test;
        // a plain if would not build for a QString field.
        if constexpr (std::is_same_v<std::remove_reference_t<decltype(field)>, QImage>) {
            if (traits.Decoded) {
                field = picture;
            }
        }
    };
    R::Fields(record, give);
    // A record type without Decoded() still compiles, as the call is dropped for it.
    if constexpr (requires { record.Decoded(); }) {
        record.Decoded();
    }
}

// A canvas that keeps the words drawn and measures every letter the same.
class TWordsCanvas : public TTextCanvas
{
public:
    QRect MeasureText(QStringView text, QPoint at) override
    {
        // Three letters measure 24 by 16. FirstWords wants the words and not their real size, so
        // no font is needed.
        return QRect(at, QSize(static_cast<int>(text.size()) * 8, 16));
    }

    void DrawText(QStringView text, QPoint /*at*/, const QRect & /*clip*/) override
    {
        Words.append(text.toString());
    }

    QStringList Words;
};

} // namespace

TStorySaves::TStorySaves(TStoryPlayer &player)
    : FPlayer(player)
{ }

void TStorySaves::StoryOpened()
{
    const TQivParser &doc = FPlayer.Runtime().Document();
    // A document with no path or no lines gives a save nothing to belong to, so the store is
    // emptied instead.
    if (doc.ScriptPath().isEmpty() || doc.LineCount() == 0) {
        FStore.Clear();
        return;
    }
    FStore.SetStory(doc.Lines(), doc.ScriptPath());
}

QString TStorySaves::FirstWords(const QString &text, int maxChars)
{
    TWordsCanvas canvas;
    int penX = 0, penY = 0;
    try {
        DrawMarkupText(
            canvas, text, TRect { 0, 0, 1 << 20, 1 << 20 }, int(text.size()), penX, penY);
    } catch (const EQivError &) {
        // Faulty markup: the words up to it.
    }
    QString words = canvas.Words.join(QLatin1Char(' ')).simplified();
    words.remove(QLatin1Char('&'));
    if (words.size() > maxChars) {
        // The cut may fall inside a word, so the last piece is dropped: with maxChars 12, "The
        // quick brown fox" is cut to "The quick br" and ends as "The quick…".
        words = words.left(maxChars).section(QLatin1Char(' '), 0, -2) + QStringLiteral("…");
    }
    return words;
}

TSaveData TStorySaves::Make() const
{
    TSaveData data;
    data.State = FPlayer.Runtime().TakeState();
    // The whole script goes along, because LoadFrom compares it with the present one and maps old
    // line numbers to new ones through it.
    data.ScriptLines = FPlayer.Runtime().Document().Lines();
    TSaveInfo &info = data.Info;
    info.Story = FStore.StoryKey();
    info.Script = QFileInfo(FPlayer.Runtime().Document().ScriptPath()).absoluteFilePath();
    info.Time = QDateTime::currentDateTimeUtc();
    info.Chapter = data.State.Chapter;
    info.Section = data.State.Section;
    info.Words = FirstWords(data.State.TextBox.Text);
    const QImage frame = FPlayer.Composer().FrameForReader();
    // Without a frame the thumbnail stays a null image and the save is still made.
    if (!frame.isNull()) {
        info.Thumbnail = frame.scaled(TSaveFile::ThumbnailWidth, TSaveFile::ThumbnailHeight,
            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Files inside the story's folder are kept relative to it, so the folder may move.
    const QString folder = FPlayer.Runtime().Document().ScriptFolder();
    ForEachFileField(data.State, [&](QString &file, TFileKind /*kind*/) {
        // Only the copy in data changes. With the folder "/tales/", the name "/tales/img/a.png"
        // becomes "img/a.png", which LoadFrom completes again through InFolder; a name outside the
        // folder stays whole.
        if (!folder.isEmpty() && file.startsWith(folder)) {
            file = file.mid(folder.size());
        }
    });
    return data;
}

void TStorySaves::SaveTo(const QString &path)
{
    if (!FStore.HasStory()) {
        throw EQivError(QStringLiteral("No story is open to save."));
    }
    // Made before the disk is touched, so a failure while taking the state leaves an earlier save
    // at path as it was.
    const TSaveData data = Make();
    MakeFolder(QFileInfo(path).absolutePath());
    FStore.RemoveLeftovers();
    TSaveFile::Write(path, data);
}

void TStorySaves::LoadFrom(const QString &path)
{
    if (!FStore.HasStory()) {
        throw EQivError(QStringLiteral("No story is open to load a save into."));
    }
    const TQivParser &doc = FPlayer.Runtime().Document();
    TSaveData data = TSaveFile::Load(path, TSaveFile::LimitFor(doc.Lines()));
    // Later messages fill in their own literal before joining it to this text, so a "%1" inside
    // path is not taken for a place marker.
    const QString text = QStringLiteral("Cannot load the save \"%1\": ").arg(path);
    if (data.Info.Story != FStore.StoryKey()) {
        throw EQivError(
            text + QStringLiteral("it was made by another story (%1).").arg(data.Info.Script));
    }
    TStoryState &state = data.State;

    // Every file is found and every picture decoded before anything changes.
    QStringList missing;
    QStringList outside;
    // Held until they are given to the state, so that they are decoded once.
    QList<QImage> pictures;
    const QString folder = doc.ScriptFolder();
    // Bad names are collected instead of thrown one by one, so a single message can list them all.
    // A return here only moves on to the next field.
    ForEachFileField(state, [&](QString &file, TFileKind kind) {
        if (file.isEmpty()) {
            return;
        }
        // A story reads nothing outside its folder, whatever a save names.
        if (LeavesFolder(folder, folder, file)) {
            outside.append(file);
            return;
        }
        // Kept because file becomes a full path on the next line, while the message should show
        // the name as saved.
        const QString named = file;
        file = InFolder(folder, file);
        if (!FileExists(file)) {
            missing.append(named);
            return;
        }
        if (kind == TFileKind::Picture) {
            try {
                pictures.append(LoadPicture(file));
            } catch (const EQivError &e) {
                missing.append(named + QStringLiteral(" (") + e.Message() + QLatin1Char(')'));
            }
        }
    });
    if (!outside.isEmpty()) {
        throw EQivError(text
            + QStringLiteral("it names files outside the story's folder: %1.")
                  .arg(outside.join(QStringLiteral(", "))));
    }
    if (!missing.isEmpty()) {
        throw EQivError(text
            + QStringLiteral("it names files that are no longer there or cannot be read: %1.")
                  .arg(missing.join(QStringLiteral(", "))));
    }
    // Has to follow the loop above: it loads each picture from the name as it stands in the state,
    // which is a full path only now.
    SetDecodedPictures(state);

    // The place, found again in a script edited since the save.
    if (data.ScriptLines != doc.Lines()) {
        const TLineMap map(data.ScriptLines, doc.Lines());
        QString label;
        // PlaceOf gives a line to go on from even when the saved one is gone, and label then helps
        // to describe it; LineOf, below zero for a lost line, tells the two cases apart.
        const int line = map.PlaceOf(state.Place.Line, &label);
        if (map.LineOf(state.Place.Line) < 0) {
            FPlayer.Log(QStringLiteral("The saved line %1 is gone from the script; the story goes "
                                       "on from %2.")
                            .arg(QString::number(state.Place.Line + 1),
                                TLineMap::FallbackText(label, line)));
            // Whatever the story waited for there is gone with the line.
            state.RunState = rsRunning;
            state.WaitMs = 0;
            state.MenuBox.Visible = false;
            state.MenuItems.clear();
        } else if (line != state.Place.Line) {
            FPlayer.Log(QStringLiteral("The saved line %1 is now line %2.")
                            .arg(QString::number(state.Place.Line + 1), QString::number(line + 1)));
        }
        state.Place.Line = line;
        // Return places move with the script too, or a return would land on whatever now stands at
        // the old number.
        for (int &back : state.Place.Stack) {
            back = map.PlaceOf(back);
        }
    }
    // Checked for an unchanged script as well, since the number comes from a file. LineCount
    // itself is allowed, as the place after the last line: with 10 lines, 12 becomes 10.
    state.Place.Line = std::clamp(state.Place.Line, 0, doc.LineCount());
    for (int &back : state.Place.Stack) {
        back = std::clamp(back, 0, doc.LineCount());
    }

    FPlayer.Runtime().RestoreState(state);
}

QList<TStorySaves::TSlot> TStorySaves::Slots() const
{
    QList<TSlot> slots;
    for (int i = 1; i <= TSaveStore::SlotCount; ++i) {
        // Added before any test, so slot i is at index i - 1 even when it is empty. The reference
        // is good only until the next emplace_back.
        TSlot &slot = slots.emplace_back();
        const QString path = FStore.SlotPath(i);
        if (!FStore.HasStory() || !FileExists(path)) {
            continue;
        }
        try {
            slot.Info = TSaveFile::ReadInfo(path);
        } catch (const EQivError &e) {
            // Keeps what follows the last quote and colon, so a message ending in "slot": it is
            // damaged. leaves "it is damaged."; a message without that mark is kept whole.
            slot.Problem = e.Message().section(QStringLiteral("\": "), -1);
        }
    }
    return slots;
}

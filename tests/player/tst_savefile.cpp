// The save file: what is written is read back field for field, and a file that is cut
// short, changed, of a newer format or not a save at all is refused with its reason. A
// hostile file costs no more memory than an honest one: its counts, its compressed script
// text and its thumbnail are refused before anything is allocated for them.
#include <csignal>
#include <functional>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "ExploreStates.h"
#include "QivErrors.h"
#include "SaveFields.h"
#include "SaveFile.h"
#include "SaveFixtures.h"
#include "SaveStore.h"
#include "TestHelpers.h"
#include "bench/ProcessStatus.h"

class TstSaveFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip();
    void everyFieldRoundTrips_data();
    void everyFieldRoundTrips();
    void newerMinorVersionIsRead();
    void badFilesAreRefused_data();
    void badFilesAreRefused();
    void scriptTextBombs_data();
    void scriptTextBombs();
    void hugeCounts_data();
    void hugeCounts();
    void storiesLoadTheirOwnSaves_data();
    void storiesLoadTheirOwnSaves();
    void summaryAlone_data();
    void summaryAlone();
    void thumbnails_data();
    void thumbnails();
    void aFailedWriteKeepsTheOldFile();
    void storyFolders();

private:
    QTemporaryDir FDir;
};

namespace {

// roundTrip compares some fields with literals instead of this data, such as zoom 150, Shown 4 and
// WaitMs 1500, so a value changed here may have to change there too.
TSaveData Sample()
{
    TSaveData data;
    data.Info.Story = "script:/stories/a.qiv";
    data.Info.Script = "/stories/a.qiv";
    data.Info.Time = QDateTime(QDate(2026, 12, 16), QTime(10, 30), Qt::UTC);
    data.Info.Chapter = "Chapter 1";
    data.Info.Section = "Dawn";
    data.Info.Words = "The gulls came";
    data.Info.Thumbnail = QImage(8, 6, QImage::Format_RGB32);
    // A QImage made from a size starts with undefined pixels; the fill gives the thumbnail the
    // same content on each call.
    data.Info.Thumbnail.fill(Qt::red);
    data.ScriptLines = QStringList { "#start", "@set a, 1", "The gulls came." };
    TStoryState &st = data.State;
    st.Place = TDocPlace { 2, { 7, 9 } };
    // Of the three, gEnding must not come back: roundTrip expects a and b alone, in this order.
    st.Variables = { { "a", 1 }, { "gEnding", 3 }, { "b", -5 } };
    st.Background.File = "/stories/images/quay.png";
    st.Background.Color = 0x102030;
    st.Background.Zoom = 150;
    st.Background.TintAlpha = 80;
    TScreenObjectState button;
    button.Button = true;
    button.Name = "b1";
    button.File = "/stories/images/btn.bmp";
    button.Bitmap = true;
    button.Key = 0xFFFFFF;
    button.Transparent = true;
    button.Position = QPoint(10, 20);
    button.FrameWidth = 40;
    button.Target = "harbour";
    st.ScreenObjects = { button };
    st.Characters = { TCharData { "Mira", { TCharPose { "calm", "mira.png", clNone } } } };
    st.Pose = TPoseState { "Mira", "/stories/images/mira.png", clNone, QImage() };
    st.TextBox.Text = "The gulls came.";
    st.TextBox.Shown = 4;
    st.TextBox.Name = "Mira";
    st.TextBox.NameShown = true;
    st.TextBox.BoxRect = TRect { 10, 500, 1014, 760 };
    st.TextBox.Font = TFont { "Serif", 18, 0xFFFFFF, true, false, false, false };
    st.TextBox.Box.Size = QSize(500, 100);
    st.MenuBox.Items = { "Stay", "Go" };
    st.MenuBox.Selected = 1;
    st.MenuItems = { { "Stay", "stay" }, { "Go", "go" } };
    st.Title = "Keeper's log";
    st.Chapter = "Chapter 1";
    // Filled by position: 12345 is read back as MusicMs and the closing 250 as EffectMs, so a
    // member inserted into TSoundState shifts the values here.
    st.Sound = TSoundState { "/stories/music/sea.ogg", 200, 12345, "/stories/sound/wind.wav", true,
        90, "/stories/sound/bell.wav", 120, 250 };
    st.RunState = rsWaitDelay;
    st.WaitMs = 1500;
    st.InTextBlock = true;
    return data;
}

// The message work fails with; empty when it does not.
QString Refusal(const std::function<void()> &work)
{
    try {
        work();
    } catch (const EQivError &e) {
        return e.Message();
    }
    return QString();
}

// What a piece of work failed with, and what it cost in MB: how far the resident memory and
// the address space rose while it ran.
struct TCost
{
    QString Message;
    qint64 ResidentMb = -1;
    qint64 ReservedMb = -1;
};

// Runs work in a copy of this process: a fork starts both peaks afresh, so that what it
// costs is measured whatever ran before. Its address space may grow by 3 GB at most, so that
// a runaway cannot take the machine; a reservation that passes it counts as out of memory.
TCost CostOf(const std::function<void()> &work)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const qint64 resident = StatusKb("VmRSS:");
        const qint64 size = StatusKb("VmSize:");
        const rlimit limit { rlim_t(size + (3 << 20)) << 10, RLIM_INFINITY };
        ::setrlimit(RLIMIT_AS, &limit);
        QString message;
        try {
            message = Refusal(work);
        } catch (const std::bad_alloc &) {
            message = "out of memory";
        }
        const QByteArray out = QByteArray::number((StatusKb("VmHWM:") - resident) >> 10) + ' '
            + QByteArray::number((StatusKb("VmPeak:") - size) >> 10) + ' ' + message.toUtf8();
        const ssize_t written = ::write(fds[1], out.constData(), size_t(out.size()));
        ::_exit(written == out.size() ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray said;
    char buffer[4096];
    for (ssize_t n = 0; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const QList<QByteArray> parts = said.split(' ');
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || parts.size() < 3) {
        return {};
    }
    return TCost { QString::fromUtf8(said.mid(parts[0].size() + parts[1].size() + 2)),
        parts[0].toLongLong(), parts[1].toLongLong() };
}

// A cost within budgetMb of memory, resident and reserved.
bool Within(const TCost &cost, qint64 budgetMb)
{
    return cost.ResidentMb >= 0 && cost.ResidentMb < budgetMb && cost.ReservedMb >= 0
        && cost.ReservedMb < budgetMb;
}

QByteArray Said(const TCost &cost)
{
    return QString("resident %1 MB, reserved %2 MB")
        .arg(cost.ResidentMb)
        .arg(cost.ReservedMb)
        .toUtf8();
}

// A field of a tagged body as the writer writes it.
template <typename T> QByteArray FieldOf(std::string_view name, const T &value)
{
    TSaveWriter out(0);
    out.Field(name, value);
    // After the minor version.
    return out.Body().mid(4);
}

template <typename T> QByteArray Encoded(const T &value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << value;
    return bytes;
}

QByteArray Png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Text of 256 MB compressed to a quarter of a megabyte, made once: each case states its own
// size in front of it.
QByteArray TextBomb(quint32 stated)
{
    static const QByteArray bomb = CompressedFill(qint64(256) << 20, 'a', 0);
    QByteArray bytes = bomb;
    qToBigEndian<quint32>(stated, bytes.data());
    return bytes;
}

// Walks every field of a state that holds a value, by its path as the field lists name it
// (each item of a list of records in turn), and changes the one numbered Target.
struct TLeafWalker
{
    struct TLeaf
    {
        QString Path;
        // Whether the field decides what the story does next, and is saved, all the way down.
        bool Decides = false;
        bool Saved = false;
    };

    int Target = -1;
    QList<TLeaf> Leaves;

    template <typename R> void Walk(R &record, const QString &path, bool decides, bool saved)
    {
        auto visit = [&](const char *name, auto &field, TFieldTraits traits = {}) {
            Visit(field, path + QLatin1String(name), decides && traits.Decides,
                saved && traits.Saved);
        };
        R::Fields(record, visit);
    }

    template <typename F> void Visit(F &field, const QString &path, bool decides, bool saved)
    {
        if constexpr (FieldRecord<F>) {
            Walk(field, path + '.', decides, saved);
        } else if constexpr (IsFieldList<F> && FieldRecord<FieldListItem<F>>) {
            for (qsizetype i = 0; i < field.size(); ++i) {
                auto &item = field[i];
                auto inKey = [&item] {
                    if constexpr (requires { item.InKey(); }) {
                        return item.InKey();
                    }
                    return true;
                };
                bool inSave = true;
                if constexpr (requires { item.InSave(); }) {
                    inSave = item.InSave();
                }
                // A field of an item decides when the item counts in the key, or comes to
                // count by the change (an image made a button).
                const bool counted = inKey();
                const qsizetype first = Leaves.size();
                Walk(item, path + QStringLiteral("[%1].").arg(i), decides, saved && inSave);
                const bool counts = counted || inKey();
                for (qsizetype leaf = first; leaf < Leaves.size(); ++leaf) {
                    Leaves[leaf].Decides = Leaves[leaf].Decides && counts;
                }
            }
        } else {
            if (Leaves.size() == Target) {
                Change(field);
            }
            Leaves.append(TLeaf { path, decides, saved });
        }
    }

    template <typename F> static void Change(F &field)
    {
        if constexpr (std::is_same_v<F, bool>) {
            field = !field;
        } else if constexpr (std::is_same_v<F, TRunState>) {
            field = field == rsWaitButton ? rsWaitClick : rsWaitButton;
        } else if constexpr (std::is_arithmetic_v<F>) {
            field += 1;
        } else if constexpr (std::is_same_v<F, QString>) {
            field += QStringLiteral("x");
        } else if constexpr (std::is_same_v<F, QPoint>) {
            field += QPoint(1, 2);
        } else if constexpr (std::is_same_v<F, QSize>) {
            field += QSize(1, 2);
        } else if constexpr (std::is_same_v<F, QImage>) {
            field = QImage(2, 2, QImage::Format_RGB32);
            field.fill(Qt::green);
        } else {
            field.append(typename F::value_type {});
        }
    }
};

// A state with an item in every list (a button and an image among the screen objects) and
// the locals alone, as a save reads it.
TStoryState FullState()
{
    TStoryState st = Sample().State;
    TScreenObjectState image;
    image.Name = "gull";
    image.File = "/stories/images/gull.png";
    st.ScreenObjects.append(image);
    st.Variables = { { "a", 1 }, { "b", -5 } };
    st.LocalsOnly = true;
    st.Characters.first().Poses.first().FileName = "images/mira.png";
    return st;
}

} // namespace

void TstSaveFile::roundTrip()
{
    const TSaveData data = Sample();
    // No file is involved, so a failure here lies in the format and not in the disk.
    const TSaveData back = TSaveFile::Read(TSaveFile::Bytes(data));
    QCOMPARE(back.Info.Story, data.Info.Story);
    QCOMPARE(back.Info.Time, data.Info.Time);
    QCOMPARE(back.Info.Words, data.Info.Words);
    QCOMPARE(back.Info.Thumbnail.size(), QSize(8, 6));
    QCOMPARE(back.ScriptLines, data.ScriptLines);
    const TStoryState &st = back.State;
    QCOMPARE(st.Place, data.State.Place);
    // Globals have their own file: a save keeps the locals.
    QCOMPARE(st.Variables, (QList<TQivVariable> { { "a", 1 }, { "b", -5 } }));
    QCOMPARE(st.Background.File, data.State.Background.File);
    QCOMPARE(st.Background.Zoom, 150.0);
    // A failed QCOMPARE leaves the test, so first() below is not reached with an empty list.
    QCOMPARE(st.ScreenObjects.size(), 1);
    QCOMPARE(st.ScreenObjects.first().Target, QString("harbour"));
    QCOMPARE(st.ScreenObjects.first().Position, QPoint(10, 20));
    QVERIFY(st.ScreenObjects.first().Transparent);
    QCOMPARE(st.Characters, data.State.Characters);
    QCOMPARE(st.Pose.File, data.State.Pose.File);
    QCOMPARE(st.TextBox.Text, data.State.TextBox.Text);
    QCOMPARE(st.TextBox.Shown, 4);
    QCOMPARE(st.TextBox.Font, data.State.TextBox.Font);
    QCOMPARE(st.TextBox.BoxRect, data.State.TextBox.BoxRect);
    QCOMPARE(st.MenuItems, data.State.MenuItems);
    QCOMPARE(st.MenuBox.Selected, 1);
    QCOMPARE(st.Sound.MusicMs, 12345);
    QCOMPARE(st.Sound.BgSound, data.State.Sound.BgSound);
    QCOMPARE(st.Sound.EffectMs, 250.0);
    QCOMPARE(st.RunState, rsWaitDelay);
    QCOMPARE(st.WaitMs, 1500u);
    QVERIFY(st.InTextBlock);
}

void TstSaveFile::everyFieldRoundTrips_data()
{
    QTest::addColumn<int>("index");
    TStoryState st = FullState();
    TLeafWalker walker;
    walker.Walk(st, QString(), true, true);
    for (qsizetype i = 0; i < walker.Leaves.size(); ++i) {
        QTest::addRow("%s", qPrintable(walker.Leaves.at(i).Path)) << int(i);
    }
}

// Each field changed in turn is saved and read back as it was (a field kept out of saves
// comes back as before), and changes the explorer's key if and only if it decides what the
// story does next.
void TstSaveFile::everyFieldRoundTrips()
{
    QFETCH(int, index);
    const TStoryState before = FullState();
    TSaveData data = Sample();
    data.State = before;
    TLeafWalker walker;
    walker.Target = index;
    walker.Walk(data.State, QString(), true, true);
    const bool decides = walker.Leaves.at(index).Decides;
    const bool saved = walker.Leaves.at(index).Saved;
    const TStoryState &changed = data.State;
    QVERIFY(!(changed == before));
    const TStoryState back = TSaveFile::Read(TSaveFile::Bytes(data)).State;
    QVERIFY(back == (saved ? changed : before));
    QCOMPARE(StateDigest(changed, {}) != StateDigest(before, {}), decides);
}

void TstSaveFile::newerMinorVersionIsRead()
{
    // As a later version of this format would write it: a section this one does not know
    // before the state, and in the state fields it does not know: a record, and a value of a
    // type it does not know.
    const TSaveData data = Sample();
    TSaveWriter out(TSaveFile::MinorVersion + 1);
    out.Record("summary", [&] {
        out.Fields(data.Info);
        out.Field("thumbnail", Png(data.Info.Thumbnail));
    });
    out.Record(
        "script", [&] { out.Field("lines", qCompress(data.ScriptLines.join('\n').toUtf8())); });
    out.Record("logbook", [&] {
        out.Field("entries", QStringList { "fog at dawn", "two ships" });
        out.Field("thumbnail", QByteArray(300, 'x'));
    });
    out.Record("state", [&] {
        out.Field("tide", qint32(7));
        out.Fields(data.State);
        out.Record("weather", [&] { out.Field("state", QString("fog")); });
    });
    QByteArray body = out.Body();
    const qsizetype tide = body.indexOf(FieldOf("tide", qint32(7)));
    QVERIFY(tide > 0);
    body[tide + 1 + 4] = char(99);
    const QByteArray bytes = TSaveFile::Sealed(body);
    const TSaveData back = TSaveFile::Read(bytes);
    const TSaveData same = TSaveFile::Read(TSaveFile::Bytes(data));
    QVERIFY(back.State == same.State);
    QCOMPARE(back.ScriptLines, data.ScriptLines);
    QCOMPARE(back.Info.Words, data.Info.Words);
    QCOMPARE(back.Info.Thumbnail.size(), data.Info.Thumbnail.size());
    const QString path = FDir.filePath("newer.qsave");
    QVERIFY(WriteFileAt(path, bytes));
    QCOMPARE(TSaveFile::ReadInfo(path).Story, data.Info.Story);
}

void TstSaveFile::badFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // Whether the slot page, which reads the header and the summary alone, sees it too.
    QTest::addColumn<bool>("inSummary");
    const QByteArray good = TSaveFile::Bytes(Sample());
    QTest::addRow("empty") << QByteArray() << "it is not a QivParser save." << true;
    QTest::addRow("another file") << QByteArray("#start\n@bg red\n")
                                  << "it is not a QivParser save." << true;
    QTest::addRow("cut in the header") << good.left(5) << "it is cut short." << true;
    QTest::addRow("cut in the body") << good.left(good.size() / 2) << "it is cut short." << true;
    QTest::addRow("cut in the hash") << good.chopped(1) << "it is cut short." << true;
    QByteArray changed = good;
    changed[good.size() / 2] = char(changed[good.size() / 2] ^ 0x01);
    QTest::addRow("one bit changed") << changed << "it was changed after it was written." << false;
    QTest::addRow("bytes added") << good + "x"
                                 << "it was changed after it was written." << true;
    QByteArray newer = good;
    qToBigEndian<quint32>(TSaveFile::Version + 1, newer.data() + 8);
    QTest::addRow("newer version")
        << newer
        << QString("it was made by a newer version of QivParser (save format %1; this version "
                   "reads up to %2).")
               .arg(TSaveFile::Version + 1)
               .arg(TSaveFile::Version)
        << true;
    QByteArray huge = good;
    qToBigEndian<quint32>(0xFFFFFFF0u, huge.data() + 12);
    QTest::addRow("length past any save") << huge << "it is damaged." << true;
    // A header that promises 200 MB is cut short without reading them.
    QByteArray promising = good;
    qToBigEndian<quint32>(200u << 20, promising.data() + 12);
    QTest::addRow("length past the file") << promising << "it is cut short." << true;
    QTest::addRow("script text cut short")
        << WithField(good, TPackedField::ScriptText, qCompress(QByteArray(5000, 'x')).chopped(3))
        << "it is damaged." << false;
    QTest::addRow("script text not compressed")
        << WithField(good, TPackedField::ScriptText, QByteArray("\0\0\0\x06#start", 10))
        << "it is damaged." << false;
}

void TstSaveFile::badFilesAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QFETCH(bool, inSummary);
    QCOMPARE(Refusal([&] { TSaveFile::Read(bytes); }), reason);
    const QString path = FDir.filePath("bad.qsave");
    QVERIFY(WriteFileAt(path, bytes));
    const QString said = "Cannot load the save \"" + path + "\": " + reason;
    QCOMPARE(Refusal([&] { TSaveFile::Load(path); }), said);
    if (inSummary) {
        QCOMPARE(Refusal([&] { TSaveFile::ReadInfo(path); }), said);
    }
}

void TstSaveFile::scriptTextBombs_data()
{
    QTest::addColumn<QByteArray>("packed");
    QTest::addColumn<qint64>("limitBytes");
    // What reading may cost, in MB; the file itself is a quarter of a megabyte.
    QTest::addColumn<qint64>("budgetMb");
    const qint64 mb = 1 << 20;
    const qint64 defaultLimit = TSaveLimit::DefaultScriptBytes;
    QTest::addRow("256 MB stated as such") << TextBomb(256 << 20) << defaultLimit << qint64(16);
    QTest::addRow("256 MB stated as 1 MB") << TextBomb(1 << 20) << defaultLimit << qint64(16);
    QTest::addRow("256 MB stated at the limit") << TextBomb(16 << 20) << 16 * mb << qint64(40);
    // Within the limit of bytes, but eight million lines.
    QTest::addRow("8 MB of line feeds")
        << CompressedFill(8 * mb, '\n', 8 << 20) << defaultLimit << qint64(40);
}

void TstSaveFile::scriptTextBombs()
{
    QFETCH(QByteArray, packed);
    QFETCH(qint64, limitBytes);
    QFETCH(qint64, budgetMb);
    const QByteArray bytes
        = WithField(TSaveFile::Bytes(Sample()), TPackedField::ScriptText, packed);
    TSaveLimit limit;
    limit.ScriptBytes = limitBytes;
    const TCost cost = CostOf([&] { TSaveFile::Read(bytes, limit); });
    QCOMPARE(cost.Message, QString("it is damaged."));
    QVERIFY2(Within(cost, budgetMb), Said(cost).constData());
}

void TstSaveFile::hugeCounts_data()
{
    QTest::addColumn<QByteArray>("good");
    QTest::addColumn<quint32>("was");
    // Each count stands before the first item, which is named so that it is found; in a
    // tagged body, an item of a list of records begins with its length.
    QTest::addColumn<int>("gap");
    QTest::addColumn<QByteArray>("after");
    TSaveData data = Sample();
    TStoryState &st = data.State;
    st.Place.Stack = { 0x5A5A0001, 0x5A5A0002 };
    st.Variables = { { "localMarker", 1 } };
    st.ScreenObjects.first().Name = "buttonMarker";
    st.Characters = { TCharData { "characterMarker", { TCharPose { "poseMarker", "a.png", 0 } } } };
    st.MenuBox.Items = { "captionMarker", "Go" };
    st.MenuItems = { { "itemMarker", "stay" } };
    const QByteArray good = TSaveFile::Bytes(data);
    QTest::addRow("call stack") << good << 2u << 0 << Encoded(qint32(0x5A5A0001));
    QTest::addRow("locals") << good << 1u << 4 << FieldOf("name", QString("localMarker"));
    QTest::addRow("screen objects")
        << good << 1u << 4 << FieldOf("button", true) + FieldOf("name", QString("buttonMarker"));
    QTest::addRow("characters") << good << 1u << 4 << FieldOf("name", QString("characterMarker"));
    QTest::addRow("poses") << good << 1u << 4 << FieldOf("name", QString("poseMarker"));
    QTest::addRow("menu captions") << good << 2u << 0 << Encoded(QString("captionMarker"));
    QTest::addRow("menu items") << good << 1u << 4 << FieldOf("caption", QString("itemMarker"));
    // The first version's body, in the quick slot of its fixtures: a character with a pose,
    // an image and a menu.
    QFile quick(QIV_SOURCE_DIR "/tests/fixtures/saves-v1/quick.qsave");
    QVERIFY(quick.open(QIODevice::ReadOnly));
    const QByteArray first = quick.readAll();
    QTest::addRow("format 1: locals") << first << 1u << 0 << Encoded(QString("count"));
    QTest::addRow("format 1: screen objects")
        << first << 1u << 0 << Encoded(false) + Encoded(QString("buoy"));
    QTest::addRow("format 1: characters") << first << 1u << 0 << Encoded(QString("Anna"));
    QTest::addRow("format 1: poses")
        << first << 1u << 0 << Encoded(QString()) + Encoded(QString("anna.png"));
    QTest::addRow("format 1: menu captions") << first << 2u << 0 << Encoded(QString("Stay"));
    QTest::addRow("format 1: menu items")
        << first << 2u << 0 << Encoded(QString("Stay")) + Encoded(QString("stay"));
}

void TstSaveFile::hugeCounts()
{
    QFETCH(QByteArray, good);
    QFETCH(quint32, was);
    QFETCH(int, gap);
    QFETCH(QByteArray, after);
    QCOMPARE(Refusal([&] { TSaveFile::Read(good); }), QString());
    // 64 million items, a quarter to two gigabytes to reserve, from a file of a few kilobytes;
    // and the most a count can say.
    for (const quint32 count : { 0x04000000u, 0xFFFFFFFFu }) {
        const QByteArray bytes = WithCount(good, was, after, count, gap);
        QVERIFY(bytes != good);
        const TCost cost = CostOf([&] { TSaveFile::Read(bytes); });
        QCOMPARE(cost.Message, QString("it is damaged."));
        QVERIFY2(Within(cost, 16), Said(cost).constData());
    }
}

void TstSaveFile::storiesLoadTheirOwnSaves_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addRow("more lines than the default")
        << QStringList(TSaveLimit::DefaultScriptLines + 1000, QString("@wait 1"));
    // Two bytes a letter in UTF-8: 66 MB.
    QTest::addRow("more text than the default") << QStringList { QString(33 << 20, QChar(0xE9)) };
}

void TstSaveFile::storiesLoadTheirOwnSaves()
{
    QFETCH(QStringList, script);
    TSaveData data = Sample();
    data.ScriptLines = script;
    const QByteArray bytes = TSaveFile::Bytes(data);
    // Without the script it was made on, the text is more than any save brings.
    QCOMPARE(Refusal([&] { TSaveFile::Read(bytes); }), QString("it is damaged."));
    TSaveData back;
    QCOMPARE(
        Refusal([&] { back = TSaveFile::Read(bytes, TSaveFile::LimitFor(script)); }), QString());
    QVERIFY(back.ScriptLines == script);
}

void TstSaveFile::summaryAlone_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = TSaveFile::Bytes(Sample());
    QTest::addRow("script text of 256 MB")
        << WithField(good, TPackedField::ScriptText, TextBomb(256 << 20));
    QTest::addRow("script text of garbage")
        << WithField(good, TPackedField::ScriptText, QByteArray(3000, '\x5A'));
    // The summary and the script text, then nothing a save holds.
    const TSaveInfo info = Sample().Info;
    TSaveWriter tagged(TSaveFile::MinorVersion);
    tagged.Record("summary", [&] {
        tagged.Fields(info);
        tagged.Field("thumbnail", Png(info.Thumbnail));
    });
    tagged.Record("script", [&] { tagged.Field("lines", qCompress("#start")); });
    QTest::addRow("state of garbage")
        << TSaveFile::Sealed(tagged.Body() + QByteArray(4000, '\xFF'));
    QTest::addRow("state of garbage, format 1") << SaveOf(Encoded(info.Story) + Encoded(info.Script)
        + Encoded(info.Time) + Encoded(info.Chapter) + Encoded(info.Section) + Encoded(info.Words)
        + Encoded(Png(info.Thumbnail)) + Encoded(qCompress("#start")) + QByteArray(4000, '\xFF'));
}

void TstSaveFile::summaryAlone()
{
    QFETCH(QByteArray, bytes);
    // The slot page and the quick slot's menu show the summary; loading refuses the save.
    const QString path = FDir.filePath("slot-01.qsave");
    QVERIFY(WriteFileAt(path, bytes));
    QCOMPARE(Refusal([&] { TSaveFile::Load(path); }),
        "Cannot load the save \"" + path + "\": it is damaged.");
    const TCost cost = CostOf([&] { TSaveFile::ReadInfo(path); });
    QCOMPARE(cost.Message, QString());
    QVERIFY2(Within(cost, 16), Said(cost).constData());
    const TSaveInfo info = TSaveFile::ReadInfo(path);
    const TSaveInfo sample = Sample().Info;
    QCOMPARE(info.Story, sample.Story);
    QCOMPARE(info.Script, sample.Script);
    QCOMPARE(info.Time, sample.Time);
    QCOMPARE(info.Chapter, sample.Chapter);
    QCOMPARE(info.Section, sample.Section);
    QCOMPARE(info.Words, sample.Words);
    QCOMPARE(info.Thumbnail.size(), QSize(8, 6));
}

void TstSaveFile::thumbnails_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<QSize>("loaded");
    QTest::addColumn<QSize>("summary");
    QImage thumbnail(TSaveFile::ThumbnailWidth, TSaveFile::ThumbnailHeight, QImage::Format_RGB32);
    thumbnail.fill(Qt::blue);
    QTest::addRow("a thumbnail") << Png(thumbnail) << thumbnail.size() << thumbnail.size();
    // 48 MB decoded, from a few kilobytes of PNG.
    QImage large(4000, 3000, QImage::Format_RGB32);
    large.fill(Qt::blue);
    QTest::addRow("a picture of 4000×3000") << Png(large) << QSize(0, 0) << QSize(0, 0);
    QTest::addRow("a PNG that states 60000×60000")
        << PngHeaderOnly(60000, 60000) << QSize(0, 0) << QSize(0, 0);
    // Loading decodes it; the slot page reads no such length.
    QTest::addRow("two megabytes after a thumbnail")
        << Png(thumbnail) + QByteArray(2 << 20, '\0') << thumbnail.size() << QSize(0, 0);
}

void TstSaveFile::thumbnails()
{
    QFETCH(QByteArray, png);
    QFETCH(QSize, loaded);
    QFETCH(QSize, summary);
    const QByteArray bytes = WithField(TSaveFile::Bytes(Sample()), TPackedField::Thumbnail, png);
    const QString path = FDir.filePath("thumbnail.qsave");
    QVERIFY(WriteFileAt(path, bytes));
    const TCost cost = CostOf([&] {
        TSaveFile::Read(bytes);
        TSaveFile::ReadInfo(path);
    });
    QCOMPARE(cost.Message, QString());
    QVERIFY2(Within(cost, 16), Said(cost).constData());
    QCOMPARE(TSaveFile::Read(bytes).Info.Thumbnail.size(), loaded);
    QCOMPARE(TSaveFile::ReadInfo(path).Thumbnail.size(), summary);
}

void TstSaveFile::aFailedWriteKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("slot-01.qsave");
    TSaveFile::Write(path, Sample());
    const TSaveData saved = TSaveFile::Load(path);
    // A disk that fills up while writing (file writes past 100 bytes fail): the write fails
    // with its reason and the slot stays whole.
    TSaveData next = Sample();
    next.Info.Words = "Another page";
    // By default a write past the limit raises SIGXFSZ, which ends the process. With the signal
    // ignored the write fails with EFBIG instead, whose text is the "File too large" expected
    // below.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit old = limit;
    // Only the soft limit is lowered; the hard one stays, so the process may raise the limit again
    // without privileges.
    limit.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &limit);
    QString message;
    try {
        TSaveFile::Write(path, next);
    } catch (const EQivError &e) {
        message = e.Message();
    }
    // Restored before the checks: a failing check returns at once and would leave the 100-byte
    // limit on whatever the process writes next.
    setrlimit(RLIMIT_FSIZE, &old);
    QVERIFY2(message.startsWith("Cannot create file \"" + path + "\". File too large"),
        qPrintable(message));
    QCOMPARE(TSaveFile::Load(path).Info.Words, saved.Info.Words);
    // The slot must be alone in the folder, so a failed write may leave no partial or temporary
    // file beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "slot-01.qsave" });
    // A missing slot names its path.
    try {
        TSaveFile::Load(dir.filePath("none.qsave"));
        QFAIL("a missing file was read");
    } catch (const EQivError &e) {
        QVERIFY2(e.Message().startsWith("Cannot load the save \"" + dir.filePath("none.qsave")),
            qPrintable(e.Message()));
    }
}

void TstSaveFile::storyFolders()
{
    QTemporaryDir data;
    // Set before a store is given its story, so that the folders are made under the temporary
    // directory and not in the user's own data.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    TSaveStore a, b, c;
    // The product decides, whatever the script's file and the case of the names.
    a.SetStory({ "#start", "@product Gulls, Keeper" }, "/one/story.qiv");
    b.SetStory({ "@product gulls, KEEPER", "#start" }, "/two/other.qiv");
    QCOMPARE(a.Folder(), b.Folder());
    // Both names are lowered and joined by a slash. The slash cannot come from a name, since
    // @product refuses one such as a/b.
    QCOMPARE(a.StoryKey(), QString("product:gulls/keeper"));
    // Without a product, the script's file.
    c.SetStory({ "#start" }, "/one/story.qiv");
    QCOMPARE(c.StoryKey(), QString("script:/one/story.qiv"));
    QVERIFY(c.Folder() != a.Folder());
    QVERIFY(c.Folder().startsWith(data.path() + "/QivParser/saves/story-"));
    // Pages seen are kept across runs of the story.
    c.MarkSeen(TSaveStore::PageKey("The gulls came."));
    c.SaveSeen();
    TSaveStore again;
    // A new store object stands for the next run: it has to find the mark in what SaveSeen wrote,
    // so that call must come first.
    again.SetStory({ "#start" }, "/one/story.qiv");
    QVERIFY(again.Seen(TSaveStore::PageKey("The gulls came.")));
    QVERIFY(!again.Seen(TSaveStore::PageKey("The gulls went.")));
}

QTEST_MAIN(TstSaveFile)
#include "tst_savefile.moc"

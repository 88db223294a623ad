// The save file: what is written is read back field for field, and a file that is cut
// short, changed, of a newer format or not a save at all is refused with its reason.
#include <csignal>
#include <sys/resource.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "QivErrors.h"
#include "SaveFile.h"
#include "SaveStore.h"

// Builds one in-memory save with known values and takes it through the ways a save can travel: to
// bytes and back, through damaged copies of those bytes, and into a slot on disk where the second
// write fails. A refusal arrives as an EQivError, and the tests compare its message, so the
// wording is part of what they hold fixed. The last test leaves the format aside and drives
// TSaveStore, which turns a script's lines and path into a story key and a folder, and keeps the
// pages seen there.
class TstSaveFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip();
    void badFilesAreRefused_data();
    void badFilesAreRefused();
    void aFailedWriteKeepsTheOldFile();
    void storyFolders();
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

void TstSaveFile::badFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray good = TSaveFile::Bytes(Sample());
    QTest::addRow("empty") << QByteArray() << "it is not a QivParser save.";
    QTest::addRow("another file") << QByteArray("#start\n@bg red\n")
                                  << "it is not a QivParser save.";
    // Five bytes end before the version at offset 8 but still match the start of a real save, so
    // the reason is a cut and not a foreign file.
    QTest::addRow("cut in the header") << good.left(5) << "it is cut short.";
    QTest::addRow("cut in the body") << good.left(good.size() / 2) << "it is cut short.";
    // With a single byte gone from the end the reason is still a cut, so the length has to be
    // judged before the hash.
    QTest::addRow("cut in the hash") << good.chopped(1) << "it is cut short.";
    QByteArray changed = good;
    // The XOR flips the lowest bit, so the byte differs whatever it held. The size stays the same,
    // which leaves the hash to notice.
    changed[good.size() / 2] = char(changed[good.size() / 2] ^ 0x01);
    QTest::addRow("one bit changed") << changed << "it was changed after it was written.";
    QTest::addRow("bytes added") << good + "x"
                                 << "it was changed after it was written.";
    QByteArray newer = good;
    // The version is a big-endian 32-bit number at offset 8. The hash is not recomputed, so the
    // version has to be judged first, or a hash covering it would report a changed file. data()
    // detaches the copy, and good keeps its bytes for the next row.
    qToBigEndian<quint32>(TSaveFile::Version + 1, newer.data() + 8);
    QTest::addRow("newer version")
        << newer
        << QString("it was made by a newer version of QivParser (save format %1; this version "
                   "reads up to %2).")
               .arg(TSaveFile::Version + 1)
               .arg(TSaveFile::Version);
    QByteArray huge = good;
    // The length sits at offset 12. 0xFFFFFFF0 is 16 short of 2^32, so a 32-bit sum with a header
    // of 16 bytes would wrap to 0. The expected reason is damage and not a cut, so the limit on
    // the length is applied before the bytes present are counted.
    qToBigEndian<quint32>(0xFFFFFFF0u, huge.data() + 12);
    QTest::addRow("length past any save") << huge << "it is damaged.";
}

void TstSaveFile::badFilesAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    try {
        TSaveFile::Read(bytes);
        QFAIL("the file was read");
    } catch (const EQivError &e) {
        QCOMPARE(e.Message(), reason);
    }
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

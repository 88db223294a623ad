// Variable and flow commands, conditions and prefixes, and the product's saved globals,
// run through the story player.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "PlayerFixture.h"
#include "QivErrors.h"
#include "TestHelpers.h"

class TstFlow : public QObject, private TPlayerFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void commands_data();
    void commands();
    void unknownTail();
    void prefixesWait();
    void callAndReturn();
    void products();
    void productNames_data();
    void productNames();
    void unwritableProductFolder();
    void saveRemovesLeftovers();
    void refusedGlobalsFile_data();
    void refusedGlobalsFile();
    void secondPlayerLeavesGlobalsAlone();
    void lockCauses();
    void failedSwitchKeepsTheProduct();
    void globalsCommands();
    void closingSavesGlobals();

private:
    QString Data(const QString &relative) const { return FData->filePath(relative); }

    std::unique_ptr<QTemporaryDir> FData;
};

void TstFlow::init()
{
    Prepare();
    FData = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", FData->path().toUtf8());
    MakePlayer();
}

void TstFlow::cleanup()
{
    FPlayer.reset();
}

void TstFlow::commands_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("vars");
    QTest::addColumn<QStringList>("errors");

    // Every script ends by setting "end" so that a skipped or wrong jump shows.
    QTest::addRow("set") << "@set x\n@set y, TRUE\n@set z, $10\n@set , 5"
                         << "x=1 y=1 z=16 =5" << QStringList {};
    QTest::addRow("set word") << "@set x, y"
                              << "" << QStringList { "Cannot interpret value: \"y\"." };
    QTest::addRow("set nothing") << "@set"
                                 << "" << QStringList { "Illegal \"set\". No variable specified." };
    QTest::addRow("set too many") << "@set a, 1, 2"
                                  << "" << QStringList { "Illegal \"set\". Too many parameters." };
    QTest::addRow("clear keeps defined") << "@clear x\n@ifdef x, set seen"
                                         << "x=0 seen=1" << QStringList {};
    QTest::addRow("clear too many")
        << "@clear a, b"
        << "" << QStringList { "Illegal \"clear\". Too many parameters." };
    QTest::addRow("inc and dec") << "@inc n\n@dec n, 2\n@inc m, $10"
                                 << "n=-1 m=16" << QStringList {};
    QTest::addRow("inc bad amount")
        << "@set n, 4\n@inc n, a"
        << "n=4" << QStringList { "Cannot interpret integer value: \"a\"." };
    QTest::addRow("inc wraps") << "@set n, 2147483647\n@inc n\n@set m, -2147483648\n@dec m, 2"
                               << "n=-2147483648 m=2147483646" << QStringList {};
    QTest::addRow("inc nothing") << "@inc"
                                 << "" << QStringList { "Illegal \"inc\". No variable specified." };
    QTest::addRow("dec too many") << "@dec a, 1, 2"
                                  << "" << QStringList { "Illegal \"dec\". Too many parameters." };
    QTest::addRow("define and undef")
        << "@set x, 7\n@define x\n@define y\n@undef y\n@undef nothing\n@ifndef y, set gone"
        << "x=1 gone=1" << QStringList {};
    QTest::addRow("define too many")
        << "@define a, b"
        << "" << QStringList { "Illegal \"define\". Too many parameters." };
    QTest::addRow("undef nothing")
        << "@undef"
        << "" << QStringList { "Illegal \"undef\". No variable specified." };
    QTest::addRow("ifdef short") << "@ifdef x"
                                 << ""
                                 << QStringList { "Illegal \"ifdef\". Not enough parameters." };
    QTest::addRow("ifndef short") << "@ifndef x"
                                  << ""
                                  << QStringList { "Illegal \"ifndef\". Not enough parameters." };
    QTest::addRow("if short") << "@if x"
                              << "" << QStringList { "Illegal \"if\". Not enough parameters." };
    QTest::addRow("if empty condition") << "@if , goto x"
                                        << "" << QStringList { "Illegal empty condition." };
    QTest::addRow("if tail with parameters") << "@set x\n@if x, set y, 5"
                                             << "x=1 y=5" << QStringList {};
    QTest::addRow("if false runs nothing") << "@if x, set y, 5"
                                           << "" << QStringList {};
    QTest::addRow("if goto jumps")
        << "@set gold, 10\n@if gold > 9, goto rich\n@set poor\n#rich\n@set end"
        << "gold=10 end=1" << QStringList {};
    QTest::addRow("negative is false") << "@set gold, -1\n@if gold, goto rich\n@set poor\n#rich"
                                       << "gold=-1 poor=1" << QStringList {};
    QTest::addRow("nested prefixes")
        << "@define a\n@set b, 2\n@ifdef a, if b = 2, goto c\n@set missed\n#c"
        << "a=1 b=2" << QStringList {};
    // A tail without a blank gets one empty parameter: here the variable with the empty name.
    QTest::addRow("tail without a blank") << "@ifdef a, return\n@define a\n@ifdef a, set"
                                          << "a=1 =1" << QStringList {};
    QTest::addRow("goto nothing") << "@goto"
                                  << "" << QStringList { "Illegal \"goto\". No label specified." };
    QTest::addRow("goto missing") << "@goto nowhere"
                                  << "" << QStringList { "Label not found: nowhere." };
    QTest::addRow("gotoif two") << "@set n, 1\n@gotoif n, end\n@set missed\n#end"
                                << "n=1" << QStringList {};
    QTest::addRow("gotoif two, zero") << "@gotoif n, end\n@set passed\n#end"
                                      << "passed=1" << QStringList {};
    QTest::addRow("gotoif three") << "@set n, 3\n@gotoif n, 3, end\n@set missed\n#end"
                                  << "n=3" << QStringList {};
    QTest::addRow("gotoif three, below") << "@set n, 2\n@gotoif n, 3, end\n@set passed\n#end"
                                         << "n=2 passed=1" << QStringList {};
    QTest::addRow("gotoif bad threshold")
        << "@gotoif n, many, end"
        << "" << QStringList { "'many' is not a valid integer value." };
    QTest::addRow("gotoif one") << "@gotoif n"
                                << "" << QStringList { "Illegal \"gotoif\". Insufficient params." };
    QTest::addRow("gotoif four") << "@gotoif n, 1, a, b"
                                 << ""
                                 << QStringList { "Illegal \"gotoif\". Insufficient params." };
    QTest::addRow("call nothing") << "@call"
                                  << "" << QStringList { "Illegal \"call\". No label specified." };
    QTest::addRow("call missing") << "@call nowhere"
                                  << ""
                                  << QStringList {
                                         "Illegal \"call\". Label \"nowhere\" not found."
                                     };
    QTest::addRow("return at the top")
        << "@return"
        << "" << QStringList { "At the top stack level, nowhere to return." };
    // Names of commands and labels in any case, in a line and in the tail of a condition.
    QTest::addRow("names in another case")
        << "@SET a\n@If a, GoTo END\n@set missed\n#end\n@IfDef a, SeT b, 2\n@GotoIf b, 2, Last\n"
           "@set missed\n#LAST"
        << "a=1 b=2" << QStringList {};
    // The first of two equal labels takes every kind of jump.
    QTest::addRow("label twice, goto") << "@goto twice\n#twice\n@set first\n@goto end\n#TWICE\n"
                                          "@set second\n#end"
                                       << "first=1" << QStringList {};
    QTest::addRow("label twice, gotoif")
        << "@set n\n@gotoif n, Twice\n#twice\n@set first\n@goto end\n#TWICE\n@set second\n#end"
        << "n=1 first=1" << QStringList {};
    QTest::addRow("label twice, if") << "@set n\n@if n > 0, goto TWICE\n#twice\n@set first\n"
                                        "@goto end\n#TWICE\n@set second\n#end"
                                     << "n=1 first=1" << QStringList {};
    QTest::addRow("label twice, call")
        << "@call twice\n@goto end\n#twice\n@set first\n@return\n#TWICE\n@set second\n"
           "@return\n#end"
        << "first=1" << QStringList {};
    // A missing label fails only when the jump is taken; the story goes on after the line.
    QTest::addRow("missing label, not taken")
        << "@gotoif n, nowhere\n@if n, goto nowhere\n@ifdef n, call nowhere\n@set end"
        << "end=1" << QStringList {};
    QTest::addRow("missing label, gotoif taken")
        << "@set n\n@gotoif n, nowhere\n@set after"
        << "n=1 after=1" << QStringList { "Label not found: nowhere." };
    QTest::addRow("missing label, in a tail")
        << "@set n\n@if n, goto nowhere\n@set after"
        << "n=1 after=1" << QStringList { "Label not found: nowhere." };
    QTest::addRow("missing label, call in a tail")
        << "@define n\n@ifdef n, call nowhere\n@set after"
        << "n=1 after=1" << QStringList { "Illegal \"call\". Label \"nowhere\" not found." };
}

void TstFlow::commands()
{
    QFETCH(QString, script);
    QFETCH(QString, vars);
    QFETCH(QStringList, errors);
    Play(script);
    QCOMPARE(Vars(), vars);
    QCOMPARE(FErrors, errors);
}

void TstFlow::unknownTail()
{
    Play("@define a\n@ifdef a, shout loud, twice\n@set end");
    QCOMPARE(Vars(), "a=1 end=1");
    QVERIFY(FErrors.isEmpty());
    QCOMPARE(
        FLog.filter("Unrecognized"), QStringList { "Unrecognized command: shout loud, twice" });
}

void TstFlow::prefixesWait()
{
    OpenStory("@set x\n@if x, wait 500\n@set after");
    const uint32_t before = FClock->Ticks();
    FPlayer->RunPass();
    const uint32_t waited = FClock->Ticks() - before;
    QVERIFY2(waited >= 500 && waited < 520, qPrintable(QString::number(waited)));
    QCOMPARE(Vars(), "x=1 after=1");
    Play("@set x\n@if x, waitclk\n@set after");
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    QCOMPARE(Vars(), "x=1");
}

void TstFlow::callAndReturn()
{
    // Line 2 calls; the subroutine returns to line 3.
    Play(
        "@set a\n//\n@call sub\n@set back\n@goto end\n#sub\n@set inside\n@return\n#end\n@set done");
    QCOMPARE(Vars(), "a=1 inside=1 back=1 done=1");
    QCOMPARE(FPlayer->Runtime().Document().StackDepth(), 0);
    QVERIFY(FErrors.isEmpty());

    Play("@call sub\n#sub\n@set sub\n@goto end\n@return\n#end");
    QCOMPARE(Vars(), "sub=1");
    // The goto out of the subroutine left its frame on the stack.
    QCOMPARE(FPlayer->Runtime().Document().StackFrames(), QList<int> { 1 });
}

void TstFlow::products()
{
    Play("@product Studio, Tale\n@set gScore, 5\n@set level, 2\n@product Other\n@set gX, 1\n"
         "@product Studio, Tale\n");
    // Switching saved Tale's globals into its own folder and loaded them back.
    QCOMPARE(ReadAll(Data("Studio/Tale/globals.dat")), Utf16Le("gScore=5\r\n"));
    QCOMPARE(ReadAll(Data("Other/globals.dat")), Utf16Le("gX=1\r\n"));
    QCOMPARE(Vars(), "gScore=5");
    QVERIFY(FErrors.isEmpty());

    // The same product in another case changes nothing, not even the locals.
    Play("@product studio, tale\n@set local, 3\n@product STUDIO, TALE\n");
    QCOMPARE(Vars(), "gScore=5 local=3");

    // Every load saves the current product's globals and starts without one.
    Command("@set gScore, 6");
    Play("@set nothing");
    QVERIFY(!FPlayer->Runtime().Globals().HasProduct());
    QCOMPARE(ReadAll(Data("Studio/Tale/globals.dat")), Utf16Le("gScore=6\r\n"));
    QCOMPARE(Vars(), "nothing=1");

    // «@product , Tale» has an empty company: the folder right under the data folder.
    Play("@product , Tale\n@set gA, 1\n@saveglobals");
    QCOMPARE(ReadAll(Data("Tale/globals.dat")), Utf16Le("gA=1\r\n"));
}

void TstFlow::productNames_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("error");
    QTest::addRow("no parameter") << ""
                                  << "Illegal \"product\". Not enough parametres.";
    QTest::addRow("empty name") << "Studio, \"\""
                                << "Illegal empty product name in \"product\".";
    QTest::addRow("slash") << "a/b"
                           << "Illegal product name in \"product\": \"a/b\".";
    QTest::addRow("backslash") << "Studio, a\\b"
                               << "Illegal product name in \"product\": \"a\\b\".";
    QTest::addRow("dot dot company") << "\"..\", Tale"
                                     << "Illegal product name in \"product\": \"..\".";
    QTest::addRow("dot") << "."
                         << "Illegal product name in \"product\": \".\".";
}

void TstFlow::productNames()
{
    QFETCH(QString, params);
    QFETCH(QString, error);
    Play("@product Safe\n@set gKeep, 1\n@product " + params + "\n@set gAfter, 2");
    QCOMPARE(FErrors, QStringList { error });
    QCOMPARE(FPlayer->Runtime().Globals().ProductName(), "Safe");
    // Nothing was written outside the data folder or beside the product.
    QCOMPARE(QDir(FData->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { "Safe" });
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files),
        (QStringList { "none.ini", "story.qiv" }).mid(1));
}

void TstFlow::unwritableProductFolder()
{
    // A file stands where the product's folder would be made: every failure names the
    // folder, not the globals file inside it.
    QFile blocker(Data("Blocked"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Play("@product Blocked\n@set gA, 1\n@saveglobals\n@set after");
    const QString error = "Cannot create folder \"" + Data("Blocked/") + "\". File exists.";
    // A product that cannot be opened is not set: a save has nowhere to go.
    QCOMPARE(FErrors, (QStringList { error, "Product info is not set." }));
    QVERIFY(!FPlayer->Runtime().Globals().HasProduct());
    QCOMPARE(Vars(), "gA=1 after=1");
    // The next product starts afresh: once its folder can be made it opens and saves.
    QVERIFY(blocker.remove());
    FErrors.clear();
    Play("@product Blocked\n@set gA, 1\n@saveglobals");
    QVERIFY(FErrors.isEmpty());
    QCOMPARE(ReadAll(Data("Blocked/globals.dat")), Utf16Le("gA=1\r\n"));
    // A name too long for a folder fails, and does not stand in the way of the next one.
    FErrors.clear();
    Play("@product Co, " + QString(300, 'x').toUtf8()
        + "\n@product Co, Good\n@set gA, 3\n@saveglobals");
    QCOMPARE(FErrors.size(), 1);
    QVERIFY2(FErrors.first().contains("File name too long"), qPrintable(FErrors.first()));
    QCOMPARE(FPlayer->Runtime().Globals().ProductName(), "Good");
    QCOMPARE(ReadAll(Data("Co/Good/globals.dat")), Utf16Le("gA=3\r\n"));

    // A folder above the product's that is a file: that is the reason given.
    QFile company(Data("Company"));
    QVERIFY(company.open(QIODevice::WriteOnly));
    company.close();
    FErrors.clear();
    Play("@product Company, Tale");
    QCOMPARE(FErrors,
        QStringList { "Cannot create folder \"" + Data("Company/Tale/") + "\". Not a directory." });
}

void TstFlow::saveRemovesLeftovers()
{
    // What a save that was killed halfway leaves beside the file, and names that only
    // look alike.
    const QStringList leftovers { "globals.dat.Ab12Cd", "globals.dat.zzzzzz" };
    const QStringList kept { "globals.dat.bak", "globals.dat.Ab12Cd7", "globals.dat.Ab-2Cd",
        "other.dat.Ab12Cd" };
    QVERIFY(QDir().mkpath(Data("Tale")));
    for (const QString &name : leftovers + kept) {
        QFile file(Data("Tale/" + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    Play("@product Tale\n@set gA, 1\n@saveglobals");
    QVERIFY(FErrors.isEmpty());
    QStringList expected = kept + QStringList { "globals.dat", "globals.lock" };
    expected.sort();
    QCOMPARE(QDir(Data("Tale")).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    QCOMPARE(ReadAll(Data("Tale/globals.dat")), Utf16Le("gA=1\r\n"));
}

void TstFlow::refusedGlobalsFile_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::addRow("FIFO") << true;
    QTest::addRow("regular file too large") << false;
}

// A FIFO holds no globals: the product starts without any and the save replaces it. A
// regular file may be the reader's own, however large: it fails to open as an unreadable one
// does, no product is set, and nothing is ever saved over it.
void TstFlow::refusedGlobalsFile()
{
    QFETCH(bool, fifo);
    const QString path = Data("Tale/globals.dat");
    QVERIFY(QDir().mkpath(Data("Tale")));
    constexpr qint64 size = qint64(5) << 20;
    if (fifo) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }
    Play("@product Tale\n@set gA, 1\n@saveglobals");
    FPlayer->Close();
    if (fifo) {
        QVERIFY(FErrors.isEmpty());
        QVERIFY(Logged("Globals file \"" + path
            + "\" not read: Not a regular file. The product starts without saved globals."));
        QCOMPARE(ReadAll(path), Utf16Le("gA=1\r\n"));
    } else {
        QCOMPARE(FErrors,
            QStringList({ "Cannot open file \"" + path + "\". Larger than 4 MB.",
                "Product info is not set." }));
        QVERIFY(!FPlayer->Runtime().Globals().HasProduct());
        QCOMPARE(QFileInfo(path).size(), size);
    }
}

void TstFlow::secondPlayerLeavesGlobalsAlone()
{
    // Two players on one product, as two copies of the program would be.
    Play("@product Studio, Tale\n@set gA, 1\n@saveglobals\n@set gA, 2");
    TPlayerFixture second;
    second.FDir = std::make_unique<QTemporaryDir>();
    second.FClock = std::make_unique<TManualClock>();
    second.MakePlayer();
    QFile leftover(Data("Studio/Tale/globals.dat.Xy12Zw"));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    second.Play("@product studio, tale\n@set gB, 5\n@saveglobals\n@clearglobals");
    QVERIFY(second.FErrors.isEmpty());
    const QString line = QString("Product \"tale\" is open in another copy of QivParser (process "
                                 "%1): its globals are read, but this copy will not save them.")
                             .arg(QCoreApplication::applicationPid());
    QCOMPARE(second.FLog.count(line), 1);
    // Every save asked for says it did not happen: the command, the clearing, the closing.
    const QString notSaved = QString("Globals of product \"tale\" not saved: they were opened "
                                     "while another copy of QivParser held them (process %1).")
                                 .arg(QCoreApplication::applicationPid());
    QCOMPARE(second.FLog.count(notSaved), 2);
    second.FPlayer->Close();
    QCOMPARE(second.FLog.count(notSaved), 3);
    QCOMPARE(ReadAll(Data("Studio/Tale/globals.dat")), Utf16Le("gA=1\r\n"));
    QVERIFY(leftover.exists());

    // The first player saves as ever; once it lets the product go, a new one takes it.
    FPlayer->Close();
    FPlayer.reset();
    QCOMPARE(ReadAll(Data("Studio/Tale/globals.dat")), Utf16Le("gA=2\r\n"));
    QVERIFY(!leftover.exists());
    second.MakePlayer();
    second.Play("@product Studio, Tale\n@set gB, 5\n@saveglobals");
    QCOMPARE(ReadAll(Data("Studio/Tale/globals.dat")), Utf16Le("gA=2\r\ngB=5\r\n"));
    QVERIFY(!second.Log().contains("another copy"));
}

// A lock that cannot be taken for another reason than another copy says what is wrong.
void TstFlow::lockCauses()
{
    QVERIFY(QDir().mkpath(Data("Folder/globals.lock")));
    QVERIFY(QDir().mkpath(Data("Garbled")));
    QFile garbled(Data("Garbled/globals.lock"));
    QVERIFY(garbled.open(QIODevice::WriteOnly));
    garbled.write("not a lock\n");
    garbled.close();
    Play("@product Folder\n@product Garbled\n");
    QVERIFY(FErrors.isEmpty());
    const QString line("Cannot lock the product folder \"%1\": %2. Another copy of QivParser "
                       "could overwrite its globals.");
    QVERIFY(Logged(
        line.arg(Data("Folder/"), "\"" + Data("Folder/globals.lock") + "\": Is a directory")));
    QVERIFY(Logged(line.arg(Data("Garbled/"),
        "its lock file \"" + Data("Garbled/globals.lock") + "\" cannot be read")));
}

void TstFlow::failedSwitchKeepsTheProduct()
{
    Play("@product Kept\n@set gA, 1\n@saveglobals\n@set gA, 2");
    QCOMPARE(ReadAll(Data("Kept/globals.dat")), Utf16Le("gA=1\r\n"));
    // The folder goes away and a file takes its place: the save before the switch fails.
    QVERIFY(QDir().rename(Data("Kept"), Data("Kept.moved")));
    QFile blocker(Data("Kept"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Command("@product Else");
    QCOMPARE(FErrors.size(), 1);
    QCOMPARE(FErrors.first(), "Cannot create folder \"" + Data("Kept/") + "\". File exists.");
    QCOMPARE(FPlayer->Runtime().Globals().ProductName(), "Kept");
    QCOMPARE(Vars(), "gA=2");
    QCOMPARE(ReadAll(Data("Kept.moved/globals.dat")), Utf16Le("gA=1\r\n"));
}

void TstFlow::globalsCommands()
{
    Play("@loadglobals");
    QCOMPARE(FErrors, QStringList { "Product info is not set." });
    FErrors.clear();
    Play("@set x\n@saveglobals");
    QCOMPARE(FErrors, QStringList { "Product info is not set." });
    QCOMPARE(Vars(), "x=1");
    FErrors.clear();

    Play("@product Tale\n@set gA, 1\n@set b, 2\n@set GC, 3\n@set d, 4\n@clearlocals");
    QCOMPARE(Vars(), "gA=1 GC=3");
    Play("@product Tale\n@set gA, 1\n@set b\n@clearglobals");
    QCOMPARE(Vars(), "");
    QCOMPARE(ReadAll(Data("Tale/globals.dat")), QByteArray());

    // loadglobals replaces locals too; a product without a file loads nothing.
    Play("@product Tale\n@set gA, 5\n@saveglobals\n@set gA, 9\n@set local\n@loadglobals");
    QCOMPARE(Vars(), "gA=5");
    Play("@product Fresh\n@set local\n@loadglobals");
    QCOMPARE(Vars(), "");
    QVERIFY(FErrors.isEmpty());
}

void TstFlow::closingSavesGlobals()
{
    // The story is closed while it waits: the wait ends at once and the globals are saved.
    OpenStory("@product Tale\n@set gRuns, 3\n@drop nothing\n@wait 100000\n@set after");
    QObject::connect(
        FPlayer.get(), &TStoryPlayer::LogLine, FPlayer.get(), [&](const QString &line) {
            if (line.contains("nothing")) {
                QMetaObject::invokeMethod(
                    FPlayer.get(), [&] { FPlayer->Close(); }, Qt::QueuedConnection);
            }
        });
    const uint32_t before = FClock->Ticks();
    FPlayer->RunPass();
    QVERIFY(FPlayer->Closing());
    QVERIFY(FClock->Ticks() - before < 100);
    QCOMPARE(Vars(), "gRuns=3");
    QCOMPARE(ReadAll(Data("Tale/globals.dat")), Utf16Le("gRuns=3\r\n"));
}

QTEST_MAIN(TstFlow)
#include "tst_flow.moc"

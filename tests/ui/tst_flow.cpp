// Variable and flow commands, conditions and prefixes, and the product's saved globals,
// run through the real host window.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "FormFixture.h"
#include "QivErrors.h"
#include "TestHelpers.h"

namespace { } // namespace

// Runs short scripts through the host window and checks which variables remain, which errors were
// reported and which globals files were written. Qt Test calls init before each test function and
// each data row, so every case starts with its own data folder and window. Run then opens a script
// and steps it, Vars turns the variable table into one string, and Data names files in the data
// folder. Within one test the window stays the same between Run calls. The current product, its
// globals and the recorded errors can therefore carry over, and the order of the calls matters.
class TstFlow : public QObject, private TFormFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void commands_data();
    void commands();
    void prefixesWait();
    void callAndReturn();
    void products();
    void productNames_data();
    void productNames();
    void unwritableProductFolder();
    void globalsCommands();
    void closingSavesGlobals();

private:
    // Opens the script and runs passes until it waits or ends.
    void Run(const QString &script);
    // Gives "name=value" pairs joined by blanks, in the order the table lists them, so expected
    // strings must follow that order. A variable with an empty name shows as "=5".
    QString Vars() const;

    QString Data(const QString &relative) const { return FData->filePath(relative); }

    // Replaced in init, which deletes the previous test's folder. By then cleanup has already
    // destroyed the window that used it.
    std::unique_ptr<QTemporaryDir> FData;
};

void TstFlow::init()
{
    Prepare();
    FData = std::make_unique<QTemporaryDir>();
    // Set before the window is made, so that the window cannot pick up the previous test's folder.
    qputenv("XDG_DATA_HOME", FData->path().toUtf8());
    MakeForm(false);
}

void TstFlow::cleanup()
{
    FForm.reset();
}

void TstFlow::Run(const QString &script)
{
    OpenStory(script);
    // Any state other than rsRunning ends the loop. The limit of ten passes keeps a script that
    // never waits or ends from hanging the test.
    for (int pass = 0; pass < 10 && FForm->FRunState == rsRunning; ++pass) {
        FForm->RunPass();
    }
}

QString TstFlow::Vars() const
{
    QStringList vars;
    for (int i = 0; i < FForm->FVars->Count(); ++i) {
        // Values are printed in decimal, so a script's $10 is expected as 16.
        vars.append(FForm->FVars->GetName(i) + "=" + QString::number(FForm->FVars->GetValue(i)));
    }
    return vars.join(' ');
}

void TstFlow::commands_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("vars");
    QTest::addColumn<QString>("error");

    // Every script ends by setting "end" so that a skipped or wrong jump shows.
    QTest::addRow("set") << "@set x\n@set y, TRUE\n@set z, $10\n@set , 5"
                         << "x=1 y=1 z=16 =5"
                         << "";
    // The word y is not looked up as a variable, and the failed command does not create x either.
    QTest::addRow("set word") << "@set x, y"
                              << ""
                              << "Cannot interpret value: \"y\".";
    QTest::addRow("set nothing") << "@set"
                                 << ""
                                 << "Illegal \"set\". No variable specified.";
    QTest::addRow("set too many") << "@set a, 1, 2"
                                  << ""
                                  << "Illegal \"set\". Too many parameters.";
    // Clearing sets x to 0 but leaves it defined, so the ifdef still runs its tail. A set without
    // a value stores 1.
    QTest::addRow("clear keeps defined") << "@clear x\n@ifdef x, set seen"
                                         << "x=0 seen=1"
                                         << "";
    QTest::addRow("clear too many") << "@clear a, b"
                                    << ""
                                    << "Illegal \"clear\". Too many parameters.";
    // Undefined variables count from 0: n goes 0 + 1 - 2 = -1, and m goes 0 + 16 = 16.
    QTest::addRow("inc and dec") << "@inc n\n@dec n, 2\n@inc m, $10"
                                 << "n=-1 m=16"
                                 << "";
    // An amount that cannot be read leaves n at its old value.
    QTest::addRow("inc bad amount") << "@set n, 4\n@inc n, a"
                                    << "n=4"
                                    << "Cannot interpret integer value: \"a\".";
    // Arithmetic wraps at 32 bits without an error: 2147483647 + 1 gives -2147483648, and
    // -2147483648 - 2 gives 2147483646.
    QTest::addRow("inc wraps") << "@set n, 2147483647\n@inc n\n@set m, -2147483648\n@dec m, 2"
                               << "n=-2147483648 m=2147483646"
                               << "";
    QTest::addRow("inc nothing") << "@inc"
                                 << ""
                                 << "Illegal \"inc\". No variable specified.";
    QTest::addRow("dec too many") << "@dec a, 1, 2"
                                  << ""
                                  << "Illegal \"dec\". Too many parameters.";
    // Defining x again overwrites its 7 with 1. Undefining a name that does not exist is no error.
    QTest::addRow("define and undef")
        << "@set x, 7\n@define x\n@define y\n@undef y\n@undef nothing\n@ifndef y, set gone"
        << "x=1 gone=1"
        << "";
    QTest::addRow("define too many") << "@define a, b"
                                     << ""
                                     << "Illegal \"define\". Too many parameters.";
    QTest::addRow("undef nothing") << "@undef"
                                   << ""
                                   << "Illegal \"undef\". No variable specified.";
    QTest::addRow("ifdef short") << "@ifdef x"
                                 << ""
                                 << "Illegal \"ifdef\". Not enough parameters.";
    QTest::addRow("ifndef short") << "@ifndef x"
                                  << ""
                                  << "Illegal \"ifndef\". Not enough parameters.";
    QTest::addRow("if short") << "@if x"
                              << ""
                              << "Illegal \"if\". Not enough parameters.";
    QTest::addRow("if empty condition") << "@if , goto x"
                                        << ""
                                        << "Illegal empty condition.";
    // Only the first comma ends the condition. The tail "set y, 5" keeps its own comma and reaches
    // the command with both parameters.
    QTest::addRow("if tail with parameters") << "@set x\n@if x, set y, 5"
                                             << "x=1 y=5"
                                             << "";
    // An undefined x is false, and testing it does not add it to the table.
    QTest::addRow("if false runs nothing") << "@if x, set y, 5"
                                           << ""
                                           << "";
    // The missing "poor" proves that the jump was taken, and "end" that the script went on after
    // the label.
    QTest::addRow("if goto jumps")
        << "@set gold, 10\n@if gold > 9, goto rich\n@set poor\n#rich\n@set end"
        << "gold=10 end=1"
        << "";
    // A bare variable is not true merely because it differs from 0: -1 falls through to the next
    // line.
    QTest::addRow("negative is false") << "@set gold, -1\n@if gold, goto rich\n@set poor\n#rich"
                                       << "gold=-1 poor=1"
                                       << "";
    // The tail of a prefix may be another prefix. Here ifdef passes, then b = 2 holds, and the
    // goto skips "missed".
    QTest::addRow("nested prefixes")
        << "@define a\n@set b, 2\n@ifdef a, if b = 2, goto c\n@set missed\n#c"
        << "a=1 b=2"
        << "";
    // A tail without a blank gets one empty parameter: here the variable with the empty name.
    QTest::addRow("tail without a blank") << "@ifdef a, return\n@define a\n@ifdef a, set"
                                          << "a=1 =1"
                                          << "";
    // An unknown command is no error: the error list stays empty and the script goes on to "end".
    // The test function checks the log line for this row.
    QTest::addRow("unknown tail is logged") << "@define a\n@ifdef a, shout loud, twice\n@set end"
                                            << "a=1 end=1"
                                            << "";
    QTest::addRow("goto nothing") << "@goto"
                                  << ""
                                  << "Illegal \"goto\". No label specified.";
    QTest::addRow("goto missing") << "@goto nowhere"
                                  << ""
                                  << "Label not found: nowhere.";
    QTest::addRow("gotoif two") << "@set n, 1\n@gotoif n, end\n@set missed\n#end"
                                << "n=1"
                                << "";
    QTest::addRow("gotoif two, zero") << "@gotoif n, end\n@set passed\n#end"
                                      << "passed=1"
                                      << "";
    // With three parameters the middle one is the threshold: n = 3 against 3 jumps, while n = 2 in
    // the next row falls through.
    QTest::addRow("gotoif three") << "@set n, 3\n@gotoif n, 3, end\n@set missed\n#end"
                                  << "n=3"
                                  << "";
    QTest::addRow("gotoif three, below") << "@set n, 2\n@gotoif n, 3, end\n@set passed\n#end"
                                         << "n=2 passed=1"
                                         << "";
    QTest::addRow("gotoif bad threshold") << "@gotoif n, many, end"
                                          << ""
                                          << "'many' is not a valid integer value.";
    QTest::addRow("gotoif one") << "@gotoif n"
                                << ""
                                << "Illegal \"gotoif\". Insufficient params.";
    // Too many parameters give the same message as too few; the two rows keep that wording fixed.
    QTest::addRow("gotoif four") << "@gotoif n, 1, a, b"
                                 << ""
                                 << "Illegal \"gotoif\". Insufficient params.";
    QTest::addRow("call nothing") << "@call"
                                  << ""
                                  << "Illegal \"call\". No label specified.";
    QTest::addRow("call missing") << "@call nowhere"
                                  << ""
                                  << "Illegal \"call\". Label \"nowhere\" not found.";
    QTest::addRow("return at the top") << "@return"
                                       << ""
                                       << "At the top stack level, nowhere to return.";
}

void TstFlow::commands()
{
    QFETCH(QString, script);
    QFETCH(QString, vars);
    QFETCH(QString, error);
    Run(script);
    QCOMPARE(Vars(), vars);
    // Compares the whole list, so a row with an empty error text also fails when any error is
    // reported.
    QCOMPARE(FErrors, error.isEmpty() ? QStringList {} : QStringList { error });
    // The table has no column for log text, so this row is picked out by its tag. The logged
    // command no longer has the "ifdef a," in front of it.
    if (QTest::currentDataTag() == QLatin1String("unknown tail is logged")) {
        QVERIFY(
            FForm->ConsoleText().split('\n').contains("Unrecognized command: shout loud, twice"));
    }
}

void TstFlow::prefixesWait()
{
    Run("@set x\n@if x, wait 500\n@set after");
    // A wait run as the tail of a prefix must really take its time, so the clock has to have moved
    // on by at least 500 before the script finished.
    QCOMPARE(FClock->Ticks() >= 500, true);
    QCOMPARE(Vars(), "x=1 after=1");
    Run("@set x\n@if x, waitclk\n@set after");
    // Nothing clicks here, so the script must still be waiting and "after" must be unset. The
    // variable left by the first script is gone too, because loading starts afresh.
    QCOMPARE(FForm->FRunState, int(rsWaitClick));
    QCOMPARE(Vars(), "x=1");
}

void TstFlow::callAndReturn()
{
    // Line 2 calls; the subroutine returns to line 3.
    Run("@set a\n//\n@call sub\n@set back\n@goto end\n#sub\n@set inside\n@return\n#end\n@set done");
    // The order shows the path: "inside" is set in the subroutine before "back" is set after the
    // call.
    QCOMPARE(Vars(), "a=1 inside=1 back=1 done=1");
    QCOMPARE(FForm->FParser->StackDepth(), 0);
    QVERIFY(FErrors.isEmpty());

    Run("@call sub\n#sub\n@set sub\n@goto end\n@return\n#end");
    QCOMPARE(Vars(), "sub=1");
    // The goto out of the subroutine left its frame on the stack.
    QCOMPARE(FForm->FParser->StackFrames(), QList<int> { 1 });
}

void TstFlow::products()
{
    // Names starting with g are globals, so "level" is a local: it is neither saved nor kept
    // across the switch.
    Run("@product Studio, Tale\n@set gScore, 5\n@set level, 2\n@product Other\n@set gX, 1\n"
        "@product Studio, Tale\n");
    // Switching saved Tale's globals into its own folder and loaded them back.
    QCOMPARE(ReadAll(Data("Studio/Tale/globals.dat")), Utf16Le("gScore=5\r\n"));
    // A product without a company gets its folder right under the data folder. The file holds gX
    // alone, so Tale's gScore did not leak into Other.
    QCOMPARE(ReadAll(Data("Other/globals.dat")), Utf16Le("gX=1\r\n"));
    QCOMPARE(Vars(), "gScore=5");
    QVERIFY(FErrors.isEmpty());

    // The same product in another case changes nothing, not even the locals.
    Run("@product studio, tale\n@set local, 3\n@product STUDIO, TALE\n");
    // The load dropped the product, so gScore=5 was read back from Studio/Tale although the script
    // wrote the name in lower case. The surviving "local" shows that the second product command
    // reloaded nothing.
    QCOMPARE(Vars(), "gScore=5 local=3");

    // Every load saves the current product's globals and starts without one.
    FForm->FVars->SetVar("gScore", 6);
    // The 6 exists only in memory until this load, so finding it in the file proves that loading
    // saved it.
    Run("@set nothing");
    QVERIFY(!FForm->HasProduct());
    QCOMPARE(ReadAll(Data("Studio/Tale/globals.dat")), Utf16Le("gScore=6\r\n"));
    QCOMPARE(Vars(), "nothing=1");

    // «@product , Tale» has an empty company: the folder right under the data folder.
    Run("@product , Tale\n@set gA, 1\n@saveglobals");
    QCOMPARE(ReadAll(Data("Tale/globals.dat")), Utf16Le("gA=1\r\n"));
}

void TstFlow::productNames_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("error");
    QTest::addRow("no parameter") << ""
                                  << "Illegal \"product\". Not enough parametres.";
    // A quoted empty string counts as a parameter that was given, so it gets a different message
    // from a missing one.
    QTest::addRow("empty name") << "Studio, \"\""
                                << "Illegal empty product name in \"product\".";
    QTest::addRow("slash") << "a/b"
                           << "Illegal product name in \"product\": \"a/b\".";
    QTest::addRow("backslash") << "Studio, a\\b"
                               << "Illegal product name in \"product\": \"a\\b\".";
    // As a folder name, ".." would lead out of the data folder, so the company is checked as well
    // as the product.
    QTest::addRow("dot dot company") << "\"..\", Tale"
                                     << "Illegal product name in \"product\": \"..\".";
    QTest::addRow("dot") << "."
                         << "Illegal product name in \"product\": \".\".";
}

void TstFlow::productNames()
{
    QFETCH(QString, params);
    QFETCH(QString, error);
    // A valid product is set first, so the test can tell whether the rejected command leaves it
    // current.
    Run("@product Safe\n@set gKeep, 1\n@product " + params + "\n@set gAfter, 2");
    QCOMPARE(FErrors, QStringList { error });
    QCOMPARE(FForm->FProductName, "Safe");
    // Nothing was written outside the data folder or beside the product.
    QCOMPARE(QDir(FData->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { "Safe" });
    // The mid(1) drops "none.ini", so story.qiv must be the only file in this folder.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files),
        (QStringList { "none.ini", "story.qiv" }).mid(1));
}

void TstFlow::unwritableProductFolder()
{
    // A file stands where the product's folder would be made.
    QFile blocker(Data("Blocked"));
    // An ordinary file named Blocked makes it impossible to create a folder of that name, so any
    // save below it fails.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Run("@product Blocked\n@set gA, 1\n@saveglobals\n@set after");
    QCOMPARE(FErrors.size(), 1);
    // Only the start is compared, because the system's own reason follows it.
    QVERIFY2(
        FErrors.first().startsWith("Cannot create file \"" + Data("Blocked/globals.dat") + "\". "),
        qPrintable(FErrors.first()));
    // A failed save does not stop the script: the line after it still runs.
    QCOMPARE(Vars(), "gA=1 after=1");
    // Loading another script saves the globals first; that fails too and stops the load.
    QVERIFY_THROWS_EXCEPTION(EFCreateError, Run("@set other"));
    QCOMPARE(FForm->FProductName, "Blocked");
    // Without a product the next load has nothing to save. Otherwise the Run below would throw
    // again.
    FForm->FProductName.clear();

    // A product whose old file exists: a failed switch-away save keeps the file intact.
    Run("@product Kept\n@set gA, 1\n@saveglobals");
    const QByteArray saved = ReadAll(Data("Kept/globals.dat"));
    QCOMPARE(saved, Utf16Le("gA=1\r\n"));
    // Sends the next save to the blocked path while the good file stays under Kept. Changing gA to
    // 2 would show in that file if it were touched.
    FForm->FProductFolder = Data("Blocked/");
    FErrors.clear();
    FForm->FVars->SetVar("gA", 2);
    // Typed into the command line instead of passed to Run, since Run would load a script and try
    // to save before the product command was reached.
    FForm->edtCommand->setText("@product Else");
    QTest::keyClick(FForm->edtCommand, Qt::Key_Return);
    // Errors of a typed command may still be queued, so they are shown before the list is checked.
    FForm->ShowQueuedErrors();
    QCOMPARE(FErrors.size(), 1);
    // The failed save calls off the switch, so the old product stays current with its globals.
    QCOMPARE(FForm->FProductName, "Kept");
    QCOMPARE(ReadAll(Data("Kept/globals.dat")), saved);
    // Puts the real folder back, so that a later save for Kept no longer meets the blocker.
    FForm->FProductFolder = Data("Kept/");
}

void TstFlow::globalsCommands()
{
    Run("@loadglobals");
    QCOMPARE(FErrors, QStringList { "Product info is not set." });
    // Emptied so that the next comparison sees only the error of its own script.
    FErrors.clear();
    Run("@set x\n@saveglobals");
    QCOMPARE(FErrors, QStringList { "Product info is not set." });
    QCOMPARE(Vars(), "x=1");
    FErrors.clear();

    Run("@product Tale\n@set gA, 1\n@set b, 2\n@set GC, 3\n@set d, 4\n@clearlocals");
    // GC stays, so the g that marks a global may be in either case; b and d go as locals.
    QCOMPARE(Vars(), "gA=1 GC=3");
    Run("@product Tale\n@set gA, 1\n@set b\n@clearglobals");
    // Clearing the globals takes the local b as well, and leaves no content in the saved file.
    QCOMPARE(Vars(), "");
    QCOMPARE(ReadAll(Data("Tale/globals.dat")), QByteArray());

    // loadglobals replaces locals too; a product without a file loads nothing.
    Run("@product Tale\n@set gA, 5\n@saveglobals\n@set gA, 9\n@set local\n@loadglobals");
    // The file held 5 when gA became 9 in memory, so the load brings back 5 and drops "local".
    QCOMPARE(Vars(), "gA=5");
    Run("@product Fresh\n@set local\n@loadglobals");
    // Even with no file to read, the load first empties the table, and reports no error.
    QCOMPARE(Vars(), "");
    QVERIFY(FErrors.isEmpty());
}

void TstFlow::closingSavesGlobals()
{
    // The script never calls saveglobals, and no other script or product follows, so the save is
    // left to closing the window.
    Run("@product Tale\n@set gRuns, 3\n@wait 100\n@set after");
    QVERIFY(FForm->close());
    QCOMPARE(ReadAll(Data("Tale/globals.dat")), Utf16Le("gRuns=3\r\n"));
}

// The window needs a GUI application object, which QTEST_MAIN creates before the tests run.
QTEST_MAIN(TstFlow)
#include "tst_flow.moc"

// The window as a window: the settings it applies, the keys, clicks and console entries it
// hands to the story, the start-up block, the tool pages and full screen.
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

#include "CharsPage.h"
#include "ConsoleLog.h"
#include "InfoPage.h"
#include "LabelsPage.h"
#include "QivParser_Form_Main.h"
#include "QivParser_Form_VarEdit.h"
#include "ScriptView.h"
#include "StackPage.h"
#include "TestHelpers.h"
#include "VarsPage.h"
#include "ViewportBox.h"

class TstWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void settings_data();
    void settings();
    void actions();
    void panesStyledWhenShown();
    void toolPages();
    void varsPage();
    void debugOption();
    void keys_data();
    void keys();
    void viewportClicks();
    void consoleEntry();
    void startup();
    void fullscreenToggle();
    void skipMissingFiles();
    void gameMenu();
    void infoPage();
    void hugeFailure();
    void consoleFlood();
    void consoleHistory();
    void panesKeepWindowSize();
    void decorationsBesideBars();
    void loadDialogFolder();

private:
    void MakeWindow(const QByteArray &settings = QByteArray(), bool debug = false);
    QString Write(const QString &name, const QByteArray &bytes);
    // Writes the script and opens it in the player, then runs one pass.
    void Open(const QByteArray &script);

    static QStringList ListRows(const QListWidget *list)
    {
        QStringList rows;
        for (int i = 0; i < list->count(); ++i) {
            rows.append(list->item(i)->text());
        }
        return rows;
    }

    QStringList ConsoleLines() const
    {
        FWindow->FlushConsole();
        return FWindow->mmConsole->toPlainText().split(QLatin1Char('\n'));
    }

    std::unique_ptr<QTemporaryDir> FDir;
    TManualClock FClock;
    std::unique_ptr<TForm_Main> FWindow;
    QStringList FErrors;
};

void TstWindow::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", FDir->filePath("data").toUtf8());
    QVERIFY(UseUserFolders(FDir->path()));
    FClock.Set(1000);
}

void TstWindow::cleanup()
{
    FWindow.reset();
}

QString TstWindow::Write(const QString &name, const QByteArray &bytes)
{
    QFile file(FDir->filePath(name));
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    file.write(bytes);
    return file.fileName();
}

void TstWindow::MakeWindow(const QByteArray &settings, bool debug)
{
    TAppOptions options;
    options.SettingsPath = Write("qivparser.ini", settings);
    options.Debug = debug;
    FWindow.reset();
    FWindow = std::make_unique<TForm_Main>(options, &FClock);
    FErrors.clear();
    FWindow->Player().SetErrorBox(
        [this](const QString &, const QString &message) { FErrors.append(message); });
}

void TstWindow::Open(const QByteArray &script)
{
    FWindow->Player().Runtime().OpenScript(Write("story.qiv", script));
    FWindow->Player().RunPass();
}

void TstWindow::settings_data()
{
    // shown: "tools console script" as three letters, each t/c/s or "-" when hidden.
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("logged");
    QTest::addRow("no file") << QByteArray() << false << "---" << QStringList {};
    QTest::addRow("debug, any case, numbers")
        << QByteArray("debug=1\r\nShowConsoleOnStartup=2.5\nshowscriptonstartup=1\n") << true
        << "-cs" << QStringList {};
    QTest::addRow("blanks around = belong to the key")
        << QByteArray("Debug = 1\nDebug =1\n") << false << "---" << QStringList {};
    QTest::addRow("a show key needs debug")
        << QByteArray("ShowToolsOnStartup=1\nShowConsoleOnStartup=yes\n") << false << "---"
        << QStringList {};
    QTest::addRow("first line wins") << QByteArray("Debug=true\nDebug=0\nShowToolsOnStartup=TRUE\n")
                                     << true << "t--" << QStringList {};
    QTest::addRow("bad boolean")
        << QByteArray("Debug=yes\n") << false << "---"
        << QStringList { "Invalid boolean option: Debug=yes. Assuming default (False)." };
    QTest::addRow("bad full screen opens normally")
        << QByteArray("Fullscreen=yes\n") << false << "---"
        << QStringList { "Invalid boolean option: Fullscreen=yes. Assuming default (False)." };
}

void TstWindow::settings()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, debug);
    QFETCH(QString, shown);
    QFETCH(QStringList, logged);
    MakeWindow(settings);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    QCOMPARE(FWindow->Debug(), debug);
    // Debugging shows these actions and the Settings menu; the others are always there.
    for (QAction *action : { FWindow->actShowScript, FWindow->actShowConsole, FWindow->actShowTools,
             FWindow->actSkipMissingFiles, FWindow->actFlowJumpTo, FWindow->actLoad,
             FWindow->actDependencies }) {
        QVERIFY2(action->isVisible() == debug, qPrintable(action->objectName()));
    }
    for (QAction *action : { FWindow->actExit, FWindow->actFullscreen, FWindow->actFlowRestart }) {
        QVERIFY2(action->isVisible(), qPrintable(action->objectName()));
    }
    QCOMPARE(FWindow->mSettings->menuAction()->isVisible(), debug);
    const QString checked = QString(FWindow->actShowTools->isChecked() ? "t" : "-")
        + (FWindow->actShowConsole->isChecked() ? "c" : "-")
        + (FWindow->actShowScript->isChecked() ? "s" : "-");
    QCOMPARE(checked, shown);
    QCOMPARE(FWindow->pnlTools->isVisible(), shown.at(0) == 't');
    QCOMPARE(FWindow->pcEditor->isTabVisible(1), shown.at(1) == 'c');
    QCOMPARE(FWindow->pcEditor->isTabVisible(0), shown.at(2) == 's');
    QCOMPARE(FWindow->pcEditor->isVisible(), shown.mid(1) != "--");
    // Missing files are skipped whatever the settings say.
    QVERIFY(FWindow->actSkipMissingFiles->isChecked());
    QCoreApplication::processEvents();
    QVERIFY(!FWindow->isFullScreen());
    QCOMPARE(ConsoleLines().filter("Invalid boolean option"), logged);
}

void TstWindow::actions()
{
    MakeWindow(QByteArray(), true);
    QStringList menus;
    for (QMenu *menu : { FWindow->mFile, FWindow->mSettings, FWindow->mGame, FWindow->mDebug }) {
        QStringList items;
        for (QAction *action : menu->actions()) {
            items.append(action->isSeparator() ? "-" : action->text());
        }
        menus.append(menu->title() + ": " + items.join(", "));
    }
    QCOMPARE(menus,
        (QStringList { "&File: Load script, Open &Recent, Reload script, Dependencies, -, Open "
                       "Coverage..., Clear Coverage, -, Fullscreen, -, Exit",
            "&Settings: Show Script, Console, Tools, Played Lines, -, Skip Missing Files, Skip "
            "unread text",
            "&Game: Restart, Jump To..., -, Continue, Save..., Load..., Quick Save, Quick "
            "Load, -, "
            "Skip, Auto-advance, History",
            "&Debug: Toggle Breakpoint, -, Continue, Step, Step Into, Step Out" }));
    for (QAction *action : { FWindow->actShowScript, FWindow->actShowConsole, FWindow->actShowTools,
             FWindow->actSkipMissingFiles, FWindow->actPlayedLines }) {
        QCOMPARE(action->property("category").toString(), "Settings");
    }
    QCOMPARE(FWindow->actFlowRestart->property("category").toString(), "Flow");
    QCOMPARE(FWindow->actFlowJumpTo->property("category").toString(), "Flow");
    // The page actions show and hide their pages, and the editor area with its last page.
    FWindow->actShowConsole->trigger();
    QVERIFY(!FWindow->pcEditor->isTabVisible(1));
    QVERIFY(FWindow->pcEditor->isVisibleTo(FWindow.get()));
    FWindow->actShowScript->trigger();
    QVERIFY(!FWindow->pcEditor->isVisibleTo(FWindow.get()));
    FWindow->actShowTools->trigger();
    QVERIFY(!FWindow->pnlTools->isVisibleTo(FWindow.get()));
    // The keys of the story's actions work wherever the focus is.
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    Open("@set a\n@waitclk\n");
    FWindow->Player().RunPass();
    FWindow->edtCommand->setFocus();
    QTest::keyClick(FWindow->edtCommand, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(FWindow->Player().Runtime().Document().CurrentLine(), 0);
    QCOMPARE(FWindow->Player().Runtime().Variables().Count(), 0);
}

void TstWindow::panesStyledWhenShown()
{
    // A window that shows only the story has the console's and the tools' looks to come.
    MakeWindow("Debug=1\n", false);
    QVERIFY(FWindow->mmConsole->styleSheet().isEmpty());
    QVERIFY(FWindow->pnlTools->styleSheet().isEmpty());
    FWindow->actShowTools->trigger();
    QVERIFY(FWindow->pnlTools->styleSheet().contains("padding"));
    FWindow->actShowConsole->trigger();
    QVERIFY(FWindow->mmConsole->styleSheet().contains("#00ff00"));
    QVERIFY(FWindow->edtCommand->styleSheet().contains("#808080"));
}

void TstWindow::toolPages()
{
    MakeWindow(QByteArray(), true);
    Open("#start\n@set a, 1\n@call sub\n@waitclk\n#sub\n@set b, 2\n@waitclk\n#start\n");
    TStoryPlayer &player = FWindow->Player();
    // Two labels of one name are both listed.
    QCOMPARE(FWindow->lbLabels->Labels(), (QStringList { "start", "sub", "start" }));
    // With a call open: the current line, then where the call returns.
    QCOMPARE(ListRows(FWindow->lbStack), (QStringList { "script@7", "script@3" }));
    FWindow->tsVariables->RefreshVarsList();
    QCOMPARE(FWindow->tsVariables->Rows(), (QStringList { "a=1", "b=2" }));
    // The script view follows the cursor: its line is the top row.
    QCOMPARE(FWindow->mmScript->Lines().size(), 8);
    QCOMPARE(FWindow->mmScript->CurrentLine(), 7);
    QCOMPARE(FWindow->mmScript->TopLine(), 7);

    // A double click on a label goes there and leaves the run state; below the last row
    // nothing happens.
    FWindow->pnlTools->setCurrentWidget(FWindow->lbLabels);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    const QRect second = FWindow->lbLabels->visualRect(FWindow->lbLabels->model()->index(1, 0));
    QTest::mouseDClick(FWindow->lbLabels->viewport(), Qt::LeftButton, {}, QPoint(5, 300));
    QCOMPARE(player.Runtime().Document().CurrentLine(), 7);
    QTest::mouseDClick(FWindow->lbLabels->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(player.Runtime().Document().CurrentLine(), 4);
    QCOMPARE(player.Runtime().RunState(), rsWaitClick);
    // The test's double click leaves Qt thinking the button is held: let it go.
    QTest::mouseRelease(FWindow->lbLabels->viewport(), Qt::LeftButton, {}, QPoint(5, 300));

    // The script view's Jump: the clicked line runs next.
    FWindow->mmScript->SetCaretLine(1);
    FWindow->mmScript->findChild<QMenu *>("pmScript")->actions().first()->trigger();
    QCOMPARE(player.Runtime().RunState(), rsRunning);
    player.RunPass();
    QCOMPARE(player.Runtime().Variables().ValueOf(u"a"), 1);
    QCOMPARE(ListRows(FWindow->lbStack), (QStringList { "script@7", "script@3", "script@3" }));
    QVERIFY(FErrors.isEmpty());

    // A load that fails changes nothing: the story and every page stay as they were.
    const QStringList lines = FWindow->mmScript->Lines();
    const int line = player.Runtime().Document().CurrentLine();
    FWindow->Player().Guarded(
        [&] { player.Runtime().OpenScript(Write("broken.qiv", "#start\n@include gone.qiv\n")); });
    FWindow->tsVariables->RefreshVarsList();
    QCOMPARE(FWindow->mmScript->Lines(), lines);
    QVERIFY(!FWindow->lbLabels->Labels().isEmpty());
    QCOMPARE(ListRows(FWindow->lbStack), (QStringList { "script@7", "script@3", "script@3" }));
    QCOMPARE(player.Runtime().Document().CurrentLine(), line);
    QCOMPARE(player.Runtime().Variables().ValueOf(u"a"), 1);
}

void TstWindow::debugOption()
{
    MakeWindow(QByteArray(), true);
    QVERIFY(FWindow->Debug());
    QVERIFY(FWindow->pcEditor->isVisibleTo(FWindow.get()));
    QVERIFY(FWindow->pnlTools->isVisibleTo(FWindow.get()));
    // The characters page follows the registry.
    Open("@char Anna\n@char Bob\n");
    QCOMPARE(FWindow->lbChars->count(), 2);
    QCOMPARE(FWindow->lbChars->item(1)->text(), "Bob");
    Open("@char Carl\n");
    QCOMPARE(FWindow->lbChars->count(), 1);
}

namespace {

// Answers the variable editor when it opens: fills name (when enabled) and value, then
// presses OK, or Cancel when value is empty.
void AnswerEditor(const QString &name, const QString &value)
{
    QTimer::singleShot(0, [=] {
        auto *dialog = qobject_cast<TForm_VarEdit *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        if (dialog->edtName->isEnabled()) {
            dialog->edtName->setText(name);
        }
        if (value.isEmpty()) {
            dialog->btnCancel->click();
            return;
        }
        dialog->edtValue->setText(value);
        dialog->btnOk->click();
    });
}

} // namespace

void TstWindow::varsPage()
{
    MakeWindow(QByteArray(), true);
    FWindow->pnlTools->setCurrentWidget(FWindow->tsVariables);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    Open("@set a, 1\n@set b, 2\n@waitclk\n");
    TVarsPage *page = FWindow->tsVariables;
    QTRY_COMPARE(page->Rows(), (QStringList { "a=1", "b=2" }));
    // A new name is appended; an existing one changes in its place.
    AnswerEditor("gNew", "$10");
    page->sbVarAdd->click();
    AnswerEditor("a", "9");
    page->sbVarAdd->click();
    QCOMPARE(page->Rows(), (QStringList { "a=9", "b=2", "gNew=16" }));
    // Editing changes the selected variable's value; Cancel changes nothing.
    page->lbVars->setCurrentIndex(page->lbVars->model()->index(1, 0));
    AnswerEditor(QString(), "-5");
    page->sbVarEdit->click();
    page->lbVars->setCurrentIndex(page->lbVars->model()->index(1, 0));
    AnswerEditor(QString(), QString());
    page->sbVarEdit->click();
    QCOMPARE(page->Rows(), (QStringList { "a=9", "b=-5", "gNew=16" }));
    QCOMPARE(FWindow->Player().Runtime().Variables().ValueOf(u"b"), -5);
    // del removes the selected variable at once; with nothing selected it does nothing.
    page->lbVars->clearSelection();
    page->sbVarDel->click();
    QCOMPARE(page->Rows().size(), 3);
    page->lbVars->setCurrentIndex(page->lbVars->model()->index(0, 0));
    page->sbVarDel->click();
    QCOMPARE(page->Rows(), (QStringList { "b=-5", "gNew=16" }));
    // A command typed in the console shows in the list within a frame.
    FWindow->edtCommand->setText("@inc b, 10");
    QTest::keyClick(FWindow->edtCommand, Qt::Key_Return);
    QTRY_COMPARE(page->Rows(), (QStringList { "b=5", "gNew=16" }));
    QVERIFY(FErrors.isEmpty());
}

void TstWindow::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("advances");
    QTest::addRow("enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::addRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::addRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    QTest::addRow("shift space") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << false;
    QTest::addRow("ctrl enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
    QTest::addRow("other key") << int(Qt::Key_A) << int(Qt::NoModifier) << false;
}

void TstWindow::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, advances);
    MakeWindow();
    Open("@waitclk\n");
    QCOMPARE(FWindow->Player().Runtime().RunState(), rsWaitClick);
    QTest::keyClick(FWindow.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(FWindow->Player().Runtime().RunState(), advances ? rsRunning : rsWaitClick);
}

void TstWindow::viewportClicks()
{
    MakeWindow();
    FWindow->pbViewport->setFixedSize(512, 384);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    // A button at the right half of the virtual screen, met at half scale.
    QImage strip(400, 50, QImage::Format_RGB32);
    strip.fill(Qt::red);
    QDir().mkpath(FDir->filePath("images"));
    QVERIFY(strip.save(FDir->filePath("images/go.png")));
    Open("@button go, go.png, 600, 100, there\n@choose\n#there\n@set arrived\n@waitclk\n");
    TStoryPlayer &player = FWindow->Player();
    QCOMPARE(player.Composer().ViewportToVirtual(QPoint(511, 383)), QPoint(1022, 766));
    // Outside the button nothing happens; on it (virtual 610, 110) the click jumps.
    QTest::mouseClick(FWindow->pbViewport, Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(player.Runtime().RunState(), rsWaitButton);
    QTest::mouseClick(FWindow->pbViewport, Qt::LeftButton, {}, QPoint(305, 55));
    player.RunPass();
    QCOMPARE(player.Runtime().Variables().ValueOf(u"arrived"), 1);
    // The viewport shows the player's frame at its own size.
    QCOMPARE(player.Composer().Frame().size(), QSize(512, 384));
    QVERIFY(FErrors.isEmpty());
}

void TstWindow::consoleEntry()
{
    MakeWindow(QByteArray(), true);
    Open("@waitclk\n");
    TCommandEdit *entry = FWindow->edtCommand;
    // A command that runs empties the entry; one that fails keeps it for mending.
    entry->setText("@set x, 5");
    QTest::keyClick(entry, Qt::Key_Return);
    QVERIFY(entry->text().isEmpty());
    QCOMPARE(FWindow->Player().Runtime().Variables().ValueOf(u"x"), 5);
    QVERIFY(ConsoleLines().contains(">> @set x, 5"));
    // A mistyped one is told in the console, no box: it stays, selected, for mending or for
    // typing over.
    entry->setText("set x, 6");
    QTest::keyClick(entry, Qt::Key_Return);
    FWindow->Player().ShowQueuedErrors();
    QVERIFY(FErrors.isEmpty());
    QVERIFY(ConsoleLines().contains("Error: \"set x, 6\" - not a command, missing \"@\" symbol."));
    QCOMPARE(entry->text(), "set x, 6");
    QCOMPARE(entry->selectedText(), "set x, 6");
    QTest::keyClicks(entry, "@set x, 7");
    QCOMPARE(entry->text(), "@set x, 7");
    // The entry keeps its Enter: the story does not also take it as a click.
    QCOMPARE(FWindow->Player().Runtime().RunState(), rsWaitClick);
    // An empty entry is a click.
    entry->clear();
    QTest::keyClick(entry, Qt::Key_Return);
    QCOMPARE(FWindow->Player().Runtime().RunState(), rsRunning);
}

void TstWindow::startup()
{
    MakeWindow();
    TAppOptions options;
    options.HasScript = true;
    options.Script = Write("story.qiv", "Anna: first\n#Later\nAnna: later\n");
    options.HasLabel = true;
    options.Label = "later";
    FWindow->Startup(options);
    FWindow->Player().RunPass();
    QCOMPARE(FWindow->Player().Runtime().Scene().TextBox().FScroller.Text(), " later");

    // A missing label is reported and the story runs from its first line.
    options.Label = "nowhere";
    FWindow->Startup(options);
    FWindow->Player().RunPass();
    QCOMPARE(FErrors, QStringList { "Label not found: nowhere." });
    QCOMPARE(FWindow->Player().Runtime().Scene().TextBox().FScroller.Text(), " first");

    // A failed load is never followed by the jump.
    FErrors.clear();
    options.Script = FDir->filePath("missing.qiv");
    FWindow->Startup(options);
    FWindow->Player().ShowQueuedErrors();
    QCOMPARE(FErrors.size(), 1);
    QVERIFY2(FErrors.first().startsWith("Cannot open file"), qPrintable(FErrors.first()));
}

void TstWindow::fullscreenToggle()
{
    MakeWindow();
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    QTest::keyClick(FWindow.get(), Qt::Key_Return, Qt::AltModifier);
    QVERIFY(FWindow->actFullscreen->isChecked());
    QVERIFY(FWindow->isFullScreen());
    QVERIFY(!FWindow->menuBar()->isVisible());
    QTest::keyClick(FWindow.get(), Qt::Key_Return, Qt::AltModifier);
    QVERIFY(!FWindow->actFullscreen->isChecked());
    QVERIFY(!FWindow->isFullScreen());
}

void TstWindow::skipMissingFiles()
{
    MakeWindow(QByteArray(), true);
    FWindow->actSkipMissingFiles->trigger();
    Open("@bg nowhere\n");
    QCOMPARE(FErrors, QStringList { "BG file not found: \"nowhere\"" });
}

void TstWindow::gameMenu()
{
    for (bool debug : { false, true }) {
        MakeWindow(QByteArray(), debug);
        QStringList items;
        for (QAction *action : FWindow->mGame->actions()) {
            items.append(action->text());
        }
        QCOMPARE(items,
            (QStringList { "Restart", "Jump To...", "", "Continue", "Save...", "Load...",
                "Quick Save", "Quick Load", "", "Skip", "Auto-advance", "History" }));
        QVERIFY(FWindow->actFlowRestart->isVisible());
        QCOMPARE(FWindow->actFlowJumpTo->isVisible(), debug);
    }
    Open("@waitclk\n#two\n@set two\n@waitclk\n");
    // Jump To asks for the label in a dialog; the story goes on from there.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), "Jump To...");
        QCOMPARE(dialog->labelText(), "Enter label name:");
        dialog->setTextValue("two");
        dialog->accept();
    });
    FWindow->actFlowJumpTo->trigger();
    FWindow->Player().RunPass();
    QCOMPARE(FWindow->Player().Runtime().Variables().ValueOf(u"two"), 1);
    // Restart runs the story from its first line.
    FWindow->actFlowRestart->trigger();
    QCOMPARE(FWindow->Player().Runtime().Document().CurrentLine(), 0);
    QVERIFY(FErrors.isEmpty());
}

void TstWindow::infoPage()
{
    MakeWindow(QByteArray(), true);
    QCOMPARE(FWindow->pnlTools->tabText(0), "Info");
    QCOMPARE(FWindow->pnlTools->currentWidget(), FWindow->lbChars);
    QCOMPARE(FWindow->tsInfo->lblCurrentChapter->text(), QString());
    Open("@section Harbour\n@chapter 2, The Storm\n");
    QCOMPARE(FWindow->tsInfo->lblCurrentChapter->text(), "2. The Storm");
    QCOMPARE(FWindow->tsInfo->lblCurrentSection->text(), "Harbour");
    // A new story starts with neither.
    Open("@waitclk\n");
    QCOMPARE(FWindow->tsInfo->lblCurrentChapter->text(), QString());
    QCOMPARE(FWindow->tsInfo->lblCurrentSection->text(), QString());
}

void TstWindow::hugeFailure()
{
    // A command line of 10 MB that fails, met as a user meets it: the real error box and a
    // console on screen. Either used to keep the window from answering for minutes.
    TAppOptions options;
    options.SettingsPath = Write("qivparser.ini", QByteArray());
    options.Debug = true;
    FWindow = std::make_unique<TForm_Main>(options, &FClock);
    FWindow->show();
    QString shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->close();
        }
    });
    closer.start(10);
    const QString value(10'000'000, QLatin1Char('a'));
    Open("@wait " + value.toUtf8() + "\n@after\n");
    const QString message = "Invalid interval in \"wait\": \"" + value + "\".";
    QCOMPARE(shown.size(), 1001);
    QCOMPARE(shown, message.left(1000) + QChar(0x2026));
    // The console keeps the newest part of the text that fits, in rows it can lay out one at a
    // time, below a line that says how many rows went.
    FWindow->FlushConsole();
    const QTextDocument *console = FWindow->mmConsole->document();
    QVERIFY(console->characterCount() <= TConsoleLog::MaxChars);
    QString whole;
    int longest = 0;
    for (QTextBlock block = console->firstBlock().next(); block.isValid(); block = block.next()) {
        whole += block.text();
        longest = qMax(longest, int(block.text().size()));
    }
    QVERIFY(console->firstBlock().text().endsWith("older lines dropped: the console keeps the "
                                                  "newest 10000 (--log writes every line)."));
    QVERIFY(whole.size() > 1'000'000);
    QVERIFY(message.endsWith(whole));
    QVERIFY(longest <= 1000);
    FWindow->Player().RunPass();
    QVERIFY(ConsoleLines().contains("Unrecognized command: after "));
}

// A story that logs on every line reaches the console once a frame, and the console keeps
// the newest lines only, saying how many went.
void TstWindow::consoleFlood()
{
    MakeWindow(QByteArray(), true);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    FWindow->FlushConsole();
    const int before = FWindow->mmConsole->document()->blockCount();
    const int logged = TConsoleLog::MaxRows * 3;
    for (int i = 0; i < logged; ++i) {
        FWindow->Player().Log(QString("line %1").arg(i));
    }
    // Nothing is shown until the frame comes.
    QCOMPARE(FWindow->mmConsole->document()->blockCount(), before);
    QTRY_COMPARE(
        FWindow->mmConsole->document()->lastBlock().text(), QString("line %1").arg(logged - 1));
    const QStringList lines = ConsoleLines();
    QVERIFY(lines.size() <= TConsoleLog::MaxRows + 1);
    const int dropped = before + logged - (lines.size() - 1);
    QCOMPARE(lines.first(), TConsoleLog::DroppedText(dropped));
    QCOMPARE(lines.at(1), QString("line %1").arg(logged - lines.size() + 1));
    // A second flood trims again and counts on.
    for (int i = 0; i < logged; ++i) {
        FWindow->Player().Log(QString("more %1").arg(i));
    }
    const QStringList again = ConsoleLines();
    QVERIFY(again.size() <= TConsoleLog::MaxRows + 1);
    QCOMPARE(again.first(), TConsoleLog::DroppedText(before + 2 * logged - (again.size() - 1)));
    QCOMPARE(again.last(), QString("more %1").arg(logged - 1));
}

// Up and Down walk through the lines entered before; no key typed into the entry reaches the
// story.
void TstWindow::consoleHistory()
{
    MakeWindow(QByteArray(), true);
    Open(":-\n@item One, one\n@item Two, two\n@menu\n#one\n#two\n");
    QCOMPARE(FWindow->Player().Runtime().RunState(), rsWaitMenu);
    const int selected = FWindow->Player().Runtime().Scene().MenuBox().FSelected;
    TCommandEdit *entry = FWindow->edtCommand;
    for (const char *line : { "@set a, 1", "@set b, 2", "@set b, 2" }) {
        entry->setText(line);
        QTest::keyClick(entry, Qt::Key_Return);
    }
    QCOMPARE(entry->History(), (QStringList { "@set a, 1", "@set b, 2" }));
    entry->setText("@set c");
    const QList<std::pair<Qt::Key, QString>> walk { { Qt::Key_Up, "@set b, 2" },
        { Qt::Key_Up, "@set a, 1" }, { Qt::Key_Up, "@set a, 1" }, { Qt::Key_Down, "@set b, 2" },
        { Qt::Key_Down, "@set c" }, { Qt::Key_Down, "@set c" } };
    for (const auto &[key, shown] : walk) {
        QTest::keyClick(entry, key);
        QCOMPARE(entry->text(), shown);
    }
    QTest::keyClick(entry, Qt::Key_Space);
    QCOMPARE(entry->text(), "@set c ");
    QCOMPARE(FWindow->Player().Runtime().Scene().MenuBox().FSelected, selected);
    QCOMPARE(FWindow->Player().Runtime().RunState(), rsWaitMenu);
}

// Showing and hiding the panes never changes the window's size: the story takes the room a
// pane leaves, in its own shape, with black bars beside it.
void TstWindow::panesKeepWindowSize()
{
    MakeWindow(QByteArray(), true);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    Open("@bg white\n@waitclk\n");
    const QSize size = FWindow->size();
    TViewportBox *viewport = FWindow->pbViewport;
    // Started with every pane, the story has the virtual screen's own size.
    QCOMPARE(viewport->PictureRect(), QRect(0, 0, 1024, 768));
    const QList<std::pair<Qt::Key, QWidget *>> panes { { Qt::Key_1, FWindow->pnlTools },
        { Qt::Key_2, FWindow->pcEditor }, { Qt::Key_3, FWindow->pcEditor } };
    for (int round = 0; round < 2; ++round) {
        for (const auto &[key, pane] : panes) {
            QTest::keyClick(FWindow.get(), key, Qt::AltModifier);
            QCoreApplication::processEvents();
            QCOMPARE(FWindow->size(), size);
            const QRect picture = viewport->PictureRect();
            QVERIFY(qAbs(picture.width() * 3 - picture.height() * 4) <= 4);
            QVERIFY(picture.width() == viewport->width() || picture.height() == viewport->height());
            QCOMPARE(picture.center(), viewport->rect().center());
            QCOMPARE(FWindow->Player().Composer().Frame().size(), picture.size());
        }
        // Tools and the whole editor area are hidden now.
        QVERIFY(!FWindow->pnlTools->isVisible());
        QVERIFY(!FWindow->pcEditor->isVisible());
        QCOMPARE(viewport->width(), FWindow->centralWidget()->width());
        // The bars beside the picture are black, the picture is the story.
        const QImage shot = viewport->grab().toImage();
        QCOMPARE(shot.pixelColor(viewport->PictureRect().center()), QColor(Qt::white));
        if (viewport->PictureRect().left() > 0) {
            QCOMPARE(shot.pixelColor(0, viewport->height() / 2), QColor(Qt::black));
        }
        for (const auto &[key, pane] : panes) {
            if (key != Qt::Key_3) {
                QTest::keyClick(FWindow.get(), key, Qt::AltModifier);
            }
        }
        QTest::keyClick(FWindow.get(), Qt::Key_3, Qt::AltModifier);
        QCoreApplication::processEvents();
        QVERIFY(FWindow->pnlTools->isVisible());
        QVERIFY(FWindow->pcEditor->isVisible());
        QCOMPARE(FWindow->size(), size);
    }
    // The full-screen action names its key in the menu.
    QCOMPARE(FWindow->actFullscreen->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Return));
}

// With black bars beside the story (a window wider than 4:3), underlined and struck words
// show their lines whole, as in a window of the story's own shape.
void TstWindow::decorationsBesideBars()
{
    MakeWindow();
    TViewportBox viewport(&FWindow->Player());
    viewport.resize(1280, 768);
    viewport.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewport));
    QCOMPARE(viewport.PictureRect(), QRect(128, 0, 1024, 768));
    Open("@bgcolor black\n:-\n__under__ plain --struck-- plain\n-:\n@waitclk\n");
    FWindow->Player().Runtime().ClickAdvance();
    const QImage shot = viewport.grab().toImage();

    const QFontMetrics metrics(ToQFont(DefaultFont()));
    const auto width = [&](const QString &word) {
        return metrics
            .boundingRect(
                QRect(0, 0, 1 << 20, 1 << 10), Qt::TextSingleLine | Qt::TextShowMnemonic, word)
            .width();
    };
    const int gap = DefaultFont().Size / 2;
    // A row of the word's box lit from end to end is its line: letters alone leave gaps.
    const auto lined = [&](int left, int w) {
        for (int y = 605; y < 605 + metrics.height(); ++y) {
            int lit = 0;
            for (int x = left; x < left + w; ++x) {
                lit += qGray(shot.pixel(128 + x, y)) > 180 ? 1 : 0;
            }
            if (lit >= w * 95 / 100) {
                return true;
            }
        }
        return false;
    };
    const int under = 30;
    const int plain = under + width("under") + gap;
    const int struck = plain + width("plain") + gap;
    QVERIFY(lined(under, width("under")));
    QVERIFY(lined(struck, width("struck")));
    QVERIFY(!lined(plain, width("plain")));
}

// Load script opens where the loaded script lies, or in the working directory before any.
void TstWindow::loadDialogFolder()
{
    MakeWindow(QByteArray(), true);
    QStringList folders;
    auto answer = [&] {
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            folders.append(dialog->directory().absolutePath());
            dialog->reject();
        });
    };
    answer();
    FWindow->actLoad->trigger();
    QDir().mkpath(FDir->filePath("sub"));
    FWindow->Player().Runtime().OpenScript(Write("sub/story.qiv", "@waitclk\n"));
    answer();
    FWindow->actLoad->trigger();
    QCOMPARE(folders, (QStringList { QDir::currentPath(), FDir->filePath("sub") }));
}

QTEST_MAIN(TstWindow)
#include "tst_window.moc"

// The window as a window: the settings it applies, the keys, clicks and console entries it
// hands to the story, the start-up block, the tool pages and full screen.
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "CharsPage.h"
#include "QivParser_Form_Main.h"
#include "ViewportBox.h"

class TstWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void settings_data();
    void settings();
    void debugOption();
    void keys_data();
    void keys();
    void viewportClicks();
    void consoleEntry();
    void startup();
    void fullscreenToggle();
    void skipMissingFiles();
    void hugeFailure();

private:
    void MakeWindow(const QByteArray &settings = QByteArray(), bool debug = false);
    QString Write(const QString &name, const QByteArray &bytes);
    // Writes the script and opens it in the player, then runs one pass.
    void Open(const QByteArray &script);

    QStringList ConsoleLines() const
    {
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
    FWindow->Player().OpenScript(Write("story.qiv", script));
    FWindow->Player().RunPass();
}

void TstWindow::settings_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<bool>("console");
    QTest::addColumn<bool>("tools");
    QTest::addColumn<QStringList>("logged");
    QTest::addRow("no file") << QByteArray() << false << false << false << QStringList {};
    QTest::addRow("debug, any case, number") << QByteArray("debug=1\r\nShowConsoleOnStartup=2.5\n")
                                             << true << true << false << QStringList {};
    QTest::addRow("tools need debug")
        << QByteArray("ShowToolsOnStartup=1\n") << false << false << false << QStringList {};
    QTest::addRow("first line wins") << QByteArray("Debug=true\nDebug=0\nShowToolsOnStartup=TRUE\n")
                                     << true << false << true << QStringList {};
    QTest::addRow("bad boolean")
        << QByteArray("Debug=yes\n") << false << false << false
        << QStringList { "Invalid boolean option: Debug=yes. Assuming default (False)." };
}

void TstWindow::settings()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, debug);
    QFETCH(bool, console);
    QFETCH(bool, tools);
    QFETCH(QStringList, logged);
    MakeWindow(settings);
    QCOMPARE(FWindow->Debug(), debug);
    QCOMPARE(FWindow->actLoad->isVisible(), debug);
    QCOMPARE(FWindow->mSettings->menuAction()->isVisible(), debug);
    QCOMPARE(FWindow->pcEditor->isVisibleTo(FWindow.get()), console);
    QCOMPARE(FWindow->pnlTools->isVisibleTo(FWindow.get()), tools);
    // Missing files are skipped whatever the settings say.
    QVERIFY(FWindow->actSkipMissingFiles->isChecked());
    QCOMPARE(ConsoleLines().filter("Invalid boolean option"), logged);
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
    QCOMPARE(FWindow->Player().RunState(), int(rsWaitClick));
    QTest::keyClick(FWindow.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(FWindow->Player().RunState(), advances ? int(rsRunning) : int(rsWaitClick));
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
    QCOMPARE(player.ViewportToVirtual(QPoint(511, 383)), QPoint(1022, 766));
    // Outside the button nothing happens; on it (virtual 610, 110) the click jumps.
    QTest::mouseClick(FWindow->pbViewport, Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(player.RunState(), int(rsWaitButton));
    QTest::mouseClick(FWindow->pbViewport, Qt::LeftButton, {}, QPoint(305, 55));
    player.RunPass();
    QCOMPARE(player.Variables().ValueOf(u"arrived"), 1);
    // The viewport shows the player's frame at its own size.
    QCOMPARE(player.Frame().size(), QSize(512, 384));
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
    QCOMPARE(FWindow->Player().Variables().ValueOf(u"x"), 5);
    QVERIFY(ConsoleLines().contains(">> @set x, 5"));
    entry->setText("set x, 6");
    QTest::keyClick(entry, Qt::Key_Return);
    FWindow->Player().ShowQueuedErrors();
    QCOMPARE(entry->text(), "set x, 6");
    QCOMPARE(FErrors, QStringList { "\"set x, 6\" - not a command, missing \"@\" symbol." });
    // The entry keeps its Enter: the story does not also take it as a click.
    QCOMPARE(FWindow->Player().RunState(), int(rsWaitClick));
    // An empty entry is a click.
    entry->clear();
    QTest::keyClick(entry, Qt::Key_Return);
    QCOMPARE(FWindow->Player().RunState(), int(rsRunning));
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
    QCOMPARE(FWindow->Player().TextBox().FScroller.Text(), " later");

    // A missing label is reported and the story runs from its first line.
    options.Label = "nowhere";
    FWindow->Startup(options);
    FWindow->Player().RunPass();
    QCOMPARE(FErrors, QStringList { "Label not found: nowhere." });
    QCOMPARE(FWindow->Player().TextBox().FScroller.Text(), " first");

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
    QVERIFY(!FWindow->Player().SkipMissingFiles());
    Open("@bg nowhere\n");
    QCOMPARE(FErrors, QStringList { "BG file not found: \"nowhere\"" });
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
    // The console keeps the whole text once, in rows it can lay out one at a time.
    const QTextDocument *console = FWindow->mmConsole->document();
    QString whole;
    int longest = 0;
    for (QTextBlock block = console->begin(); block.isValid(); block = block.next()) {
        whole += block.text();
        longest = qMax(longest, int(block.text().size()));
    }
    QCOMPARE(whole.count("Error, in full: " + message), 1);
    QVERIFY(longest <= 1000);
    FWindow->Player().RunPass();
    QVERIFY(ConsoleLines().contains("Unrecognized command: after "));
}

QTEST_MAIN(TstWindow)
#include "tst_window.moc"

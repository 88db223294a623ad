// The window as a window: the settings file and the debugging actions it turns on.
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "FormFixture.h"

class TstWindow : public QObject, private TFormFixture
{
    Q_OBJECT

private Q_SLOTS:

    void init() { Prepare(); }

    void cleanup() { FForm.reset(); }

    void settings_data();
    void settings();
    void debugOption();
    void fullscreenToggle();

private:
    void MakeWithSettings(const QByteArray &settings);
};

void TstWindow::MakeWithSettings(const QByteArray &settings)
{
    QFile file(FDir->filePath("none.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(settings);
    file.close();
    MakeForm(false);
}

void TstWindow::settings_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<bool>("console");
    QTest::addColumn<bool>("tools");
    QTest::addColumn<QString>("logged");
    QTest::addRow("no file") << QByteArray() << false << false << false << "";
    QTest::addRow("debug, any case, number")
        << QByteArray("debug=1\r\nShowConsoleOnStartup=2.5\n") << true << true << false << "";
    QTest::addRow("blank before = is part of the key")
        << QByteArray("Debug = 1\n") << false << false << false << "";
    QTest::addRow("tools need debug")
        << QByteArray("ShowToolsOnStartup=1\n") << false << false << false << "";
    QTest::addRow("first line wins") << QByteArray("Debug=true\nDebug=0\nShowToolsOnStartup=TRUE\n")
                                     << true << false << true << "";
    QTest::addRow("bad boolean") << QByteArray("Debug=yes\n") << false << false << false
                                 << "Invalid boolean option: Debug=yes. Assuming default (False).";
}

void TstWindow::settings()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, debug);
    QFETCH(bool, console);
    QFETCH(bool, tools);
    QFETCH(QString, logged);
    MakeWithSettings(settings);
    QCOMPARE(FForm->FDebug, debug);
    QCOMPARE(FForm->actLoad->isVisible(), debug);
    QCOMPARE(FForm->mSettings->menuAction()->isVisible(), debug);
    QCOMPARE(FForm->pcEditor->isVisibleTo(FForm.get()), console);
    QCOMPARE(FForm->pnlTools->isVisibleTo(FForm.get()), tools);
    // Missing files are skipped whatever the settings say.
    QVERIFY(FForm->actSkipMissingFiles->isChecked());
    if (!logged.isEmpty()) {
        QVERIFY2(Log().split('\n').contains(logged), qPrintable(Log()));
    }
}

void TstWindow::debugOption()
{
    TAppOptions options;
    options.SettingsPath = FDir->filePath("none.ini");
    options.Debug = true;
    FForm = std::make_unique<TForm_Main>(options, FClock.get());
    QVERIFY(FForm->FDebug);
    QVERIFY(FForm->pcEditor->isVisibleTo(FForm.get()));
    QVERIFY(FForm->pnlTools->isVisibleTo(FForm.get()));
    OpenStory("@char Anna\n@char Bob\n");
    FForm->RunPass();
    QCOMPARE(FForm->lbChars->count(), 2);
}

void TstWindow::fullscreenToggle()
{
    MakeForm(true);
    QTest::keyClick(FForm.get(), Qt::Key_Return, Qt::AltModifier);
    QVERIFY(FForm->actFullscreen->isChecked());
    QVERIFY(FForm->isFullScreen());
    QVERIFY(!FForm->menuBar()->isVisible());
    QTest::keyClick(FForm.get(), Qt::Key_Return, Qt::AltModifier);
    QVERIFY(!FForm->actFullscreen->isChecked());
    QVERIFY(!FForm->isFullScreen());
}

QTEST_MAIN(TstWindow)
#include "tst_window.moc"

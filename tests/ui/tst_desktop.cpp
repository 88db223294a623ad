// The window as a desktop program: the settings file of the configuration folder.
#include <QTemporaryDir>
#include <QTest>

#include "QivParser_Form_Main.h"
#include "TestHelpers.h"

class TstDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void settingsFileFolders();

private:
    QString Write(const QString &name, const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> FDir;
    TManualClock FClock;
    std::unique_ptr<TForm_Main> FWindow;
};

void TstDesktop::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", FDir->filePath("data").toUtf8());
    QVERIFY(UseUserFolders(FDir->path()));
    FClock.Set(1000);
}

void TstDesktop::cleanup()
{
    FWindow.reset();
}

QString TstDesktop::Write(const QString &name, const QByteArray &bytes)
{
    const QString path = FDir->filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    file.write(bytes);
    return file.fileName();
}

void TstDesktop::settingsFileFolders()
{
    // The file beside the test program stands for the one beside QivParser.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QString beside = program.absolutePath() + "/" + program.completeBaseName() + ".ini";
    QFile::remove(beside);
    const QString inConfig = Write("config/QivParser/qivparser.ini", "Debug=1\n");
    TAppOptions options;
    FWindow = std::make_unique<TForm_Main>(options, &FClock);
    QVERIFY(FWindow->Debug());

    QFile file(beside);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Debug=0\n");
    file.close();
    FWindow = std::make_unique<TForm_Main>(options, &FClock);
    const bool debug = FWindow->Debug();
    QFile::remove(beside);
    QVERIFY(!debug);
    QVERIFY(QFile::exists(inConfig));
}

QTEST_MAIN(TstDesktop)
#include "tst_desktop.moc"

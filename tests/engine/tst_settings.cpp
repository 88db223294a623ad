// The settings file: how keys match, what counts as a Boolean, and what is logged.
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "SettingsFile.h"

// Runs TSettingsFile from two sides: readBoolOption hands it lines through SetLines, while the
// other tests make it Load a path. Answers are read back through ReadBoolOption, whose second
// argument is the default for a key without a usable value. Where messages matter, FOnLog is set
// before the call under test, so that the exact text can be compared afterwards.
class TstSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readBoolOption_data();
    void readBoolOption();
    void fileLines();
    void refusedFiles();
};

void TstSettings::readBoolOption_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("value");
    QTest::addColumn<QString>("logged");
    QTest::addRow("no line") << QStringList {} << true << true << "";
    QTest::addRow("any case, one") << QStringList { "debug=1" } << false << true << "";
    QTest::addRow("zero") << QStringList { "Debug=0" } << true << false << "";
    // A fraction is not cut down to 0: 0.5 counts as true because it differs from zero.
    QTest::addRow("decimals") << QStringList { "Debug=0.5" } << false << true << "";
    QTest::addRow("negative number") << QStringList { "Debug=-2" } << false << true << "";
    QTest::addRow("words in any case") << QStringList { "Debug=tRUE" } << false << true << "";
    QTest::addRow("false word") << QStringList { "Debug=FALSE" } << true << false << "";
    // The key in this line is "Debug " with its blank, so "Debug" finds nothing and gets the
    // default, without a message.
    QTest::addRow("blank before = belongs to the key")
        << QStringList { "Debug = 1" } << false << false << "";
    QTest::addRow("first line wins") << QStringList { "Debug=1", "Debug=0" } << false << true << "";
    QTest::addRow("line without =") << QStringList { "Debug" } << true << true << "";
    QTest::addRow("other key") << QStringList { "Debugger=1" } << false << false << "";
    // A value that is neither a number nor a known word is the case that logs. The message quotes
    // the line and names the default used.
    QTest::addRow("word with default false") << QStringList { "Debug=yes" } << false << false
                                             << "Invalid boolean option: Debug=yes. Assuming "
                                                "default (False).";
    QTest::addRow("empty value with default true") << QStringList { "Debug=" } << true << true
                                                   << "Invalid boolean option: Debug=. Assuming "
                                                      "default (True).";
}

void TstSettings::readBoolOption()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, defaultValue);
    QFETCH(bool, value);
    QFETCH(QString, logged);
    TSettingsFile settings;
    settings.SetLines(lines);
    QStringList log;
    settings.FOnLog = [&](const QString &line) { log.append(line); };
    QCOMPARE(settings.ReadBoolOption("Debug", defaultValue), value);
    // An empty log joins to an empty string, so rows with "" in the last column expect silence.
    QCOMPARE(log.join('\n'), logged);
}

void TstSettings::fileLines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("qivparser.ini");
    TSettingsFile settings;
    // A missing file gives every key its default.
    settings.Load(path);
    QCOMPARE(settings.ReadBoolOption("Debug", true), true);

    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Line ends are mixed on purpose: "Debug=1" ends in a bare LF, the others in CR LF. Each
    // default passed below is the opposite of the value in the file, so a default cannot pass for
    // a value read.
    file.write("Fullscreen=1\r\nDebug=1\nShowToolsOnStartup=0\r\n");
    file.close();
    settings.Load(path);
    QCOMPARE(settings.ReadBoolOption("Fullscreen", false), true);
    QCOMPARE(settings.ReadBoolOption("Debug", false), true);
    QCOMPARE(settings.ReadBoolOption("ShowToolsOnStartup", true), false);
}

// What would keep the program from starting is not read: a line says so and every key has
// its default.
void TstSettings::refusedFiles()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.ini");
    // Opening a FIFO for reading blocks until a writer appears, so a Load that simply opened it
    // would hang here.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath("huge.ini");
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Debug=1\n");
    // With the 8 bytes before it the file is MaxBytes + 8 long. The valid "Debug=1" stands first,
    // so reading just the beginning would show up in the last check.
    file.write(QByteArray(TSettingsFile::MaxBytes, '#'));
    file.close();
    const QList<std::pair<QString, QString>> cases { { fifo, "Not a regular file" },
        { dir.path(), "Is a directory" }, { "/dev/zero", "Not a regular file" },
        { huge, "it is larger than 1024 kB" } };
    for (const auto &[path, reason] : cases) {
        TSettingsFile settings;
        QStringList log;
        settings.FOnLog = [&](const QString &line) { log.append(line); };
        settings.Load(path);
        // Comparing the whole list also proves that the refusal is logged exactly once.
        QCOMPARE(log,
            QStringList {
                QString("Settings file \"%1\" not read: %2. Every setting has its default.")
                    .arg(path, reason) });
        QCOMPARE(settings.ReadBoolOption("Debug", false), false);
    }
}

QTEST_GUILESS_MAIN(TstSettings)
#include "tst_settings.moc"

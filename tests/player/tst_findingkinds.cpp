// The table of kinds: --check --help and --explore --help list its rows and only its rows,
// each with its line of help, and a small script makes the check or the explorer report
// each row.
#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ExploreOutput.h"
#include "FindingKinds.h"
#include "QivEngine.h"
#include "ScriptCheck.h"
#include "StoryExplorer.h"
#include "TestHelpers.h"

class TstFindingKinds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void helpListsTheRows_data();
    void helpListsTheRows();
    void everyRowIsReported_data();
    void everyRowIsReported();

private:
    void Write(const QString &name, const QByteArray &bytes);

    QTemporaryDir FDir;
};

namespace {

QString ToolWord(TFindingTool tool)
{
    return tool == TFindingTool::Check ? QStringLiteral("check") : QStringLiteral("explore");
}

// "check:missing-file": the names of the two tools' rows may be the same.
QString RowKey(TFindingKind kind)
{
    const TFindingRow &row = FindingRow(kind);
    return ToolWord(row.Tool) + QLatin1Char(':') + QLatin1String(row.Name);
}

// The heading a row stands under in its tool's help.
QString Heading(const TFindingRow &row)
{
    if (row.Tool == TFindingTool::Explore) {
        return QStringLiteral("Findings");
    }
    return row.Severity == TFindingSeverity::Problem ? QStringLiteral("Problems")
                                                     : QStringLiteral("Warnings");
}

// "Heading name: help" for each kind the help lists, its help lines joined: a line that
// starts with a word in the third column and has its text in the twenty-first, then the
// lines that go on from there. Options ("  --strict  ...") are none of them. The heading is
// the first word of the paragraph above.
QStringList ListedKinds(const QString &help)
{
    QStringList listed;
    QString heading;
    bool paragraphStart = true;
    bool inKind = false;
    for (const QString &line : help.split(QLatin1Char('\n'))) {
        const bool kind = line.size() > 20 && line.startsWith(QLatin1String("  "))
            && line.at(2).isLower() && line.at(19) == QLatin1Char(' ')
            && line.at(20) != QLatin1Char(' ') && !line.mid(2, 18).trimmed().contains(' ');
        if (kind) {
            listed.append(heading + QLatin1Char(' ') + line.mid(2, 18).trimmed()
                + QStringLiteral(": ") + line.mid(20));
            inKind = true;
        } else if (inKind && line.startsWith(QString(20, QLatin1Char(' ')))) {
            listed.last() += QLatin1Char(' ') + line.trimmed();
        } else {
            inKind = false;
            if (paragraphStart && !line.isEmpty() && !line.front().isSpace()) {
                heading = line.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(','));
            }
        }
        paragraphStart = line.isEmpty();
    }
    return listed;
}

// Sixteen-bit mono PCM at 8 kHz, a tenth of a second of silence.
QByteArray Wav()
{
    const quint32 samples = 800;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    return bytes + QByteArray(samples * 2, '\0');
}

// A JPEG cut short in its data, past its headers: playing shows what it could read.
QByteArray HalfPhoto()
{
    QImage shaded(256, 128, QImage::Format_RGB32);
    for (int y = 0; y < shaded.height(); ++y) {
        for (int x = 0; x < shaded.width(); ++x) {
            shaded.setPixel(x, y, qRgb(x, y * 2, (x * y) & 0xFF));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    shaded.save(&buffer, "JPEG");
    return jpeg.left(jpeg.size() * 3 / 4);
}

struct TCase
{
    QByteArray Script;
    // What the tool reports of it, in its order, as "tool:name".
    QStringList Reported;
};

// A script for each row, keyed by RowKey. Some kinds come only with another: a file found
// only with another extension is a missing file first.
const QHash<QString, TCase> &Cases()
{
    static const QHash<QString, TCase> cases {
        { "check:label-not-found", { "@goto nowhere\n", { "check:label-not-found" } } },
        { "check:duplicate-label", { "#here\n#here\n", { "check:duplicate-label" } } },
        { "check:missing-file", { "@bg gone\n", { "check:missing-file" } } },
        { "check:outside-story", { "@bg ../../elsewhere\n", { "check:outside-story" } } },
        { "check:unreadable-file",
            { "@char Anna\n@pose Anna, , gone.png\nAnna: Hello.\n", { "check:unreadable-file" } } },
        { "check:bad-picture", { "@bg text\n", { "check:bad-picture" } } },
        { "check:bad-sound", { "@sound notes\n", { "check:bad-sound" } } },
        { "check:unregistered", { "@pose Nobody, calm, calm.png\n", { "check:unregistered" } } },
        { "check:unknown-command", { "@frobnicate 1, 2\n", { "check:unknown-command" } } },
        { "check:bad-parameter", { "@wait soon\n", { "check:bad-parameter" } } },
        { "check:include", { "@include gone.qiv\n", { "check:include" } } },
        { "check:block-close", { "-:\n", { "check:block-close" } } },
        { "check:character-line", { "Anna(happy: Hello.\n", { "check:character-line" } } },
        { "check:markup", { ":-\nfine /c:nothing: never\n-:\n", { "check:markup" } } },
        { "check:dropped-markup", { ":-\nShe won 9/10 games.\n-:\n", { "check:dropped-markup" } } },
        { "check:near-name",
            { "@char Mira\n@pose Mira, , mira.png\nMia: Hello.\n", { "check:near-name" } } },
        { "check:undefined-pose", { "@char Mira\nMira: Hello.\n", { "check:undefined-pose" } } },
        { "check:font-face", { "@font No Such Face Anywhere, 12\n", { "check:font-face" } } },
        { "check:unclosed-block", { "@set a\n:-\nText\n", { "check:unclosed-block" } } },
        { "check:ignored-volume", { "@sound bell, , 150\n", { "check:ignored-volume" } } },
        { "check:other-extension",
            { "@bgmusic night\n", { "check:missing-file", "check:other-extension" } } },
        { "check:damaged-picture", { "@bg halfphoto\n", { "check:damaged-picture" } } },
        { "explore:error", { "@wait soon\n", { "explore:error" } } },
        { "explore:missing-file", { "@bg gone\n", { "explore:missing-file" } } },
        { "explore:missing-pose",
            { "@char Anna\nAnna(sad): Hello.\n", { "explore:missing-pose" } } },
        { "explore:dead-end", { "@menu\n", { "explore:dead-end" } } },
        { "explore:endless-loop", { "#again\n@inc n\n@goto again\n", { "explore:endless-loop" } } },
        { "explore:unreached", { "@exit\nNobody reads this.\n", { "explore:unreached" } } },
    };
    return cases;
}

} // namespace

void TstFindingKinds::initTestCase()
{
    QVERIFY(FDir.isValid());
    QVERIFY2(QFile::exists(qEnvironmentVariable("QIV_BINARY")), "QIV_BINARY is not set");
    qputenv("XDG_DATA_HOME", FDir.filePath(QStringLiteral("data")).toUtf8());
    Write("images/text.png", "This is a text, not a picture.\n");
    Write("images/halfphoto.jpg", HalfPhoto());
    Write("sound/notes.wav", "This is a text, not a sound.\n");
    Write("sound/bell.wav", Wav());
    Write("music/night.flac", "not looked at");
}

void TstFindingKinds::Write(const QString &name, const QByteArray &bytes)
{
    QVERIFY(WriteFileAt(FDir.filePath(name), bytes));
}

void TstFindingKinds::helpListsTheRows_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("tool");
    QTest::addRow("check") << QStringList { "--check", "--help" } << int(TFindingTool::Check);
    QTest::addRow("explore") << QStringList { "--explore", "--help" } << int(TFindingTool::Explore);
}

// In the table's order, under the heading of the row's severity, with the row's help.
void TstFindingKinds::helpListsTheRows()
{
    QFETCH(QStringList, args);
    QFETCH(int, tool);
    QProcess program;
    program.start(qEnvironmentVariable("QIV_BINARY"), args);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    QStringList expected;
    for (const TFindingRow &row : FindingRows()) {
        if (int(row.Tool) == tool) {
            expected.append(Heading(row) + QLatin1Char(' ') + QLatin1String(row.Name)
                + QStringLiteral(": ") + QString::fromUtf8(row.Help));
        }
    }
    QCOMPARE(ListedKinds(QString::fromUtf8(program.readAllStandardOutput())), expected);
}

void TstFindingKinds::everyRowIsReported_data()
{
    QTest::addColumn<int>("kind");
    for (const TFindingRow &row : FindingRows()) {
        QTest::addRow("%s", qPrintable(RowKey(row.Kind))) << int(row.Kind);
    }
}

void TstFindingKinds::everyRowIsReported()
{
    QFETCH(int, kind);
    const TFindingRow &row = FindingRow(TFindingKind(kind));
    const auto found = Cases().constFind(RowKey(row.Kind));
    QVERIFY2(found != Cases().constEnd(), "no script reports this kind");
    QVERIFY(found->Reported.contains(RowKey(row.Kind)));
    const QString script
        = FDir.filePath(QString(QTest::currentDataTag()).replace(':', '-') + ".qiv");
    QVERIFY(WriteFileAt(script, found->Script));
    QStringList reported;
    QStringList said;
    if (row.Tool == TFindingTool::Check) {
        for (const TScriptProblem &problem : CheckScript(script)) {
            reported.append(RowKey(problem.Kind));
            said.append(FormatProblem(problem));
        }
    } else {
        TExploreOptions options;
        options.Script = script;
        options.MaxLines = 10'000;
        TStoryExplorer explorer(options);
        explorer.Load();
        const TExploreReport report = explorer.Explore();
        for (const TExploreFinding &finding : report.Findings) {
            reported.append(RowKey(finding.Kind));
            said.append(FormatFinding(explorer.Document(), finding, false));
        }
    }
    QVERIFY2(reported == found->Reported,
        qPrintable(reported.join(QStringLiteral(", ")) + QLatin1Char('\n') + said.join('\n')));
}

QTEST_MAIN(TstFindingKinds)
#include "tst_findingkinds.moc"

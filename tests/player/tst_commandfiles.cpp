// The files commands name: for every command the table says names a file, the check, the
// Dependencies window and the explorer agree on each file's kind; in story time each file is
// opened once per run however often commands name it, counted by the kernel's own record of
// the opens of the file.
#include <sys/inotify.h>
#include <unistd.h>

#include <QFontDatabase>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "PlayerCommands.h"
#include "PlayerFixture.h"
#include "Reference.h"
#include "ScriptCheck.h"
#include "ScriptScans.h"
#include "StoryExplorer.h"
#include "audio/AudioFixtures.h"

namespace {

// The reports of missing files in the Dependencies window, kind by kind.
struct TMissingReport
{
    TFileKind Kind;
    int Index;
};

const TMissingReport MissingReports[] = {
    { TFileKind::Picture, 5 },
    { TFileKind::Music, 7 },
    { TFileKind::Sound, 9 },
    { TFileKind::Font, 11 },
};

// Counts the opens of one file from now on: the kernel tells of each, whoever opens it.
class TOpenCounter
{
public:
    explicit TOpenCounter(const QString &path)
        : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // An open followed by its close: two opens in a row would be told as one.
        if (FFd >= 0) {
            FWatch = inotify_add_watch(
                FFd, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE_NOWRITE);
        }
    }

    ~TOpenCounter()
    {
        if (FFd >= 0) {
            close(FFd);
        }
    }

    TOpenCounter(const TOpenCounter &) = delete;
    TOpenCounter &operator=(const TOpenCounter &) = delete;

    bool Watching() const { return FFd >= 0 && FWatch >= 0; }

    // The opens since the last call; -1 when more came than the kernel kept.
    int Opens()
    {
        alignas(inotify_event) char buffer[4096];
        int opens = 0;
        for (;;) {
            const ssize_t got = read(FFd, buffer, sizeof buffer);
            if (got <= 0) {
                return opens;
            }
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->mask & IN_Q_OVERFLOW) {
                    return -1;
                }
                if (event->mask & IN_OPEN) {
                    ++opens;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int FFd = -1;
    int FWatch = -1;
};

// The values the reference's placeholders take where they name no file.
const QHash<QString, QString> PlaceholderValues {
    { QStringLiteral("NAME"), QStringLiteral("Anna") },
    { QStringLiteral("POSE"), QStringLiteral("glad") },
    { QStringLiteral("X"), QStringLiteral("8") },
    { QStringLiteral("Y"), QStringLiteral("8") },
    { QStringLiteral("WIDTH"), QStringLiteral("8") },
    { QStringLiteral("HEIGHT"), QStringLiteral("8") },
    { QStringLiteral("KEY"), QStringLiteral("black") },
    { QStringLiteral("LABEL"), QStringLiteral("away") },
};

// The name a declared parameter is given: written as the command looks for it, and found
// nowhere in the story.
QString MissingName(const TFileParam &param, int index)
{
    QString name = QStringLiteral("gone%1").arg(index);
    if (param.Lookup != TFileLookup::ByName) {
        name += QLatin1Char('.') + FileKindExts(param.Kind).value(0);
    }
    return name;
}

// The name a message is about, of those given: the one it quotes, alone or at the end of a
// path; empty when it quotes none.
QString NameIn(const QString &message, const QHash<QString, TFileKind> &names)
{
    for (auto name = names.cbegin(); name != names.cend(); ++name) {
        if (message.contains(QLatin1Char('"') + name.key() + QLatin1Char('"'))
            || message.contains(QLatin1Char('/') + name.key() + QLatin1Char('"'))) {
            return name.key();
        }
    }
    return QString();
}

using TNames = QHash<QString, TFileKind>;

// Rounds of a loop that names the same files again and again.
constexpr int Rounds = 40;

} // namespace

class TstCommandFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void kindsAgree_data();
    void kindsAgree();

    void kindsFound_data() { kindsAgree_data(); }

    void kindsFound();
    void checkedOncePerRun_data();
    void checkedOncePerRun();

private:
    QTemporaryDir FFiles;
};

void TstCommandFiles::initTestCase()
{
    WriteTone(FFiles.filePath("bell.wav"), { 880, 0.2, 22050, 1, 0.5 });
    WriteTone(FFiles.filePath("surf.wav"), { 220, 0.2, 22050, 1, 0.5 });
    WriteTone(FFiles.filePath("theme.ogg"), { 440, 0.5, 22050, 1, 0.5 });
    for (const char *name : { "room.png", "hall.png", "gull.png" }) {
        QImage picture(16, 8, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(FFiles.filePath(name)));
    }
}

// A row for every form of every command whose entry declares files, its placeholders filled:
// a command added later with a file among its parameters gets its rows with no more ado.
void TstCommandFiles::kindsAgree_data()
{
    QTest::addColumn<QString>("line");
    // Name -> kind, for each declared parameter that the line fills.
    QTest::addColumn<TNames>("names");
    // The parameters whose files playing reports missing, by name.
    QTest::addColumn<QStringList>("reported");
    int rows = 0;
    for (const TCommandEntry &entry : CommandTable()) {
        if (entry.Files.isEmpty()) {
            continue;
        }
        const TReferenceEntry *reference = FindReference(QLatin1String(entry.Name));
        QVERIFY2(reference, entry.Name);
        const QString prefix = QLatin1Char('@') + QLatin1String(entry.Name) + QLatin1Char(' ');
        for (const QString &form : reference->Forms) {
            if (!form.startsWith(prefix)) {
                continue;
            }
            // The parameters the form cannot go without.
            const QString required = form.section(QStringLiteral(" ["), 0, 0);
            QStringList params = required.mid(prefix.size()).split(QStringLiteral(", "));
            auto declaredAs = [&](const QString &param) {
                return std::find_if(entry.Files.cbegin(), entry.Files.cend(),
                    [&](const TFileParam &file) { return param == QLatin1String(file.Param); });
            };
            // "@bg COLOUR" names no file.
            if (std::none_of(params.cbegin(), params.cend(), [&](const QString &param) {
                    return declaredAs(param) != entry.Files.cend();
                })) {
                continue;
            }
            QHash<QString, TFileKind> names;
            QStringList reported;
            for (QString &param : params) {
                const auto declared = declaredAs(param);
                if (declared != entry.Files.cend()) {
                    param = MissingName(*declared, static_cast<int>(names.size()));
                    names.insert(param, declared->Kind);
                    if (declared->Lookup != TFileLookup::Opened
                        && declared->Kind != TFileKind::Font) {
                        reported.append(param);
                    }
                } else if (param == param.toUpper() && param != param.toLower()) {
                    QVERIFY2(PlaceholderValues.contains(param),
                        qPrintable("no value for " + param + " in " + form));
                    param = PlaceholderValues.value(param);
                }
            }
            const QString line = prefix + params.join(QStringLiteral(", "));
            QTest::addRow("%s", qPrintable(form)) << line << names << reported;
            ++rows;
        }
    }
    QVERIFY(rows > 0);
}

void TstCommandFiles::kindsAgree()
{
    QFETCH(QString, line);
    QFETCH(TNames, names);
    QFETCH(QStringList, reported);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("images")));
    // A character with the pose the line may define, shown after it.
    const QString path = dir.filePath("story.qiv");
    QVERIFY(WriteFileAt(
        path, ("@char Anna\n" + line + "\nAnna(glad): Hello.\n#away\n@exit\n").toUtf8()));

    // The check reports each file the command reads, under its kind.
    QSet<QString> used;
    for (const TScriptProblem &problem : CheckScript(path)) {
        if (!problem.FileKind) {
            continue;
        }
        const QString name = NameIn(problem.Message, names);
        QVERIFY2(!name.isEmpty(), qPrintable(problem.Message));
        QCOMPARE(*problem.FileKind, names.value(name));
        used.insert(name);
    }
    QVERIFY2(!used.isEmpty(), qPrintable(line));

    // The Dependencies window lists each missing under its own kind and no other.
    TQivParser doc;
    doc.LoadScript(path);
    const QList<TNamedFile> named = NamedFiles(doc);
    for (const TNamedFile &file : named) {
        QVERIFY2(names.contains(file.Name), qPrintable(file.Name));
        QCOMPARE(file.Kind, names.value(file.Name));
        QVERIFY(file.Missing);
    }
    for (const QString &name : std::as_const(used)) {
        for (const TMissingReport &report : MissingReports) {
            const QStringList listed = DependencyReport(
                report.Index, doc.Lines(), ResourceFoldersOf(doc), [] { return QStringList(); },
                [&] { return named; });
            QCOMPARE(listed.contains(name), report.Kind == names.value(name));
        }
    }

    // The explorer tells the kind of every file it misses, and misses those playing reports.
    TExploreOptions options;
    options.Script = path;
    TStoryExplorer explorer(options);
    const TExploreReport report = explorer.Explore();
    QSet<QString> missed;
    for (const TExploreFinding &finding : report.Findings) {
        if (finding.Kind != TFindingKind::MissingFile) {
            QVERIFY(!finding.FileKind);
            continue;
        }
        QVERIFY2(finding.FileKind, qPrintable(finding.Message));
        const QString name = NameIn(finding.Message, names);
        QVERIFY2(!name.isEmpty(), qPrintable(finding.Message));
        QCOMPARE(*finding.FileKind, names.value(name));
        missed.insert(name);
    }
    for (const QString &name : std::as_const(used)) {
        QCOMPARE(missed.contains(name), reported.contains(name));
    }
}

// Each file is looked for where its kind is kept, with its kind's extensions: put there, it
// is found by all three.
void TstCommandFiles::kindsFound()
{
    QFETCH(QString, line);
    QFETCH(TNames, names);
    QTemporaryDir dir;
    for (auto name = names.cbegin(); name != names.cend(); ++name) {
        // A face the machine has stands for one the story brings.
        if (name.value() == TFileKind::Font) {
            const QString face = QFontDatabase::families().value(0);
            if (face.isEmpty()) {
                QSKIP("this machine has no font faces");
            }
            line.replace(name.key(), face);
            continue;
        }
        QString path = dir.filePath(FileKindFolderName(name.value()) + '/' + name.key());
        if (QFileInfo(name.key()).suffix().isEmpty()) {
            path += '.' + FileKindExts(name.value()).value(0);
        }
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (name.value() == TFileKind::Picture) {
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::white);
            QVERIFY(picture.save(path));
        } else {
            WriteTone(path, { 440, 0.2, 22050, 1, 0.5 });
        }
    }
    const QString path = dir.filePath("story.qiv");
    QVERIFY(WriteFileAt(
        path, ("@char Anna\n" + line + "\nAnna(glad): Hello.\n#away\n@exit\n").toUtf8()));

    for (const TScriptProblem &problem : CheckScript(path)) {
        QVERIFY2(!problem.FileKind, qPrintable(problem.Message));
    }
    TQivParser doc;
    doc.LoadScript(path);
    const QList<TNamedFile> named = NamedFiles(doc);
    QVERIFY(!named.isEmpty());
    for (const TNamedFile &file : named) {
        QVERIFY2(!file.Missing, qPrintable(file.Name));
    }
    TExploreOptions options;
    options.Script = path;
    TStoryExplorer explorer(options);
    for (const TExploreFinding &finding : explorer.Explore().Findings) {
        QVERIFY2(finding.Kind != TFindingKind::MissingFile && finding.Kind != TFindingKind::Error,
            qPrintable(finding.Message));
    }
}

void TstCommandFiles::checkedOncePerRun_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QString>("file");
    // The opens of the story that names the file many times, in those of the story that names
    // it once (a check of a sound may open it more than once).
    QTest::addColumn<int>("times");

    QTest::addRow("effect, explored") << "explore" << 1 << "@sound bell"
                                      << "sound/bell.wav" << 1;
    QTest::addRow("effect, explored on four jobs") << "explore" << 4 << "@sound bell"
                                                   << "sound/bell.wav" << 1;
    QTest::addRow("background sound, explored") << "explore" << 1 << "@bgsound surf, once"
                                                << "sound/surf.wav" << 1;
    QTest::addRow("music, explored") << "explore" << 1 << "@bgmusic theme\n@bgmusic silence"
                                     << "music/theme.ogg" << 1;
    QTest::addRow("background, explored") << "explore" << 1 << "@bg room\n@bg hall"
                                          << "images/room.png" << 1;
    QTest::addRow("screen image, explored on four jobs")
        << "explore" << 4 << "@img gull, 0, 0\n@drop gull"
        << "images/gull.png" << 1;
    QTest::addRow("text window picture, explored")
        << "explore" << 1 << "@twpic room.png\n@twpic hall.png"
        << "images/room.png" << 1;
    QTest::addRow("effect, along a path") << "path" << 1 << "@sound bell"
                                          << "sound/bell.wav" << 1;
    QTest::addRow("background, along a path") << "path" << 1 << "@bg room\n@bg hall"
                                              << "images/room.png" << 1;
    // Playing in a window reads a file again each time, so it sees what changed since.
    QTest::addRow("background, in a window") << "window" << 1 << "@bg room\n@bg hall"
                                             << "images/room.png" << Rounds;
}

void TstCommandFiles::checkedOncePerRun()
{
    QFETCH(QString, how);
    QFETCH(int, jobs);
    QFETCH(QString, commands);
    QFETCH(QString, file);
    QFETCH(int, times);

    // The story naming the file once, then many times: rounds of the commands, and but in a
    // window a choice of eight ways that each lead to them again. A path ends at a choice.
    const QString onceStory = commands + (how == "path" ? "\n@item Way, end\n@menu\n#end\n" : "\n");
    QString many = QStringLiteral("@set n, 0\n#top\n%1\n@inc n\n@if n < %2, goto top\n")
                       .arg(commands)
                       .arg(Rounds);
    if (how != "window") {
        for (int item = 1; item <= 8; ++item) {
            many += QStringLiteral("@item Way %1, again\n").arg(item);
        }
        many += "@menu\n#again\n" + commands + "\n";
    }
    int once = 0;
    for (const QString &story : { onceStory, many }) {
        TPlayerFixture fixture;
        fixture.Prepare();
        for (const char *folder : { "sound/", "music/", "images/" }) {
            QDir().mkpath(fixture.FDir->filePath(folder));
            for (const QFileInfo &info : QDir(FFiles.path()).entryInfoList(QDir::Files)) {
                QVERIFY(
                    QFile::copy(info.filePath(), fixture.FDir->filePath(folder + info.fileName())));
            }
        }
        const QString script = fixture.WriteFile("story.qiv", (story + "@exit\n").toUtf8());

        TOpenCounter counter(fixture.FDir->filePath(file));
        QVERIFY(counter.Watching());
        if (how == "explore") {
            TExploreOptions options;
            options.Script = script;
            options.Jobs = jobs;
            TStoryExplorer explorer(options);
            const TExploreReport report = explorer.Explore();
            QVERIFY(report.Findings.isEmpty());
            QCOMPARE(report.Endings.size(), 1);
        } else {
            fixture.MakePlayer();
            fixture.FPlayer->Runtime().OpenScript(script);
            if (how == "path") {
                fixture.FPlayer->PlayPath({ story == many ? 3 : 1 });
            } else {
                while (!fixture.FPlayer->Closing()) {
                    fixture.FPlayer->RunPass();
                }
            }
            QVERIFY(fixture.FErrors.isEmpty());
        }
        const int opens = counter.Opens();
        if (story != many) {
            QVERIFY(opens > 0);
            once = opens;
        } else {
            QCOMPARE(opens, once * times);
        }
    }
}

QTEST_MAIN(TstCommandFiles)
#include "tst_commandfiles.moc"

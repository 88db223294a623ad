// The language reference against the program: every command has its entry under all its
// spellings, its forms name it, its messages are worded as the program words them, and its
// example passes the script check.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "PlayerCommands.h"
#include "Reference.h"
#include "ScriptCheck.h"

class TstReference : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builtInIsTheFile();
    void everyCommandHasItsEntry();
    void formsNameTheirCommand();
    void messagesAreTheProgramsWords();
    void examplesPassTheCheck();
    void consoleLinesArePlainText();
};

void TstReference::builtInIsTheFile()
{
    QFile file(QIV_SOURCE_DIR "/docs/reference.md");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<TReferenceEntry> fromFile = ParseReference(QString::fromUtf8(file.readAll()));
    QVERIFY(!fromFile.isEmpty());
    QCOMPARE(Reference().size(), fromFile.size());
    for (qsizetype i = 0; i < fromFile.size(); ++i) {
        QCOMPARE(Reference().at(i).Lines, fromFile.at(i).Lines);
    }
}

// The spellings that share a handler share an entry, in the order they are registered; no
// entry names a command that is not one.
void TstReference::everyCommandHasItsEntry()
{
    QList<QStringList> commands;
    QList<TPlayerHandler> handlers;
    for (const TCommandEntry &entry : CommandTable()) {
        const qsizetype known = handlers.indexOf(entry.Handler);
        if (known < 0) {
            handlers.append(entry.Handler);
            commands.append(QStringList { QLatin1String(entry.Name) });
        } else {
            commands[known].append(QLatin1String(entry.Name));
        }
    }
    QList<QStringList> documented;
    for (const TReferenceEntry &entry : Reference()) {
        documented.append(entry.Names);
    }
    for (const QStringList &names : std::as_const(commands)) {
        QVERIFY2(documented.contains(names), qPrintable("no entry for " + names.join(", ")));
    }
    for (const QStringList &names : std::as_const(documented)) {
        QVERIFY2(commands.contains(names), qPrintable("no command " + names.join(", ")));
    }
    QCOMPARE(documented.size(), commands.size());
}

void TstReference::formsNameTheirCommand()
{
    for (const TReferenceEntry &entry : Reference()) {
        QVERIFY2(!entry.Forms.isEmpty(), qPrintable(entry.Names.first()));
        for (const QString &form : entry.Forms) {
            const QString name = form.section(QLatin1Char(' '), 0, 0).mid(1);
            QVERIFY2(form.startsWith('@') && entry.Names.contains(name), qPrintable(form));
        }
    }
}

namespace {

// Every string literal of the program's sources, unescaped, one after another: a message the
// reference quotes is made of their words.
QString ProgramLiterals()
{
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    QString all;
    for (const char *folder : { "engine", "scene", "audio", "story", "player", "author", "ui" }) {
        QDirIterator it(QStringLiteral(QIV_SOURCE_DIR "/") + QLatin1String(folder),
            { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = literal.globalMatch(text); match.hasNext();) {
                QString piece = match.next().captured(1);
                piece.replace(QStringLiteral("\\\""), QStringLiteral("\""));
                piece.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
                all += piece + QLatin1Char('\n');
            }
        }
    }
    return all;
}

} // namespace

// A word of a message that the program never writes is a message the program never shows.
void TstReference::messagesAreTheProgramsWords()
{
    const QString literals = ProgramLiterals();
    static const QRegularExpression placeholder(QStringLiteral("\\{[^}]*\\}"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z'-]{2,}"));
    int checked = 0;
    for (const TReferenceEntry &entry : Reference()) {
        for (QString message : entry.Messages) {
            message.replace(placeholder, QStringLiteral(" "));
            for (auto it = word.globalMatch(message); it.hasNext();) {
                const QString each = it.next().captured();
                QVERIFY2(literals.contains(each),
                    qPrintable(
                        QString("@%1: \"%2\" in \"%3\"").arg(entry.Names.first(), each, message)));
                ++checked;
            }
        }
    }
    QVERIFY(checked > 500);
}

// Each example plays as written: the check finds nothing but pictures and sounds that the
// empty folder does not have, and warns of nothing.
void TstReference::examplesPassTheCheck()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("example.qiv"));
    for (const TReferenceEntry &entry : Reference()) {
        QVERIFY2(!entry.Example.isEmpty(), qPrintable(entry.Names.first()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(entry.Example.toUtf8());
        file.close();
        for (const TScriptProblem &problem : CheckScript(path)) {
            const bool missing = problem.Message.contains(QLatin1String(" file not found: "))
                || problem.Message.startsWith(QLatin1String("Cannot open file"))
                || problem.Message.startsWith(QLatin1String("Cannot load"));
            QVERIFY2(missing && !problem.Warning(),
                qPrintable(QString("@%1: %2").arg(entry.Names.first(), FormatProblem(problem))));
        }
    }
}

// The console shows an entry without the page's marks: code spans lose their backticks,
// emphasis its stars, a link shows its text; forms, examples and what a code span holds stay
// as written.
void TstReference::consoleLinesArePlainText()
{
    const QList<TReferenceEntry> entries = ParseReference(QStringLiteral(
        "### `@bg`\n"
        "\n"
        "    @bg NAME [, FILE]\n"
        "\n"
        "- `NAME`: in `images` (see [Limits](#limits) and [`@bgpic`](#bgpic)); with *Skip "
        "Missing Files* on, `**` [stays\n"
        "\n"
        "```qiv\n"
        "@bg *sea*\n"
        "```\n"));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().Lines,
        (QStringList { "@bg", "", "    @bg NAME [, FILE]", "",
            "- NAME: in images (see Limits and @bgpic); with Skip Missing Files on, ** [stays", "",
            "@bg *sea*" }));
}

QTEST_MAIN(TstReference)
#include "tst_reference.moc"

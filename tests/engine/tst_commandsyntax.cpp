// Splitting command lines and dispatching them by name.
#include <QTest>

#include "CommandHandlers.h"
#include "QivEngine.h"
#include "QivErrors.h"

// Checks command-line parsing and name dispatch through the free functions ParseCommand, ScanTo,
// CopyRange and Unquote and the class TCommandManager. Qt Test runs each private slot as a test,
// and a slot with a matching "_data" slot runs once per row built there. The parsing tests compare
// the name and parameters left in a TCmdData, while the dispatch tests pass such a record to
// Execute and compare the run state it returns. Each dispatch test builds its own manager, so no
// registration carries over to another test.
class TstCommandSyntax : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void notACommand_data();
    void notACommand();
    void scanAndCopy();
    void unquote_data();
    void unquote();
    void dispatchIgnoresCase();
    void firstRegistrationWins();
    void unknownGoesToDefault();
    void handlerFailurePropagates();
};

void TstCommandSyntax::parse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("params");

    QTest::addRow("one parameter") << "@wait 500"
                                   << "wait" << QStringList { "500" };
    QTest::addRow("no parameters") << "@wait"
                                   << "wait" << QStringList {};
    QTest::addRow("name keeps case") << "@WAIT 500"
                                     << "WAIT" << QStringList { "500" };
    // Blanks are dropped around each parameter, not only at the ends of the line: "flag " and "  1
    // " become "flag" and "1".
    QTest::addRow("blanks dropped at the ends") << "@set  flag ,  1 "
                                                << "set" << QStringList { "flag", "1" };
    QTest::addRow("blanks inside kept") << "@say a  b , c"
                                        << "say" << QStringList { "a  b", "c" };
    QTest::addRow("comma splits") << "@say Hello, world"
                                  << "say" << QStringList { "Hello", "world" };
    QTest::addRow("quotes protect the comma") << "@say \"Hello, world\""
                                              << "say" << QStringList { "Hello, world" };
    // The quotes guard the comma although they start in mid-parameter, but they stay in the text
    // because the parameter begins with x, not with a quote.
    QTest::addRow("quotes kept when not enclosing") << "@say x \"a, b\""
                                                    << "say" << QStringList { "x \"a, b\"" };
    // Each comma ends a parameter, even an empty one. Nothing follows the second comma, so there
    // are two parameters and not three.
    QTest::addRow("two empty parameters") << "@cmd ,,"
                                          << "cmd" << QStringList { "", "" };
    QTest::addRow("trailing comma adds nothing") << "@cmd a,"
                                                 << "cmd" << QStringList { "a" };
    QTest::addRow("doubled comma") << "@cmd a,,b"
                                   << "cmd" << QStringList { "a", "", "b" };
    QTest::addRow("leading comma") << "@cmd ,a"
                                   << "cmd" << QStringList { "", "a" };
    QTest::addRow("no blank after the name needed") << "@cmd a , b"
                                                    << "cmd" << QStringList { "a", "b" };
    QTest::addRow("unclosed quote kept") << "@cmd \"a"
                                         << "cmd" << QStringList { "\"a" };
    // With no closing quote the comma counts as quoted, giving one parameter, and the opening
    // quote stays.
    QTest::addRow("unclosed quote runs to the end") << "@cmd \"a, b"
                                                    << "cmd" << QStringList { "\"a, b" };
    // Empty quotes are how a script passes one empty parameter, unlike a bare "@cmd", which has
    // none.
    QTest::addRow("empty quotes") << "@cmd \"\""
                                  << "cmd" << QStringList { "" };
    // The name ends at the first blank, here directly after the at sign, so it is empty and the
    // rest is a single parameter.
    QTest::addRow("empty name") << "@ wait 5"
                                << "" << QStringList { "wait 5" };
    QTest::addRow("tab and comma belong to the name") << "@a\tb,c d"
                                                      << "a\tb,c" << QStringList { "d" };
    QTest::addRow("only the at sign") << "@"
                                      << "" << QStringList {};
    QTest::addRow("quoted blanks kept") << "@say \"  padded  \""
                                        << "say" << QStringList { "  padded  " };
    QTest::addRow("blanks around quotes inside kept")
        << "@say a  \"b, c\"  d ,e"
        << "say" << QStringList { "a  \"b, c\"  d", "e" };
    // Only the first and last characters decide whether quotes enclose the parameter, so the outer
    // pair goes and the two inner quotes remain.
    QTest::addRow("outer quotes of two quoted parts") << "@say \"a\" \"b\""
                                                      << "say" << QStringList { "a\" \"b" };
    // The one quote is both first and last character; it must not be taken for a pair.
    QTest::addRow("lone quote") << "@say \""
                                << "say" << QStringList { "\"" };
}

void TstCommandSyntax::parse()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QStringList, params);

    TCmdData cmd;
    // Leftover values show that ParseCommand replaces both fields. Rows such as "@", which expect
    // an empty name and no parameters, would fail if it only filled in what it found.
    cmd.Name = "stale";
    cmd.Params = { "stale" };
    ParseCommand(line, cmd);
    QCOMPARE(cmd.Name, name);
    QCOMPARE(cmd.Params, params);
}

void TstCommandSyntax::notACommand_data()
{
    QTest::addColumn<QString>("line");
    QTest::addRow("plain text") << "wait 500";
    QTest::addRow("empty") << "";
    QTest::addRow("leading blank") << " @wait 500";
}

void TstCommandSyntax::notACommand()
{
    QFETCH(QString, line);
    TCmdData cmd;
    cmd.Name = "stale";
    try {
        ParseCommand(line, cmd);
        // QFAIL records the failure and returns from the slot, so the check after the try block
        // runs only when the exception was caught.
        QFAIL("a line without \"@\" was accepted");
    } catch (const EQivError &e) {
        QCOMPARE(e.Message(), "\"" + line + "\" - not a command, missing \"@\" symbol");
    }
    // The old name is cleared even when parsing throws, so a caller that catches the error does
    // not hold the previous command's name.
    QVERIFY(cmd.Name.isEmpty());
}

void TstCommandSyntax::scanAndCopy()
{
    const QString text = "Anna(happy): Hi";
    // The result is the index of the first stop character at or after the start: "(" is at 4 and
    // ")" at 10. When none is found, as from 12 on, it is the text's length.
    QCOMPARE(ScanTo(text, 0, u"(:."), 4);
    QCOMPARE(ScanTo(text, 5, u",)"), 10);
    QCOMPARE(ScanTo(text, 12, u"(:."), text.size());
    // The end index is exclusive, so a ScanTo result can be passed straight in. An equal or
    // smaller end gives an empty string.
    QCOMPARE(CopyRange(text, 0, 4), "Anna");
    QCOMPARE(CopyRange(text, 4, 4), "");
    QCOMPARE(CopyRange(text, 5, 2), "");
}

void TstCommandSyntax::unquote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addRow("enclosed") << "\"a b\""
                              << "a b";
    QTest::addRow("two quotes") << "\"\""
                                << "";
    QTest::addRow("one quote") << "\""
                               << "\"";
    QTest::addRow("only leading") << "\"ab"
                                  << "\"ab";
    QTest::addRow("inner quotes stay") << "\"a\"b\""
                                       << "a\"b";
}

void TstCommandSyntax::unquote()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Unquote changes its argument in place; QFETCH made a local copy, so the table row is
    // untouched.
    Unquote(text);
    QCOMPARE(text, expected);
}

void TstCommandSyntax::dispatchIgnoresCase()
{
    TCommandManager manager;
    QStringList seen;
    manager.RegisterHandler("wait", [&](const TCmdData &cmd) {
        seen.append(cmd.Name + ":" + cmd.Params.join('|'));
        return rsWaitDelay;
    });
    TCmdData cmd;
    ParseCommand("@WAIT 500", cmd);
    QCOMPARE(manager.Execute(cmd), rsWaitDelay);
    // Reusing the record also shows that parameters are replaced: appending would give
    // "Wait:500|1|2".
    ParseCommand("@Wait 1, 2", cmd);
    QCOMPARE(manager.Execute(cmd), rsWaitDelay);
    // The handler receives the name as the script spelled it, not as registered.
    QCOMPARE(seen, (QStringList { "WAIT:500", "Wait:1|2" }));
}

void TstCommandSyntax::firstRegistrationWins()
{
    TCommandManager manager;
    manager.RegisterHandler("Twice", [](const TCmdData &) { return rsWaitClick; });
    manager.RegisterHandler("twice", [](const TCmdData &) { return rsWaitMenu; });
    manager.RegisterHandler("other", [](const TCmdData &) { return rsWaitDelay; });
    QCOMPARE(manager.Execute(TCmdData { "TWICE", {} }), rsWaitClick);
    QCOMPARE(manager.Execute(TCmdData { "other", {} }), rsWaitDelay);
    // The duplicate still takes a slot, which is why "other" sits at index 2, but no lookup by
    // name reaches it.
    QCOMPARE(manager.Count(), 3);
    // What a name resolves to once is what it calls: the later spelling is no name of its own.
    QCOMPARE(manager.IndexOf("twice"), 0);
    QCOMPARE(manager.IndexOf("OTHER"), 2);
    QCOMPARE(manager.IndexOf("nobody"), -1);
}

void TstCommandSyntax::unknownGoesToDefault()
{
    TCommandManager manager;
    // With no default handler set, an unknown name is ignored and the script keeps running.
    QCOMPARE(manager.Execute(TCmdData { "nobody", {} }), rsRunning);
    QString seen;
    manager.SetDefaultHandler([&](const TCmdData &cmd) {
        seen = cmd.Name;
        return rsWaitButton;
    });
    manager.RegisterHandler("known", [](const TCmdData &) { return rsRunning; });
    QCOMPARE(manager.Execute(TCmdData { "include", { "a.qiv" } }), rsWaitButton);
    QCOMPARE(seen, "include");
}

void TstCommandSyntax::handlerFailurePropagates()
{
    TCommandManager manager;
    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // to return void.
    manager.RegisterHandler(
        "bad", [](const TCmdData &) -> TRunState { throw EQivError("broken"); });
    QVERIFY_THROWS_EXCEPTION(EQivError, manager.Execute(TCmdData { "bad", {} }));
}

QTEST_GUILESS_MAIN(TstCommandSyntax)
#include "tst_commandsyntax.moc"

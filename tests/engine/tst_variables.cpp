// The variables store, the globals file and the value routines that read parameters and
// conditions.
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "QivErrors.h"
#include "QivVariables.h"
#include "TestHelpers.h"

namespace {

// Renders the store in index order, one "name=value" string per variable, so a single list
// comparison checks names, values, count and order together.
QStringList Names(const TQivVariables &vars)
{
    QStringList names;
    for (int i = 0; i < vars.Count(); ++i) {
        names.append(vars.GetName(i) + "=" + QString::number(vars.GetValue(i)));
    }
    return names;
}

} // namespace

// The tests share only the temporary folder. Each one builds its own TQivVariables, so no variable
// carries over from one test or data row to the next.
class TstVariables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void store();
    // Qt Test pairs a function with its rows by the _data suffix, so the two must be renamed
    // together, or QFETCH finds no columns.
    void globalNames_data();
    void globalNames();
    void saveBytes();
    void load_data();
    void load();
    void badValueStopsTheLoad();
    void onlyRegularFilesRead_data();
    void onlyRegularFilesRead();
    void failedSaveKeepsTheOldFile();
    void values_data();
    void values();
    void conditions_data();
    void conditions();
    void conditionErrors_data();
    void conditionErrors();

private:
    // Owns the folder. Replacing or destroying the QTemporaryDir also deletes what the tests wrote
    // in it.
    std::unique_ptr<QTemporaryDir> FDir;
};

// Qt Test calls init before each test function and before each data row, so a globals.dat, link or
// FIFO left by one row never stands in the way of the next.
void TstVariables::init()
{
    FDir = std::make_unique<QTemporaryDir>();
}

void TstVariables::store()
{
    TQivVariables vars;
    int changes = 0;
    vars.FOnChange = [&](TQivVariables *) { ++changes; };
    vars.SetVar("gA", 1);
    vars.SetVar("b", 2);
    vars.SetVar("GC", 3);
    vars.SetVar("d", 4);
    vars.SetVar("b", 5);
    // Setting "b" again changes its value from 2 to 5 but keeps its second place.
    QCOMPARE(Names(vars), (QStringList { "gA=1", "b=5", "GC=3", "d=4" }));
    // The callback counts calls to SetVar, not new names: four variables, but five changes, as the
    // second "b" counts too.
    QCOMPARE(changes, 5);
    // Names keep their case: "B" is another variable.
    QCOMPARE(vars.IndexOf(u"B"), -1);
    // A missing name reads as 0, the same as a variable holding 0. IsDefined is what tells the two
    // apart.
    QCOMPARE(vars.ValueOf(u"B"), 0);
    QVERIFY(!vars.IsDefined(u"B"));

    changes = 0;
    // Define on "d", which holds 4, sets it to 1 and fires the callback twice. Undefine on an
    // unknown name fires nothing, so the count stays at 2.
    vars.Define("d");
    QCOMPARE(vars.ValueOf(u"d"), 1);
    QCOMPARE(changes, 2);
    vars.Undefine(u"nothing");
    QCOMPARE(changes, 2);

    // Drops "b" and "d" and keeps "gA" and "GC" in their order: a first letter g makes a name
    // global in either case.
    vars.ClearLocals();
    QCOMPARE(Names(vars), (QStringList { "gA=1", "GC=3" }));
    vars.Delete(0);
    QCOMPARE(Names(vars), (QStringList { "GC=3" }));
    // One variable is left, so 0 is the only valid index; -1 and 1 are the nearest bad ones on
    // each side.
    for (int bad : { -1, 1 }) {
        try {
            vars.GetValue(bad);
            QFAIL("an index outside the store was accepted");
        } catch (const EQivError &e) {
            QCOMPARE(e.Message(), "Variable index is out of bounds.");
        }
    }
    vars.ClearAll();
    QCOMPARE(vars.Count(), 0);
}

// The first letter alone decides, in either case. A g further on, as in "_gold" or "xgold", does
// not count, and an empty name must be answered without reading a first letter.
void TstVariables::globalNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("global");
    QTest::addRow("gold") << "gold" << true;
    QTest::addRow("Game_Over") << "Game_Over" << true;
    QTest::addRow("g") << "g" << true;
    QTest::addRow("level") << "level" << false;
    QTest::addRow("_gold") << "_gold" << false;
    QTest::addRow("xgold") << "xgold" << false;
    QTest::addRow("empty") << "" << false;
}

void TstVariables::globalNames()
{
    QFETCH(QString, name);
    QFETCH(bool, global);
    QCOMPARE(IsGlobalName(name), global);
}

void TstVariables::saveBytes()
{
    TQivVariables vars;
    const QString path = FDir->filePath("globals.dat");
    // An empty store saves as no bytes at all, without a byte-order mark.
    vars.SaveToFile(path);
    QCOMPARE(ReadAll(path), QByteArray());

    vars.SetVar("gScore", 5);
    vars.SetVar("level", 2);
    vars.SaveToFile(path);
    // Ten UTF-16 characters make 20 bytes. The length must be passed because the text holds NULs
    // and would otherwise end after "g". The literal is split before "5" because "\05" would be
    // read as one octal escape. The local "level" is not in the file.
    const QByteArray expected("g\0S\0c\0o\0r\0e\0=\0"
                              "5\0\r\0\n\0",
        20);
    QCOMPARE(ReadAll(path), expected);

    // The lowest int is written as a subtraction because 2147483648 does not fit an int as a
    // literal. It must be saved with all its digits and its sign.
    vars.SetVar("gDebt", -2147483647 - 1);
    vars.SaveToFile(path);
    QCOMPARE(ReadAll(path), Utf16Le("gScore=5\r\ngDebt=-2147483648\r\n"));
}

void TstVariables::load_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("cr lf") << Utf16Le("gA=1\r\ngB=2\r\n") << QStringList { "gA=1", "gB=2" };
    QTest::addRow("lf") << Utf16Le("gA=1\ngB=2") << QStringList { "gA=1", "gB=2" };
    QTest::addRow("cr") << Utf16Le("gA=1\rgB=2\r") << QStringList { "gA=1", "gB=2" };
    QTest::addRow("repeated name keeps its place, takes the last value")
        << Utf16Le("gA=1\r\ngB=2\r\ngA=3\r\n") << QStringList { "gA=3", "gB=2" };
    // "=7" is skipped as well: a line needs a name before its equals sign.
    QTest::addRow("blank lines and lines without = are skipped")
        << Utf16Le("\r\ngA=1\r\nno equals\r\n=7\r\n") << QStringList { "gA=1" };
    // The dollar sign marks base 16, so "$10" loads as 16, and the blank before it is passed over.
    QTest::addRow("hexadecimal and blanks before the value")
        << Utf16Le("gA= $10\r\n") << QStringList { "gA=16" };
    // Only saving filters by name. Loading keeps "x", although SaveToFile would not have written
    // it.
    QTest::addRow("locals are taken as written") << Utf16Le("x=4\r\n") << QStringList { "x=4" };
    // The bytes FF FE are U+FEFF in little-endian order. The mark is not stripped, so the
    // variable's name is that character followed by "gA".
    QTest::addRow("a byte-order mark joins the first name") << QByteArray("\xFF\xFE")
            + Utf16Le("gA=1\r\n") << QStringList { QChar(0xFEFF) + QString("gA=1") };
    // A file saved by a text editor as UTF-8 still loads instead of losing every variable.
    QTest::addRow("8-bit text") << QByteArray("gA=1\r\ngCaf\xC3\xA9=2\r\n")
                                << QStringList { "gA=1", QString::fromUtf8("gCafé=2") };
    QTest::addRow("empty file") << QByteArray() << QStringList {};
}

void TstVariables::load()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    const QString path = FDir->filePath("globals.dat");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes, so the load below reads the whole file.
    file.close();
    TQivVariables vars;
    // No row expects "old", which shows that a load replaces the store instead of adding to it,
    // even when the file is empty.
    vars.SetVar("old", 1);
    vars.LoadFromFile(path);
    QCOMPARE(Names(vars), expected);
}

void TstVariables::badValueStopsTheLoad()
{
    const QString path = FDir->filePath("globals.dat");
    // Three ways to be refused: no number, a number beyond the range of int, and a blank after the
    // digits. A blank before them is accepted.
    for (const QString &bad : { QString("abc"), QString("99999999999"), QString("5 ") }) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Utf16Le("gA=1\r\nx=" + bad + "\r\ngB=2\r\n"));
        file.close();
        TQivVariables vars;
        try {
            vars.LoadFromFile(path);
            QFAIL("a bad value was accepted");
        } catch (const EConvertError &e) {
            QCOMPARE(e.Message(), "'" + bad + "' is not a valid integer value");
        }
        // The load is not rolled back: "gA" was read before the bad line and stays, while "gB"
        // after it is never reached.
        QCOMPARE(Names(vars), QStringList { "gA=1" });
    }
}

void TstVariables::onlyRegularFilesRead_data()
{
    // made: what stands at the path; reason: why it is not read, empty when it is.
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("reason");
    QTest::addRow("FIFO") << "fifo"
                          << "Not a regular file";
    QTest::addRow("link to /dev/zero") << "zero link"
                                       << "Not a regular file";
    QTest::addRow("device") << "device"
                            << "Not a regular file";
    QTest::addRow("folder") << "folder"
                            << "Is a directory";
    QTest::addRow("512 MB sparse file") << "sparse"
                                        << "Larger than 4 MB";
    QTest::addRow("link to a regular file") << "file link"
                                            << "";
}

// The globals reader never waits on a FIFO, never streams a device and never takes in more
// than its bound, however large the file says it is.
void TstVariables::onlyRegularFilesRead()
{
    QFETCH(QString, made);
    QFETCH(QString, reason);
    QString path = FDir->filePath("globals.dat");
    if (made == "fifo") {
        // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the
        // test instead of failing it.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (made == "zero link") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (made == "device") {
        path = "/dev/null";
    } else if (made == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (made == "sparse") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 512 << 20 is 536870912 bytes. Resizing sets the length without writing data, so the file
        // takes hardly any disk space where sparse files are supported.
        QVERIFY(file.resize(qint64(512) << 20));
    } else {
        QVERIFY(WriteFileAt(FDir->filePath("kept/globals.dat"), Utf16Le("gA=1\r\n")));
        QVERIFY(QFile::link(FDir->filePath("kept/globals.dat"), path));
    }
    TQivVariables vars;
    // "old" shows which way the load went: a file that is read replaces it, while a refused one
    // must leave the store untouched.
    vars.SetVar("old", 1);
    try {
        vars.LoadFromFile(path);
        // Reaching this line means that the file was read, which is right only for the row with an
        // empty reason.
        QVERIFY2(reason.isEmpty(), "the file was read");
        QCOMPARE(Names(vars), QStringList { "gA=1" });
    } catch (const EFOpenError &e) {
        QCOMPARE(e.Message(), "Cannot open file \"" + path + "\". " + reason);
        QCOMPARE(Names(vars), QStringList { "old=1" });
    }
}

void TstVariables::failedSaveKeepsTheOldFile()
{
    const QString path = FDir->filePath("globals.dat");
    TQivVariables vars;
    vars.SetVar("gKept", 7);
    vars.SaveToFile(path);
    const QByteArray saved = ReadAll(path);

    // A disk that fills up while writing: file writes past 10 bytes fail.
    for (int i = 0; i < 20; ++i) {
        // The names start with g, so they are saved. One line such as "gMore0=0" already takes 20
        // bytes, well past the limit set below.
        vars.SetVar(QString("gMore%1").arg(i), i);
    }
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that SaveToFile can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be put back
    // without special rights.
    small.rlim_cur = 10;
    setrlimit(RLIMIT_FSIZE, &small);
    // The outcome is kept in a flag because a failing QVERIFY returns at once. Inside the catch it
    // would skip restoring the limit and leave the rest of the run unable to write files.
    bool failed = false;
    try {
        vars.SaveToFile(path);
    } catch (const EFCreateError &e) {
        failed = e.Message().startsWith("Cannot create file \"" + path + "\". ");
    }
    setrlimit(RLIMIT_FSIZE, &old);
    QVERIFY(failed);
    QCOMPARE(ReadAll(path), saved);
    // The failed attempt leaves no second visible file beside the old one.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files), QStringList { "globals.dat" });

    // A folder that does not exist.
    try {
        // globals.dat is a regular file here, so no path below it can be created, whatever rights
        // the test runs with.
        vars.SaveToFile(FDir->filePath("globals.dat/inside.dat"));
        QFAIL("saved into a file as if it were a folder");
    } catch (const EFCreateError &e) {
        QVERIFY(e.Message().startsWith("Cannot create file \""));
    }
}

void TstVariables::values_data()
{
    QTest::addColumn<QString>("text");
    // asValue and asInteger tell whether ParseValue and ParseInteger accept the text. For text
    // that both refuse, the expected 0 is never compared.
    QTest::addColumn<bool>("asValue");
    QTest::addColumn<bool>("asInteger");
    QTest::addColumn<int>("expected");
    QTest::addRow("decimal") << "12" << true << true << 12;
    QTest::addRow("negative") << "-7" << true << true << -7;
    QTest::addRow("leading blank") << " 5" << true << true << 5;
    QTest::addRow("dollar hex") << "$1F" << true << true << 31;
    QTest::addRow("0x hex") << "0x1f" << true << true << 31;
    QTest::addRow("x hex") << "x10" << true << true << 16;
    // The words true and false, in any case, are values but not integers, so here the two routines
    // differ.
    QTest::addRow("TRUE") << "TRUE" << true << false << 1;
    QTest::addRow("false") << "false" << true << false << 0;
    QTest::addRow("trailing blank") << "5 " << false << false << 0;
    QTest::addRow("decimal point") << "1.5" << false << false << 0;
    QTest::addRow("exponent") << "1e3" << false << false << 0;
    QTest::addRow("word") << "five" << false << false << 0;
    QTest::addRow("empty") << "" << false << false << 0;
}

void TstVariables::values()
{
    QFETCH(QString, text);
    QFETCH(bool, asValue);
    QFETCH(bool, asInteger);
    QFETCH(int, expected);
    // Each routine has its own try block, so an exception from ParseValue does not keep
    // ParseInteger from being tested on the same row.
    try {
        QCOMPARE(ParseValue(text), expected);
        QVERIFY(asValue);
    } catch (const EQivError &e) {
        QVERIFY(!asValue);
        QCOMPARE(e.Message(), "Cannot interpret value: \"" + text + "\".");
    }
    try {
        QCOMPARE(ParseInteger(text), expected);
        QVERIFY(asInteger);
    } catch (const EQivError &e) {
        QVERIFY(!asInteger);
        QCOMPARE(e.Message(), "Cannot interpret integer value: \"" + text + "\".");
    }
}

void TstVariables::conditions_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("result");
    // a = 3, b = 5, neg = -1, x1 = 9, true1 = 1; z is undefined.
    QTest::addRow("value above 0") << "a" << true;
    QTest::addRow("negative is false") << "neg" << false;
    QTest::addRow("undefined is 0") << "z" << false;
    QTest::addRow("bang") << "!z" << true;
    QTest::addRow("double bang") << "!!a" << true;
    // Three bangs negate an odd number of times, so the true "a" becomes false.
    QTest::addRow("bang and blanks") << " ! ! ! a" << false;
    QTest::addRow("not changes nothing") << "not a" << true;
    QTest::addRow("not then bang") << "not !a" << false;
    QTest::addRow("bang then not") << "!not a = 3" << false;
    QTest::addRow("equal") << "a = 3" << true;
    QTest::addRow("equal without blanks") << "a=b" << false;
    QTest::addRow("quote after equal") << "a=\"3" << true;
    QTest::addRow("not equal !=") << "a != b" << true;
    QTest::addRow("not equal <>") << "a <> b" << true;
    QTest::addRow("less") << "a < b" << true;
    QTest::addRow("less or equal") << "b <= 5" << true;
    QTest::addRow("greater") << "a > b" << false;
    QTest::addRow("greater or equal") << "a>=3" << true;
    // The bang applies to the whole comparison: 3 = 1 is false, negated true. Were it applied to
    // "a" alone, 0 = 1 would give false.
    QTest::addRow("negation covers the comparison") << "!a = 1" << true;
    QTest::addRow("numbers") << "3 > 2" << true;
    // "x1" is read as hexadecimal 1 even though a variable of that name holds 9, so the test is 1
    // > 5.
    QTest::addRow("numbers before variables") << "x1 > 5" << false;
    QTest::addRow("hex operand") << "$10 = 16" << true;
    QTest::addRow("true word") << "TRUE = 1" << true;
    QTest::addRow("false word") << "False" << false;
    QTest::addRow("signed comparison") << "neg < 0" << true;
    // The NUL is added as a QChar because a plain literal would end there. What follows it is
    // ignored instead of counting as an extra operand.
    QTest::addRow("text ends at NUL") << QString("a = 3") + QChar(0) + "junk" << true;
    QTest::addRow("trailing blanks") << "a = 3   " << true;
}

void TstVariables::conditions()
{
    QFETCH(QString, condition);
    QFETCH(bool, result);
    TQivVariables vars;
    vars.SetVar("a", 3);
    vars.SetVar("b", 5);
    vars.SetVar("neg", -1);
    vars.SetVar("x1", 9);
    const int before = vars.Count();
    QCOMPARE(EvalCondition(condition, vars), result);
    // Conditions never create variables.
    QCOMPARE(vars.Count(), before);

    // Read once, a condition tests the variables as they are when it runs.
    const TCondition once(condition);
    QCOMPARE(once.Eval(vars), result);
    // The values change so that a result or value remembered from the first run would show: "a =
    // 3" was true and must now be false. The freshly read condition gives the answer to match.
    vars.SetVar("a", -3);
    vars.SetVar("b", 3);
    vars.Undefine(u"neg");
    QCOMPARE(once.Eval(vars), EvalCondition(condition, vars));
}

void TstVariables::conditionErrors_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("message");
    const QString syntax = "Illegal syntax in expression \"%1\": ";
    const QString op = "Illegal comparison operator in expression \"%1\".";
    QTest::addRow("empty") << ""
                           << "Illegal empty condition.";
    QTest::addRow("only a bang") << "!" << syntax + "variable name/value expected at position 1.";
    QTest::addRow("operator first")
        << "= 3" << syntax + "variable name/value expected at position 1.";
    QTest::addRow("not alone") << "not" << syntax + "variable name/value expected at position 1.";
    // "not" is taken as the word even without a blank after it, so "=" stands where the first
    // operand should be.
    QTest::addRow("not glued") << "not=1" << syntax + "variable name/value expected at position 1.";
    QTest::addRow("double equal") << "a == b" << op;
    QTest::addRow("equal less") << "a =< b" << op;
    QTest::addRow("equal greater") << "a => b" << op;
    QTest::addRow("less less") << "a << b" << op;
    QTest::addRow("bang without equal") << "a ! b" << op;
    // Positions count operands, not characters: "a" is the first, and the missing one is the
    // second.
    QTest::addRow("no second operand")
        << "a = " << syntax + "variable name/value expected at position 2.";
    QTest::addRow("too many") << "a = b c"
                              << syntax + "too many variable name/value or comparison positions.";
    QTest::addRow("no operator") << "a b" << syntax + "comparison operator expected.";
}

void TstVariables::conditionErrors()
{
    QFETCH(QString, condition);
    QFETCH(QString, message);
    TQivVariables vars;
    try {
        EvalCondition(condition, vars);
        QFAIL("the condition was accepted");
    } catch (const EQivError &e) {
        // Puts the condition in place of %1. The message for the empty condition has no %1 and
        // stays as it is.
        QCOMPARE(e.Message(), message.replace("%1", condition));
    }
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TstVariables)
#include "tst_variables.moc"

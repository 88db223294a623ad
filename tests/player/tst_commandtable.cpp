// The command table: every script command is registered in the table's order, and the
// command reference in docs/ names each one with the files that hold its handler and tests.
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "Clock.h"
#include "StoryPlayer.h"

// Holds the command names of a freshly built player against two other lists: one spelled out in
// the test, where order counts, and one gathered from the rows of docs/commands.md, where it does
// not. Both tests get the names from Registered(), which builds a new player on each call, so
// neither test needs the other to run first.
class TstCommandTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void registrationOrder();
    void referenceIsComplete();

private:
    static QStringList Registered();
};

QStringList TstCommandTable::Registered()
{
    TManualClock clock;
    // The player is given the clock's address, so the clock is declared before it and destroyed
    // after it.
    TStoryPlayer player(&clock);
    QStringList names;
    for (int i = 0; i < player.Runtime().Commands().Count(); ++i) {
        names.append(player.Runtime().Commands().Handler(i).Name);
    }
    return names;
}

void TstCommandTable::registrationOrder()
{
    // A name shared by two spellings is registered twice, the first spelling first.
    const QStringList expected
        = QString("reset exit wait waitclk repaint bg bgpic bgcolor bgfit "
                  "bgfree bgpos bgzoom bgtint bgmusic bgmusicvol bgsound bgsoundvol sound "
                  "font fontsz fontsize fontcolor charfont "
                  "charfontsize charfontsz charfontcolor namefont "
                  "namefontsize namefontsz namefontcolor showtw hidetw twcolor "
                  "settwcolor twalpha settwalpha twpos settwpos twmargin "
                  "twpic cursor setcursor resetchars char pose hidechars "
                  "set clear inc dec define undef ifdef ifndef if goto "
                  "gotoif call return title chapter section scene item menu drop img "
                  "button choose "
                  "product clearglobals clearlocals saveglobals "
                  "loadglobals")
              .split(' ');
    // Position and length both count here, so a new command has to be added to the expected list
    // at the place where it is registered.
    QCOMPARE(Registered(), expected);
}

void TstCommandTable::referenceIsComplete()
{
    QFile file(QStringLiteral(QIV_SOURCE_DIR "/docs/commands.md"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Rows: | `name` (, `alias`) | `handler file` | `test file` | benchmark |
    static const QRegularExpression row(
        QStringLiteral(R"(^\| ((?:`[a-z]+`(?:, )?)+) \| `([^`]+)` \| `([^`]+)` \| ([^|]*) \|$)"));
    QStringList documented;
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = row.match(line);
        // Headings, prose and table rules fail the pattern. So does a row whose name holds
        // anything but a to z; that name then shows up as undocumented in the last comparison.
        if (!match.hasMatch()) {
            continue;
        }
        // A cell such as `fontsz`, `fontsize` becomes two entries, since each spelling is
        // registered on its own.
        for (QString name : match.captured(1).split(QStringLiteral(", "))) {
            documented.append(name.remove('`'));
        }
        for (int part : { 2, 3 }) {
            const QString path = QStringLiteral(QIV_SOURCE_DIR "/") + match.captured(part);
            QVERIFY2(QFile::exists(path), qPrintable(line));
        }
    }
    QStringList registered = Registered();
    registered.sort();
    // Sorting keeps duplicates, so a name documented twice but registered once still fails.
    documented.sort();
    QCOMPARE(documented, registered);
}

QTEST_MAIN(TstCommandTable)
#include "tst_commandtable.moc"

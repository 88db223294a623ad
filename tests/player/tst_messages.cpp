// Every message of the scene, text-window, character, screen-object and menu commands in one
// table, each checked to leave the story as it was.
#include <QTest>

#include "PlayerFixture.h"

// Checks that a rejected command gives exactly its message and changes nothing. One table plays a
// prepared story, takes a Snapshot, runs the bad line and compares the Snapshot again; the other
// feeds @wait ever longer values to test how messages are shortened for display and kept whole in
// the log. Both rely on init having made the pictures and a new player for the row.
class TstMessages : public QObject, private TPlayerFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void failingCommands_data();
    void failingCommands();
    void longMessages_data();
    void longMessages();

private:
    // What a failing command must not change, as one text.
    QString Snapshot() const;
};

void TstMessages::init()
{
    Prepare();
    // Pictures that exist, so that the commands naming them reach their later checks.
    QImage picture(64, 16, QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    picture.fill(Qt::red);
    for (const char *name : { "cursor.bmp", "logo.jpg", "go.png" }) {
        QVERIFY(picture.save(ImagePath(name)));
    }
    MakePlayer();
}

void TstMessages::cleanup()
{
    FPlayer.reset();
}

// Joins the state into one string, so a single comparison covers it and a failure prints both
// versions. State that is not listed here, such as the cursor, goes unchecked; a new command that
// touches other state needs its value added.
QString TstMessages::Snapshot() const
{
    const TStoryPlayer &p = *FPlayer;
    const TBgControl &bg = p.Runtime().Scene().Background();
    const TTextBox &box = p.Runtime().Scene().TextBox();
    const TRect r = box.BoxRect();
    const TMargins m = box.Margins();
    const TCharRef anna = p.Runtime().Scene().Characters().Find("Anna");
    // A missing Anna gives -1, which keeps her apart from an Anna with no poses, who gives 0. The
    // run state is included to catch a command that stops or moves the story.
    return QStringList { QString::number(bg.Color()), QString::number(bg.Position().X),
        QString::number(bg.Position().Y), QString::number(bg.Zoom()),
        QString::number(bg.TintColor()), QString::number(bg.TintAlpha()), QString::number(bg.Fit()),
        QString("%1,%2,%3,%4").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom),
        QString("%1,%2,%3,%4").arg(m.Left).arg(m.Top).arg(m.Right).arg(m.Bottom),
        QString::number(box.FBox.Color()), QString::number(box.FBox.Alpha()),
        QString::number(box.Visible()),
        QString::number(p.Runtime().Scene().ScreenObjects().Count()),
        QString::number(p.Runtime().Scene().MenuItems().size()),
        QString::number(p.Runtime().Scene().Characters().Count()),
        QString::number(anna ? anna->Poses.size() : -1), QString::number(p.Runtime().RunState()),
        Vars() }
        .join(' ');
}

void TstMessages::failingCommands_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");
    auto row = [](const char *line, const char *error) {
        QTest::addRow("%s", line) << QString(line) << QString(error);
    };
    // Background and repaint.
    row("@bg", "Illegal \"bg\". No file specified.");
    row("@bgpic", "Illegal \"bgpic\". No file specified.");
    row("@bgcolor", "Illegal \"bgcolor\". No color specified.");
    row("@bgcolor nothing", "Invalid color in \"bgcolor\":nothing.");
    row("@bgpos 100", "Illegal \"bgpos\". No position specified.");
    // Commas separate the values, so "100 50" is one value and fails just like the line above.
    row("@bgpos 100 50", "Illegal \"bgpos\". No position specified.");
    row("@bgpos 1, y", "Invalid position in \"bgpos\": 1, y.");
    // The position itself is good, so this also shows that nothing is applied before the interval
    // is checked: the background must stay at 10, 20 and not move to 1, 2.
    row("@bgpos 1, 2, soon", "Invalid interval in \"bgpos\": soon.");
    row("@bgzoom", "Illegal \"bgzoom\". No zoom specified.");
    row("@bgzoom big", "Invalid zoom in \"bgzoom\": big.");
    row("@bgzoom 2, x", "Invalid interval in \"bgzoom\": x.");
    row("@bgtint black", "Illegal \"bgtint\". No tint/alpha specified.");
    row("@bgtint dark, 5", "Invalid color in \"bgting\": dark.");
    // One more than a byte can hold.
    row("@bgtint black, 256", "Invalid alpha in \"bgtint\": 256.");
    row("@bgtint black, 5, x", "Invalid interval in \"bgtint\": x.");
    row("@repaint ON", "Invalid setting in \"repaint\": ON.");
    // The text window.
    row("@twcolor", "Illegal \"twcolor\". No color specified.");
    // The set form reports under the short command name.
    row("@settwcolor", "Illegal \"twcolor\". No color specified.");
    row("@twcolor dark", "Invalid color: \"dark\"");
    row("@twalpha", "Illegal \"twalpha\". No alpha specified.");
    row("@settwalpha 300", "Invalid alpha: \"300\"");
    row("@twpos 10, 20, 30", "Illegal \"twpos\". No position specified.");
    row("@twpos 1, x, 3, 4", "Invalid position in \"twpos\": 1, x, 3, 4.");
    row("@twmargin", "Illegal \"twmargin\". No margin specified.");
    row("@twmargin a", "Invalid margin in \"twpos\": a.");
    // Values are checked in pairs and the message starts at the one that failed: here 1 passes and
    // b is reported. In the four-value row below, 1 and 2 pass and the message shows "x, 4". These
    // messages carry the word twpos, while those about the number of values say twmargin.
    row("@twmargin 1, b", "Invalid margin in \"twpos\": b.");
    row("@twmargin 1, 2, 3",
        "Illegal \"twmargin\": either use full (l,t,r,b) form, or (w,h) "
        "form, but three arguments are not supported.");
    row("@twmargin 1, 2, x, 4", "Invalid margin in \"twpos\": x, 4.");
    row("@twpic", "Illegal \"twpic\". No image specified.");
    row("@cursor none", "Illegal \"cursor\". Not enough info.");
    row("@setcursor cursor.bmp, w, 16", "Invalid framewidth/frameheight in \"cursor\": w, 16.");
    row("@cursor cursor.bmp, 16, 16, fast", "Invalid speed in \"cursor\": fast.");
    // Characters, screen objects and menus.
    row("@char", "Illegal \"char\". Not enough info.");
    row("@pose Anna, happy", "Illegal \"pose\". Not enough info.");
    // The character is looked up before the colour is read, so the bad colour goes unmentioned.
    row("@pose Nobody, x, y, not a colour", "Character not registered: Nobody.");
    row("@pose Anna, x, y.png, dark", "Invalid color in \"pose\": dark.");
    row("@img pic, 10", "Illegal \"img\". Not enough params.");
    row("@img logo, x, 20", "Illegal coordinates in \"img\": x, 20.");
    row("@img a, sign.bmp, 1, 2, dark", "Illegal color in \"img\": dark.");
    row("@button b1, 10, 20", "Illegal \"button\". Not enough params.");
    row("@button go, 1, y, there", "Illegal coordinates in \"button\": 1, y.");
    // The six-value form adds a picture and a colour to the four values of the row above.
    row("@button b, go.png, 1, 2, dark, there", "Illegal color in \"button\": dark.");
    row("@item Only a caption", "Illegal \"item\". Not enough parametres.");
}

void TstMessages::failingCommands()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    // Sets values that differ from those in the failing lines, such as zoom 150 against 2 and a
    // red tint against black, so a value stored too early would show in the Snapshot. Anna is
    // registered for the @pose rows, and the final wait holds the story still.
    Play("@char Anna\n@bgcolor navy\n@bgpos 10, 20\n@bgzoom 150\n@bgtint red, 10\n"
         "@twpos 1, 2, 300, 400\n@twmargin 7\n@twcolor teal\n@set kept, 3\n@waitclk\n");
    // The setup must be free of errors, or the list compared below would hold more than the one
    // message.
    QVERIFY(FErrors.isEmpty());
    const QString before = Snapshot();
    Command(line);
    QCOMPARE(FErrors, QStringList { error });
    QCOMPARE(Snapshot(), before);
}

void TstMessages::longMessages_data()
{
    // The message is «Invalid interval in "wait": "VALUE".», 31 characters around the value.
    QTest::addColumn<QString>("value");
    // Expected length in UTF-16 units, ellipsis included. 969 + 31 = 1000 is shown whole; 970 + 31
    // = 1001 is cut to 1000 units plus the ellipsis, which makes 1001 again.
    QTest::addColumn<int>("shown");
    QTest::addRow("1,000 characters") << QString(969, 'a') << 1000;
    QTest::addRow("1,001 characters") << QString(970, 'a') << 1001;
    QTest::addRow("10,000,000 characters") << QString(10'000'000, 'a') << 1001;
    // A character outside the first plane is never cut in two.
    QTest::addRow("pair at the cut")
        << QString(970, 'a') + QString::fromUtf8("\xF0\x9D\x84\x9E") + QString(50, 'b') << 1000;
}

// In the last row 29 units of message and 970 letters come before the surrogate pair, which
// therefore takes units 1000 and 1001. A cut after 1000 would split it, so the text stops at 999
// and the ellipsis makes 1000.
void TstMessages::longMessages()
{
    QFETCH(QString, value);
    QFETCH(int, shown);
    Play("@wait " + value);
    const QString message = "Invalid interval in \"wait\": \"" + value + "\".";
    QCOMPARE(FErrors.size(), 1);
    QCOMPARE(FErrors.first().size(), shown);
    // Dropping the last character removes the ellipsis from a cut message, or the full stop from a
    // whole one. What is left must be an unchanged beginning of the message.
    QVERIFY(message.startsWith(FErrors.first().chopped(1)));
    // Counts entries equal to the complete text, so a shortened log entry would not be found.
    const int inFull = FLog.count("Error, in full: " + message);
    if (message.size() > 1000) {
        QVERIFY(FErrors.first().endsWith(QChar(0x2026)));
        QCOMPARE(inFull, 1);
    } else {
        QCOMPARE(FErrors.first(), message);
        // A message that fits is not logged a second time in full.
        QCOMPARE(inFull, 0);
    }
}

QTEST_MAIN(TstMessages)
#include "tst_messages.moc"

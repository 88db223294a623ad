// The debugger's dialogs: the variable editor's checks and what its callers get back, and
// the dependencies report switching between its report types.
#include <functional>
#include <tuple>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "QivEngine.h"
#include "QivParser_Form_Dep.h"
#include "QivParser_Form_VarEdit.h"

namespace {

// Runs act on the modal dialog of type T once its event loop runs.
template <typename T> void WhenShown(std::function<void(T *)> act)
{
    // The zero timer only queues the call, so this must run before the blocking call that opens
    // the dialog, whose own event loop then fires it. The lambda copies act because WhenShown has
    // returned by then, while whatever act captures by reference must live until the dialog
    // closes. When no modal T is active at that moment, act is silently skipped.
    QTimer::singleShot(0, [act] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            act(dialog);
        }
    });
}

// Reads the display text of column 0 through the model, top to bottom, so the tests compare what
// the view shows, order included.
QStringList Rows(const QListView *view)
{
    QStringList rows;
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        rows << model->index(row, 0).data().toString();
    }
    return rows;
}

// How the user ends the variable editor.
enum TCloseBy
{
    ByOk,
    ByCancel,
    ByEsc,
    ByEnter,
};

// Takes an int because test data rows carry the choice as one; ByEnter is handled by the default
// branch. The keys go to the value field, where the focus of someone typing would be, so closing
// relies on the dialog acting on a key pressed there.
void CloseBy(TForm_VarEdit *dialog, int how)
{
    switch (how) {
    case ByOk:
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        break;
    case ByCancel:
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        break;
    case ByEsc:
        QTest::keyClick(dialog->edtValue, Qt::Key_Escape);
        break;
    default:
        QTest::keyClick(dialog->edtValue, Qt::Key_Return);
        break;
    }
}

void Choose(TForm_Dep &dialog, int index)
{
    // What the drop-down does when the user picks an item.
    dialog.cbListType->setCurrentIndex(index);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so it is
    // emitted by hand. It also fires when the index stays the same, which depReports uses to
    // choose one report twice.
    Q_EMIT dialog.cbListType->activated(index);
}

// Of the pictures only w.jpg is there: every command that names a picture names a missing
// one, and so do a condition's command, a music, a sound and a font.
const QStringList DepScript = {
    QStringLiteral("#a"),
    QStringLiteral("#a"),
    QStringLiteral("#c"),
    QStringLiteral("@goto b"),
    QStringLiteral("@goto a"),
    QStringLiteral("@bg x"),
    QStringLiteral("@bg w"),
    QStringLiteral("@bgpic backdrop"),
    QStringLiteral("@img gull, 1, 2"),
    QStringLiteral("@button go, go.png, 1, 2, a"),
    QStringLiteral("@char Anna"),
    QStringLiteral("@pose Anna, , anna.png"),
    QStringLiteral("@cursor cursor.png, 8, 8"),
    QStringLiteral("@twpic letter.png"),
    QStringLiteral("@if 1 = 1, bgpic storm"),
    QStringLiteral("@bgmusic y"),
    QStringLiteral("@bgmusic v"),
    QStringLiteral("@sound z"),
    QStringLiteral("@bgsound u"),
    QStringLiteral("@font f"),
    QStringLiteral("@charfont DejaVu Sans"),
};

} // namespace

// The variable editor tests share the message lists, which the error box hook fills and init
// empties. The dependencies tests share FDocument, loaded once from a script in FDir and only
// reported on afterwards.
class TstDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void varEditChecks_data();
    void varEditChecks();
    void newVariable();
    void newVariableCancelled();
    void editVariable_data();
    void editVariable();

    void depOpens();
    void depReports_data();
    void depReports();
    void depKeyboard();
    void depExecute();

private:
    QStringList FMessages;
    QStringList FCaptions;
    QTemporaryDir FDir;
    TQivParser FDocument;
};

void TstDialogs::initTestCase()
{
    // Error texts are recorded here, so a test can compare them and needs no one to dismiss a box.
    // The lambda captures this, which is why cleanupTestCase replaces it.
    TForm_VarEdit::SetErrorBox([this](QWidget *, const QString &caption, const QString &text) {
        FCaptions << caption;
        FMessages << text;
    });

    QVERIFY(FDir.isValid());
    // These match "@bg w", "@bgmusic v" and "@bgsound u" in DepScript, which is why w, v and u are
    // listed by the full reports but not by the missing ones. Empty files are enough, as only
    // their presence counts.
    for (const char *name : { "images/w.jpg", "music/v.mp3", "sound/u.wav" }) {
        const QString path = FDir.filePath(QString::fromLatin1(name));
        // QFile creates the file but not its folder, so the folder has to exist before open.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QFile script(FDir.filePath(QStringLiteral("deps.qiv")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(DepScript.join(QLatin1Char('\n')).toUtf8());
    // Closing flushes the text to disk; LoadScript opens the file by name and could otherwise read
    // it short.
    script.close();
    FDocument.LoadScript(script.fileName());
}

// Qt Test runs this before each test function and each data row, so a row sees only its own
// messages.
void TstDialogs::init()
{
    FMessages.clear();
    FCaptions.clear();
}

void TstDialogs::cleanupTestCase()
{
    // The recorder points at this object, so it is replaced while the object still exists.
    TForm_VarEdit::SetErrorBox({});
}

void TstDialogs::varEditChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message"); // empty when the dialog accepts
    // The number Value() must return. It is compared only when message is empty, so the 0 in the
    // refused rows is a filler.
    QTest::addColumn<int>("accepted");
    QTest::addRow("decimal") << "score"
                             << "-7"
                             << "" << -7;
    // 1 * 16 + 15 = 31.
    QTest::addRow("hexadecimal $") << "score"
                                   << "$1F"
                                   << "" << 31;
    QTest::addRow("hexadecimal 0x") << "score"
                                    << "0x10"
                                    << "" << 16;
    // The name is a single space: it counts as a name because it is not trimmed before the check
    // for emptiness.
    QTest::addRow("blank name, taken as typed") << " "
                                                << "1"
                                                << "" << 1;
    QTest::addRow("empty name") << ""
                                << "5"
                                << "You must specify a variable name." << 0;
    // Both fields are wrong, yet one message is expected: the name is checked first and the value
    // is not reported as well.
    QTest::addRow("empty name and a bad value") << ""
                                                << "five"
                                                << "You must specify a variable name." << 0;
    QTest::addRow("empty value") << "x"
                                 << ""
                                 << "'' is not a valid integer value." << 0;
    QTest::addRow("fraction") << "x"
                              << "1.5"
                              << "'1.5' is not a valid integer value." << 0;
    // The value is not trimmed either, and the message quotes it with its trailing blank.
    QTest::addRow("blank after the digits") << "x"
                                            << "5 "
                                            << "'5 ' is not a valid integer value." << 0;
}

void TstDialogs::varEditChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QFETCH(int, accepted);

    TForm_VarEdit dialog;
    dialog.SetEditMode(false);
    // Shown without exec, so the test goes on while the dialog is open and can look at it after
    // the click.
    dialog.show();
    QTest::keyClicks(dialog.edtName, name);
    QTest::keyClicks(dialog.edtValue, value);
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);

    if (message.isEmpty()) {
        QCOMPARE(FMessages, QStringList());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.Value(), accepted);
    } else {
        // A refusal gives exactly one message and leaves the dialog open with both texts
        // untouched, ready to be corrected.
        QCOMPARE(FMessages, QStringList { message });
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.edtName->text(), name);
        QCOMPARE(dialog.edtValue->text(), value);
    }
}

void TstDialogs::newVariable()
{
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("A Story"));
    owner.show();
    QString name = QStringLiteral("old");
    int32_t value = 5;
    // Results are stored and checked after the call, because a failing QVERIFY inside the lambda
    // would return from the lambda alone. Starting at false makes the test fail if the lambda
    // never runs.
    bool openAfterError = false;
    WhenShown<TForm_VarEdit>([&](TForm_VarEdit *dialog) {
        QTest::keyClicks(dialog->edtValue, QStringLiteral("12"));
        // OK with the name still empty must be refused; the second OK, after the name is typed,
        // ends the dialog.
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        openAfterError = dialog->isVisible();
        QTest::keyClicks(dialog->edtName, QStringLiteral("gScore"));
        CloseBy(dialog, ByOk);
    });
    // Blocks until the dialog closes; the queued lambda runs inside this call.
    QCOMPARE(TForm_VarEdit::NewVariable(&owner, name, value), int(QDialog::Accepted));
    QVERIFY(openAfterError);
    QCOMPARE(FMessages, QStringList { "You must specify a variable name." });
    // The error box takes its caption from the owner's window title.
    QCOMPARE(FCaptions, QStringList { "A Story" });
    QCOMPARE(name, QStringLiteral("gScore"));
    QCOMPARE(value, 12);
}

void TstDialogs::newVariableCancelled()
{
    QString name = QStringLiteral("old");
    int32_t value = 5;
    WhenShown<TForm_VarEdit>([](TForm_VarEdit *dialog) {
        QTest::keyClicks(dialog->edtName, QStringLiteral("x"));
        QTest::keyClicks(dialog->edtValue, QStringLiteral("9"));
        CloseBy(dialog, ByEsc);
    });
    QCOMPARE(TForm_VarEdit::NewVariable(nullptr, name, value), int(QDialog::Rejected));
    // After a cancel the name comes back empty instead of "old", while the value keeps its 5. A
    // caller has to look at the result before using the name.
    QCOMPARE(name, QString());
    QCOMPARE(value, 5);
    QCOMPARE(FMessages, QStringList());
}

void TstDialogs::editVariable_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("closeBy");
    QTest::addColumn<int>("result");
    // What the caller's variable holds afterwards: the typed number when accepted, the original 42
    // when rejected.
    QTest::addColumn<int>("value");
    // A bare x is a hexadecimal prefix too, so x10 gives 16.
    QTest::addRow("OK") << "x10" << int(ByOk) << int(QDialog::Accepted) << 16;
    QTest::addRow("Cancel") << "7" << int(ByCancel) << int(QDialog::Rejected) << 42;
    QTest::addRow("Esc") << "7" << int(ByEsc) << int(QDialog::Rejected) << 42;
    QTest::addRow("Enter") << "-3" << int(ByEnter) << int(QDialog::Accepted) << -3;
}

void TstDialogs::editVariable()
{
    QFETCH(QString, typed);
    QFETCH(int, closeBy);
    QFETCH(int, result);
    QFETCH(int, value);

    QString shownName;
    QString shownValue;
    // Starts as true so that the check below fails if the dialog never appeared.
    bool nameEnabled = true;
    WhenShown<TForm_VarEdit>([&](TForm_VarEdit *dialog) {
        shownName = dialog->edtName->text();
        shownValue = dialog->edtValue->text();
        nameEnabled = dialog->edtName->isEnabled();
        // A locked name takes no typing.
        QTest::keyClicks(dialog->edtName, QStringLiteral("zz"));
        // The field opens holding 42, and typing without clearing it could add to that text.
        dialog->edtValue->clear();
        QTest::keyClicks(dialog->edtValue, typed);
        CloseBy(dialog, closeBy);
    });
    int32_t current = 42;
    QCOMPARE(TForm_VarEdit::EditVariable(nullptr, QStringLiteral("score"), current), result);
    QCOMPARE(shownName, QStringLiteral("score"));
    QCOMPARE(shownValue, QStringLiteral("42"));
    QVERIFY(!nameEnabled);
    QCOMPARE(current, value);
    QCOMPARE(FMessages, QStringList());
}

void TstDialogs::depOpens()
{
    QWidget owner;
    TForm_Dep dialog(FDocument, &owner);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dependencies"));
    QStringList items;
    for (int i = 0; i < dialog.cbListType->count(); ++i) {
        items << dialog.cbListType->itemText(i);
    }
    QCOMPARE(items,
        (QStringList { "#", "Required #", "Missing #", "Duplicate #", "pictures",
            "Missing pictures", "music", "Missing music", "sounds", "Missing sounds", "fonts",
            "Missing fonts" }));
    // It opens on what is missing.
    QCOMPARE(dialog.cbListType->currentIndex(), 2);
    // Label b is the target of a @goto but is never defined; a is both used and defined.
    QCOMPARE(Rows(dialog.lbList), QStringList { "b" });
    // Given an owner, the dialog opens at the top left of the usable area of the owner's screen.
    QCOMPARE(dialog.pos(), owner.screen()->availableGeometry().topLeft());

    QCOMPARE(dialog.size(), QSize(233, 255));
    QCOMPARE(dialog.lbList->geometry(), QRect(8, 35, 217, 181));
    QCOMPARE(dialog.btnClose->geometry(), QRect(144, 222, 81, 25));
    // The list takes what the dialog grows by; Close stays at the bottom right.
    dialog.resize(400, 300);
    // The dialog grew by 167 by 45, so the list goes from 217 to 384 wide and from 181 to 226
    // high.
    QCOMPARE(dialog.lbList->geometry(), QRect(8, 35, 384, 226));
    // The button keeps its size and moves by the same amounts: 144 + 167 = 311 and 222 + 45 = 267.
    QCOMPARE(dialog.btnClose->geometry(), QRect(311, 267, 81, 25));
    // QRect::right() is left + width - 1, so 391 is also the list's right edge: 8 + 384 - 1.
    QCOMPARE(dialog.cbListType->geometry().right(), 391);

    // With every label there, the first missing files; with nothing missing, the first
    // report that lists anything.
    for (const auto &[lines, index, rows] :
        { std::tuple { QStringList { "#a", "@goto a", "@sound z" }, 9, QStringList { "z" } },
            std::tuple { QStringList { "@bg w" }, 4, QStringList { "w" } },
            std::tuple { QStringList { "// nothing" }, 0, QStringList {} } }) {
        TQivParser doc;
        QFile script(FDir.filePath(QStringLiteral("other.qiv")));
        // WriteOnly truncates, so each round replaces the script of the round before.
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(lines.join(QLatin1Char('\n')).toUtf8());
        script.close();
        doc.LoadScript(script.fileName());
        TForm_Dep other(doc);
        // The three scripts give 9 because only a sound is missing, 4 because w.jpg exists and
        // pictures is the first report with a row, and 0 because every report is empty.
        QCOMPARE(other.cbListType->currentIndex(), index);
        QCOMPARE(Rows(other.lbList), rows);
    }
}

void TstDialogs::depReports_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("expected");
    // The label a is defined twice but listed once; the repeat shows only under "Duplicate #".
    QTest::addRow("#") << 0 << QStringList { "a", "c" };
    // Ordered by first use in the script, where "@goto b" precedes "@goto a".
    QTest::addRow("Required #") << 1 << QStringList { "b", "a" };
    QTest::addRow("Missing #") << 2 << QStringList { "b" };
    QTest::addRow("Duplicate #") << 3 << QStringList { "a" };
    // Every command that names a file, a condition's command too, each in script order.
    QTest::addRow("pictures") << 4
                              << QStringList { "x", "w", "backdrop", "gull", "go.png", "anna.png",
                                     "cursor.png", "letter.png", "storm" };
    QTest::addRow("Missing pictures") << 5
                                      << QStringList { "x", "backdrop", "gull", "go.png",
                                             "anna.png", "cursor.png", "letter.png", "storm" };
    QTest::addRow("music") << 6 << QStringList { "y", "v" };
    QTest::addRow("Missing music") << 7 << QStringList { "y" };
    // @sound and @bgsound feed the same report.
    QTest::addRow("sounds") << 8 << QStringList { "z", "u" };
    QTest::addRow("Missing sounds") << 9 << QStringList { "z" };
    QTest::addRow("fonts") << 10 << QStringList { "f", "DejaVu Sans" };
    // DejaVu Sans is expected to be found although initTestCase writes no font file.
    QTest::addRow("Missing fonts") << 11 << QStringList { "f" };
}

void TstDialogs::depReports()
{
    QFETCH(int, index);
    QFETCH(QStringList, expected);
    TForm_Dep dialog(FDocument);
    // Another report first: choosing replaces the list, it never adds to it.
    Choose(dialog, (index + 1) % 12);
    // There are 12 reports, and index 11 wraps round to 0. DepScript puts at least one row in each
    // of them, so the list always holds something that the next choice has to replace.
    QVERIFY(dialog.lbList->model()->rowCount() > 0);
    Choose(dialog, index);
    QCOMPARE(Rows(dialog.lbList), expected);
    // Choosing the report already shown must give the same rows, not a second copy of them.
    Choose(dialog, index);
    QCOMPARE(Rows(dialog.lbList), expected);
}

void TstDialogs::depKeyboard()
{
    TForm_Dep dialog(FDocument);
    dialog.show();
    dialog.cbListType->setFocus();
    // Real keys let the combo box emit its own signals, without Choose. From the opening index 2,
    // Down reaches 3, the duplicates, and two Ups reach 1, the required labels.
    QTest::keyClick(dialog.cbListType, Qt::Key_Down);
    QCOMPARE(Rows(dialog.lbList), (QStringList { "a" }));
    QTest::keyClick(dialog.cbListType, Qt::Key_Up);
    QTest::keyClick(dialog.cbListType, Qt::Key_Up);
    QCOMPARE(Rows(dialog.lbList), (QStringList { "b", "a" }));
}

void TstDialogs::depExecute()
{
    QWidget owner;
    owner.show();
    QStringList rows;
    WhenShown<TForm_Dep>([&](TForm_Dep *dialog) {
        Choose(*dialog, 6);
        // The rows are copied while the dialog is open, since its list may be gone once Execute
        // returns.
        rows = Rows(dialog->lbList);
        // Execute blocks until the dialog closes, so without this click the test would hang.
        QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
    });
    TForm_Dep::Execute(&owner, FDocument);
    QCOMPARE(rows, (QStringList { "y", "v" }));
    QVERIFY(!QApplication::activeModalWidget());
}

// QTEST_MAIN creates the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"

// The line diff that keeps saved places, returns and breakpoints on their own lines of text
// when a script is edited.
#include <QTest>

#include "LineMap.h"

class TstLineMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mapsEachLine_data();
    void mapsEachLine();
    void placeFallsBackToTheLabelAbove();
    void largeEditsStayLinear();
};

namespace {

QStringList Lines(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

void TstLineMap::mapsEachLine_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Where each line of before went; -1 when it is gone.
    QTest::addColumn<QList<int>>("map");
    QTest::addRow("same") << "a b c"
                          << "a b c" << QList<int> { 0, 1, 2 };
    QTest::addRow("inserted above") << "a b c"
                                    << "x y a b c" << QList<int> { 2, 3, 4 };
    QTest::addRow("inserted between") << "#l a b c"
                                      << "#l x a b y c" << QList<int> { 0, 2, 3, 5 };
    QTest::addRow("deleted") << "a b c d"
                             << "a c d" << QList<int> { 0, -1, 1, 2 };
    QTest::addRow("edited in place") << "a b c"
                                     << "a B c" << QList<int> { 0, 1, 2 };
    QTest::addRow("two edited, one left") << "a b1 b2 c"
                                          << "a B c" << QList<int> { 0, 1, -1, 2 };
    // Repeated lines are matched in order, not all to the first copy.
    QTest::addRow("repeated lines") << "w x w x w"
                                    << "w w x w" << QList<int> { 0, -1, 1, 2, 3 };
    QTest::addRow("moved block") << "a b c d"
                                 << "c d a b" << QList<int> { -1, -1, 0, 1 };
    QTest::addRow("all new") << "a b"
                             << "" << QList<int> { -1, -1 };
}

void TstLineMap::mapsEachLine()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QList<int>, map);
    const TLineMap lineMap(Lines(qPrintable(before)), Lines(qPrintable(after)));
    QList<int> got;
    for (int i = 0; i < map.size(); ++i) {
        got.append(lineMap.LineOf(i));
    }
    QCOMPARE(got, map);
    // The line past the end stays past the end.
    QCOMPARE(lineMap.LineOf(int(map.size())), int(Lines(qPrintable(after)).size()));
}

void TstLineMap::placeFallsBackToTheLabelAbove()
{
    const QStringList before = Lines("#start a #harbour b c #end d");
    // c is deleted, and so is the label #end below it.
    const TLineMap map(before, Lines("x #start a #harbour b d"));
    QString label;
    QCOMPARE(map.PlaceOf(4, &label), 3);
    QCOMPARE(label, QString("harbour"));
    QCOMPARE(map.PlaceOf(3, &label), 4);
    QCOMPARE(label, QString());
    // Without a label above that is still there: the start.
    const TLineMap gone(before, Lines("a b"));
    QCOMPARE(gone.PlaceOf(1, &label), 0);
    QCOMPARE(gone.PlaceOf(5, &label), 0);
    QCOMPARE(label, QString());
}

void TstLineMap::largeEditsStayLinear()
{
    // Far more differences than the exact diff takes on: every other line changed in a
    // script of 200,000 lines. The lines still found keep their order.
    QStringList before, after;
    for (int i = 0; i < 200000; ++i) {
        before.append(QString::number(i));
        after.append(i % 2 ? QStringLiteral("changed %1").arg(i) : QString::number(i));
    }
    after.prepend(QStringLiteral("new"));
    const TLineMap map(before, after);
    QCOMPARE(map.LineOf(0), 1);
    QCOMPARE(map.LineOf(199998), 199999);
    QCOMPARE(map.LineOf(1), 2);
}

QTEST_MAIN(TstLineMap)
#include "tst_linemap.moc"

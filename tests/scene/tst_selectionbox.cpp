// The choice-menu box: how captions are stacked and centred, clamped, and hit.
#include <QTest>

#include "SelectionBox.h"

class TstSelectionBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout();
    void selectionWraps();

private:
    // The menu as the player sets it up, with captions that give their own width.
    static void Prepare(TSelectionBox &box, const QStringList &captions)
    {
        box.FMeasure
            = [](const QString &caption, const TFont &) { return QSize(caption.toInt(), 20); };
        box.SetCentre(QPoint(512, 384));
        box.SetMargins(TMargins { 40, 20, 40, 20 });
        box.SetMaxWidth(1024);
        for (const QString &caption : captions) {
            box.AddItem(caption);
        }
        box.Layout();
    }
};

void TstSelectionBox::layout()
{
    TSelectionBox box;
    Prepare(box, { "100", "300", "200" });
    const QList<TRect> rects = box.ItemRects();
    QCOMPARE(rects.size(), 3);
    QCOMPARE(rects[0], (TRect { 462, 354, 562, 374 }));
    QCOMPARE(rects[1], (TRect { 362, 374, 662, 394 }));
    QCOMPARE(rects[2], (TRect { 412, 394, 612, 414 }));
    QCOMPARE(box.OuterRect(), (TRect { 322, 334, 702, 434 }));
    QCOMPARE(box.HitTest(QPoint(362, 380)), 1);
    QCOMPARE(box.HitTest(QPoint(662, 380)), -1);
    QCOMPARE(box.HitTest(QPoint(400, 360)), -1);

    // A caption wider than the screen less the margins is clamped.
    TSelectionBox wide;
    Prepare(wide, { "2000" });
    QCOMPARE(RectWidth(wide.ItemRects().at(0)), 944);

    // An empty menu: a box of the margins' size around the centre.
    TSelectionBox empty;
    Prepare(empty, {});
    QCOMPARE(empty.OuterRect(), (TRect { 472, 364, 552, 404 }));
    QCOMPARE(empty.HitTest(QPoint(512, 384)), -1);
}

void TstSelectionBox::selectionWraps()
{
    TSelectionBox box;
    Prepare(box, { "10", "10", "10" });
    QCOMPARE(box.FSelected, -1);
    box.SelectNext();
    QCOMPARE(box.FSelected, 0);
    box.SelectPrevious();
    QCOMPARE(box.FSelected, 2);
    box.SelectNext();
    QCOMPARE(box.FSelected, 0);
}

QTEST_MAIN(TstSelectionBox)
#include "tst_selectionbox.moc"

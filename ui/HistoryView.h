// The text history over the story: the last pages with their speakers, newest at the
// bottom. The wheel scrolls back; wheel down past the end, Esc or a click closes it.
#pragma once

#include <QList>
#include <QTextBrowser>

#include "ReadingModes.h"

class THistoryView : public QTextBrowser
{
    Q_OBJECT

public:
    explicit THistoryView(QWidget *parent = nullptr);

    // Shows the pages over the whole of the parent, scrolled to the newest.
    void Open(const QList<THistoryPage> &pages);

    // The text shown for the pages, one paragraph each.
    static QString PagesHtml(const QList<THistoryPage> &pages);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

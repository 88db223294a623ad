/*
 * Lays a scrollable text page over the parent widget and takes it away again. Open builds the
 * HTML, sizes and shows the view, then scrolls to the end; the three event handlers only hide it,
 * so the same widget serves the next Open.
 */
#include "HistoryView.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

THistoryView::THistoryView(QWidget *parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("historyView"));
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral(
        "QTextBrowser { background: rgba(0, 0, 0, 200); color: white; padding: 24px; }"));
    setFocusPolicy(Qt::StrongFocus);
    hide();
}

QString THistoryView::PagesHtml(const QList<THistoryPage> &pages)
{
    QString html;
    for (const THistoryPage &page : pages) {
        html += QStringLiteral("<p>");
        if (!page.Name.isEmpty()) {
            // Escaped, so a name or text holding "<" or "&" shows as written instead of becoming
            // markup.
            html += QStringLiteral("<b>") + page.Name.toHtmlEscaped() + QStringLiteral("</b><br>");
        }
        html += page.Text.toHtmlEscaped() + QStringLiteral("</p>");
    }
    return html;
}

void THistoryView::Open(const QList<THistoryPage> &pages)
{
    if (QWidget *box = parentWidget()) {
        setGeometry(box->rect());
    }
    setHtml(pages.isEmpty() ? QStringLiteral("<p><i>No pages yet.</i></p>") : PagesHtml(pages));
    show();
    raise();
    setFocus();
    // Last, because the maximum depends on the text and the shown size.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void THistoryView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void THistoryView::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    // Text that fits has value and maximum 0, so the first wheel down closes it.
    if (event->angleDelta().y() < 0 && bar->value() >= bar->maximum()) {
        hide();
        return;
    }
    QTextBrowser::wheelEvent(event);
}

void THistoryView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    hide();
}

#include "ConsoleLog.h"

#include <algorithm>

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

TConsoleLog::TConsoleLog(QPlainTextEdit *view, QObject *parent)
    : QObject(parent)
    , FView(view)
    , FTimer(new QTimer(this))
{
    // A read-only log needs no undo, which would keep every line ever added.
    FView->document()->setUndoRedoEnabled(false);
    FTimer->setSingleShot(true);
    FTimer->setInterval(FlushMs);
    connect(FTimer, &QTimer::timeout, this, &TConsoleLog::Flush);
}

QString TConsoleLog::DroppedText(qint64 count)
{
    return QStringLiteral("%1 older lines dropped: the console keeps the newest %2 (--log writes "
                          "every line).")
        .arg(count)
        .arg(MaxRows);
}

void TConsoleLog::Append(const QString &line)
{
    // The box lays a line out whole, again for every line added after it: a line a script
    // made huge is shown in rows of its own, every character kept.
    for (qsizetype i = 0; i < line.size() || i == 0;) {
        qsizetype n = std::min(RowChars, line.size() - i);
        // A character outside the first plane stays whole on its row.
        if (i + n < line.size() && line.at(i + n - 1).isHighSurrogate()) {
            --n;
        }
        FPending.push_back(line.mid(i, n));
        FPendingChars += n + 1;
        i += n;
        if (n == 0) {
            break;
        }
    }
    // Rows that could never be shown are dropped before they are kept.
    while (FPending.size() > size_t(MaxRows) || FPendingChars > MaxChars) {
        FPendingChars -= FPending.front().size() + 1;
        FPending.pop_front();
        ++FDropped;
    }
    if (!FTimer->isActive()) {
        FTimer->start();
    }
}

void TConsoleLog::Flush()
{
    FTimer->stop();
    if (FPending.empty()) {
        return;
    }
    QString rows;
    rows.reserve(FPendingChars);
    bool first = true;
    for (const QString &row : FPending) {
        if (!first) {
            rows += QLatin1Char('\n');
        }
        first = false;
        rows += row;
    }
    FPending.clear();
    FPendingChars = 0;
    FView->appendPlainText(rows);
    Trim();
}

// Trims to nine tenths of the limits once they are passed, so that a steady flood trims
// now and then rather than every frame. The line about dropped rows counts too.
void TConsoleLog::Trim()
{
    QTextDocument *doc = FView->document();
    for (;;) {
        ShowDropped();
        const int first = FNoticeShown ? 1 : 0;
        const int rows = doc->blockCount() - first;
        const qsizetype chars = doc->characterCount();
        if (rows <= MaxRows && chars <= MaxChars) {
            return;
        }
        const int keepRows = MaxRows - MaxRows / 10;
        const qsizetype keepChars = MaxChars - MaxChars / 10;
        qsizetype left = chars;
        int drop = 0;
        QTextBlock block = doc->findBlockByNumber(first);
        while (block.isValid() && block.next().isValid()
            && (rows - drop > keepRows || left > keepChars)) {
            left -= block.length();
            block = block.next();
            ++drop;
        }
        if (drop == 0) {
            return;
        }
        QTextCursor cursor(doc);
        cursor.setPosition(doc->findBlockByNumber(first).position());
        cursor.setPosition(block.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        FDropped += drop;
    }
}

void TConsoleLog::ShowDropped()
{
    if (FDropped == FDroppedShown) {
        return;
    }
    FDroppedShown = FDropped;
    QTextCursor top(FView->document());
    if (FNoticeShown) {
        top.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        top.insertText(DroppedText(FDropped));
    } else {
        top.insertText(DroppedText(FDropped) + QLatin1Char('\n'));
        FNoticeShown = true;
    }
}

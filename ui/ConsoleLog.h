// The console's log: however many lines a pass logs, they reach the text box at most once a
// frame, and the box keeps only the newest lines, so a story that logs without end can
// neither freeze the window nor fill the memory. The oldest lines go first, and one line at
// the top says how many went.
#pragma once

#include <deque>

#include <QObject>
#include <QString>

class QPlainTextEdit;
class QTimer;

class TConsoleLog : public QObject
{
    Q_OBJECT

public:
    // What the box keeps: rows (a long line takes a row for every RowChars characters) and
    // characters, 8 MB of text.
    static constexpr int MaxRows = 10000;
    static constexpr qsizetype MaxChars = 4 * 1024 * 1024;
    static constexpr qsizetype RowChars = 1000;
    // How long a line may wait before the box shows it: one frame.
    static constexpr int FlushMs = 16;

    explicit TConsoleLog(QPlainTextEdit *view, QObject *parent = nullptr);

    void Append(const QString &line);
    // Shows the waiting lines now.
    void Flush();

    // Rows dropped since the start, those never shown included.
    qint64 Dropped() const { return FDropped; }

    // "12 older lines dropped; ..."
    static QString DroppedText(qint64 count);

private:
    void Trim();
    // Writes the number of dropped rows into the box's first row.
    void ShowDropped();

    QPlainTextEdit *FView = nullptr;
    QTimer *FTimer = nullptr;
    // Rows not yet shown, with their characters counted.
    std::deque<QString> FPending;
    qsizetype FPendingChars = 0;
    qint64 FDropped = 0;
    qint64 FDroppedShown = 0;
    // The box's first row is the line about dropped rows.
    bool FNoticeShown = false;
};

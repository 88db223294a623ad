// Ending the program on SIGTERM, SIGINT and SIGHUP the way closing the window ends it: the
// handler only writes the signal's number into a pipe, and the event loop reads it there
// and closes, so globals are saved and waits end as when the user closes the window.
#pragma once

#include <functional>

#include <QObject>

class QSocketNotifier;

class TQuitSignals : public QObject
{
    Q_OBJECT

public:
    // onSignal runs on the event loop's thread, once, for the first signal.
    explicit TQuitSignals(std::function<void(int)> onSignal, QObject *parent = nullptr);
    ~TQuitSignals() override;

    // The signal that asked the program to end; 0 when none did.
    int Received() const { return FReceived; }

private:
    void ReadPipe();

    std::function<void(int)> FOnSignal;
    QSocketNotifier *FNotifier = nullptr;
    int FReceived = 0;
};

// Ends the program the way sig would have ended it, so that whoever started it sees that
// signal: the default action is restored and the signal raised again.
[[noreturn]] void EndBySignal(int sig);

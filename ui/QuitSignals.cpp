#include "QuitSignals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

int SignalPipe[2] = { -1, -1 };
volatile std::sig_atomic_t Pending = 0;

constexpr int QuitSignalList[] = { SIGTERM, SIGINT, SIGHUP };

// Only async-signal-safe calls here. A second signal while the first is still being
// handled ends the program at once, so a close that hangs can still be interrupted.
extern "C" void OnQuitSignal(int sig)
{
    const int savedErrno = errno;
    if (Pending != 0) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    } else {
        Pending = sig;
        const auto byte = static_cast<unsigned char>(sig);
        [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TQuitSignals::TQuitSignals(std::function<void(int)> onSignal, QObject *parent)
    : QObject(parent)
    , FOnSignal(std::move(onSignal))
{
    if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    FNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { ReadPipe(); });
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : QuitSignalList) {
        ::sigaction(sig, &action, nullptr);
    }
}

TQuitSignals::~TQuitSignals()
{
    // Signals from here on end the program at once: nothing is left to close.
    for (const int sig : QuitSignalList) {
        std::signal(sig, SIG_DFL);
    }
    if (SignalPipe[0] >= 0) {
        delete FNotifier;
        ::close(SignalPipe[0]);
        ::close(SignalPipe[1]);
        SignalPipe[0] = SignalPipe[1] = -1;
    }
}

void TQuitSignals::ReadPipe()
{
    unsigned char byte = 0;
    while (::read(SignalPipe[0], &byte, 1) == 1) {
        if (FReceived == 0) {
            FReceived = byte;
            if (FOnSignal) {
                FOnSignal(FReceived);
            }
        }
    }
}

void EndBySignal(int sig)
{
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(sig);
    // Only reached if the signal could not end the program: the shell's status for it.
    std::_Exit(128 + sig);
}

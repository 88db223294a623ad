/*
 * Reads the steady clock for ticks and waits either by blocking the thread or through one blocking
 * pass of the thread's Qt event dispatcher.
 */
#include "Clock.h"

#include <chrono>
#include <thread>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

uint32_t TSystemClock::Ticks()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so ticks start over at 0 after about 49.7 days.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void TSystemClock::Sleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TSystemClock::WaitForEvents(uint32_t ms)
{
    if (ms == 0) {
        return;
    }
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) {
        Sleep(ms);
        return;
    }
    // A timer makes sure the wait ends; any event (input, a paint, a signal) ends it sooner.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    // QTimer takes an int, so longer waits are cut to its largest value.
    deadline.start(static_cast<int>(std::min<uint32_t>(ms, 0x7FFFFFFF)));
    dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
}

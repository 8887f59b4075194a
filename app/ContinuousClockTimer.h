#pragma once

#include <QObject>

#include <chrono>

class QSocketNotifier;
class QTimer;

namespace velmora {

// A single-shot timer on CLOCK_BOOTTIME, the clock that keeps counting while the machine is
// suspended: a wait of one hour ends one hour of real time after start(), however much of it was
// spent asleep (an ordinary QTimer runs on CLOCK_MONOTONIC and would be late by the time slept).
//
// The deadline is absolute. It lives in a timerfd watched by the event loop; where the kernel
// offers no such timerfd, a QTimer re-reads CLOCK_BOOTTIME at least once a minute instead, so a
// suspend makes it at most a minute late. Lives on the thread that created it.
class ContinuousClockTimer : public QObject
{
    Q_OBJECT

public:
    explicit ContinuousClockTimer(QObject *parent = nullptr);
    ~ContinuousClockTimer() override;

    // (Re)arms the timer for `delay` from now; a delay of zero or less fires at the next turn of
    // the event loop. Replaces any pending deadline.
    void start(std::chrono::nanoseconds delay);
    // Disarms it; timeout() is not emitted for the deadline that was pending.
    void stop();
    bool isActive() const { return m_isActive; }

    // The current reading of CLOCK_BOOTTIME.
    static std::chrono::nanoseconds now();

signals:
    void timeout();

private:
    void expired();
    void closeDescriptor();
    // Switches to the QTimer that re-reads the clock.
    void useFallback();
    void armFallback();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_fallback = nullptr;
    std::chrono::nanoseconds m_deadline {0};
    bool m_isActive = false;
};

} // namespace velmora

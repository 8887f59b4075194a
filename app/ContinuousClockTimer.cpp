/*
 * Keeps one absolute deadline in m_deadline and waits for it in one of two ways, told apart by
 * m_fd: 0 or more means the timerfd, -1 means the QTimer fallback. Both ways end in expired(),
 * which emits timeout() at most once per start(). The change to the fallback is one-way and
 * happens in the constructor or in a start() whose timerfd cannot be armed.
 */
#include "app/ContinuousClockTimer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace velmora {

namespace {

using namespace std::chrono_literals;

// The longest the fallback timer sleeps before it reads the clock again.
constexpr auto kFallbackSlice = 1min;

// 1.5 s becomes tv_sec 1 and tv_nsec 500000000. The time must not be negative: the cast truncates
// toward zero and would leave a negative tv_nsec.
timespec toTimespec(std::chrono::nanoseconds time)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time);
    return {.tv_sec = static_cast<time_t>(seconds.count()),
        .tv_nsec = static_cast<long>((time - seconds).count())};
}

} // namespace

ContinuousClockTimer::ContinuousClockTimer(QObject *parent)
    : QObject(parent)
{
    m_fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0) {
        useFallback();
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        std::uint64_t expirations = 0;
        // Drains the descriptor; nothing to read means it was re-armed or disarmed meanwhile.
        if (::read(m_fd, &expirations, sizeof expirations) == sizeof expirations && expirations > 0)
            expired();
    });
}

ContinuousClockTimer::~ContinuousClockTimer()
{
    closeDescriptor();
}

void ContinuousClockTimer::closeDescriptor()
{
    if (m_fd < 0)
        return;
    delete m_notifier; // before the descriptor it watches goes away
    m_notifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
}

void ContinuousClockTimer::useFallback()
{
    // Leaves m_fd at -1, which sends later start() and stop() calls to m_fallback.
    closeDescriptor();
    m_fallback = new QTimer(this);
    m_fallback->setSingleShot(true);
    m_fallback->setTimerType(Qt::PreciseTimer);
    connect(m_fallback, &QTimer::timeout, this, [this] {
        // Waking does not mean the deadline has come: without a suspend, a wait of 150 s takes
        // slices of 60, 60 and 30 s.
        if (now() >= m_deadline)
            expired();
        else
            armFallback();
    });
}

std::chrono::nanoseconds ContinuousClockTimer::now()
{
    timespec time {};
    ::clock_gettime(CLOCK_BOOTTIME, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

void ContinuousClockTimer::start(std::chrono::nanoseconds delay)
{
    // A deadline in the past fires at once; it must not be zero, which would disarm a timerfd.
    m_deadline = std::max(now() + std::max(delay, 0ns), 1ns);
    m_isActive = true;
    if (m_fd >= 0) {
        const itimerspec spec {.it_interval = {}, .it_value = toTimespec(m_deadline)};
        if (::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &spec, nullptr) == 0)
            return;
        useFallback();
    }
    armFallback();
}

void ContinuousClockTimer::stop()
{
    m_isActive = false;
    if (m_fd >= 0) {
        const itimerspec disarmed {};
        ::timerfd_settime(m_fd, 0, &disarmed, nullptr);
    } else {
        m_fallback->stop();
    }
}

void ContinuousClockTimer::armFallback()
{
    const auto remaining = std::clamp(m_deadline - now(), 0ns, std::chrono::nanoseconds(kFallbackSlice));
    // Rounded up, because 0.4 ms cut to 0 would wake the timer again and again before the
    // deadline.
    m_fallback->start(std::chrono::ceil<std::chrono::milliseconds>(remaining));
}

void ContinuousClockTimer::expired()
{
    if (!m_isActive)
        return;
    // Cleared before the signal, so that a slot calling start() leaves the timer active.
    m_isActive = false;
    emit timeout();
}

} // namespace velmora

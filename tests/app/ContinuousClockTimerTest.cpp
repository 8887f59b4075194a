// The timer behind a timed pause: it waits on CLOCK_BOOTTIME (so time spent suspended counts),
// keeps long waits, and stopping or re-arming it drops the earlier deadline.
#include "app/ContinuousClockTimer.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using velmora::ContinuousClockTimer;
using Clock = std::chrono::steady_clock;

namespace {

// The armed timerfds of this process that count on CLOCK_BOOTTIME (clock id 7), from fdinfo.
int armedBootTimeTimers()
{
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream info(entry.path());
        std::string line;
        bool isBootTime = false;
        bool isArmed = false;
        while (std::getline(info, line)) {
            // Each descriptor has its own fdinfo file, and a timerfd's holds a line such as
            // "clockid: 7". Dropping the first 8 characters leaves " 7", and stoi skips the blank.
            // A descriptor of another kind has no such line and stays uncounted.
            if (line.starts_with("clockid:"))
                isBootTime = std::stoi(line.substr(8)) == CLOCK_BOOTTIME;
            // The kernel gives the time left as "(seconds, nanoseconds)", so a pair of zeros means
            // that the timer is disarmed or has already expired.
            if (line.starts_with("it_value:"))
                isArmed = line.find("(0, 0)") == std::string::npos;
        }
        count += isBootTime && isArmed;
    }
    return count;
}

TEST(ContinuousClockTimerTest, FiresOnceWhenTheDelayHasPassed)
{
    ContinuousClockTimer timer;
    QSignalSpy fired(&timer, &ContinuousClockTimer::timeout);
    const auto started = Clock::now();
    timer.start(150ms);
    EXPECT_TRUE(timer.isActive());
    ASSERT_TRUE(fired.wait(5000));
    EXPECT_GE(Clock::now() - started, 150ms);
    EXPECT_FALSE(timer.isActive());
    // The event loop runs on for a while so that a second timeout, if there were one, would be
    // counted.
    QTest::qWait(100);
    EXPECT_EQ(fired.count(), 1);
}

TEST(ContinuousClockTimerTest, ADeadlineInThePastFiresAtOnce)
{
    // The hour is converted explicitly because the braced list needs one element type, here
    // nanoseconds. Zero has a case of its own because timerfd_settime takes a zero expiry as an
    // order to disarm.
    for (const auto delay : {0ns, -1ns, std::chrono::nanoseconds(-1h)}) {
        ContinuousClockTimer timer;
        QSignalSpy fired(&timer, &ContinuousClockTimer::timeout);
        timer.start(delay);
        ASSERT_TRUE(fired.wait(1000)) << delay.count();
    }
}

TEST(ContinuousClockTimerTest, StoppingOrRearmingDropsTheEarlierDeadline)
{
    ContinuousClockTimer timer;
    QSignalSpy fired(&timer, &ContinuousClockTimer::timeout);
    timer.start(50ms);
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    QTest::qWait(150);
    EXPECT_EQ(fired.count(), 0);

    const auto started = Clock::now();
    // The first deadline is already due when the second start replaces it, with no turn of the
    // event loop in between. One timeout, and that no sooner than 300 ms, shows that the due one
    // was not delivered.
    timer.start(0ns);
    timer.start(300ms);
    ASSERT_TRUE(fired.wait(5000));
    EXPECT_GE(Clock::now() - started, 300ms);
    EXPECT_EQ(fired.count(), 1);
}

TEST(ContinuousClockTimerTest, WaitsOnTheClockThatCountsDuringSuspend)
{
    // Other code in the process may hold timers on this clock too, so the checks compare with this
    // count and not with fixed numbers.
    const int before = armedBootTimeTimers();
    ContinuousClockTimer timer;
    // Longer than a QTimer's 24.8-day range: still pending, on CLOCK_BOOTTIME.
    timer.start(std::chrono::hours(24 * 40));
    EXPECT_EQ(armedBootTimeTimers(), before + 1);
    QSignalSpy fired(&timer, &ContinuousClockTimer::timeout);
    QTest::qWait(50);
    EXPECT_EQ(fired.count(), 0);
    EXPECT_TRUE(timer.isActive());
    timer.stop();
    EXPECT_EQ(armedBootTimeTimers(), before);
}

} // namespace

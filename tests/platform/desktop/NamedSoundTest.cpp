#include "platform/desktop/NamedSound.h"

#include <QTest>

#include <gtest/gtest.h>

namespace NamedSound = velmora::desktop::NamedSound;

namespace {

// libcanberra takes its volume in decibels; "half volume" is half the amplitude.
TEST(NamedSoundTest, VolumeIsGivenToLibcanberraInDecibels)
{
    EXPECT_EQ(NamedSound::decibels(0.5), "-6.02");
    EXPECT_EQ(NamedSound::decibels(0.25), "-12.04");
    EXPECT_EQ(NamedSound::decibels(1.0), "0.00");
    EXPECT_EQ(NamedSound::decibels(2.0), "0.00");
}

// The test machine has no sound server: playing must neither block nor fail loudly.
TEST(NamedSoundTest, PlayingWithoutASoundServerIsHarmless)
{
    QElapsedTimer timer;
    timer.start();
    NamedSound::play("complete", 0.5);
    NamedSound::play("velmora-no-such-event", 0.5);
    NamedSound::play("complete", 0.0);
    EXPECT_LT(timer.elapsed(), 1000);
    QTest::qWait(200);
}

} // namespace

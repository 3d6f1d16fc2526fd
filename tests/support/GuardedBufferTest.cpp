/*
 * Tests the GuardedBuffer helper. A fresh buffer should hold its fill between runs of the exact
 * guard bit pattern. damagedGuard should report how far the first damaged sample lies from the
 * edge of the frames. armAfter should pull the end guard in for a short call, and copies and moves
 * should keep pointing at storage of their own. Each test builds its own buffers, so the tests
 * share no state.
 */
#include "tests/support/GuardedBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace plug::test {
namespace {

TEST(GuardedBuffer, StartsFilledWithItsGuardsIntact) {
    GuardedBuffer b(2, 10, 0.25f);
    EXPECT_EQ(b.channels(), 2);
    EXPECT_EQ(b.frames(), 10);
    EXPECT_EQ(b.samples(1), std::vector<float>(10, 0.25f));
    EXPECT_TRUE(b.guardsIntact());
    EXPECT_EQ(b.damagedGuard(), "");
    EXPECT_TRUE(std::isnan(b.channel(0)[-1]));
    EXPECT_TRUE(std::isnan(b.channel(0)[10]));
    // The last end guard sample sits kGuardFrames - 1 past the final frame, here at index 73.
    EXPECT_TRUE(GuardedBuffer::isGuard(b.channel(1)[10 + GuardedBuffer::kGuardFrames - 1]));
    // Another NaN is not the guard.
    EXPECT_FALSE(GuardedBuffer::isGuard(std::nanf("")));
    EXPECT_FALSE(GuardedBuffer::isGuard(0.25f));
}

TEST(GuardedBuffer, NamesTheFirstWriteBeforeOrAfterTheFrames) {
    struct Case {
        int channel, frame;
        const char* expected;
    };
    // Distances count from the nearest edge of the frames. A write at frame -64 hits the first
    // guard sample, 64 before the start; on 8 frames, frame 71 is the 64th sample past the end.
    const Case cases[] = {
        {0, -1, "channel 0 written 1 samples before its start"},
        {1, -GuardedBuffer::kGuardFrames, "channel 1 written 64 samples before its start"},
        {1, 8, "channel 1 written 1 samples past its end"},
        {0, 8 + GuardedBuffer::kGuardFrames - 1, "channel 0 written 64 samples past its end"},
    };
    for (const Case& c : cases) {
        GuardedBuffer b(2, 8);
        b.channel(c.channel)[c.frame] = 0.0f;
        EXPECT_EQ(b.damagedGuard(), c.expected) << c.frame;
        EXPECT_FALSE(b.guardsIntact());
    }
    GuardedBuffer inside(1, 8);
    for (int i = 0; i < 8; ++i) inside.channel(0)[i] = 1.0f;
    EXPECT_TRUE(inside.guardsIntact());
}

TEST(GuardedBuffer, ArmedAfterAShortCallGuardsRightAfterIt) {
    GuardedBuffer b(1, 100);
    // Guards now fill frames 30 to 93, and damagedGuard(30) checks exactly those.
    b.armAfter(30);
    EXPECT_TRUE(b.guardsIntact(30));
    b.channel(0)[30] = 0.5f;
    EXPECT_EQ(b.damagedGuard(30), "channel 0 written 1 samples past its end");
    // Checked over the whole capacity, frames 30 on are ordinary frames.
    b.fill(0.0f);
    EXPECT_TRUE(b.guardsIntact());
    b.channel(0)[-3] = 0.0f;
    b.channel(0)[100] = 0.0f;
    EXPECT_FALSE(b.guardsIntact());
    b.restoreGuards();
    EXPECT_TRUE(b.guardsIntact());
}

TEST(GuardedBuffer, CopiesPointAtTheirOwnSamples) {
    GuardedBuffer a(2, 4, 1.0f);
    std::vector<float> values = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    a.setChannel(1, values);
    EXPECT_EQ(a.samples(1), std::vector<float>({1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_TRUE(a.guardsIntact()) << "the fifth value is not copied";
    // The copy points at its own storage, so writing through b leaves a untouched.
    GuardedBuffer b = a;
    b.channel(1)[0] = 9.0f;
    EXPECT_EQ(a.at(1, 0), 1.0f);
    EXPECT_EQ(b.pointers()[1][0], 9.0f);
    GuardedBuffer c(1, 1);
    // Assignment replaces c's single channel with b's two and points c at its own copy.
    c = b;
    c.pointers()[0][0] = 7.0f;
    EXPECT_EQ(b.at(0, 0), 1.0f);
    EXPECT_EQ(c.channels(), 2);
    GuardedBuffer moved = std::move(c);
    EXPECT_EQ(moved.at(0, 0), 7.0f);
    EXPECT_TRUE(moved.guardsIntact());
}

}  // namespace
}  // namespace plug::test

/*
 * Tests the overdrive parameter store: conversion between normalised 0..1 and real values, range
 * limiting, per-entry change marks, name and unit lookup, load nesting and byte-block entries. The
 * fixture defines every entry from kOverdriveParameterInfo before each test. Each test therefore
 * starts with all entries at their defaults and, as the change-mark test shows, all of them marked
 * changed. A take call reads a value and clears its mark, which is why some tests take entries
 * first to reach an unmarked state.
 */
#include "overdrive/OverdriveParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace plug {
namespace {

class OverdriveParametersTest : public testing::Test {
protected:
    // Each test gets a fresh store, defined index by index in table order with the same trailing
    // arguments; the last one, 4, leaves an entry a plain value, while 16 in the data-block test
    // makes it a block.
    OverdriveParametersTest() : store(kOverdriveParameterCount) {
        for (int32_t i = 0; i < kOverdriveParameterCount; ++i) {
            const OverdriveParameterInfo& p = kOverdriveParameterInfo[i];
            store.define(i, p.defaultValue, p.min, p.max, p.step, p.unit, p.name, 1, true, 4);
        }
    }
    OverdriveParameters store;
};

TEST_F(OverdriveParametersTest, ConvertsBetweenNormalisedAndRealValues) {
    struct Case {
        int32_t index;
        float x;
        float real;
    };
    // Worked cases: Bass spans 30 over 300 steps, so 0 maps to -15 and 1 to 15. Style has 5 steps,
    // and 0.59 × 5 = 2.95 snaps to step 3. Speaker has one step, so 0.49 gives 0 and 0.5 already
    // rounds up to 1.
    const Case cases[] = {
        {OverdriveParam::kBass, 0.5f, 0.0f},   {OverdriveParam::kBass, 0.0f, -15.0f}, {OverdriveParam::kBass, 1.0f, 15.0f},     {OverdriveParam::kStyle, 0.59f, 3.0f},
        {OverdriveParam::kStyle, 0.8f, 4.0f},  {OverdriveParam::kSpeaker, 0.49f, 0.0f}, {OverdriveParam::kSpeaker, 0.5f, 1.0f}, {OverdriveParam::kDrive, 0.5f, 50.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(store.toReal(c.index, c.x), c.real) << c.index << " " << c.x;
    // 150 steps of the single-precision 0.1 overshoot 15 slightly; the residue
    // below one step becomes exactly 0.
    EXPECT_EQ(store.toReal(OverdriveParam::kBass, 0.5f), 0.0f);
    // Inverse direction: 70 on Drive, whose span 0.5 → 50 shows to be 0..100, is 0.7, and Style 4
    // of 5 steps is 0.8.
    EXPECT_FLOAT_EQ(store.toNormalised(OverdriveParam::kDrive, 70.0f), 0.7f);
    EXPECT_EQ(store.toNormalised(OverdriveParam::kSpeaker, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(store.toNormalised(OverdriveParam::kStyle, 4.0f), 0.8f);
    EXPECT_FLOAT_EQ(store.steps(OverdriveParam::kBass), 300.0f);
    EXPECT_FLOAT_EQ(store.steps(OverdriveParam::kStyle), 5.0f);
    EXPECT_EQ(store.steps(OverdriveParam::kSpeaker), 1.0f);
}

// Every way in limits the value to the entry's range and turns NaN into the default.
TEST_F(OverdriveParametersTest, LimitsValuesToTheirRange) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int32_t index;
        float value;
        bool normalised;
        float stored;
    };
    // Normalised inputs are clamped to 0..1 before conversion, so 3.0 on Style gives its top value
    // 5 and -inf on Bass its bottom -15; NaN on Drive lands on the default 50 by either path.
    const Case cases[] = {
        {OverdriveParam::kStyle, 9.0f, false, 5.0f},      {OverdriveParam::kStyle, -1.0f, false, 0.0f},   {OverdriveParam::kStyle, 3.0f, true, 5.0f},
        {OverdriveParam::kStyle, -0.5f, true, 0.0f},      {OverdriveParam::kDrive, std::nanf(""), false, 50.0f}, {OverdriveParam::kDrive, std::nanf(""), true, 50.0f},
        {OverdriveParam::kBass, inf, false, 15.0f},       {OverdriveParam::kBass, -inf, true, -15.0f},    {OverdriveParam::kOutput, 40.0f, false, 15.0f},
    };
    for (const Case& c : cases) {
        if (c.normalised) {
            store.setNormalised(c.index, c.value);
        } else {
            store.setReal(c.index, c.value);
        }
        EXPECT_EQ(store.getReal(c.index), c.stored) << c.index << " " << c.value;
    }
}

TEST_F(OverdriveParametersTest, ChangeMarksAreCountedOnceAndTakenOnce) {
    EXPECT_EQ(store.changedCount(), kOverdriveParameterCount);  // every tracked entry at definition
    // Taking each value clears its mark, so afterwards nothing is counted.
    for (int32_t i = 0; i < kOverdriveParameterCount; ++i) store.takeReal(i);
    EXPECT_EQ(store.changedCount(), 0);

    store.setReal(OverdriveParam::kMid, 3.0f);
    // A second set on an entry that is already marked must not count it twice.
    store.setReal(OverdriveParam::kMid, 4.0f);
    EXPECT_EQ(store.changedCount(), 1);
    EXPECT_TRUE(store.isChanged(OverdriveParam::kMid));
    EXPECT_EQ(store.takeReal(OverdriveParam::kMid), 4.0f);
    EXPECT_FALSE(store.isChanged(OverdriveParam::kMid));
    store.clearChanged(OverdriveParam::kMid);
    EXPECT_EQ(store.changedCount(), 0);  // never below zero

    store.setNormalised(OverdriveParam::kStyle, 0.2f);
    // 0.2 on Style is real step 1 (0.2 × 5), and converting back returns 0.2 again.
    EXPECT_FLOAT_EQ(store.takeNormalised(OverdriveParam::kStyle), 0.2f);
    // refreshAll re-marks every entry, restoring the count seen right after definition.
    store.refreshAll();
    EXPECT_EQ(store.changedCount(), kOverdriveParameterCount);
}

TEST_F(OverdriveParametersTest, IndicesOutsideTheStoreAreIgnored) {
    // -1 lies below the first index, and 8 and 1000 are expected past the last. The reads return 0
    // or an empty name, and markChanged on them must not raise the count.
    for (int32_t index : {-1, 8, 1000}) {
        store.setReal(index, 1.0f);
        store.setNormalised(index, 1.0f);
        store.markChanged(index);
        EXPECT_EQ(store.getReal(index), 0.0f);
        EXPECT_EQ(store.getNormalised(index), 0.0f);
        EXPECT_EQ(store.takeReal(index), 0.0f);
        EXPECT_STREQ(store.name(index), "");
    }
    EXPECT_EQ(store.changedCount(), kOverdriveParameterCount);
}

TEST_F(OverdriveParametersTest, KeepsNamesUnitsAndLoadNesting) {
    EXPECT_STREQ(store.name(OverdriveParam::kDrive), "Drive");
    EXPECT_STREQ(store.unit(OverdriveParam::kDrive), "%");
    EXPECT_STREQ(store.unit(OverdriveParam::kStyle), "");
    // Loading nests as a counter: two begins need two ends. A surplus end is absorbed, so one
    // later begin is enough to be loading again.
    store.beginLoad();
    store.beginLoad();
    store.endLoad();
    EXPECT_TRUE(store.isLoading());
    store.endLoad();
    store.endLoad();  // never below zero
    EXPECT_FALSE(store.isLoading());
    store.beginLoad();
    EXPECT_TRUE(store.isLoading());
}

TEST(OverdriveParametersData, DataBlocksCopyOnlyWithinTheirSize) {
    OverdriveParameters store(2);
    store.define(0, 0.0f, 0.0f, 1.0f, 0.0f, "", "Plain", 1, true, 4);
    store.define(1, 0.0f, 0.0f, 1.0f, 0.0f, "", "Block", 1, true, 16);
    EXPECT_FALSE(store.isDataBlock(0));
    EXPECT_TRUE(store.isDataBlock(1));
    // Clears the mark set at definition, so the isChanged check below sees only the mark made by
    // setData.
    store.takeReal(1);

    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Here a count of 0 writes the whole block and returns its 16 bytes.
    EXPECT_EQ(store.setData(1, bytes, 0, 0), 16);
    EXPECT_TRUE(store.isChanged(1));
    EXPECT_EQ(store.setData(1, bytes, 8, 9), 0);   // would end past the block
    // A negative offset is rejected and copies nothing.
    EXPECT_EQ(store.setData(1, bytes, 4, -1), 0);
    EXPECT_EQ(store.setData(0, bytes, 4, 0), 0);   // a plain value has no block
    uint8_t out[16] = {};
    // Reads 4 bytes from offset 12, bytes 12..15, ending exactly at the block's end, and clears
    // the mark.
    EXPECT_EQ(store.takeData(1, out, 4, 12), 4);
    EXPECT_FALSE(store.isChanged(1));
    EXPECT_EQ(std::memcmp(out, bytes + 12, 4), 0);
    // 17 bytes exceed the 16-byte block, so nothing is copied.
    EXPECT_EQ(store.getData(1, out, 17, 0), 0);
}

}  // namespace
}  // namespace plug

#include "overdrive/OverdriveParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace plug {
namespace {

class OverdriveParametersTest : public testing::Test {
protected:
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
    const Case cases[] = {
        {kBass, 0.5f, 0.0f},   {kBass, 0.0f, -15.0f}, {kBass, 1.0f, 15.0f},     {kStyle, 0.59f, 3.0f},
        {kStyle, 0.8f, 4.0f},  {kSpeaker, 0.49f, 0.0f}, {kSpeaker, 0.5f, 1.0f}, {kDrive, 0.5f, 50.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(store.toReal(c.index, c.x), c.real) << c.index << " " << c.x;
    // 150 steps of the single-precision 0.1 overshoot 15 slightly; the residue
    // below one step becomes exactly 0.
    EXPECT_EQ(store.toReal(kBass, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(store.toNormalised(kDrive, 70.0f), 0.7f);
    EXPECT_EQ(store.toNormalised(kSpeaker, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(store.toNormalised(kStyle, 4.0f), 0.8f);
    EXPECT_FLOAT_EQ(store.steps(kBass), 300.0f);
    EXPECT_FLOAT_EQ(store.steps(kStyle), 5.0f);
    EXPECT_EQ(store.steps(kSpeaker), 1.0f);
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
    const Case cases[] = {
        {kStyle, 9.0f, false, 5.0f},      {kStyle, -1.0f, false, 0.0f},   {kStyle, 3.0f, true, 5.0f},
        {kStyle, -0.5f, true, 0.0f},      {kDrive, std::nanf(""), false, 50.0f}, {kDrive, std::nanf(""), true, 50.0f},
        {kBass, inf, false, 15.0f},       {kBass, -inf, true, -15.0f},    {kOutput, 40.0f, false, 15.0f},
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
    for (int32_t i = 0; i < kOverdriveParameterCount; ++i) store.takeReal(i);
    EXPECT_EQ(store.changedCount(), 0);

    store.setReal(kMid, 3.0f);
    store.setReal(kMid, 4.0f);
    EXPECT_EQ(store.changedCount(), 1);
    EXPECT_TRUE(store.isChanged(kMid));
    EXPECT_EQ(store.takeReal(kMid), 4.0f);
    EXPECT_FALSE(store.isChanged(kMid));
    store.clearChanged(kMid);
    EXPECT_EQ(store.changedCount(), 0);  // never below zero

    store.setNormalised(kStyle, 0.2f);
    EXPECT_FLOAT_EQ(store.takeNormalised(kStyle), 0.2f);
    store.refreshAll();
    EXPECT_EQ(store.changedCount(), kOverdriveParameterCount);
}

TEST_F(OverdriveParametersTest, IndicesOutsideTheStoreAreIgnored) {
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
    EXPECT_STREQ(store.name(kDrive), "Drive");
    EXPECT_STREQ(store.unit(kDrive), "%");
    EXPECT_STREQ(store.unit(kStyle), "");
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
    store.takeReal(1);

    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(store.setData(1, bytes, 0, 0), 16);
    EXPECT_TRUE(store.isChanged(1));
    EXPECT_EQ(store.setData(1, bytes, 8, 9), 0);   // would end past the block
    EXPECT_EQ(store.setData(1, bytes, 4, -1), 0);
    EXPECT_EQ(store.setData(0, bytes, 4, 0), 0);   // a plain value has no block
    uint8_t out[16] = {};
    EXPECT_EQ(store.takeData(1, out, 4, 12), 4);
    EXPECT_FALSE(store.isChanged(1));
    EXPECT_EQ(std::memcmp(out, bytes + 12, 4), 0);
    EXPECT_EQ(store.getData(1, out, 17, 0), 0);
}

}  // namespace
}  // namespace plug

/*
 * Exercises ParameterTable. It covers normalised-to-real conversion, stepped rounding controlled
 * by the table's bias, truncation of unit and name text, and the change bitmask with its tracked
 * entries. Data blocks go through a subclass's setData and getData, bad indices and NaN inputs are
 * handled, and the shared atomic words start at known values. A two-thread test checks that a
 * writer's last change always reaches a reader that takes values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "dsp/ParameterTable.h"

namespace plug {
namespace {

// A table that stores one data block of 8 bytes at entry 3.
class BlockTable : public ParameterTable {
public:
    explicit BlockTable(float bias) : ParameterTable(5, bias) {}
    // The bytes are stored first, and then the base call raises entry 3's change bit.
    void setData(int32_t index, const void* source, int32_t bytes, int32_t offset) override {
        if (index == 3 && offset >= 0 && bytes > 0 && offset + bytes <= 8)
            std::memcpy(block + offset, source, static_cast<std::size_t>(bytes));
        ParameterTable::setData(index, source, bytes, offset);
    }
    int32_t getData(int32_t index, void* dest, int32_t bytes, int32_t offset) override {
        // A request outside the 8 bytes, or for another entry, copies nothing and returns 0.
        if (index != 3 || offset < 0 || bytes <= 0 || offset + bytes > 8) return 0;
        std::memcpy(dest, block + offset, static_cast<std::size_t>(bytes));
        return bytes;
    }
    unsigned char block[8] = {};
};

void defineAll(ParameterTable& t) {
    t.define(0, 2.0f, 0.0f, 4.0f, 1.0f, "#", "Stepped", 1, true, 4);
    t.define(1, 0.25f, 0.0f, 1.0f, 0.0f, "", "Unit", 1, true, 4);
    t.define(2, 0.0f, -12.0f, 12.0f, 0.0f, "dB", "Gain", 1, false, 4);
    t.define(3, 0.0f, 0.0f, 1.0f, 0.0f, "", "", 1, true, 8);
    t.define(4, -1.0f, -100.0f, 100.0f, 0.5f, "a unit that is too long", "AVeryLongParameterName", 0, true, 4);
}

TEST(ParameterTable, StepsRoundWithTheTablesBias) {
    struct Case {
        float bias, x, expected;
    };
    // Entry 0 spans 0 to 4, and the cases match floor(4x + bias). For example, 0.59 gives 2.36,
    // which becomes 3 with a bias of 0.65 and 2 with 0.5; 0.624 gives 2.996 → 2 and 0.626 gives
    // 3.004 → 3.
    const Case cases[] = {
        {0.65f, 0.59f, 3.0f}, {0.5f, 0.59f, 2.0f}, {0.65f, 0.0f, 0.0f}, {0.5f, 1.0f, 4.0f},
        {0.65f, 1.0f, 4.0f},  {0.5f, 0.624f, 2.0f}, {0.5f, 0.626f, 3.0f},
    };
    for (const Case& c : cases) {
        ParameterTable t(5, c.bias);
        defineAll(t);
        t.setNormalised(0, c.x);
        EXPECT_EQ(t.getReal(0), c.expected) << c.bias << " " << c.x;
    }
}

TEST(ParameterTable, NormalisesAndDefinesAsDescribed) {
    ParameterTable t(5, 0.5f);
    defineAll(t);
    // Range exactly 1 wide: scale 1, v - min.
    t.setNormalised(1, 0.3f);
    EXPECT_EQ(t.getReal(1), 0.3f);
    EXPECT_EQ(t.getNormalised(1), 0.3f);
    // Continuous: min + (max - min) x without rounding.
    t.setNormalised(2, 0.37f);
    EXPECT_NEAR(t.getReal(2), -12.0f + 24.0f * 0.37f, 1e-5f);  // float arithmetic
    EXPECT_NEAR(t.getNormalised(2), 0.37f, 1e-6f);
    EXPECT_EQ(t.defaultValue(4), -1.0f);
    // Units are cut to 15 characters and names to 16.
    EXPECT_STREQ(t.unitText(4), "a unit that is ");
    EXPECT_STREQ(t.nameText(4), "AVeryLongParamet");
    EXPECT_STREQ(t.unitText(2), "dB");
    EXPECT_TRUE(t.isDataBlock(3));
    EXPECT_FALSE(t.isDataBlock(2));
    EXPECT_EQ(t.attribute(4), 0);
    EXPECT_EQ(t.dataSize(3), 8);
}

TEST(ParameterTable, ChangeTrackingMarksOnlyTrackedEntries) {
    BlockTable t(0.5f);
    defineAll(t);
    // Defining a tracked entry marks it changed; entry 2 is untracked.
    EXPECT_EQ(t.changeMask(), 0x1Bu);
    EXPECT_EQ(t.trackedMask(), 0x1Bu);
    for (int i : {0, 1, 3, 4}) t.takeReal(i);
    EXPECT_FALSE(t.anyChanged());
    // A set on the untracked entry raises no bit, but a take still returns the value.
    t.setReal(2, 5.0f);
    EXPECT_FALSE(t.anyChanged());
    EXPECT_EQ(t.takeReal(2), 5.0f);
    t.setReal(1, 0.75f);
    t.setReal(4, 3.0f);
    EXPECT_TRUE(t.isChanged(1));
    EXPECT_EQ(t.takeReal(1), 0.75f);
    EXPECT_FALSE(t.isChanged(1));
    EXPECT_TRUE(t.isChanged(4));
    // markChanged ignores the tracked mask; a later take clears untracked bits.
    t.markChanged(2);
    EXPECT_TRUE(t.isChanged(2));
    t.takeReal(4);
    EXPECT_FALSE(t.anyChanged());
    t.markAllTracked();
    EXPECT_EQ(t.changeMask(), 0x1Bu);
}

TEST(ParameterTable, DataBlocksRaiseAndClearTheirBit) {
    BlockTable t(0.5f);
    defineAll(t);
    const unsigned char bytes[4] = {1, 2, 3, 4};
    // A take with no destination and 0 bytes still lowers the bit raised by define.
    t.takeData(3, nullptr, 0, 0);
    EXPECT_FALSE(t.isChanged(3));
    // Four bytes land at offsets 2 to 5 of the block.
    t.setData(3, bytes, 4, 2);
    EXPECT_TRUE(t.isChanged(3));
    unsigned char out[8] = {};
    t.takeData(3, out, 8, 0);
    EXPECT_FALSE(t.isChanged(3));
    const unsigned char expected[8] = {0, 0, 1, 2, 3, 4, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
    ParameterTable base(5, 0.5f);
    defineAll(base);
    // The base getData returns 0 for every index.
    EXPECT_EQ(base.getData(3, out, 8, 0), 0);
}

TEST(ParameterTable, InvalidIndicesAndValuesAreHarmless) {
    ParameterTable t(5, 0.65f);
    defineAll(t);
    // Every index here is outside the range 0 to 4.
    for (int i : {-1, 5, 31, 32, 1 << 30}) {
        t.setReal(i, 1.0f);
        t.setNormalised(i, 1.0f);
        t.setData(i, nullptr, 4, 0);
        t.markChanged(i);
        EXPECT_EQ(t.getReal(i), 0.0f);
        EXPECT_EQ(t.takeReal(i), 0.0f);
        EXPECT_EQ(t.getNormalised(i), 0.0f);
        EXPECT_FALSE(t.isChanged(i));
        EXPECT_STREQ(t.nameText(i), "");
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN normalised value leaves entry 4 at its default of -1.
    t.setNormalised(4, nan);
    EXPECT_EQ(t.getReal(4), -1.0f);
    // Normalised values beyond 0 to 1 clamp to the range ends, here 4 and 0.
    t.setNormalised(0, 7.0f);
    EXPECT_EQ(t.getReal(0), 4.0f);
    t.setNormalised(0, -7.0f);
    EXPECT_EQ(t.getReal(0), 0.0f);
    EXPECT_EQ(t.clampToRange(2, 99.0f), 12.0f);
    EXPECT_EQ(t.clampToRange(2, -99.0f), -12.0f);
    EXPECT_EQ(t.clampToRange(4, nan), -1.0f);
    EXPECT_EQ(t.clampToRange(2, 3.5f), 3.5f);
}

TEST(ParameterTable, SharedWordsStartAtOneZeroZero) {
    ParameterTable t(1, 0.5f);
    EXPECT_EQ(t.requestFlag().load(), 1);
    EXPECT_EQ(t.readerBusy().load(), 0);
    EXPECT_FALSE(t.isUpdating());
    // Updates nest: two begins need two ends before isUpdating is false again.
    t.beginUpdate();
    t.beginUpdate();
    EXPECT_EQ(t.updateCounter().load(), 2);
    t.endUpdate();
    t.endUpdate();
    EXPECT_FALSE(t.isUpdating());
}

// A change made while the other thread takes values is never lost: after
// the writer stops, one last take sees its final value.
TEST(ParameterTable, ConcurrentSetAndTakeLoseNoChange) {
    ParameterTable t(2, 0.5f);
    t.define(0, 0.0f, 0.0f, 100000.0f, 0.0f, "", "A", 1, true, 4);
    t.define(1, 0.0f, 0.0f, 100000.0f, 0.0f, "", "B", 1, true, 4);
    std::atomic<bool> done{false};
    float lastSeen[2] = {-1.0f, -1.0f};
    std::thread reader([&] {
        while (!done.load(std::memory_order_acquire))
            for (int i = 0; i < 2; ++i)
                if (t.isChanged(i)) lastSeen[i] = t.takeReal(i);
        // This last sweep after the writer stops catches changes the loop missed. The acquire load
        // pairs with the writer's release store, which makes those final values visible here.
        for (int i = 0; i < 2; ++i)
            if (t.isChanged(i)) lastSeen[i] = t.takeReal(i);
    });
    // Odd n goes to entry 1 and even n to entry 0, so the last writes are 20000 to entry 0 and
    // 19999 to entry 1.
    for (int n = 1; n <= 20000; ++n) t.setReal(n & 1, static_cast<float>(n));
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(lastSeen[0], 20000.0f);
    EXPECT_EQ(lastSeen[1], 19999.0f);
}

}  // namespace
}  // namespace plug

/*
 * Tests SplitcrushParameters: its sixteen entry definitions, preset selection through the kPreset
 * entry, the clamped preset count, host values stored in the current preset, bounds on byte access
 * to the preset list, and sanitising of incoming presets. namedPreset and fillList build a list
 * whose slot i carries band gains of i % 12 dB. A test can therefore tell which preset is current
 * by reading a band gain back.
 */
#include "splitcrush/SplitcrushParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace plug {
namespace {

using P = SplitcrushParameters;
// Non-finite inputs used to check that setters clamp or replace them.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Starts from the new-preset template with the name fully zeroed, so no template bytes remain past
// the terminator. The name must fit the name field. Edge 0 is set to 25 Hz, and all four band
// gains are set to the same value.
ShapePreset namedPreset(const char* name, float bandGainDb) {
    ShapePreset p = ShapePreset::newPresetTemplate();
    std::memset(p.name, 0, sizeof p.name);
    std::strcpy(p.name, name);
    p.edgeHz[0] = 25.0f;
    for (float& g : p.bandGainDb) g = bandGainDb;
    return p;
}

// A table with `count` presets in use, slot i named "P<i>" with band gains of i dB.
void fillList(P& t, int count) {
    // The count is set before the slots are written, so each slot is already in use and gets
    // sanitised as it arrives.
    t.setReal(P::kPresetCount, static_cast<float>(count));
    for (int i = 0; i < count; ++i) {
        const ShapePreset p = namedPreset(("P" + std::to_string(i)).c_str(), static_cast<float>(i % 12));
        t.setData(P::kPresetList, &p, ShapePreset::kByteSize, i);
    }
}

// Checks each entry's name, unit, range, step, tracked bit, data size and attribute, plus the
// starting preset count.
TEST(SplitcrushParameters, DefinesItsSixteenEntries) {
    struct Row {
        const char* name;
        const char* unit;
        float defaultValue, min, max, step;
        bool tracked;
        int32_t dataSize;
    };
    // Rows follow entry index order. The unnamed entry 8 is the preset list: 6400 bytes is 64
    // slots of 100 bytes each.
    const Row rows[P::kEntryCount] = {
        {"Band1", "dB", 0, -12, 12, 0.1f, true, 4}, {"Band2", "dB", 0, -12, 12, 0.1f, true, 4},
        {"Band3", "dB", 0, -12, 12, 0.1f, true, 4}, {"Band4", "dB", 0, -12, 12, 0.1f, true, 4},
        {"In", "dB", 0, -20, 20, 0.1f, true, 4},    {"Out", "dB", 0, -20, 20, 0.1f, true, 4},
        {"Shape", "", 0, 0, 4, 1, true, 4},         {"Preset", "", 0, 0, 1, 0, false, 4},
        {"", "", 0, 0, 0, 0, true, 6400},           {"NrOfPreset", "", 1, 1, 64, 1, false, 4},
        {"Edit", "", 1, 0, 1, 1, false, 4},         {"Solo", "", -1, -1, 4, 1, true, 4},
        {"Delete", "", 0, 0, 1, 1, false, 4},       {"Create", "", 0, 0, 1, 1, false, 4},
        {"Clip", "", 0, 0, 1, 1, false, 4},         {"Modify", "", 0, 0, 18, 1, true, 4},
    };
    P t;
    for (int i = 0; i < P::kEntryCount; ++i) {
        const Row& r = rows[i];
        EXPECT_STREQ(t.nameText(i), r.name) << i;
        EXPECT_STREQ(t.unitText(i), r.unit) << i;
        EXPECT_EQ(t.defaultValue(i), r.defaultValue) << i;
        EXPECT_EQ(t.minimum(i), r.min) << i;
        EXPECT_EQ(t.maximum(i), r.max) << i;
        EXPECT_EQ(t.step(i), r.step) << i;
        // Bit i of trackedMask belongs to entry i.
        EXPECT_EQ((t.trackedMask() >> i) & 1u, r.tracked ? 1u : 0u) << i;
        EXPECT_EQ(t.dataSize(i), r.dataSize) << i;
        EXPECT_EQ(t.attribute(i), 1) << i;
    }
    // The stored count starts at 17, not at the entry's listed default of 1.
    EXPECT_EQ(t.getReal(P::kPresetCount), 17.0f);
    EXPECT_EQ(t.presetCount(), 17);
}

// Preset selection scales the normalised value by the count, rounds, clamps into range, and reads
// back as index / count.
TEST(SplitcrushParameters, SelectsPresetsWithRoundingAndReadsBackTheExactPosition) {
    P t;
    fillList(t, 8);
    // 8 x 0.99 + 0.5 = 8.42 -> 8 -> the last preset, 7; read back as 7/8.
    t.setNormalised(P::kPreset, 0.99f);
    EXPECT_EQ(t.currentPresetIndex(), 7);
    EXPECT_EQ(t.getNormalised(P::kPreset), 0.875f);
    struct Case {
        float value;
        int32_t index;
    };
    // With a count of 8: 0.06 gives 0.48 + 0.5 = 0.98, so index 0; 0.07 gives 1.06, so index 1.
    // Negative values, NaN and −inf fall to 0, and +inf goes to the last slot, 7.
    const Case cases[] = {{0.0f, 0}, {0.06f, 0}, {0.07f, 1}, {0.5f, 4}, {1.0f, 7}, {-0.5f, 0}, {-1000.0f, 0},
                          {kNaN, 0}, {kInf, 7}, {-kInf, 0}};
    for (const Case& c : cases) {
        // Moving to slot 4 first proves that each case really changes the selection, rather than
        // leaving an earlier index in place.
        t.setReal(P::kPreset, 0.5f);
        t.setReal(P::kPreset, c.value);
        EXPECT_EQ(t.currentPresetIndex(), c.index) << c.value;
        EXPECT_EQ(t.getReal(P::kPreset), c.index / 8.0f) << c.value;
    }
}

// The stored preset count is clamped to 1..64, and fractional values truncate.
TEST(SplitcrushParameters, KeepsThePresetCountBetweenOneAndSixtyFour) {
    P t;
    struct Case {
        float stored;
        int32_t count;
    };
    // NaN is treated like a value below range and becomes 1, while 17.9 truncates to 17.
    const Case cases[] = {{0.0f, 1}, {-3.0f, 1}, {kNaN, 1}, {65.0f, 64}, {1e30f, 64}, {kInf, 64}, {17.9f, 17}};
    for (const Case& c : cases) {
        t.setReal(P::kPresetCount, c.stored);
        EXPECT_EQ(t.presetCount(), c.count) << c.stored;
        EXPECT_GE(t.getReal(P::kPresetCount), 1.0f) << c.stored;
        EXPECT_LE(t.getReal(P::kPresetCount), 64.0f) << c.stored;
        // Selecting never divides by zero nor leaves the 64 slots.
        t.setReal(P::kPreset, 1.0f);
        EXPECT_EQ(t.currentPresetIndex(), c.count - 1) << c.stored;
        EXPECT_TRUE(std::isfinite(t.getReal(P::kPreset))) << c.stored;
    }
}

// Band, gain and shape values read and written by the host belong to whichever preset is selected.
TEST(SplitcrushParameters, HostValuesLiveInTheCurrentPreset) {
    P t;
    fillList(t, 8);
    // 8 × 0.25 + 0.5 = 2.5 rounds down to slot 2.
    t.setReal(P::kPreset, 2.0f / 8);
    t.setReal(P::kBand1Gain, -6.0f);
    EXPECT_EQ(t.preset(2).bandGainDb[0], -6.0f);
    // Band 2 still holds the 2 dB that fillList gave slot 2, so only the written band changed.
    EXPECT_EQ(t.preset(2).bandGainDb[1], 2.0f);
    t.setReal(P::kPreset, 3.0f / 8);
    // Slot 3 was never edited and keeps its 3 dB.
    EXPECT_EQ(t.getReal(P::kBand1Gain), 3.0f);
    t.setReal(P::kPreset, 2.0f / 8);
    EXPECT_EQ(t.getReal(P::kBand1Gain), -6.0f);

    // The curve keeps the integer part; the host's 0.59 reaches step 3 with the 0.65 bias.
    t.setReal(P::kShape, 2.7f);
    EXPECT_EQ(t.preset(2).curve, 2);
    EXPECT_EQ(t.getReal(P::kShape), 2.0f);
    t.setNormalised(P::kShape, 0.59f);
    EXPECT_EQ(t.preset(2).curve, 3);
    EXPECT_EQ(t.getNormalised(P::kShape), 0.75f);

    // Out-of-range and non-finite writes stay inside the fields' ranges.
    t.setReal(P::kShape, 99.0f);
    EXPECT_EQ(t.preset(2).curve, 4);
    t.setReal(P::kInputGain, kNaN);
    // A NaN gain falls back to 0 dB rather than being clamped to either end.
    EXPECT_EQ(t.preset(2).inputGainDb, 0.0f);
    t.setReal(P::kOutputGain, -1e9f);
    // −1e9 dB clamps to the −20 dB lower bound.
    EXPECT_EQ(t.preset(2).outputGainDb, -20.0f);

    // Setting a host value marks it for the signal path.
    t.takeReal(P::kBand2Gain);
    EXPECT_FALSE(t.isChanged(P::kBand2Gain));
    // A normalised 0.25 over −12..12 dB is −12 + 0.25 × 24 = −6 dB.
    t.setNormalised(P::kBand2Gain, 0.25f);
    EXPECT_TRUE(t.isChanged(P::kBand2Gain));
    EXPECT_FLOAT_EQ(t.takeReal(P::kBand2Gain), -6.0f);
}

// Byte access to the preset list is bounded by the 64 slots and by the record size, and bad slots,
// sizes or buffers copy nothing.
TEST(SplitcrushParameters, ListAccessStaysInsideTheSixtyFourSlots) {
    P t;
    // All 64 slots are put in use, so slot 63 is a valid target.
    t.setReal(P::kPresetCount, 64.0f);
    uint8_t bytes[2 * ShapePreset::kByteSize + 8];
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i);
    // 200 bytes at the last slot: only the 100 that fit are taken.
    t.setData(P::kPresetList, bytes, 2 * ShapePreset::kByteSize, 63);
    uint8_t out[sizeof bytes];
    std::memset(out, 0xEE, sizeof out);
    // The return value counts the bytes copied. The 0xEE byte after the first record proves
    // nothing was written past it.
    EXPECT_EQ(t.getData(P::kPresetList, out, 2 * ShapePreset::kByteSize, 63), ShapePreset::kByteSize);
    EXPECT_EQ(out[ShapePreset::kByteSize], 0xEE);
    // Out-of-range slots return 0 on read and are ignored on write.
    for (int32_t slot : {64, -1, 1000, INT32_MIN}) {
        EXPECT_EQ(t.getData(P::kPresetList, out, 100, slot), 0) << slot;
        t.setData(P::kPresetList, bytes, 100, slot);
    }
    // A negative size and a null destination both copy nothing and return 0.
    EXPECT_EQ(t.getData(P::kPresetList, out, -5, 0), 0);
    EXPECT_EQ(t.getData(P::kPresetList, nullptr, 100, 0), 0);
    // Other entries hold no bytes: they answer their index and copy nothing.
    EXPECT_EQ(t.getData(P::kModify, out, 100, 0), P::kModify);
    EXPECT_EQ(out[ShapePreset::kByteSize], 0xEE);
}

// Presets written into slots in use are sanitised as they arrive. Slots beyond the count are
// stored raw until they come into use.
TEST(SplitcrushParameters, SanitisesPresetsInUseAsTheyArrive) {
    P t;
    t.setReal(P::kPresetCount, 2.0f);
    ShapePreset bad[3];
    std::memset(bad, 0x41, sizeof bad);  // every float 12.078, curve 0x41414141, name unterminated
    bad[0].driveDb[0] = kNaN;
    bad[0].driveDb[1] = 300.0f;
    bad[0].bandGainDb[2] = -kInf;
    bad[0].edgeHz[0] = -100.0f;
    bad[0].edgeHz[1] = 5000.0f;
    bad[0].edgeHz[2] = 300.0f;  // below its lower neighbour
    bad[0].edgeHz[3] = kNaN;
    bad[0].edgeHz[4] = 1e9f;
    // Three records are written from slot 0 while the count is 2, so slots 0 and 1 are sanitised
    // and slot 2 is stored as given.
    t.setData(P::kPresetList, bad, sizeof bad, 0);

    const ShapePreset p = t.preset(0);
    // A NaN drive becomes 0, and 300 dB clamps to the 20 dB maximum.
    EXPECT_EQ(p.driveDb[0], 0.0f);
    EXPECT_EQ(p.driveDb[1], 20.0f);
    EXPECT_EQ(p.bandGainDb[2], 0.0f);
    // −100 Hz is raised to the 25 Hz minimum.
    EXPECT_EQ(p.edgeHz[0], 25.0f);
    EXPECT_EQ(p.edgeHz[1], 5000.0f);
    // Each edge is raised to at least its lower neighbour, so 300 Hz becomes 5000 Hz.
    EXPECT_EQ(p.edgeHz[2], 5000.0f);
    EXPECT_EQ(p.edgeHz[3], 5000.0f);  // the template's 2000 Hz, raised to its neighbour
    EXPECT_EQ(p.edgeHz[4], 1e9f);     // the sample rate limits it when it is applied
    // The 0x41414141 curve lies outside 0..4 and is reset to 0.
    EXPECT_EQ(p.curve, 0);
    // The unterminated run of 0x41 bytes is cut at the last byte, leaving a name of kNameBytes − 1
    // characters.
    EXPECT_EQ(p.name[ShapePreset::kNameBytes - 1], '\0');
    EXPECT_EQ(std::strlen(p.name), ShapePreset::kNameBytes - 1u);
    EXPECT_EQ(t.preset(1).curve, 0);
    // A slot beyond the presets in use is kept byte for byte.
    const ShapePreset kept = t.preset(2);
    EXPECT_EQ(std::memcmp(&bad[2], &kept, sizeof kept), 0);
    // Taken into use later, it is made safe then: a host can select it.
    ShapePreset worse;
    // Every float whose bytes are all 0xFF is a NaN.
    std::memset(&worse, 0xFF, sizeof worse);  // NaN everywhere
    t.setData(P::kPresetList, &worse, sizeof worse, 2);
    // Raising the count brings slot 2 into use. Selecting 1.0 then picks it, and all six host
    // values read from it must be finite.
    t.setReal(P::kPresetCount, 3.0f);
    t.setReal(P::kPreset, 1.0f);
    ASSERT_EQ(t.currentPresetIndex(), 2);
    for (int32_t k = P::kBand1Gain; k <= P::kOutputGain; ++k) EXPECT_TRUE(std::isfinite(t.getReal(k))) << k;
}

}  // namespace
}  // namespace plug

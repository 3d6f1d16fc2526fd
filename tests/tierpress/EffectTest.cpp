/*
 * Drives the compressor effect only through its host-facing interface: record fields, host text
 * queries, parameter setting and typed input, factory programs, saved-state images in both byte
 * orders, damaged or oversized state, processing at several rates and block sizes, and processing
 * without allocation. Each fixture test gets a fresh effect built on a stub host callback whose
 * pin answers follow a global bit mask. The fixture's helpers take a copy of a saved image, read a
 * text answer from dispatch, and run a guarded two-channel signal through processReplace. Curve
 * data is read raw from the parameter table at the offsets of the curve layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "shell/ByteOrder.h"
#include "shell/PluginEntry.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/Signals.h"
#include "tierpress/TierpressEffect.h"

namespace plug {
namespace {

using P = TierpressParam;

// Pins the host reports as connected (bit 0: input 1, bit 1: output 1).
int gUnconnected = 0;

// Answers only the version and pin-connected queries; every other opcode answers 0. A pin query
// counts only with index 1, and answers 1 when the pin's bit is set in gUnconnected, so a set bit
// means that pin is reported as not connected.
AbiWord PLUG_CDECL testHost(PluginRecord*, int32_t opcode, int32_t index, AbiWord value, void*, float) {
    if (opcode == kHostVersion) return 2400;
    if (opcode == kHostPinConnected && index == 1) {
        // Pin value 0 selects bit 1 and any other pin value selects bit 2, so gUnconnected = 1
        // affects only the pin with value 0.
        const int bit = value == 0 ? 1 : 2;
        return (gUnconnected & bit) ? 1 : 0;  // 0 = connected
    }
    return 0;
}

struct EffectFixture : testing::Test {
    void SetUp() override {
        // The mask is global and LongCallsDoNotRebuildAndMonoInputIsCopied sets it to 1, so it is
        // cleared here before each fixture test builds its effect.
        gUnconnected = 0;
        effect.reset(new TierpressEffect(testHost));
        ASSERT_TRUE(effect->initialize());
    }
    // Copies the saveState block into a vector so that images can be compared with ==; programOnly
    // selects one program's image rather than the whole bank (1392 against 13920 bytes in
    // DefaultProgramAfterInitialize).
    std::vector<uint8_t> saved(bool programOnly) {
        void* data = nullptr;
        const int32_t size = effect->saveState(&data, programOnly);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
    }
    std::string text(int32_t opcode, int32_t index) {
        char buffer[80];
        // The buffer is filled with 'x' first, so an answer that writes no terminator comes back
        // as 80 x's and fails the comparison; strnlen stops at the buffer's end either way. Tests
        // that expect "" therefore require dispatch to write an empty string.
        std::memset(buffer, 'x', sizeof buffer);
        effect->dispatch(opcode, index, 0, buffer, 0.0f);
        return std::string(buffer, strnlen(buffer, sizeof buffer));
    }
    std::string programName() { return text(kOpProgramName, 0); }
    // Processes `frames` frames of a loud stereo test signal; answers false
    // when any output sample is not finite.
    bool processNoise(int frames, float amplitude = 1.5f) {
        // GuardedBuffer surrounds each channel with guard areas; damagedGuard answers "" only
        // while no write has gone past the channel ends.
        test::GuardedBuffer in(2, frames), out(2, frames);
        test::NoiseSource noise(77u);
        for (int i = 0; i < frames; ++i) {
            in.channel(0)[i] = noise.next(amplitude);
            // Channel 0 carries seeded noise and channel 1 a sine, both at 1.5 by default, above
            // full scale, to push the compressor and limiter hard.
            in.channel(1)[i] = std::sin(0.05f * i) * amplitude;
        }
        effect->processReplace(in.pointers(), out.pointers(), frames);
        EXPECT_EQ(in.damagedGuard(), "") << frames;
        EXPECT_EQ(out.damagedGuard(), "") << frames;
        for (int i = 0; i < frames; ++i)
            if (!std::isfinite(out.at(0, i)) || !std::isfinite(out.at(1, i))) return false;
        return true;
    }
    std::unique_ptr<TierpressEffect> effect;
};

TEST_F(EffectFixture, IdentityAndHostTexts) {
    const PluginRecord* r = effect->record();
    EXPECT_EQ(r->pluginId, 0x4B77796C);
    EXPECT_EQ(r->inputCount, 2);
    EXPECT_EQ(r->outputCount, 2);
    EXPECT_EQ(r->parameterCount, 7);
    EXPECT_EQ(r->programCount, 10);
    // All three bits of the mask 0x38 must be set, whatever else the flags carry.
    EXPECT_EQ(r->featureFlags & 0x38, 0x38);
    EXPECT_EQ(r->featureFlags & kFlagHasEditor, 0);
    EXPECT_EQ(effect->editor(), nullptr);
    EXPECT_EQ(effect->dispatch(kOpCategory, 0, 0, nullptr, 0.0f), 4);
    EXPECT_EQ(text(kOpVendorName, 0), "Velmora Digital Audio");
    // A null destination is refused with false rather than written to.
    EXPECT_FALSE(effect->copyVendorName(nullptr));
    EXPECT_EQ(r->latencySamples, effect->engine()->latency());
    // The engine's 512-frame block at 44.1 kHz, whatever the host's (1024 by
    // default), the splits' 1808-sample tail (once: they run side by side)
    // and both compressor stages' look-ahead.
    EXPECT_EQ(r->latencySamples, 2 * 91 + 1808 + 512);

    struct Entry {
        const char* name;
        const char* unit;
        const char* display;
    };
    // The seven parameters the host sees, with their names, units and default display texts.
    const Entry entries[7] = {{"Gain", "dB", "0.0"},           {"Solo", "on/off", "off"},
                              {"BandGain1", "dB", "0.0"},      {"BandGain2", "dB", "0.0"},
                              {"BandGain3", "dB", "0.0"},      {"BandGain4", "dB", "0.0"},
                              {"BandGain5", "dB", "0.0"}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(text(kOpParameterName, i), entries[i].name);
        EXPECT_EQ(text(kOpParameterUnit, i), entries[i].unit);
        EXPECT_EQ(text(kOpParameterText, i), entries[i].display);
    }
    // Border1 lies beyond the host's seven but still answers a name and text, while kCurves and
    // the out-of-range indexes 17 and -1 answer empty strings.
    EXPECT_EQ(text(kOpParameterName, P::kBorder1), "Border1");
    EXPECT_EQ(text(kOpParameterText, P::kBorder1), "8.0");
    EXPECT_EQ(text(kOpParameterName, P::kCurves), "");
    EXPECT_EQ(text(kOpParameterName, 17), "");
    EXPECT_EQ(text(kOpParameterText, -1), "");
    effect->applyParameter(P::kSolo, 1.0f);
    EXPECT_EQ(text(kOpParameterText, P::kSolo), "on");
    // Normalised 0 shows as -12.0 dB, matching the mapping -12 + 24 * v that gives 0.0 at 0.5.
    effect->applyParameter(P::kBandGain1, 0.0f);
    EXPECT_EQ(text(kOpParameterText, P::kBandGain1), "-12.0");
}

TEST_F(EffectFixture, GainParameterAndTypedText) {
    // Worked: -12 + 24 * 0.75 = 6 dB, and 10^(6/20) ≈ 1.9952623 is the linear gain the engine must
    // hold after the following processing call.
    effect->applyParameter(P::kGain, 0.75f);
    EXPECT_FLOAT_EQ(effect->parameterValue(P::kGain), 0.75f);
    EXPECT_EQ(text(kOpParameterText, P::kGain), "6.0");
    ASSERT_TRUE(processNoise(64));
    EXPECT_NEAR(effect->engine()->masterGain(), 1.9952623f, 1e-5f);

    struct Case {
        int32_t index;
        const char* typed;
        bool answer;
        float real;
    };
    // The expected real value carries over from case to case, so order matters: "abc" and "nan"
    // are refused and leave the -12 that "-99" set. "1,5" shows a comma is taken as the decimal
    // sign, and "99" and "-99" are clamped to the ±12 dB range. Solo "3" becomes 1. Border2 and
    // Bands are refused and keep their defaults 11 and 3.
    const Case cases[] = {
        {P::kGain, "1,5", true, 1.5f},   {P::kGain, "99", true, 12.0f},   {P::kGain, "-99", true, -12.0f},
        {P::kGain, "abc", false, -12.0f}, {P::kGain, "nan", false, -12.0f},  {P::kBandGain5, "-1.25", true, -1.25f},
        {P::kSolo, "3", true, 1.0f},      {P::kBorder2, "9.5", false, 11.0f}, {P::kBands, "1", false, 3.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(effect->parameterFromText(c.index, c.typed), c.answer) << c.typed;
        EXPECT_FLOAT_EQ(effect->table()->getReal(c.index), c.real) << c.typed;
    }
    EXPECT_EQ(effect->engine()->bandCount(), 3);  // entries beyond the host's seven are not typed
    // Null text answers true here.
    EXPECT_TRUE(effect->parameterFromText(P::kGain, nullptr));
    EXPECT_FALSE(effect->parameterFromText(40, "1"));
    // A number too large for a float is refused like any text that is no number.
    std::string longText(500, '1');
    EXPECT_FALSE(effect->parameterFromText(P::kGain, longText.c_str()));
    // The refused long text leaves the gain where the earlier cases left it.
    EXPECT_EQ(effect->table()->getReal(P::kGain), -12.0f);
}

TEST_F(EffectFixture, BandCountChangesAtOnceAndHostValuesAreLimited) {
    // The engine's band count follows the parameter at once, without any processing call in
    // between.
    effect->applyParameter(P::kBands, 5.0f);
    EXPECT_EQ(effect->engine()->bandCount(), 5);
    effect->applyParameter(P::kBands, 99.0f);
    EXPECT_EQ(effect->table()->getReal(P::kBands), 5.0f);
    // NaN falls back to the default of 3 bands rather than keeping the previous 5.
    effect->applyParameter(P::kBands, std::nanf(""));
    EXPECT_EQ(effect->table()->getReal(P::kBands), 3.0f);
    EXPECT_EQ(effect->engine()->bandCount(), 3);
    // Out-of-range host values are clamped to 1; a NaN gain falls back to the default 0 dB
    // (normalised 0.5).
    effect->applyParameter(P::kGain, 7.0f);
    EXPECT_EQ(effect->parameterValue(P::kGain), 1.0f);
    effect->applyParameter(P::kGain, std::nanf(""));
    EXPECT_EQ(effect->table()->getReal(P::kGain), 0.0f);
    // The peak meter value set by the host reads back as -1, the same value a suspended effect
    // shows.
    effect->applyParameter(P::kPeak, -1.0f);
    EXPECT_EQ(effect->parameterValue(P::kPeak), -1.0f);
    // Indexes outside the table are ignored, and reading one answers 0.
    effect->applyParameter(1000, 1.0f);
    effect->applyParameter(-5, 1.0f);
    EXPECT_EQ(effect->parameterValue(1000), 0.0f);
}

// Expected contents of one factory program: gains as normalised values, active band, band count,
// borders and limiter as real values, and the curve point count of each of the five bands.
struct FactoryProgram {
    const char* name;
    float gain;
    float bandGains[5];
    float activeBand, bands;
    float borders[4];
    float limiter;
    int curveCounts[5];
};

const FactoryProgram kFactory[10] = {
    {"Default", 0.5f, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 1, 3, {8, 11, 15, 16}, 0, {2, 2, 2, 0, 0}},
    {"FM Radio", 0.458333f, {0.625f, 0.5f, 0.5625f, 0.625f, 0.5f}, 2, 4, {6.02768f, 9.64449f, 13.2871f, 14.4285f}, 1, {3, 3, 3, 3, 2}},
    {"Electric Bass", 0.5f, {0.604167f, 0.4625f, 0.616667f, 0.55f, 0.5f}, 0, 4, {6.31806f, 8.66274f, 11.2847f, 14.4285f}, 1, {6, 5, 4, 3, 2}},
    {"Electric Guitar", 0.458333f, {0.604167f, 0.5625f, 0.708333f, 0.654167f, 0.5f}, 2, 4, {6.64265f, 8.98466f, 12.4264f, 14.4285f}, 1, {5, 3, 5, 3, 2}},
    {"Acoustic Guitar", 0.270833f, {0.5f, 0.541667f, 0.666667f, 0.604167f, 0.5f}, 2, 4, {6.31506f, 8.01992f, 12.8536f, 14.4285f}, 0, {3, 5, 5, 5, 2}},
    {"Bass Drum", 0.5f, {0.625f, 0.5f, 0.808333f, 0.5f, 0.5f}, 0, 3, {5.91551f, 9.6438f, 15, 16}, 1, {3, 3, 3, 2, 2}},
    {"Snare Drum", 0.5f, {0.5f, 0.5f, 0.604167f, 0.741667f, 0.5f}, 2, 4, {6.31606f, 8.82204f, 11.5673f, 14.4285f}, 1, {2, 3, 5, 5, 2}},
    {"Drumset", 0.5f, {0.708333f, 0.5f, 0.616667f, 0.708333f, 0.5f}, 0, 4, {5.90786f, 9.37522f, 12.9236f, 14.4285f}, 1, {3, 4, 4, 5, 2}},
    {"Vocals", 0.5f, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 1, 4, {6.31806f, 8.98466f, 11.7086f, 14.4285f}, 1, {2, 6, 6, 6, 2}},
    {"De-Essing", 0.5f, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 1, 2, {11.2847f, 14.4285f, 14.4285f, 14.9285f}, 0, {2, 3, 2, 2, 2}},
};

// Reads the 32-bit point count of one band from the raw curve data; the literal offsets used later
// (260 bytes per band, y values from 128, count at 256) are checked against this layout by the
// same tests.
int32_t curveCount(TierpressParameterTable* t, int band) {
    int32_t count = 0;
    t->getData(P::kCurves, &count, 4, band * TierpressCurveLayout::kBandBytes + TierpressCurveLayout::kCountOffset);
    return count;
}

// x values start at the band's first byte and y values at kYOffset, four bytes per point; for
// example band 1, point 2, y reads at kBandBytes + kYOffset + 8.
float curvePoint(TierpressParameterTable* t, int band, int point, bool y) {
    float v = 0.0f;
    t->getData(P::kCurves, &v, 4,
               band * TierpressCurveLayout::kBandBytes + (y ? TierpressCurveLayout::kYOffset : 0) + 4 * point);
    return v;
}

TEST_F(EffectFixture, FactoryProgramsAsListed) {
    for (int k = 0; k < 10; ++k) {
        const FactoryProgram& f = kFactory[k];
        SCOPED_TRACE(f.name);
        effect->selectProgram(k);
        EXPECT_EQ(programName(), f.name);
        TierpressParameterTable* t = effect->table();
        // Stepped normalised values land on their 0.1 dB step.
        EXPECT_NEAR(t->getReal(P::kGain), -12.0f + 24.0f * f.gain, 0.05f);
        EXPECT_EQ(t->getReal(P::kSolo), 0.0f);
        for (int b = 0; b < 5; ++b) EXPECT_NEAR(t->getReal(P::kBandGain1 + b), -12.0f + 24.0f * f.bandGains[b], 0.05f);
        EXPECT_EQ(t->getReal(P::kActiveBand), f.activeBand);
        EXPECT_EQ(t->getReal(P::kBands), f.bands);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(t->getReal(P::kBorder1 + j), f.borders[j]);
        EXPECT_EQ(t->getReal(P::kType), 1.0f);
        EXPECT_EQ(t->getReal(P::kLimiter), f.limiter);
        for (int b = 0; b < 5; ++b) EXPECT_EQ(curveCount(t, b), f.curveCounts[b]) << b;
        // Selecting a program changes the engine's band count at once, and the reported latency
        // has to stay equal to the engine's.
        EXPECT_EQ(effect->engine()->bandCount(), static_cast<int>(f.bands));
        EXPECT_EQ(effect->record()->latencySamples, effect->engine()->latency());
    }
    effect->selectProgram(9);
    // The upper edge of band 0 is checked only after processing, since the two-band bank is taken
    // up by the audio thread.
    ASSERT_TRUE(processNoise(1024));  // the audio thread takes the two-band bank
    EXPECT_NEAR(effect->engine()->bank().upperEdge(0), 2494.0, 1.0);
    EXPECT_FLOAT_EQ(curvePoint(effect->table(), 1, 2, false), 1.0f);
    EXPECT_FLOAT_EQ(curvePoint(effect->table(), 1, 2, true), 0.25f);
    effect->selectProgram(1);
    EXPECT_FLOAT_EQ(curvePoint(effect->table(), 0, 1, false), 0.14744f);
    EXPECT_FLOAT_EQ(curvePoint(effect->table(), 0, 1, true), 0.87179f);
}

TEST_F(EffectFixture, DefaultProgramAfterInitialize) {
    EXPECT_EQ(effect->currentProgram(), 0);
    EXPECT_EQ(programName(), "Default");
    EXPECT_EQ(effect->engine()->bandCount(), 3);
    // Band edges of the three-band default: 256 and 2048.
    EXPECT_DOUBLE_EQ(effect->engine()->bank().upperEdge(0), 256.0);
    EXPECT_DOUBLE_EQ(effect->engine()->bank().upperEdge(1), 2048.0);
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(curveCount(effect->table(), b), 2);
        EXPECT_EQ(curvePoint(effect->table(), b, 0, false), 0.0f);
        EXPECT_EQ(curvePoint(effect->table(), b, 1, true), 1.0f);
    }
    // The saved image: big-endian values, then the curves, then the name.
    const std::vector<uint8_t> image = saved(true);
    // 1392 bytes: 15 four-byte values (60 bytes), five bands of 260 curve bytes (1300) and a
    // 32-byte name starting at 1360, so 60 + 1300 + 32 = 1392.
    ASSERT_EQ(image.size(), 1392u);
    const uint8_t start[] = {0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(image.data(), start, sizeof start), 0);
    // Offset 28 is value 7, so these twelve bytes cover values 7, 8 and 9.
    const uint8_t activeAndBands[] = {0x3F, 0x80, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(image.data() + 28, activeAndBands, sizeof activeAndBands), 0);
    EXPECT_EQ(readBigEndianFloat(image.data() + 60 + 4), 1.0f);   // band 1, x of point 1
    EXPECT_EQ(readBigEndian32(image.data() + 60 + 256), 2u);      // band 1 count
    EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + 1360), "Default");
    // The whole bank is ten program images: 10 * 1392 = 13920 bytes.
    EXPECT_EQ(saved(false).size(), 13920u);
    effect->selectProgram(3);
    EXPECT_EQ(programName(), "Electric Guitar");
    // Program numbers outside 0..9 leave the current program unchanged.
    for (int32_t bad : {-1, 10, 1000}) {
        effect->selectProgram(bad);
        EXPECT_EQ(effect->currentProgram(), 3);
    }
}

// Reverses each of the first 340 four-byte words (1360 bytes of values and curves) of every
// 1392-byte program, leaving the 32-byte name as text; a trailing part shorter than 1392 bytes is
// left untouched.
std::vector<uint8_t> wordsReversed(std::vector<uint8_t> image) {
    for (std::size_t k = 0; k + 1392 <= image.size(); k += 1392)
        for (std::size_t w = 0; w < 340; ++w) std::reverse(image.begin() + k + 4 * w, image.begin() + k + 4 * w + 4);
    return image;
}

TEST_F(EffectFixture, SavedImagesLoadBackInBothByteOrders) {
    effect->selectProgram(4);
    effect->applyParameter(P::kGain, 0.6f);
    effect->applyParameter(P::kBands, 5.0f);
    effect->applyParameter(P::kBorder3, 13.3f);
    effect->applyParameter(P::kLimiter, 1.0f);
    const float point = 0.3125f;
    // Band 3, y of point 1: 3 * 260 + 128 + 4.
    effect->table()->setData(P::kCurves, &point, 4, 3 * 260 + 128 + 4);
    char name[] = "My Program";
    effect->renameCurrentProgram(name);
    const std::vector<uint8_t> image = saved(true);
    const std::vector<uint8_t> bank = saved(false);

    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "little-endian" : "big-endian");
        std::vector<uint8_t> copy = reversed ? wordsReversed(image) : image;
        // Another program is selected first, so a program-only load must overwrite the current
        // program's values, curves and name; the next save must then equal the original big-endian
        // image even when the loaded copy was reversed.
        effect->selectProgram(7);
        effect->loadState(copy.data(), static_cast<int32_t>(copy.size()), true);
        EXPECT_EQ(saved(true), image);
        EXPECT_EQ(programName(), "My Program");
        EXPECT_EQ(effect->engine()->bandCount(), 5);
        EXPECT_EQ(curvePoint(effect->table(), 3, 1, true), point);

        // The current program is stored from the live values on saving, so
        // the bank comes back byte for byte with the program it was saved from.
        effect->selectProgram(4);
        std::vector<uint8_t> bankCopy = reversed ? wordsReversed(bank) : bank;
        effect->loadState(bankCopy.data(), static_cast<int32_t>(bankCopy.size()), false);
        EXPECT_EQ(saved(false), bank);
    }
}

TEST_F(EffectFixture, ImagesWithAllFirstValuesZeroKeepTheirByteOrder) {
    // All seven host values at zero read the same in either byte order, so the loader cannot tell
    // the order from them.
    for (int k = 0; k < 7; ++k) effect->applyParameter(k, 0.0f);
    effect->applyParameter(P::kBands, 4.0f);
    const std::vector<uint8_t> image = saved(true);
    std::vector<uint8_t> little = wordsReversed(image);
    // The band count is changed after saving, so reading 4 back proves the reversed image's count
    // was taken in the right order.
    effect->applyParameter(P::kBands, 2.0f);
    effect->loadState(little.data(), 1392, true);
    EXPECT_EQ(effect->table()->getReal(P::kBands), 4.0f);
    EXPECT_EQ(effect->table()->getReal(P::kBorder1), 8.0f);
    EXPECT_EQ(saved(true), image);
}

// Found by the state fuzz target: a saved image whose seven values read as
// plausible in both byte orders (here a gain with a low mantissa byte that
// reads as a tiny negative value when reversed, and six zeros) was taken as
// little-endian and loaded as garbage. The band count tells the order.
TEST_F(EffectFixture, ImagesWhoseValuesReadBothWaysLoadBack) {
    for (int k = 1; k < 7; ++k) effect->applyParameter(k, 0.0f);
    effect->applyParameter(P::kGain, 0.458333343f);  // 0x3EEAAAAB
    effect->applyParameter(P::kBands, 3.0f);
    effect->applyParameter(P::kBorder1, 12.0f);
    const std::vector<uint8_t> image = saved(true);

    // A fresh instance keeps the check free of the values the fixture's effect already holds.
    TierpressEffect fresh(testHost);
    ASSERT_TRUE(fresh.initialize());
    std::vector<uint8_t> copy = image;
    fresh.loadState(copy.data(), static_cast<int32_t>(copy.size()), true);
    // The gain must come back bit for bit, which only a big-endian reading of the image gives.
    EXPECT_EQ(fresh.table()->getNormalised(P::kGain), 0.458333343f);
    EXPECT_EQ(fresh.table()->getReal(P::kBands), 3.0f);
    EXPECT_EQ(fresh.table()->getReal(P::kBorder1), 12.0f);
}

// Found by the state fuzz target: a damaged image whose order cannot be told
// was converted on loading and then read in the other order by the next load,
// so a saved bank came back different in a fresh instance, every time.
TEST_F(EffectFixture, ImagesOfUnknownByteOrderLoadTheSameEveryTime) {
    std::vector<uint8_t> bank = saved(false);
    uint8_t* program1 = bank.data() + 1392;
    // Program 1 of the bank gets zero host values, a zero band count and arbitrary bits for
    // Border1.
    for (int k = 0; k < 7; ++k) writeBigEndian32(program1 + 4 * k, 0);
    writeBigEndian32(program1 + 4 * P::kBands, 0);  // no band count in either order
    writeBigEndian32(program1 + 4 * P::kBorder1, 0x01020304);
    // The image saved after this load is the reference; loading it into a fresh instance and
    // saving again must give the same bytes, and program 1 the same Border1.
    effect->loadState(bank.data(), static_cast<int32_t>(bank.size()), false);
    const std::vector<uint8_t> first = saved(false);
    effect->selectProgram(1);
    const float border = effect->table()->getReal(P::kBorder1);

    TierpressEffect fresh(testHost);
    ASSERT_TRUE(fresh.initialize());
    std::vector<uint8_t> copy = first;
    fresh.loadState(copy.data(), static_cast<int32_t>(copy.size()), false);
    void* data = nullptr;
    const int32_t size = fresh.saveState(&data, false);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), first);
    fresh.selectProgram(1);
    EXPECT_EQ(fresh.table()->getReal(P::kBorder1), border);
}

// Found by the state fuzz target: a damaged program image whose seven values
// and band count (0x40000040, the same bytes either way round) read as
// plausible in both orders came back different after saving and loading.
TEST_F(EffectFixture, ImagesWhoseBandCountReadsBothWaysLoadTheSameEveryTime) {
    // A damaged program image shorter than a full 1392 bytes; only the stability of the
    // save-load-save round trip is checked.
    const uint8_t damaged[] = {
        0x3e, 0xea, 0xaa, 0xab, 0x00, 0x14, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x14, 0x05, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x3f, 0x20, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00,
        0x40, 0x00, 0x00, 0x40, 0xe2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f, 0x00, 0x23, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f, 0x1a, 0xaa, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::vector<uint8_t> copy(std::begin(damaged), std::end(damaged));
    effect->loadState(copy.data(), static_cast<int32_t>(copy.size()), true);
    const std::vector<uint8_t> first = saved(true);

    TierpressEffect fresh(testHost);
    ASSERT_TRUE(fresh.initialize());
    std::vector<uint8_t> again = first;
    fresh.loadState(again.data(), static_cast<int32_t>(again.size()), true);
    void* data = nullptr;
    const int32_t size = fresh.saveState(&data, true);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), first);
}

TEST_F(EffectFixture, MalformedStateBlocksAreLimited) {
    std::vector<uint8_t> image = saved(true);
    const float nan = std::nanf("");
    // NaN gain falls back to 0 dB; normalised band gain 3 is clamped to 12 dB; 9 bands to 5; type
    // -4 to 0; Border1 100 to 16.
    writeBigEndianFloat(image.data() + 0, nan);              // gain: default
    writeBigEndianFloat(image.data() + 4 * 2, 3.0f);         // band gain: 1
    writeBigEndianFloat(image.data() + 4 * P::kBands, 9.0f);
    writeBigEndianFloat(image.data() + 4 * P::kType, -4.0f);
    writeBigEndianFloat(image.data() + 4 * P::kActiveBand, 1e30f);
    writeBigEndianFloat(image.data() + 4 * P::kBorder1, 100.0f);
    // An impossible point count must be limited, which the finite-output check after loading
    // relies on.
    writeBigEndian32(image.data() + 60 + 256, 0x7FFFFFFF);   // band 1 point count
    // 32 name bytes without a terminator come back as 31 characters.
    for (int i = 1360; i < 1392; ++i) image[i] = 'A';        // unterminated name
    effect->loadState(image.data(), 1392, true);
    TierpressParameterTable* t = effect->table();
    EXPECT_EQ(t->getReal(P::kGain), 0.0f);
    EXPECT_EQ(t->getReal(P::kBandGain1), 12.0f);
    EXPECT_EQ(t->getReal(P::kBands), 5.0f);
    EXPECT_EQ(t->getReal(P::kType), 0.0f);
    EXPECT_EQ(t->getReal(P::kActiveBand), 1.0f);  // ignored: the program's own active band stays
    EXPECT_EQ(t->getReal(P::kBorder1), 16.0f);
    EXPECT_EQ(programName().size(), 31u);
    EXPECT_TRUE(processNoise(4096));
    // Short and oversized blocks, and null data, neither crash nor read past the block.
    std::vector<uint8_t> tiny(10, 0xFF);
    effect->loadState(tiny.data(), 10, true);
    std::vector<uint8_t> huge(20000, 0x41);
    effect->loadState(huge.data(), 20000, false);
    effect->loadState(nullptr, 100, true);
    // A negative size through dispatch is refused and answers 0.
    EXPECT_EQ(effect->dispatch(kOpLoadState, 1, -5, huge.data(), 0.0f), 0);
    EXPECT_TRUE(processNoise(4096));
}

TEST_F(EffectFixture, EveryProgramAndBandCountGivesFiniteOutputAtEveryRate) {
    // 4 rates by 10 programs by 5 band counts give 200 runs of 2048 frames each.
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        effect->changeSampleRate(rate);
        for (int k = 0; k < 10; ++k) {
            effect->selectProgram(k);
            for (int bands = 1; bands <= 5; ++bands) {
                effect->applyParameter(P::kBands, static_cast<float>(bands));
                ASSERT_TRUE(processNoise(2048)) << rate << " " << k << " " << bands;
            }
        }
    }
}

TEST_F(EffectFixture, LongCallsDoNotRebuildAndMonoInputIsCopied) {
    // The host block is set to 256 and then one call of 5000 frames is made; the engine pointer
    // and the latency must not change.
    effect->changeBlockSize(256);
    const TierpressEngine* engine = effect->engine();
    const int32_t latency = effect->record()->latencySamples;
    ASSERT_TRUE(processNoise(5000));
    EXPECT_EQ(effect->engine(), engine);
    EXPECT_EQ(effect->record()->latencySamples, latency);
    EXPECT_EQ(effect->blockSize(), 256);

    gUnconnected = 1;  // input 1 not connected
    // Switching processing on makes the effect ask the host about its pins; with gUnconnected = 1
    // it reports one active input.
    effect->dispatch(kOpSwitchProcessing, 0, 1, nullptr, 0.0f);
    EXPECT_EQ(effect->activeInputs(), 1);
    std::vector<float> in(12000);
    for (int i = 0; i < 12000; ++i) in[i] = 0.3f * std::sin(0.01f * i);
    // Both input pointers share one buffer, so only the mono signal reaches the effect.
    float* ins[2] = {in.data(), in.data()};
    test::GuardedBuffer out(2, 12000);
    // Channel 1 is prefilled with 5.0, so equal channels prove the replacing call wrote the copied
    // mono output over it.
    std::fill(out.channel(1), out.channel(1) + 12000, 5.0f);
    effect->processReplace(ins, out.pointers(), 12000);
    EXPECT_EQ(out.samples(0), out.samples(1));
    // With 2502 samples of latency, output within 12000 frames must already carry signal.
    EXPECT_NE(out.at(0, 11999), 0.0f);
    EXPECT_EQ(out.damagedGuard(), "");
    // The accumulating entry adds the processed mono signal to both outputs.
    test::GuardedBuffer added(2, 12000, 1.0f);
    effect->processAdd(ins, added.pointers(), 12000);
    EXPECT_EQ(added.samples(0), added.samples(1));
    EXPECT_NE(added.at(1, 11999), 1.0f);
    EXPECT_EQ(added.damagedGuard(), "");
}

TEST_F(EffectFixture, SuspendShowsNoMeterValue) {
    ASSERT_TRUE(processNoise(4096));
    effect->onSuspend();
    // While suspended the peak meter reads -1.
    EXPECT_EQ(effect->parameterValue(P::kPeak), -1.0f);
    effect->onResume();
    // Setting the request flag asks the audio thread for a meter value; processing answers a peak
    // of at least 0 and clears the flag back to 0.
    effect->table()->requestFlag().store(1);
    ASSERT_TRUE(processNoise(4096));
    EXPECT_GE(effect->parameterValue(P::kPeak), 0.0f);
    EXPECT_EQ(effect->table()->requestFlag().load(), 0);
}

TEST(TierpressEffectSetup, RatesAndBlockSizesOutsideTheUsableRangeAreRefused) {
    TierpressEffect effect(testHost);
    ASSERT_TRUE(effect.initialize());
    // Negative and NaN rates are refused and keep 44100.
    effect.changeSampleRate(-1.0f);
    effect.changeSampleRate(std::nanf(""));
    EXPECT_EQ(effect.sampleRate(), 44100.0f);
    // A block size of 0 is refused and keeps 1024, while 1 << 24 is accepted.
    effect.changeBlockSize(0);
    EXPECT_EQ(effect.blockSize(), 1024);
    effect.changeBlockSize(1 << 24);
    EXPECT_EQ(effect.blockSize(), 1 << 24);
    EXPECT_EQ(effect.engine()->blockSize(), 512);  // the engine's block follows the rate alone
    EXPECT_TRUE(effect.engineReady());
}

TEST_F(EffectFixture, ProcessingAllocatesNothing) {
    effect->applyParameter(P::kBands, 5.0f);
    test::GuardedBuffer input(2, 3000, 0.25f), output(2, 3000);
    std::fill(input.channel(1), input.channel(1) + 3000, -0.25f);
    float** in = input.pointers();
    float** out = output.pointers();
    const float point = 0.4f;
    long allocations = 0;
    // Twenty rounds alternate processAdd and processReplace, with the type parameter toggled
    // between 0 and 1 on every round.
    for (int i = 0; i < 20; ++i) {
        // Changes the audio thread applies itself (gains, borders, solo,
        // limiter and a curve) and type changes, for which the parameter
        // thread builds a bank that the audio thread fades in; only the
        // processing calls are counted.
        effect->applyParameter(P::kGain, 0.3f + 0.01f * i);
        effect->applyParameter(P::kBorder2, 9.0f + 0.1f * i);
        effect->applyParameter(P::kType, static_cast<float>(i % 2));
        effect->applyParameter(P::kSolo, static_cast<float>(i % 3 == 0));
        effect->applyParameter(P::kLimiter, 1.0f);
        // Band 1, y of point 1: 260 + 128 + 4.
        effect->table()->setData(P::kCurves, &point, 4, 260 + 128 + 4);
        effect->table()->requestFlag().store(1);
        // Counting brackets only the processing call, so parameter and bank work done outside it
        // does not count.
        testing_support::startCountingAllocations();
        if (i % 2)
            effect->processAdd(in, out, 3000);
        else
            effect->processReplace(in, out, 3000);
        allocations += testing_support::stopCountingAllocations();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(input.damagedGuard(), "");
    EXPECT_EQ(output.damagedGuard(), "");
}

TEST(TierpressEntry, MainAnswersAnInitialisedRecord) {
    // The entry point with the factory opcode answers a record whose dispatch already serves
    // program names.
    PluginRecord* record = pluginMain(testHost, kPluginFactory);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->pluginId, 0x4B77796C);
    char name[80] = {};
    record->dispatchEntry(record, kOpProgramName, 0, 0, name, 0.0f);
    EXPECT_STREQ(name, "Default");
    // The record is closed through its own dispatch entry at the end, as a host would close it.
    record->dispatchEntry(record, kOpClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
}  // namespace plug

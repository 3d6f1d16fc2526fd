/*
 * Tests the Ferrotone effect with no editor attached, driven through dispatch opcodes, the
 * record's entry points and the effect's public calls, with results read back through the
 * parameter table. It covers identity fields, texts, normalised-to-real conversion, typed values
 * and factory programs. It also covers program and bank images in the 112-byte layout and the
 * older 108-byte one, and engine rebuilds on rate, block size and pin changes. The fixture builds
 * and initialises one instance per test against a host callback whose pin answer is steered by a
 * global.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ferrotone/FerrotoneEffect.h"
#include "shell/ByteOrder.h"
#include "shell/PluginEntry.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

// Every pin connected (the host answers 0 to the pin query), version 2400.
int gDisconnectedInput = -1;
// Answers 1 to a pin query only for value 0 and the index held in gDisconnectedInput. The default
// -1 matches no index, so every pin reads as connected, and every other opcode gets 0.
AbiWord PLUG_CDECL hostCallback(PluginRecord*, int32_t opcode, int32_t index, AbiWord value, void*, float) {
    if (opcode == kHostVersion) return 2400;
    if (opcode == kHostPinConnected && value == 0 && index == gDisconnectedInput) return 1;
    return 0;
}

class FerrotoneEffectTest : public ::testing::Test {
protected:
    FerrotoneEffectTest() : effect(new FerrotoneEffect(hostCallback)) {
        // Reset here because the engine test sets it to 1 and leaves it, which would otherwise
        // carry over to the next fixture.
        gDisconnectedInput = -1;
        EXPECT_TRUE(effect->initialize());
    }

    std::string text(int32_t opcode, int32_t index = 0) {
        char buffer[80];
        // The '#' fill makes any byte the opcode did not write show as '#', so an expected empty
        // string proves the opcode wrote a terminator at the start.
        std::memset(buffer, '#', sizeof buffer);
        effect->dispatch(opcode, index, 0, buffer, 0.0f);
        return std::string(buffer);
    }
    std::string programName() { return text(kOpProgramName); }
    float real(int index) { return effect->parameters()->getReal(index); }

    // A 112-byte image from twelve values (normalised 0-5, real 6-11).
    static std::vector<uint8_t> image(const std::vector<float>& values, const char* name) {
        // Zero-filled, so slots past the given values and the tail of the name stay zero.
        std::vector<uint8_t> bytes(FerrotoneEffect::kImageSize, 0);
        for (std::size_t i = 0; i < values.size(); ++i) writeBigEndianFloat(bytes.data() + 4 * i, values[i]);
        // At most 63 bytes go into the 64 name bytes 48..111, so byte 111 stays zero and the name
        // is always terminated.
        std::strncpy(reinterpret_cast<char*>(bytes.data() + 48), name, 63);
        return bytes;
    }

    std::unique_ptr<FerrotoneEffect> effect;
};

TEST_F(FerrotoneEffectTest, IdentityAndRecord) {
    const PluginRecord* r = effect->record();
    EXPECT_EQ(r->pluginId, 0x51756962);
    EXPECT_EQ(r->programCount, 4);
    EXPECT_EQ(r->parameterCount, 6);
    EXPECT_EQ(r->inputCount, 2);
    EXPECT_EQ(r->outputCount, 2);
    EXPECT_EQ(r->featureFlags & 0x038, 0x038);
    // The instance was built without an editor attach function, so the editor flag is clear.
    EXPECT_EQ(r->featureFlags & kFlagHasEditor, 0);
    EXPECT_EQ(effect->dispatch(kOpCategory, 0, 0, nullptr, 0.0f), 4);
    EXPECT_EQ(text(kOpVendorName), "Velmora Digital Audio");
    // The vendor opcode still answers 1 when given a null buffer.
    EXPECT_EQ(effect->dispatch(kOpVendorName, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(effect->dispatch(kOpMeterLevel, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(effect->dispatch(kOpVendorCall, 0, 0, nullptr, 1.0f), 0);  // no editor to take a wheel turn
}

TEST_F(FerrotoneEffectTest, NamesUnitsAndDisplayTexts) {
    struct Case {
        int index;
        const char* name;
        const char* unit;
        const char* display;  // of the value after initialisation (program "Default")
    };
    const Case cases[] = {
        {0, "GainIn", "dB", "0.0"},      {1, "GainOut", "dB", "0.0"},      {2, "HFAdjust", "dB", "0.0"},
        {3, "Characteristics", "", "0"}, {4, "TapeSpeed", "", "15.0"},     {5, "Drive", "dB", "10.0"},
        {6, "OnOffInput", "", "0.0"},    {7, "OnOffOutput", "", "0.0"},    {8, "OnOffTape", "", "1.0"},
        {9, "LFAdjust", "dB", "0.0"},    {10, "", "", "-110.0"},           {11, "", "", "-110.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(kOpParameterName, c.index), c.name) << c.index;
        EXPECT_EQ(text(kOpParameterUnit, c.index), c.unit) << c.index;
        EXPECT_EQ(text(kOpParameterText, c.index), c.display) << c.index;
    }
    // Characteristics is shown with no decimals, so 60 reads "60".
    effect->parameters()->setReal(FerrotoneParam::kCharacteristics, 60.0f);
    EXPECT_EQ(text(kOpParameterText, FerrotoneParam::kCharacteristics), "60");
    // Display texts stay within 8 characters.
    effect->parameters()->setReal(FerrotoneParam::kMeterLeft, -123456.7f);
    // With one decimal, -123456.7 would need 9 characters; the 8-character limit cuts it to
    // "-123456.".
    EXPECT_EQ(text(kOpParameterText, FerrotoneParam::kMeterLeft), "-123456.");
    // Index 12 is past the twelve parameters (0-11), and, like a negative index, gets an empty
    // text.
    EXPECT_EQ(text(kOpParameterText, 12), "");
    EXPECT_EQ(text(kOpParameterName, -1), "");
}

TEST_F(FerrotoneEffectTest, NormalisedValuesSnapToSteps) {
    struct Case {
        int index;
        float normalised, real;
    };
    // Worked ranges: GainIn 0.0 maps to -12 dB, 0.5 to 0 and 1.0 to 12. Drive 0.416667 * 24 = 10,
    // and HFAdjust -6 + 0.75 * 12 = 3. TapeSpeed snaps to the nearer of 15 and 30, and GainOut 1.7
    // and -3 are limited to the ends.
    const Case cases[] = {
        {FerrotoneParam::kTapeSpeed, 1.0f, 30.0f}, {FerrotoneParam::kTapeSpeed, 0.4f, 15.0f}, {FerrotoneParam::kTapeSpeed, 0.6f, 30.0f},
        {FerrotoneParam::kGainIn, 0.5f, 0.0f},     {FerrotoneParam::kGainIn, 0.0f, -12.0f},   {FerrotoneParam::kGainIn, 1.0f, 12.0f},
        {FerrotoneParam::kDrive, 0.416667f, 10.0f}, {FerrotoneParam::kCharacteristics, 0.6f, 60.0f}, {FerrotoneParam::kHighFrequencyAdjust, 0.75f, 3.0f},
        {FerrotoneParam::kGainOut, 1.7f, 12.0f},   {FerrotoneParam::kGainOut, -3.0f, -12.0f},
    };
    for (const Case& c : cases) {
        // Goes through the record's parameter entry point, not the effect's own method.
        effect->record()->applyParameterEntry(effect->record(), c.index, c.normalised);
        EXPECT_FLOAT_EQ(real(c.index), c.real) << c.index << " " << c.normalised;
    }
    // Exactly 0 dB, not a step's rounding error.
    effect->applyParameter(FerrotoneParam::kGainIn, 0.5f);
    EXPECT_EQ(real(FerrotoneParam::kGainIn), 0.0f);
    // The normalised value reads back as 0.5 even though the real value was set to exactly 0.
    EXPECT_FLOAT_EQ(effect->parameterValue(FerrotoneParam::kGainIn), 0.5f);
    // A value that is not a number changes nothing.
    effect->applyParameter(FerrotoneParam::kDrive, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(real(FerrotoneParam::kDrive), 10.0f);
    // Indices above 5 take real values.
    effect->applyParameter(FerrotoneParam::kLowFrequencyAdjust, -2.5f);
    // Index 9 reads back its real value -2.5, not a 0..1 fraction.
    EXPECT_FLOAT_EQ(effect->parameterValue(FerrotoneParam::kLowFrequencyAdjust), -2.5f);
}

TEST_F(FerrotoneEffectTest, TypedValues) {
    struct Case {
        int index;
        const char* typed;
        float real;
    };
    // "1,5" is read with a comma as the decimal point, and "99" is limited to 12. "pear" and "nan"
    // are refused, so GainIn keeps the 12 left by "99".
    const Case cases[] = {{FerrotoneParam::kGainIn, "1,5", 1.5f}, {FerrotoneParam::kGainIn, "99", 12.0f}, {FerrotoneParam::kDrive, "-3", 0.0f},
                          {FerrotoneParam::kCharacteristics, "42", 42.0f}, {FerrotoneParam::kGainIn, "pear", 12.0f}, {FerrotoneParam::kGainIn, "nan", 12.0f}};
    for (const Case& c : cases) {
        // parameterFromText answers true for every case, whether or not the text was read.
        EXPECT_TRUE(effect->parameterFromText(c.index, c.typed));
        EXPECT_FLOAT_EQ(real(c.index), c.real) << c.typed;
    }
    // A null text and the out-of-range index 40 are also answered true.
    EXPECT_TRUE(effect->parameterFromText(FerrotoneParam::kGainIn, nullptr));
    EXPECT_TRUE(effect->parameterFromText(40, "3"));
    // Only the host's six parameters take typed values.
    EXPECT_TRUE(effect->parameterFromText(FerrotoneParam::kMeterInput, "1"));
    // The meter switch at index 6 ignores the typed "1" and stays 0.
    EXPECT_EQ(real(FerrotoneParam::kMeterInput), 0.0f);
    char typed[] = "2,5";
    effect->parameterFromText(FerrotoneParam::kGainOut, typed);
    EXPECT_STREQ(typed, "2,5");  // the host's text is left alone
    FerrotoneEffect bare(hostCallback);
    EXPECT_TRUE(bare.parameterFromText(0, "3"));
    // An instance that was never initialised still answers true, yet GainIn's value stays 0.
    EXPECT_EQ(bare.parameterValue(0), 0.0f);
}

TEST_F(FerrotoneEffectTest, FactoryPrograms) {
    struct Case {
        const char* name;
        float characteristics, driveDb;
        float meter;
    };
    // Each program's meter reading is its drive minus 119.991; for example, 10 - 119.991 =
    // -109.991 for "Default".
    const Case cases[] = {{"Default", 0.0f, 10.0f, -109.991f},
                          {"Low", 30.0f, 6.0f, -113.991f},
                          {"Medium", 60.0f, 12.0f, -107.991f},
                          {"High", 90.0f, 18.0f, -101.991f}};
    for (int k = 0; k < 4; ++k) {
        effect->dispatch(kOpSelectProgram, 0, k, nullptr, 0.0f);
        const Case& c = cases[k];
        EXPECT_EQ(programName(), c.name);
        EXPECT_EQ(real(FerrotoneParam::kGainIn), 0.0f) << k;
        EXPECT_EQ(real(FerrotoneParam::kGainOut), 0.0f) << k;
        EXPECT_EQ(real(FerrotoneParam::kHighFrequencyAdjust), 0.0f) << k;
        EXPECT_FLOAT_EQ(real(FerrotoneParam::kCharacteristics), c.characteristics) << k;
        EXPECT_EQ(real(FerrotoneParam::kTapeSpeed), 15.0f) << k;
        EXPECT_FLOAT_EQ(real(FerrotoneParam::kDrive), c.driveDb) << k;
        EXPECT_EQ(real(FerrotoneParam::kMeterInput), 0.0f) << k;
        EXPECT_EQ(real(FerrotoneParam::kMeterOutput), 0.0f) << k;
        EXPECT_EQ(real(FerrotoneParam::kMeterTape), 1.0f) << k;
        EXPECT_EQ(real(FerrotoneParam::kLowFrequencyAdjust), 0.0f) << k;
        EXPECT_FLOAT_EQ(real(FerrotoneParam::kMeterLeft), c.meter) << k;
        EXPECT_FLOAT_EQ(real(FerrotoneParam::kMeterRight), c.meter) << k;
    }
    // Programs keep their edits across selection.
    effect->dispatch(kOpSelectProgram, 0, 1, nullptr, 0.0f);
    // Normalised 0.25 on GainOut is -12 + 0.25 * 24 = -6 dB, which is checked after reselecting.
    effect->applyParameter(FerrotoneParam::kGainOut, 0.25f);
    char name[] = "Tape bus";
    effect->dispatch(kOpRenameProgram, 0, 0, name, 0.0f);
    effect->dispatch(kOpSelectProgram, 0, 2, nullptr, 0.0f);
    EXPECT_EQ(real(FerrotoneParam::kGainOut), 0.0f);
    effect->dispatch(kOpSelectProgram, 0, 1, nullptr, 0.0f);
    // Program 1 keeps both its edited gain and its new name after program 2 was selected in
    // between.
    EXPECT_FLOAT_EQ(real(FerrotoneParam::kGainOut), -6.0f);
    EXPECT_EQ(programName(), "Tape bus");
}

TEST_F(FerrotoneEffectTest, StateBlocksInBothFormats) {
    // Program image: normalised 0-5, real 6-11, name at 48, big-endian.
    effect->applyParameter(FerrotoneParam::kDrive, 0.75f);
    effect->applyParameter(FerrotoneParam::kLowFrequencyAdjust, 2.0f);
    void* data = nullptr;
    ASSERT_EQ(effect->dispatch(kOpSaveState, 1, 0, &data, 0.0f), 112);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    EXPECT_EQ(readBigEndianFloat(bytes + 4 * FerrotoneParam::kDrive), 0.75f);
    // TapeSpeed 15 is stored as normalised 0, while the switch and LFAdjust at slots 6 and above
    // are stored as real values.
    EXPECT_EQ(readBigEndianFloat(bytes + 4 * FerrotoneParam::kTapeSpeed), 0.0f);
    EXPECT_EQ(readBigEndianFloat(bytes + 4 * FerrotoneParam::kLowFrequencyAdjust), 2.0f);
    EXPECT_EQ(readBigEndianFloat(bytes + 4 * FerrotoneParam::kMeterTape), 1.0f);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 48), "Default");
    ASSERT_EQ(effect->dispatch(kOpSaveState, 0, 0, &data, 0.0f), 448);
    const std::vector<uint8_t> bank(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + 448);
    // The fourth program's name sits at 3 * 112 + 48.
    EXPECT_STREQ(reinterpret_cast<const char*>(bank.data() + 3 * 112 + 48), "High");

    // The bank restores every program in a fresh instance.
    FerrotoneEffect other(hostCallback);
    ASSERT_TRUE(other.initialize());
    std::vector<uint8_t> copy = bank;
    EXPECT_EQ(other.dispatch(kOpLoadState, 0, 448, copy.data(), 0.0f), 0);
    // The bank carries program 0's unsaved edit: Drive 0.75 * 24 = 18 dB.
    EXPECT_FLOAT_EQ(other.parameters()->getReal(FerrotoneParam::kDrive), 18.0f);
    EXPECT_FLOAT_EQ(other.parameters()->getReal(FerrotoneParam::kLowFrequencyAdjust), 2.0f);

    // Previous version: eleven values without Characteristics (60 on load).
    const std::vector<float> oldValues = {0.75f, 0.25f, 0.5f, 1.0f, 0.5f, 1.0f, 1.0f, 0.0f, -3.0f, -20.0f, -20.0f};
    // The old program layout is eleven 4-byte values (44 bytes) followed by a 64-byte name at
    // offset 44, giving 108 bytes.
    std::vector<uint8_t> old(108, 0);
    for (std::size_t i = 0; i < oldValues.size(); ++i) writeBigEndianFloat(old.data() + 4 * i, oldValues[i]);
    std::strcpy(reinterpret_cast<char*>(old.data() + 44), "Old tape");
    other.dispatch(kOpLoadState, 1, 108, old.data(), 0.0f);
    const FerrotoneParameterTable& t = *other.parameters();
    EXPECT_FLOAT_EQ(t.getReal(FerrotoneParam::kGainIn), 6.0f);
    EXPECT_FLOAT_EQ(t.getReal(FerrotoneParam::kGainOut), -6.0f);
    EXPECT_FLOAT_EQ(t.getReal(FerrotoneParam::kHighFrequencyAdjust), 0.0f);
    // Characteristics is missing from the old layout and loads as 60. Later values shift one slot,
    // so old slot 3 (1.0) becomes TapeSpeed 30 and old slot 4 (0.5) becomes Drive 12.
    EXPECT_FLOAT_EQ(t.getReal(FerrotoneParam::kCharacteristics), 60.0f);
    EXPECT_FLOAT_EQ(t.getReal(FerrotoneParam::kTapeSpeed), 30.0f);
    EXPECT_FLOAT_EQ(t.getReal(FerrotoneParam::kDrive), 12.0f);
    EXPECT_FLOAT_EQ(t.getReal(FerrotoneParam::kMeterInput), 1.0f);
    EXPECT_FLOAT_EQ(t.getReal(FerrotoneParam::kMeterOutput), 1.0f);
    EXPECT_FLOAT_EQ(t.getReal(FerrotoneParam::kMeterTape), 0.0f);
    EXPECT_FLOAT_EQ(t.getReal(FerrotoneParam::kLowFrequencyAdjust), -3.0f);
    char name[80];
    other.copyCurrentProgramName(name);
    EXPECT_STREQ(name, "Old tape");

    // A previous-version bank converts all four programs.
    std::vector<uint8_t> oldBank(432, 0);
    for (int k = 0; k < 4; ++k) {
        std::memcpy(oldBank.data() + 108 * k, old.data(), 108);
        // Each program's name gets its own first letter, so the loop below can tell which image
        // landed in which program.
        oldBank[static_cast<std::size_t>(108 * k + 44)] = static_cast<uint8_t>('A' + k);
    }
    other.dispatch(kOpLoadState, 0, 432, oldBank.data(), 0.0f);
    for (int k = 0; k < 4; ++k) {
        other.dispatch(kOpSelectProgram, 0, k, nullptr, 0.0f);
        other.copyCurrentProgramName(name);
        EXPECT_EQ(name[0], 'A' + k);
        EXPECT_FLOAT_EQ(t.getReal(FerrotoneParam::kCharacteristics), 60.0f);
        EXPECT_FLOAT_EQ(t.getReal(FerrotoneParam::kDrive), 12.0f);
    }
}

TEST_F(FerrotoneEffectTest, LoadingAnImageLeavesItReadable) {
    // Load a program, then reload it through a block of unexpected size:
    // the image must still decode to the same values.
    std::vector<uint8_t> program = image({0.25f, 0.5f, 0.5f, 0.3f, 1.0f, 0.5f, 0, 1, 0, -1.5f, -20, -20}, "Reload");
    effect->dispatch(kOpLoadState, 1, 112, program.data(), 0.0f);
    for (int round = 0; round < 3; ++round) {
        EXPECT_FLOAT_EQ(real(FerrotoneParam::kGainIn), -6.0f) << round;
        EXPECT_FLOAT_EQ(real(FerrotoneParam::kCharacteristics), 30.0f) << round;
        EXPECT_FLOAT_EQ(real(FerrotoneParam::kTapeSpeed), 30.0f) << round;
        EXPECT_FLOAT_EQ(real(FerrotoneParam::kDrive), 12.0f) << round;
        EXPECT_FLOAT_EQ(real(FerrotoneParam::kLowFrequencyAdjust), -1.5f) << round;
        uint8_t junk[17] = {};
        // Sizes 17 and 449 match neither layout; the next round's checks show that these loads
        // changed nothing.
        effect->dispatch(kOpLoadState, 1, 17, junk, 0.0f);
        effect->dispatch(kOpLoadState, 0, 449, junk, 0.0f);
    }
}

TEST_F(FerrotoneEffectTest, MalformedImagesKeepValuesBoundedAndNamesTerminated) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<uint8_t> program = image({nan, 7.0f, -4.0f, 0.5f, nan, 0.5f, 5.0f, -9.0f, nan, 1e30f, nan, 2.0f}, "");
    // All 64 name bytes are 'x', and the loaded name comes back cut to 63 of them with a
    // terminator.
    std::memset(program.data() + 48, 'x', 64);  // no terminator
    effect->dispatch(kOpLoadState, 1, 112, program.data(), 0.0f);
    EXPECT_EQ(real(FerrotoneParam::kGainIn), 0.0f);        // not a number: kept
    // Normalised 7 is limited to 1, which gives GainOut 12 dB; likewise -4 gives HFAdjust -6 dB.
    EXPECT_EQ(real(FerrotoneParam::kGainOut), 12.0f);      // limited to 0..1
    EXPECT_EQ(real(FerrotoneParam::kHighFrequencyAdjust), -6.0f);
    // A NaN keeps TapeSpeed at its default 15, as it does for GainIn.
    EXPECT_EQ(real(FerrotoneParam::kTapeSpeed), 15.0f);
    EXPECT_EQ(real(FerrotoneParam::kMeterInput), 1.0f);    // real values limited to the range
    EXPECT_EQ(real(FerrotoneParam::kMeterOutput), 0.0f);
    // 1e30 is limited to LFAdjust's top of 6 dB, while MeterRight's 2 stays as it is.
    EXPECT_EQ(real(FerrotoneParam::kLowFrequencyAdjust), 6.0f);
    EXPECT_EQ(real(FerrotoneParam::kMeterRight), 2.0f);
    for (int i = 0; i < kFerrotoneParameterCount; ++i) EXPECT_TRUE(std::isfinite(real(i))) << i;
    EXPECT_EQ(programName(), std::string(63, 'x'));
}

TEST_F(FerrotoneEffectTest, EngineFollowsRateBlockSizeAndLayout) {
    // No engine exists until a sample rate has been set.
    EXPECT_EQ(effect->engine(), nullptr);
    effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, 44100.0f);
    ASSERT_NE(effect->engine(), nullptr);
    EXPECT_EQ(effect->record()->latencySamples, 296);
    effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(effect->record()->latencySamples, 319);
    // Rates and block sizes that are not positive are ignored.
    const FerrotoneEngine* engine = effect->engine();
    // Zero, negative and NaN rates and non-positive block sizes are ignored, so the engine object
    // stays the same.
    effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, 0.0f);
    effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, -44100.0f);
    effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, std::numeric_limits<float>::quiet_NaN());
    effect->dispatch(kOpSetBlockSize, 0, 0, nullptr, 0.0f);
    effect->dispatch(kOpSetBlockSize, 0, -512, nullptr, 0.0f);
    EXPECT_EQ(effect->engine(), engine);
    EXPECT_EQ(effect->sampleRate(), 48000.0f);
    // 1024 is the block size the instance had before this test set any, untouched by the ignored
    // calls.
    EXPECT_EQ(effect->blockSize(), 1024);
    // Opcode 43 rebuilds for the new rate too.
    effect->dispatch(kOpBlockSizeAndRate, 0, 256, nullptr, 44100.0f);
    EXPECT_EQ(effect->blockSize(), 256);
    EXPECT_EQ(effect->record()->latencySamples, 296);
    // Below a usable rate there is no engine and the output is silence.
    effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, 2000.0f);
    EXPECT_EQ(effect->engine(), nullptr);
    EXPECT_EQ(effect->record()->latencySamples, 0);
    // The output is prefilled with 3.0, so peaks of 0 prove that silence was actually written; the
    // guard check covers writes past the 300 frames.
    test::GuardedBuffer in(2, 300, 0.5f), silent(2, 300, 3.0f);
    effect->record()->replaceEntry(effect->record(), in.pointers(), silent.pointers(), 300);
    EXPECT_EQ(test::peakOf(silent.samples(0)), 0.0f);
    EXPECT_EQ(test::peakOf(silent.samples(1)), 0.0f);
    EXPECT_EQ(silent.damagedGuard(), "");

    // One connected input: the engine is rebuilt for mono and feeds both
    // outputs.
    effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, 44100.0f);
    // The callback now reports input 1 as disconnected, and switching processing on reads the pins
    // again.
    gDisconnectedInput = 1;
    effect->dispatch(kOpSwitchProcessing, 0, 1, nullptr, 0.0f);
    EXPECT_EQ(effect->activeInputs(), 1);
    EXPECT_EQ(effect->activeOutputs(), 2);
    ASSERT_NE(effect->engine(), nullptr);
    EXPECT_EQ(effect->engine()->inputCount(), 1);
    const std::vector<float> sine = test::sine(3000, 400.0, 44100, 0.5);
    test::GuardedBuffer sineOut(2, 3000);
    // The second input pointer is null; the mono engine reads only the first.
    const float* sineIn[2] = {sine.data(), nullptr};
    effect->record()->replaceEntry(effect->record(), const_cast<float**>(sineIn), sineOut.pointers(), 3000);
    EXPECT_GT(test::peakOf(sineOut.samples(0)), 0.3f);
    // Both outputs carry the same mono result, sample for sample.
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(sineOut.at(0, i), sineOut.at(1, i));
    EXPECT_EQ(sineOut.damagedGuard(), "");
}

TEST_F(FerrotoneEffectTest, ProcessingAppliesChangesButNotDuringAProgramLoad) {
    effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->dispatch(kOpSetBlockSize, 0, 64, nullptr, 0.0f);
    const std::vector<float> x = test::sine(2000, 300.0, 44100, 0.05);
    // Each call sends 2000 frames through one replace call, far more than the 64-frame block size
    // announced.
    auto peakOfCall = [&]() {
        test::GuardedBuffer out(2, 2000);
        const float* in[2] = {x.data(), x.data()};
        // More frames than the announced block size of 64.
        effect->record()->replaceEntry(effect->record(), const_cast<float**>(in), out.pointers(), 2000);
        EXPECT_EQ(out.damagedGuard(), "");
        return test::peakOf(out.samples(0), 999);
    };
    const float before = peakOfCall();
    effect->parameters()->beginUpdate();
    effect->applyParameter(FerrotoneParam::kGainOut, 1.0f);  // +12 dB
    // Between beginUpdate and endUpdate, the +12 dB change is not yet heard.
    EXPECT_NEAR(peakOfCall(), before, 0.01 * before);
    effect->parameters()->endUpdate();
    // After endUpdate, +12 dB scales the peak by 10^(12/20), about 3.981.
    EXPECT_NEAR(peakOfCall(), before * 3.981f, 0.02 * before);
    // The meters read back through the table, four calls late: the tape
    // level is the -26 dB input peak plus the 10 dB drive.
    peakOfCall();
    peakOfCall();
    // 20 * log10(0.05) is about -26.02 dB; adding the 10 dB drive gives about -16.02 dB.
    EXPECT_NEAR(effect->parameterValue(FerrotoneParam::kMeterLeft), 20.0 * std::log10(0.05) + 10.0, 0.5);
}

TEST(FerrotoneEntry, MainMakesAnInitialisedInstance) {
    // pluginMain with the factory opcode returns a record whose instance is already initialised on
    // "Default".
    PluginRecord* record = pluginMain(hostCallback, kPluginFactory);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->pluginId, FerrotoneEffect::kPluginId);
    char name[80] = {};
    record->dispatchEntry(record, kOpProgramName, 0, 0, name, 0.0f);
    EXPECT_STREQ(name, "Default");
    // The record's read entry gives normalised values: 10 dB over Drive's 0..24 range is 10/24,
    // about 0.4167.
    EXPECT_FLOAT_EQ(record->readParameterEntry(record, FerrotoneParam::kDrive), 10.0f / 24.0f);
    // After the close opcode, the record is not used again.
    record->dispatchEntry(record, kOpClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
}  // namespace plug

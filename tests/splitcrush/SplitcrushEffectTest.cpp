/*
 * Tests the Splitcrush effect with no editor attached, through a small fake host callback. The
 * tests cover the program and preset tables, how host values are stepped and shown as text,
 * big-endian state images, preset creation and deletion, and audio processing into guarded
 * buffers. Each test gets a fresh effect from SetUp, and the two pin globals are reset so that
 * every pin reads as connected unless a test sets one. Audio output is compared bit for bit with a
 * second effect, or with a processor configured by hand from the same preset.
 */
#include "splitcrush/SplitcrushEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "shell/ByteOrder.h"
#include "shell/PluginEntry.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

using P = SplitcrushParameters;
using E = SplitcrushEffect;
using test::GuardedBuffer;

// The host's answer to "is this pin connected": 0 means yes.
int gDisconnectedInput = -1;
// Index of the output pin reported as disconnected; at -1 it matches no index, so every output
// reads as connected.
int gDisconnectedOutput = -1;
// Answers only the version and pin-connected queries; everything else gets 0. For pin queries,
// value 0 picks the input global and any other value picks the output one, and 1 comes back for
// the matching index. Example: with gDisconnectedInput = 1, (index 1, value 0) returns 1 (not
// connected) and (index 0, value 0) returns 0.
AbiWord PLUG_CDECL fakeHost(PluginRecord*, int32_t opcode, int32_t index, AbiWord value, void*, float) {
    if (opcode == kHostVersion) return 2400;
    if (opcode == kHostPinConnected) {
        const int disconnected = value == 0 ? gDisconnectedInput : gDisconnectedOutput;
        return index == disconnected ? 1 : 0;
    }
    return 0;
}

class SplitcrushEffectTest : public ::testing::Test {
protected:
    // The globals are reset before the effect is built, so a pin set by an earlier test cannot
    // leak into this one.
    void SetUp() override {
        gDisconnectedInput = -1;
        gDisconnectedOutput = -1;
        effect = makeEffect();
    }
    // Static so tests can build extra instances (bigBlocks, replacing) that use the same fakeHost
    // and globals. A failed initialize is recorded by the EXPECT, but the effect is still
    // returned.
    static std::unique_ptr<E> makeEffect() {
        auto e = std::make_unique<E>(&fakeHost);
        EXPECT_TRUE(e->initialize());
        return e;
    }
    // Pre-filling with 'x' means an empty string can only result from the copy function writing a
    // terminator at the start, which is what the out-of-range index cases expect.
    std::string text(void (E::*copy)(int32_t, char*), int32_t index) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        (effect.get()->*copy)(index, buffer);
        return buffer;
    }
    // saveState with false yields the whole bank image. Its bytes are copied at once, so the test
    // keeps its own copy for later comparisons.
    std::vector<uint8_t> bank() {
        void* data = nullptr;
        const int32_t n = effect->saveState(&data, false);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + n);
    }
    // With true, only the current program is saved. Its 6500 bytes times the 4 programs give the
    // bank's 26000.
    std::vector<uint8_t> program() {
        void* data = nullptr;
        const int32_t n = effect->saveState(&data, true);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + n);
    }
    // This is the effect's own table, so flags stored through it (requestFlag, readerBusy) are
    // seen by the next audio call.
    P& table() { return *effect->parameters(); }

    std::unique_ptr<E> effect;
};

// Stereo buffers with guard samples on both sides.
GuardedBuffer stereo(int frames, float fill = 0.0f) { return GuardedBuffer(2, frames, fill); }

// A bytewise compare, so a moved preset must be bit-identical, including any bytes after the
// name's terminator.
bool samePreset(const ShapePreset& a, const ShapePreset& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A processor set by hand to a preset, as the effect should set its own.
std::unique_ptr<SplitcrushProcessor> processorFor(const ShapePreset& p, int block, int channels) {
    // Built with the same block, channel count and 44100 Hz the effect uses by default. Setter
    // bands count from 1 while the preset arrays count from 0. Edges are capped at 22050, half the
    // rate, and solo is off at -1.
    auto proc = std::make_unique<SplitcrushProcessor>(block, channels, 44100.0, channels);
    for (int b = 0; b < 4; ++b) {
        proc->setBandGainDb(b + 1, p.bandGainDb[b]);
        proc->setBandDriveDb(b + 1, p.driveDb[b]);
    }
    proc->setInputGainDb(p.inputGainDb);
    proc->setOutputGainDb(p.outputGainDb);
    proc->selectShape(p.curve);
    proc->setSolo(-1);
    for (int e = 0; e < 5; ++e) proc->setEdge(e, std::min(p.edgeHz[e], 22050.0f));
    return proc;
}

TEST_F(SplitcrushEffectTest, StartsWithTheDefaultProgram) {
    const PluginRecord* r = effect->record();
    EXPECT_EQ(r->pluginId, 0x5A4B5457);
    EXPECT_EQ(r->programCount, 4);
    EXPECT_EQ(r->parameterCount, 8);
    EXPECT_EQ(r->inputCount, 2);
    EXPECT_EQ(r->outputCount, 2);
    EXPECT_EQ(r->featureFlags & (kFlagCanMono | kFlagCanReplace | kFlagStateChunks),
              kFlagCanMono | kFlagCanReplace | kFlagStateChunks);
    EXPECT_EQ(effect->category(), 1);
    char name[80];
    effect->copyCurrentProgramName(name);
    EXPECT_STREQ(name, "Default");
    EXPECT_EQ(table().presetCount(), 17);
    EXPECT_STREQ(table().preset(table().currentPresetIndex()).name, "Default");
    // Shape is shown as a bare index with no unit, while the gains carry dB.
    EXPECT_EQ(text(&E::copyParameterText, P::kShape), "0.0");
    EXPECT_EQ(text(&E::copyParameterUnit, P::kShape), "");
    EXPECT_EQ(text(&E::copyParameterText, P::kBand1Gain), "0.0");
    EXPECT_EQ(text(&E::copyParameterUnit, P::kBand1Gain), "dB");
    EXPECT_EQ(text(&E::copyParameterName, P::kBand1Gain), "Band1");
    EXPECT_EQ(text(&E::copyParameterName, P::kPreset), "Preset");
    EXPECT_EQ(text(&E::copyParameterText, 99), "");
    EXPECT_EQ(text(&E::copyParameterText, -1), "");
    char vendor[80];
    EXPECT_TRUE(effect->copyVendorName(vendor));
    EXPECT_STREQ(vendor, "Velmora Digital Audio");
    EXPECT_TRUE(effect->copyVendorName(nullptr));
    // Without an editor the wheel call finds nobody to answer.
    EXPECT_EQ(effect->vendorCall(fourCharCode("wnDV"), fourCharCode("Whee"), nullptr, 1.0f), 0);
}

TEST_F(SplitcrushEffectTest, HostValuesAreSteppedAndShownWithOneDecimal) {
    // 0.59 lands on the step 0.75, which reads as curve 3 ("3.0").
    effect->applyParameter(P::kShape, 0.59f);
    EXPECT_EQ(effect->parameterValue(P::kShape), 0.75f);
    EXPECT_EQ(text(&E::copyParameterText, P::kShape), "3.0");
    // Input gain spans -20 to +20 dB: -20 + 0.2 × 40 = -12.
    effect->applyParameter(P::kInputGain, 0.2f);
    EXPECT_EQ(text(&E::copyParameterText, P::kInputGain), "-12.0");
    // A NaN leaves Band2 at 0.5, i.e. 0 dB.
    effect->applyParameter(P::kBand2Gain, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(effect->parameterValue(P::kBand2Gain), 0.5f);
    // Internal parameters take real values and are not host parameters.
    effect->applyParameter(P::kSolo, 2.0f);
    EXPECT_EQ(table().getReal(P::kSolo), 2.0f);
    EXPECT_EQ(effect->parameterValue(P::kSolo), 0.0f);
    // -1 and 16 probe both sides of the index range; both calls must be absorbed without effect.
    effect->applyParameter(-1, 1.0f);
    effect->applyParameter(16, 1.0f);
    EXPECT_EQ(effect->parameterValue(-1), 0.0f);
}

TEST_F(SplitcrushEffectTest, SavesBigEndianImages) {
    const std::vector<uint8_t> b = bank();
    ASSERT_EQ(b.size(), 26000u);
    // Program 0's Band1 at 0 dB is 0.5 normalised.
    EXPECT_EQ(readBigEndian32(b.data()), 0x3F000000u);
    EXPECT_EQ(program().size(), 6500u);
    // The preset count is stored as a big-endian float at its own offset.
    EXPECT_EQ(readBigEndianFloat(b.data() + E::kPresetCountOffset), 17.0f);
    // Name characters of the first preset appear reversed in groups of four.
    EXPECT_EQ(std::memcmp(b.data() + E::kListOffset + 64, "afeD", 4), 0);
}

TEST_F(SplitcrushEffectTest, ImagesRoundTripAndWrongSizesChangeNothing) {
    effect->selectProgram(2);
    const std::vector<uint8_t> image = program();
    const std::vector<uint8_t> wholeBank = bank();
    effect->applyParameter(P::kBand1Gain, 1.0f);
    effect->deletePreset();
    effect->renameCurrentProgram(const_cast<char*>("Changed"));
    const std::vector<uint8_t> changed = bank();
    ASSERT_NE(changed, wholeBank);
    const float band1 = effect->parameterValue(P::kBand1Gain);

    struct Case {
        int32_t size;
        bool programOnly;
    };
    // Each size is one byte off, empty, or the other image's size (6500 offered as a bank). The
    // 0xAB buffer is larger than every size tried, so only the size check can reject them.
    const Case wrong[] = {{6499, true}, {6501, true}, {0, true}, {25999, false}, {26001, false}, {6500, false}};
    std::vector<uint8_t> big(30000, 0xAB);
    for (const Case& c : wrong) {
        EXPECT_EQ(effect->loadState(big.data(), c.size, c.programOnly), -1) << c.size;
        EXPECT_EQ(bank(), changed) << c.size;
    }
    EXPECT_EQ(effect->parameterValue(P::kBand1Gain), band1);

    // Program 2's image restores its 8 presets, replacing the edited bank state.
    EXPECT_EQ(effect->loadState(const_cast<uint8_t*>(image.data()), 6500, true), 0);
    EXPECT_EQ(program(), image);
    EXPECT_EQ(table().presetCount(), 8);
    EXPECT_EQ(effect->loadState(const_cast<uint8_t*>(wholeBank.data()), 26000, false), 0);
    EXPECT_EQ(bank(), wholeBank);
}

TEST_F(SplitcrushEffectTest, SelectingAProgramLoadsItsPresets) {
    effect->selectProgram(1);
    char name[80];
    effect->copyCurrentProgramName(name);
    EXPECT_STREQ(name, "Guitar");
    EXPECT_EQ(table().presetCount(), 8);
    EXPECT_STREQ(table().preset(table().currentPresetIndex()).name, "Clean Licks");
    EXPECT_EQ(effect->parameterValue(P::kPreset), 0.0f);
    EXPECT_EQ(table().getReal(P::kBand1Gain), -6.0f);
    effect->selectProgram(0);
    effect->copyCurrentProgramName(name);
    EXPECT_STREQ(name, "Default");
    EXPECT_EQ(table().presetCount(), 17);
}

TEST_F(SplitcrushEffectTest, TheProcessorFollowsTheCurrentPreset) {
    effect->selectProgram(1);
    // 4/8 normalised selects preset index 4 of program 1's 8.
    effect->applyParameter(P::kPreset, 4.0f / 8);  // "Ripping Aluminium", chosen by the host
    GuardedBuffer in = stereo(512), out = stereo(512), expected = stereo(512);
    test::fillWithNoise(in, 0.5f, 7);
    effect->processReplace(in.pointers(), out.pointers(), 512);
    const ShapePreset preset = table().preset(4);
    ASSERT_STREQ(preset.name, "Ripping Aluminium");
    // A hand-set processor at block 1024, the effect's default, must reproduce the effect's output
    // exactly.
    processorFor(preset, 1024, 2)->process(in.pointers(), expected.pointers(), 512, false);
    EXPECT_EQ(out.samples(0), expected.samples(0));
    EXPECT_EQ(out.samples(1), expected.samples(1));
    EXPECT_TRUE(out.guardsIntact());
    EXPECT_TRUE(expected.guardsIntact());
    const BandShaper& s = effect->processor()->shaper();
    // Band k spans edgeHz[k] to edgeHz[k+1]: band 2's upper edge is edge 3.
    EXPECT_EQ(s.lowerHz(0), preset.edgeHz[0]);
    EXPECT_EQ(s.upperHz(2), preset.edgeHz[3]);
    EXPECT_EQ(s.shapeIndex(), 3);

    // Host and editor edits arrive at the next audio call.
    effect->applyParameter(P::kShape, 0.5f);
    effect->applyParameter(P::kSolo, 2.0f);
    effect->processReplace(in.pointers(), out.pointers(), 512);
    // Shape 0.5 became curve 2, and solo took the real value 2, both on this audio call.
    EXPECT_EQ(s.shapeIndex(), 2);
    EXPECT_EQ(s.soloIndex(), 2);
    EXPECT_TRUE(s.soloActive());
    // A NaN solo turns solo off rather than picking a band.
    effect->applyParameter(P::kSolo, std::numeric_limits<float>::quiet_NaN());
    effect->processReplace(in.pointers(), out.pointers(), 512);
    EXPECT_FALSE(s.soloActive());
}

TEST_F(SplitcrushEffectTest, CreatesAPresetAfterTheCurrentOne) {
    // 3/17 normalised selects index 3 of the Default program's 17 presets.
    effect->applyParameter(P::kPreset, 3.0f / 17);
    ASSERT_EQ(table().currentPresetIndex(), 3);
    std::vector<ShapePreset> before;
    for (int s = 0; s < 17; ++s) before.push_back(table().preset(s));
    const float shown[5] = {30.0f, 300.0f, 3000.0f, 6000.0f, 12000.0f};
    // The new preset goes in at index 4 and the former 4 to 16 move up one place. The normalised
    // preset value becomes 4/18.
    ASSERT_TRUE(effect->createPreset("X", shown));
    EXPECT_EQ(table().presetCount(), 18);
    EXPECT_EQ(table().currentPresetIndex(), 4);
    EXPECT_FLOAT_EQ(effect->parameterValue(P::kPreset), 4.0f / 18);
    const ShapePreset x = table().preset(4);
    EXPECT_STREQ(x.name, "X");
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(x.driveDb[k], 0.0f);
        EXPECT_EQ(x.bandGainDb[k], 0.0f);
    }
    EXPECT_EQ(x.curve, 0);
    EXPECT_EQ(x.inputGainDb, 0.0f);
    for (int e = 0; e < 5; ++e) EXPECT_EQ(x.edgeHz[e], shown[e]);
    for (int s = 0; s <= 3; ++s) EXPECT_TRUE(samePreset(before[s], table().preset(s))) << s;
    for (int s = 4; s <= 16; ++s) EXPECT_TRUE(samePreset(before[s], table().preset(s + 1))) << s;

    // Names keep 17 characters; without shown edges the current preset's are used.
    ASSERT_TRUE(effect->createPreset("A name far longer than seventeen"));
    // The name keeps 17 characters. The current preset is now "X", so its edges, 6000 Hz at edge
    // 3, are copied.
    EXPECT_STREQ(table().preset(5).name, "A name far longer");
    EXPECT_EQ(table().preset(5).edgeHz[3], 6000.0f);

    while (table().presetCount() < 64) ASSERT_TRUE(effect->createPreset("fill"));
    const std::vector<uint8_t> full = bank();
    EXPECT_FALSE(effect->createPreset("one too many"));
    EXPECT_EQ(bank(), full);
}

TEST_F(SplitcrushEffectTest, DeletesTheCurrentPreset) {
    effect->selectProgram(1);
    const ShapePreset second = table().preset(1);
    // Deleting preset 0 keeps index 0, which now holds the former second preset.
    ASSERT_TRUE(effect->deletePreset());  // preset 0 of 8
    EXPECT_EQ(table().presetCount(), 7);
    EXPECT_EQ(table().currentPresetIndex(), 0);
    EXPECT_TRUE(samePreset(table().preset(0), second));

    effect->selectProgram(2);
    effect->applyParameter(P::kPreset, 5.0f / 8);
    const ShapePreset sixth = table().preset(6);
    // Deleting preset 5 selects 4, and the former preset 6 moves to index 5.
    ASSERT_TRUE(effect->deletePreset());  // preset 5 of 8
    EXPECT_EQ(table().presetCount(), 7);
    EXPECT_EQ(table().currentPresetIndex(), 4);
    EXPECT_TRUE(samePreset(table().preset(5), sixth));

    while (table().presetCount() > 1) ASSERT_TRUE(effect->deletePreset());
    EXPECT_FALSE(effect->deletePreset());
    EXPECT_EQ(table().presetCount(), 1);
}

TEST_F(SplitcrushEffectTest, HostileStateIsMadeSafe) {
    std::vector<uint8_t> image = program();
    // Preset count 0, a NaN preset selection and an out-of-range gain are all written into the
    // program area.
    writeBigEndianFloat(image.data() + E::kPresetCountOffset, 0.0f);
    writeBigEndianFloat(image.data() + 4 * P::kPreset, std::numeric_limits<float>::quiet_NaN());
    writeBigEndianFloat(image.data() + 4 * P::kBand1Gain, 1e30f);
    // Slot 0, stored big-endian: drive 1 NaN, edges 0 and 1 negative, curve 77, name unterminated.
    uint8_t* slot = image.data() + E::kListOffset;
    writeBigEndianFloat(slot + 0, std::numeric_limits<float>::quiet_NaN());
    writeBigEndianFloat(slot + 16, -5.0f);
    writeBigEndianFloat(slot + 20, -1e9f);
    writeBigEndianFloat(slot + 32, std::numeric_limits<float>::infinity());
    writeBigEndian32(slot + 60, 77);
    // 36 'n' bytes fill the name, so byte 35 is the last and must come back as a terminator.
    std::memset(slot + 64, 'n', 36);
    ASSERT_EQ(effect->loadState(image.data(), 6500, true), 0);

    // A count of 0 loads as one preset, and the NaN selection as index 0.
    EXPECT_EQ(table().presetCount(), 1);
    EXPECT_EQ(table().currentPresetIndex(), 0);
    for (int i = 0; i < 8; ++i) {
        const float v = effect->parameterValue(i);
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << i << " " << v;
    }
    const ShapePreset p = table().preset(0);
    EXPECT_EQ(p.curve, 0);
    EXPECT_EQ(p.name[35], '\0');
    EXPECT_EQ(p.driveDb[0], 0.0f);

    GuardedBuffer in = stereo(256), out = stereo(256);
    test::fillWithNoise(in, 0.9f, 3);
    effect->processReplace(in.pointers(), out.pointers(), 256);
    for (int c = 0; c < 2; ++c) {
        for (int n = 0; n < 256; ++n) ASSERT_TRUE(std::isfinite(out.channel(c)[n]));
    }
    EXPECT_TRUE(out.guardsIntact());
    const BandShaper& s = effect->processor()->shaper();
    for (int k = 0; k < 4; ++k) {
        // After loading, every band edge the shaper uses stays between 25 Hz and 0.49 × 44100 Hz.
        EXPECT_GE(s.lowerHz(k), 25.0) << k;
        EXPECT_LE(s.upperHz(k), 0.49 * 44100) << k;
    }
}

TEST_F(SplitcrushEffectTest, OneConnectedInputFeedsBothOutputs) {
    gDisconnectedInput = 1;
    // onResume reads the pins again; with input 1 disconnected, only one input is processed.
    effect->onResume();
    ASSERT_EQ(effect->processedInputs(), 1);
    GuardedBuffer in = stereo(300), out = stereo(300);
    test::fillWithNoise(in, 0.5f, 11);
    effect->processReplace(in.pointers(), out.pointers(), 300);
    EXPECT_NE(out.samples(0), std::vector<float>(300, 0.0f));
    // The single input feeds both outputs identically.
    EXPECT_EQ(out.samples(0), out.samples(1));
    EXPECT_TRUE(out.guardsIntact());
}

TEST_F(SplitcrushEffectTest, WritesOnlyTheOutputsItProcesses) {
    gDisconnectedOutput = 1;
    effect->onResume();
    ASSERT_EQ(effect->processedOutputs(), 1);
    // Output 1 is pre-filled with 0.125, so any write to it would show.
    GuardedBuffer in = stereo(300), out = stereo(300, 0.125f);
    test::fillWithNoise(in, 0.5f, 5);
    effect->processReplace(in.pointers(), out.pointers(), 300);
    EXPECT_EQ(out.samples(1), std::vector<float>(300, 0.125f));
    EXPECT_TRUE(out.guardsIntact());
    EXPECT_NE(out.channel(0)[10], 0.125f);
}

TEST_F(SplitcrushEffectTest, BlocksLongerThanAnnouncedRunWithoutRebuildOrAllocation) {
    // This effect announces 1024 but is handed 4096 frames. bigBlocks announces 4096, so its
    // output is the reference.
    effect->changeBlockSize(1024);
    auto bigBlocks = makeEffect();
    bigBlocks->changeBlockSize(4096);
    GuardedBuffer in = stereo(4096), out = stereo(4096), expected = stereo(4096);
    test::fillWithNoise(in, 0.7f, 9);
    const SplitcrushProcessor* before = effect->processor();
    const long allocations = testing_support::allocationCount();
    effect->processReplace(in.pointers(), out.pointers(), 4096);
    // No allocation and the same processor pointer during the long call show that no rebuild
    // happened.
    EXPECT_EQ(testing_support::allocationCount(), allocations);
    EXPECT_EQ(effect->processor(), before);
    bigBlocks->processReplace(in.pointers(), expected.pointers(), 4096);
    EXPECT_EQ(out.samples(0), expected.samples(0));
    EXPECT_EQ(out.samples(1), expected.samples(1));
    EXPECT_TRUE(out.guardsIntact());
    EXPECT_TRUE(expected.guardsIntact());
}

TEST_F(SplitcrushEffectTest, AccumulatesWithoutTouchingInputs) {
    auto replacing = makeEffect();
    GuardedBuffer in = stereo(500), added = stereo(500, 0.5f), replaced = stereo(500);
    test::fillWithNoise(in, 0.6f, 13);
    // A copy taken before processing, so any write to the inputs would show.
    const GuardedBuffer original = in;
    effect->processAdd(in.pointers(), added.pointers(), 500);
    replacing->processReplace(in.pointers(), replaced.pointers(), 500);
    EXPECT_EQ(in.samples(0), original.samples(0));
    EXPECT_EQ(in.samples(1), original.samples(1));
    EXPECT_TRUE(in.guardsIntact());
    for (int c = 0; c < 2; ++c) {
        // processAdd must equal the existing 0.5 plus a replacing effect's output, exactly.
        for (int n = 0; n < 500; ++n) ASSERT_EQ(added.channel(c)[n], 0.5f + replaced.channel(c)[n]);
    }
    EXPECT_TRUE(added.guardsIntact());
    EXPECT_TRUE(replaced.guardsIntact());
}

TEST_F(SplitcrushEffectTest, ReportsClippingThroughTheHandOver) {
    effect->applyParameter(P::kInputGain, 1.0f);  // +20 dB
    GuardedBuffer loud = stereo(256), quiet = stereo(256), out = stereo(256);
    test::fillWithNoise(loud, 0.9f, 17);
    effect->processReplace(loud.pointers(), out.pointers(), 256);
    EXPECT_EQ(table().getReal(P::kClip), 1.0f);
    // The audio call set Clip to 1 and cleared the request flag, completing a hand-over.
    EXPECT_EQ(table().requestFlag().load(), 0);
    effect->applyParameter(P::kInputGain, 0.5f);  // 0 dB: the tails no longer clip
    // Until the reader asks again the shown value stays.
    effect->processReplace(quiet.pointers(), out.pointers(), 256);
    EXPECT_EQ(table().getReal(P::kClip), 1.0f);
    // A request while readerBusy is 1 leaves both the shown value and the flag as they are.
    table().requestFlag().store(1);
    table().readerBusy().store(1);
    effect->processReplace(quiet.pointers(), out.pointers(), 256);
    EXPECT_EQ(table().getReal(P::kClip), 1.0f);
    table().readerBusy().store(0);
    // With the reader free, the pending request is answered and the flag goes back to 0.
    effect->processReplace(quiet.pointers(), out.pointers(), 256);
    EXPECT_EQ(table().requestFlag().load(), 0);
    // That hand-over still held the tails clipped while the gain ramped down;
    // the next one shows none.
    table().requestFlag().store(1);
    effect->processReplace(quiet.pointers(), out.pointers(), 256);
    EXPECT_EQ(table().getReal(P::kClip), 0.0f);
}

TEST_F(SplitcrushEffectTest, RebuildsForNewRatesAndIgnoresUnusableOnes) {
    effect->changeSampleRate(16000.0f);
    EXPECT_EQ(effect->sampleRate(), 16000.0f);
    GuardedBuffer in = stereo(256), out = stereo(256);
    test::fillWithNoise(in, 0.5f, 21);
    effect->processReplace(in.pointers(), out.pointers(), 256);
    const BandShaper& s = effect->processor()->shaper();
    EXPECT_EQ(s.sampleRate(), 16000.0f);
    // The Default preset's top edge (22 kHz) is limited below the new Nyquist frequency.
    EXPECT_DOUBLE_EQ(s.upperHz(3), 0.49 * 16000.0);
    // Zero, negative and NaN rates are ignored; the 16000 Hz processor stays.
    for (float bad : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN()}) {
        effect->changeSampleRate(bad);
        EXPECT_EQ(effect->sampleRate(), 16000.0f);
        ASSERT_NE(effect->processor(), nullptr);
    }
    effect->changeBlockSize(0);
    effect->changeBlockSize(-5);
    // Block sizes of 0 and -5 are ignored, so 1024 stays.
    EXPECT_EQ(effect->blockSize(), 1024);
    // A huge announced block size does not decide the memory taken.
    effect->changeBlockSize(1 << 30);
    EXPECT_EQ(effect->processor()->blockSize(), E::kMaxProcessorBlock);
    // Both values change at once, and the processor takes both.
    effect->changeBlockSizeAndRate(256, 48000.0f);
    EXPECT_EQ(effect->processor()->blockSize(), 256);
    EXPECT_EQ(effect->processor()->shaper().sampleRate(), 48000.0f);
}

TEST(SplitcrushEntry, MainAnswersAnInitialisedRecordThatCloses) {
    // The shell entry returns a ready record whose dispatch answers program name, parameter text,
    // category and a 26000-byte bank save before kOpClose.
    PluginRecord* record = plugShellMain(&fakeHost);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->pluginId, 0x5A4B5457);
    char name[80];
    record->dispatchEntry(record, kOpProgramName, 0, 0, name, 0.0f);
    EXPECT_STREQ(name, "Default");
    record->dispatchEntry(record, kOpParameterText, P::kOutputGain, 0, name, 0.0f);
    EXPECT_STREQ(name, "0.0");
    EXPECT_EQ(record->dispatchEntry(record, kOpCategory, 0, 0, nullptr, 0.0f), 1);
    void* block = nullptr;
    EXPECT_EQ(record->dispatchEntry(record, kOpSaveState, 0, 0, &block, 0.0f), 26000);
    record->dispatchEntry(record, kOpClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
}  // namespace plug

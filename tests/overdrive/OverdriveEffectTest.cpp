/*
 * Exercises OverdriveEffect through the same dispatch opcodes and record entry points a host uses,
 * with a fake host callback that answers version and pin queries and logs reported parameter
 * changes in a global. Each fixture test gets a fresh effect with the editor attach function,
 * already initialised. Helpers wrap dispatch for text replies, for the start-up order (block size,
 * sample rate, then processing on) and for copying saved state. The tests cover the 768-byte bank
 * and 96-byte program images, limiting of loaded and typed values, the step grid that host values
 * and typed text share, engine rebuilds on setup changes, chunked processing without allocation,
 * and speaker arrangements.
 */
#include "overdrive/OverdriveEffect.h"
#include "overdrive/OverdriveEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "overdrive/OverdriveFactoryBank.h"
#include "shell/ByteOrder.h"
#include "shell/PluginEntry.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

// Fills output buffers before processing so that samples the effect leaves untouched can be told
// apart from written ones.
constexpr float kSentinel = 4242.0f;

using test::GuardedBuffer;

// A host that answers its version, reports which pins are connected and
// records the parameter changes it is told about.
struct FakeHost {
    // Pin queries with an index below this count answer connected; tests lower it to simulate an
    // unplugged input.
    int connectedInputs = 2;
    int connectedOutputs = 2;
    // Index and normalised value of each kHostParameterChanged call, in the order received.
    std::vector<std::pair<int32_t, float>> reported;
};
// Global because hostCallback is a plain function pointer with no context argument; SetUp resets
// it so pin counts and reports never carry over between tests.
FakeHost gHost;

// Only the three opcodes the tests need are answered; every other opcode returns 0.
AbiWord PLUG_CDECL hostCallback(PluginRecord*, int32_t opcode, int32_t index, AbiWord value, void*, float option) {
    switch (opcode) {
        case kHostVersion:
            return 2400;
        case kHostParameterChanged:
            gHost.reported.emplace_back(index, option);
            return 0;
        // The value argument selects the side: 0 asks about an input pin, anything else about an
        // output pin. With connectedInputs at 1, input index 0 answers 0 (connected) and index 1
        // answers 1.
        case kHostPinConnected:
            // 0 means connected.
            return index < (value == 0 ? gHost.connectedInputs : gHost.connectedOutputs) ? 0 : 1;
        default:
            return 0;
    }
}

// Real-unit values of one factory program in parameter order Bass, Mid, Hi, Drive, Input, Output,
// Speaker, Style.
struct FactoryProgram {
    const char* name;
    float values[kOverdriveParameterCount];
};
// Indexed by program number, so the order must match the effect's bank.
const FactoryProgram kFactory[] = {
    {"Default", {0, 0, 0, 50, 0, 0, 0, 0}},        {"Boost", {2, 5, 2, 70, 0, 3, 1, 0}},
    {"Rock", {3, -9, 0, 75, 0, 0, 0, 3}},           {"Lead Drive", {-3, 0, 3, 80, 0, 0, 1, 2}},
    {"Come to Papa", {6, 10, 6, 85, 0, 0, 1, 5}},   {"Psycho 70's", {3, -12, -12, 90.2f, 0, 3, 0, 3}},
    {"Crazy Metal", {5, 3, 5, 95, 0, 3, 1, 3}},     {"Thrash", {6, 3, 6, 95, 0, 0, 0, 3}},
};

class OverdriveEffectTest : public testing::Test {
protected:
    // The editor's attach function is passed so initialize can create the editor; a failed
    // initialize aborts the test before any dispatch.
    void SetUp() override {
        gHost = FakeHost();
        effect.reset(new OverdriveEffect(hostCallback, &OverdriveEditor::attachTo));
        ASSERT_TRUE(effect->initialize());
    }

    AbiWord dispatch(int32_t opcode, int32_t index = 0, AbiWord value = 0, void* ptr = nullptr, float option = 0.0f) {
        return effect->dispatch(opcode, index, value, ptr, option);
    }
    // Pre-fills the buffer with 'x' so a reply that writes nothing is not mistaken for an empty
    // string; the conversion expects dispatch to have written a terminator within the 128 bytes.
    std::string text(int32_t opcode, int32_t index = 0) {
        char buffer[128];
        std::memset(buffer, 'x', sizeof buffer);
        dispatch(opcode, index, 0, buffer);
        return buffer;
    }
    // The sample rate travels in the float option argument, the block size and the processing
    // switch in the value argument.
    void start(float rate = 44100.0f, int32_t block = 512) {
        dispatch(kOpSetBlockSize, 0, block);
        dispatch(kOpSetSampleRate, 0, 0, nullptr, rate);
        dispatch(kOpSwitchProcessing, 0, 1);
    }
    // kOpSaveState returns the image size and writes a pointer to the bytes into data; index 1
    // asks for the current program only, 0 for the whole bank. The bytes are copied at once, and a
    // null pointer gives an empty vector.
    std::vector<uint8_t> saved(bool programOnly) {
        void* data = nullptr;
        const AbiWord size = dispatch(kOpSaveState, programOnly ? 1 : 0, 0, &data);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        return bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
    }

    std::unique_ptr<OverdriveEffect> effect;
};

std::vector<float> noise(int frames, uint32_t seed) { return test::noise(frames, 0.5, seed); }

// Saved images store each float's bits as a big-endian 32-bit word, read here at a byte offset.
uint32_t bitsAt(const std::vector<uint8_t>& bytes, std::size_t offset) { return readBigEndian32(bytes.data() + offset); }

TEST_F(OverdriveEffectTest, DescribesItselfToTheHost) {
    const PluginRecord* r = effect->record();
    EXPECT_EQ(r->pluginId, 0x4F564452);
    EXPECT_EQ(r->programCount, 8);
    EXPECT_EQ(r->parameterCount, 8);
    EXPECT_EQ(r->inputCount, 2);
    EXPECT_EQ(r->outputCount, 2);
    // The editor is created by initialize and sets the editor flag.
    EXPECT_EQ(r->featureFlags, kFlagHasEditor | kFlagCanMono | kFlagCanReplace | kFlagStateChunks);
    EXPECT_EQ(dispatch(kOpCategory), 1);
    EXPECT_EQ(text(kOpVendorName), "Velmora Digital Audio");
    EXPECT_EQ(text(kOpProductName), "Overdrive");
    EXPECT_EQ(text(kOpEffectName), "Overdrive");
    EXPECT_EQ(dispatch(kOpVendorName), 0);  // no buffer
}

TEST_F(OverdriveEffectTest, StartsOnTheDefaultProgram) {
    EXPECT_EQ(dispatch(kOpCurrentProgram), 0);
    EXPECT_EQ(text(kOpProgramName), "Default");
    // The Default program's 0 dB bass and 50 % drive both sit at the middle of their ranges, hence
    // 0.5; index 8 is past the last parameter and reads as 0.
    EXPECT_EQ(effect->parameterValue(OverdriveParam::kBass), 0.5f);
    EXPECT_EQ(effect->parameterValue(OverdriveParam::kDrive), 0.5f);
    EXPECT_EQ(effect->parameterValue(OverdriveParam::kSpeaker), 0.0f);
    EXPECT_EQ(effect->parameterValue(OverdriveParam::kStyle), 0.0f);
    EXPECT_EQ(effect->parameterValue(8), 0.0f);
}

TEST_F(OverdriveEffectTest, FactoryProgramsHoldTheirValuesAndNames) {
    for (int32_t k = 0; k < 8; ++k) {
        dispatch(kOpSelectProgram, 0, k);
        const FactoryProgram& p = kFactory[k];
        EXPECT_EQ(text(kOpProgramName), p.name);
        for (int32_t i = 0; i < kOverdriveParameterCount; ++i) {
            // Stored values are whole parameter steps; the single-precision
            // step 0.1 leaves a residue of a few ulps.
            EXPECT_FLOAT_EQ(effect->parameters()->getReal(i), p.values[i]) << p.name << " parameter " << i;
        }
    }
}

// The factory bank keeps the published bits of its values, and a bank saved
// right after start-up is the factory bank byte for byte.
TEST_F(OverdriveEffectTest, SavedBankIsTheFactoryBank) {
    const std::vector<uint8_t> bank = saved(false);
    // Eight programs of 96 bytes each: 32 bytes of eight big-endian floats, then a 64-byte name
    // field.
    ASSERT_EQ(bank.size(), 768u);
    std::vector<uint8_t> factory(768);
    // Two hex digits per byte, so 1536 characters decode to exactly the 768-byte bank.
    ASSERT_EQ(std::strlen(kOverdriveFactoryBank), 1536u);
    ASSERT_EQ(decodeHex(kOverdriveFactoryBank, factory.data(), factory.size()), 768u);
    EXPECT_EQ(bank, factory);

    // Program 0: six values of 0.5, then Speaker and Style 0, then the name.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(bitsAt(bank, 4 * i), 0x3F000000u);
    EXPECT_EQ(bitsAt(bank, 24), 0u);
    EXPECT_EQ(bitsAt(bank, 28), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bank.data() + 32)), "Default");

    // Program k starts at k * 96, so Boost (program 1) is at 96 and Psycho 70's (program 5) at
    // 480; within a program each parameter takes 4 bytes, so +12 is Drive and +24 is Speaker.
    const std::size_t boost = 96, psycho = 5 * 96;
    EXPECT_EQ(bitsAt(bank, boost + 0), 0x3F111112u);
    EXPECT_EQ(bitsAt(bank, boost + 4), 0x3F2AAAACu);
    EXPECT_EQ(bitsAt(bank, boost + 12), 0x3F333333u);
    EXPECT_EQ(bitsAt(bank, boost + 20), 0x3F19999Au);
    EXPECT_EQ(bitsAt(bank, boost + 24), 0x3F800000u);
    EXPECT_EQ(bitsAt(bank, boost + 28), 0u);
    EXPECT_EQ(bitsAt(bank, psycho + 12), 0x3F66E979u);
    // Every byte of each name field after the name must be zero, so the bank holds no stray bytes
    // past the names.
    for (int k = 0; k < 8; ++k) {
        const std::size_t name = static_cast<std::size_t>(k) * 96 + 32;
        const std::size_t length = std::strlen(kFactory[k].name);
        for (std::size_t i = length; i < 64; ++i) EXPECT_EQ(bank[name + i], 0) << kFactory[k].name;
    }
}

TEST_F(OverdriveEffectTest, SavesTheCurrentProgramAlone) {
    dispatch(kOpSelectProgram, 0, 3);
    // The edit is made after selecting program 3, and the saved image must already hold it.
    effect->applyParameter(OverdriveParam::kBass, 0.75f);
    const std::vector<uint8_t> image = saved(true);
    ASSERT_EQ(image.size(), 96u);
    // 0.75 lands on the 7.5 dB step; the image holds that step's normalised value.
    EXPECT_EQ(bitsAt(image, 0), floatBits(effect->parameterValue(OverdriveParam::kBass)));
    // The dB range is -15..15 in 0.1 dB steps, so 0.75 maps to -15 + 0.75 * 30 = 7.5 dB.
    EXPECT_FLOAT_EQ(effect->parameters()->toReal(OverdriveParam::kBass, floatFromBits(bitsAt(image, 0))), 7.5f);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 32)), "Lead Drive");
}

TEST_F(OverdriveEffectTest, LoadsAProgramImageAndAppliesItAtOnce) {
    uint8_t image[96] = {};
    // Drive 0.2 of 0..100 gives 20 % and Style 0.8 of 0..5 gives 4; index 1 with size 96 loads
    // into the current program only, answering 0.
    const float values[8] = {0.75f, 0.5f, 0.5f, 0.2f, 0.5f, 0.5f, 1.0f, 0.8f};
    for (int i = 0; i < 8; ++i) writeBigEndianFloat(image + 4 * i, values[i]);
    std::strcpy(reinterpret_cast<char*>(image + 32), "Mine");
    EXPECT_EQ(dispatch(kOpLoadState, 1, 96, image), 0);
    EXPECT_FLOAT_EQ(effect->parameters()->getReal(OverdriveParam::kBass), 7.5f);
    EXPECT_FLOAT_EQ(effect->parameters()->getReal(OverdriveParam::kDrive), 20.0f);
    EXPECT_EQ(effect->parameters()->getReal(OverdriveParam::kStyle), 4.0f);
    EXPECT_EQ(text(kOpProgramName), "Mine");
    // Program 1 still shows Boost, so a program load writes only the current slot.
    dispatch(kOpSelectProgram, 0, 1);
    EXPECT_EQ(text(kOpProgramName), "Boost");  // other programs untouched
}

// Stored values outside 0..1 or NaN never reach the engine: they are limited,
// NaN gives the default; an unterminated name is read up to 63 characters.
TEST_F(OverdriveEffectTest, LoadedValuesAreLimitedAndNamesBounded) {
    uint8_t image[96];
    // Filling with 'N' before the floats are written leaves the 64-byte name field without a
    // terminator.
    std::memset(image, 'N', sizeof image);
    // NaN gives the parameter's default (Bass 0 dB, Drive 50 %), values above 1 or below 0 go to
    // the range ends, and 7.0 gives Speaker 1 and Style 5.
    const float values[8] = {std::nanf(""), 2.0f, -1.0f, std::nanf(""), 1e30f, -1e30f, 7.0f, 7.0f};
    for (int i = 0; i < 8; ++i) writeBigEndianFloat(image + 4 * i, values[i]);
    dispatch(kOpLoadState, 1, 96, image);
    OverdriveParameters& store = *effect->parameters();
    EXPECT_EQ(store.getReal(OverdriveParam::kBass), 0.0f);
    EXPECT_EQ(store.getReal(OverdriveParam::kMid), 15.0f);
    EXPECT_EQ(store.getReal(OverdriveParam::kHi), -15.0f);
    EXPECT_EQ(store.getReal(OverdriveParam::kDrive), 50.0f);
    EXPECT_EQ(store.getReal(OverdriveParam::kInput), 15.0f);
    EXPECT_EQ(store.getReal(OverdriveParam::kOutput), -15.0f);
    EXPECT_EQ(store.getReal(OverdriveParam::kSpeaker), 1.0f);
    EXPECT_EQ(store.getReal(OverdriveParam::kStyle), 5.0f);
    // Style 5 shows as the last style's name, so a limited value still picks an existing text.
    EXPECT_EQ(text(kOpParameterText, OverdriveParam::kStyle), "bluesy");
    EXPECT_EQ(text(kOpProgramName), std::string(63, 'N'));
}

TEST_F(OverdriveEffectTest, TakesOnlyBlocksOfTheSizesItSaves) {
    // Every slot gets the name "Loaded", and Bass 0.25 is written at k * 96 for ten slots, two of
    // them past the 768-byte bank.
    std::vector<uint8_t> block(1000, 0);
    for (int k = 0; k < 8; ++k) std::strcpy(reinterpret_cast<char*>(block.data() + k * 96 + 32), "Loaded");
    for (int k = 0; k < 10; ++k) writeBigEndianFloat(block.data() + k * 96, 0.25f);
    // Oversized, short and one-byte blocks are refused and change nothing,
    // not even an edit not yet stored in the program's image.
    effect->applyParameter(OverdriveParam::kBass, 0.75f);
    // Snapshot of the whole bank, pending edit included, that each refused load is checked
    // against.
    const std::vector<uint8_t> before = saved(false);
    struct Case {
        int size;
        int programOnly;
    };
    // Sizes one byte either side of each accepted size, each accepted size in the wrong mode (96
    // as a bank, 768 as a program), an oversized block and one-byte blocks; each must answer -1.
    for (const Case c : {Case{1000, 0}, Case{769, 0}, Case{767, 0}, Case{96, 0}, Case{1, 0}, Case{97, 1}, Case{95, 1},
                         Case{1, 1}, Case{768, 1}}) {
        EXPECT_EQ(dispatch(kOpLoadState, c.programOnly, c.size, block.data()), -1) << c.size;
        EXPECT_FLOAT_EQ(effect->parameterValue(OverdriveParam::kBass), 0.75f) << c.size;
        EXPECT_EQ(saved(false), before) << c.size;
    }
    // The sizes it saves are taken.
    EXPECT_EQ(dispatch(kOpLoadState, 0, 768, block.data()), 0);
    const std::vector<uint8_t> bank = saved(false);
    EXPECT_TRUE(std::equal(bank.begin(), bank.end(), block.begin()));
    dispatch(kOpSelectProgram, 0, 1);
    EXPECT_EQ(text(kOpProgramName), "Loaded");
    // Setting the first float to 1.0 and loading one program puts Bass at the top of its range, 15
    // dB.
    writeBigEndianFloat(block.data(), 1.0f);
    EXPECT_EQ(dispatch(kOpLoadState, 1, 96, block.data()), 0);
    EXPECT_EQ(effect->parameters()->getReal(OverdriveParam::kBass), 15.0f);
}

TEST_F(OverdriveEffectTest, ProgramsKeepTheirEditsAcrossSwitches) {
    // Mid 1.0 is 15 dB on program 0; program 4 shows its own 10 dB, and program 0 still has 15 dB
    // after switching back, so each program keeps its live edits.
    effect->applyParameter(OverdriveParam::kMid, 1.0f);
    dispatch(kOpSelectProgram, 0, 4);
    EXPECT_FLOAT_EQ(effect->parameters()->getReal(OverdriveParam::kMid), 10.0f);
    dispatch(kOpSelectProgram, 0, 0);
    EXPECT_EQ(effect->parameters()->getReal(OverdriveParam::kMid), 15.0f);

    // A 99-character name is cut to 63 so it fits the 64-byte name field with its terminator.
    char longName[100];
    std::memset(longName, 'L', sizeof longName);
    longName[99] = '\0';
    dispatch(kOpRenameProgram, 0, 0, longName);
    EXPECT_EQ(text(kOpProgramName), std::string(63, 'L'));
}

TEST_F(OverdriveEffectTest, ShowsParameterNamesUnitsAndTexts) {
    OverdriveParameters& store = *effect->parameters();
    // setReal takes real units, unlike applyParameter, which takes normalised 0..1 values.
    store.setReal(OverdriveParam::kDrive, 50.0f);
    store.setReal(OverdriveParam::kBass, 2.0f);
    store.setReal(OverdriveParam::kStyle, 3.0f);
    store.setReal(OverdriveParam::kSpeaker, 1.0f);
    store.setReal(OverdriveParam::kOutput, -15.0f);
    // Drive shows as a whole number and dB parameters with one decimal; index 8 is out of range
    // and shows "0.00".
    EXPECT_EQ(text(kOpParameterText, OverdriveParam::kDrive), "50");
    EXPECT_EQ(text(kOpParameterText, OverdriveParam::kBass), "2.0");
    // Display texts are limited to the 8 characters a host buffer is sure to hold.
    EXPECT_EQ(text(kOpParameterText, OverdriveParam::kStyle), "fat driv");
    EXPECT_EQ(text(kOpParameterText, OverdriveParam::kSpeaker), "on");
    EXPECT_EQ(text(kOpParameterText, OverdriveParam::kOutput), "-15.0");
    EXPECT_EQ(text(kOpParameterText, 8), "0.00");
    store.setReal(OverdriveParam::kSpeaker, 0.0f);
    EXPECT_EQ(text(kOpParameterText, OverdriveParam::kSpeaker), "off");
    const char* styles[] = {"warm", "chordy", "magic OD", "fat driv", "woody", "bluesy"};
    for (int s = 0; s < 6; ++s) {
        store.setReal(OverdriveParam::kStyle, static_cast<float>(s));
        EXPECT_EQ(text(kOpParameterText, OverdriveParam::kStyle), styles[s]);
    }
    const char* names[] = {"Bass", "Mid", "Hi", "Drive", "Input", "Output", "Speaker", "Style"};
    // Speaker and Style have no unit, so empty strings are expected.
    const char* units[] = {"dB", "dB", "dB", "%", "dB", "dB", "", ""};
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(text(kOpParameterName, i), names[i]);
        EXPECT_EQ(text(kOpParameterUnit, i), units[i]);
    }
}

TEST_F(OverdriveEffectTest, ReadsTypedParameterText) {
    struct Case {
        int32_t index;
        const char* text;
        AbiWord answer;
        float real;
    };
    // Cases run in order on one store, and a refused text leaves the value the previous case set:
    // Drive stays at its default 50 through "nan", "lots", "inf" and "dB 3", and Speaker stays 1
    // after "maybe", "" and "offish". Accepted numbers are limited to the range ("9" gives Style
    // 5, "40" gives Bass 15), may use a comma as decimal point or carry a trailing unit, but must
    // come first. Style names are matched case-sensitively, so "Woody" is refused.
    const Case cases[] = {
        {OverdriveParam::kStyle, "woody", 1, 4.0f},  {OverdriveParam::kStyle, "2.7", 1, 2.7f},    {OverdriveParam::kStyle, "9", 1, 5.0f},
        {OverdriveParam::kBass, "3,5", 1, 3.5f},     {OverdriveParam::kBass, "40", 1, 15.0f},     {OverdriveParam::kBass, "-3.25 dB", 1, -3.25f},
        {OverdriveParam::kSpeaker, "off", 1, 0.0f},  {OverdriveParam::kSpeaker, "yes", 1, 1.0f},  {OverdriveParam::kDrive, "nan", 0, 50.0f},
        {OverdriveParam::kDrive, "lots", 0, 50.0f},  {OverdriveParam::kStyle, "Woody", 0, 5.0f},  {OverdriveParam::kDrive, "inf", 0, 50.0f},
        {OverdriveParam::kDrive, "dB 3", 0, 50.0f},  {OverdriveParam::kDrive, " .5", 1, 0.5f},
        // The speaker in words of any case or as 0 and 1; other text leaves it.
        {OverdriveParam::kSpeaker, "NO", 1, 0.0f},   {OverdriveParam::kSpeaker, "On ", 1, 1.0f},  {OverdriveParam::kSpeaker, "0", 1, 0.0f},
        {OverdriveParam::kSpeaker, "Yes", 1, 1.0f},  {OverdriveParam::kSpeaker, "OFF", 1, 0.0f},  {OverdriveParam::kSpeaker, "1", 1, 1.0f},
        {OverdriveParam::kSpeaker, "maybe", 0, 1.0f}, {OverdriveParam::kSpeaker, "", 0, 1.0f},   {OverdriveParam::kSpeaker, "offish", 0, 1.0f},
    };
    OverdriveParameters& store = *effect->parameters();
    for (const Case& c : cases) {
        char buffer[32];
        std::strcpy(buffer, c.text);
        // The answer is 1 when the text was taken and 0 when it was not.
        EXPECT_EQ(dispatch(kOpParameterFromText, c.index, 0, buffer), c.answer) << c.text;
        EXPECT_FLOAT_EQ(store.getReal(c.index), c.real) << c.text;
    }
    char woody[] = "woody";
    dispatch(kOpParameterFromText, OverdriveParam::kStyle, 0, woody);
    // Woody is style 4 of 0..5, so its normalised value is 4 / 5 = 0.8.
    EXPECT_FLOAT_EQ(effect->parameterValue(OverdriveParam::kStyle), 0.8f);
    // Index 8 is past the last parameter and is refused.
    EXPECT_EQ(dispatch(kOpParameterFromText, 8, 0, woody), 0);
    EXPECT_TRUE(gHost.reported.empty());  // typed values are not reported back
}

// A step set by the host and the same step typed as text are one value, so
// they sound the same: around the shelf's slope switch at 3 dB and the dead
// zones at 0.3 and 0.5 dB a difference of an ulp changes the filter.
TEST_F(OverdriveEffectTest, HostValueAndTypedTextOfAStepSoundTheSame) {
    OverdriveParameters& store = *effect->parameters();
    // Covers Bass through Output, the parameters stepped in 0.1 units from their minimum.
    for (int32_t index = OverdriveParam::kBass; index <= OverdriveParam::kOutput; ++index) {
        const OverdriveParameterInfo& info = kOverdriveParameterInfo[index];
        // steps() returns a float; it is rounded to the whole step count, 300 for the dB
        // parameters.
        const int steps = static_cast<int>(std::lround(store.steps(index)));
        for (int k = 0; k <= steps; ++k) {
            effect->applyParameter(index, static_cast<float>(k) / static_cast<float>(steps));
            const float fromHost = store.getReal(index);
            char typed[32];
            // The typed text is computed in double and printed with one decimal, e.g. Bass step
            // 153 gives -15 + 15.3 = "0.3"; both paths must store the same float.
            std::snprintf(typed, sizeof typed, "%.1f", info.min + 0.1 * k);
            dispatch(kOpParameterFromText, index, 0, typed);
            ASSERT_EQ(fromHost, store.getReal(index)) << info.name << " step " << k << " typed " << typed;
        }
    }

    struct Case {
        int32_t index;
        int step;
        const char* typed;
    };
    // Steps at the 3 dB slope switch and the 0.3 and 0.5 dB dead zones; Bass step 180 is -15 + 180
    // * 0.1 = 3 dB, and Drive step 902 is 90.2 %.
    const Case cases[] = {
        {OverdriveParam::kBass, 180, "3"},   {OverdriveParam::kBass, 120, "-3"}, {OverdriveParam::kBass, 153, "0.3"},
        {OverdriveParam::kHi, 147, "-0.3"},  {OverdriveParam::kHi, 180, "3"},    {OverdriveParam::kMid, 155, "0.5"},
        {OverdriveParam::kMid, 145, "-0.5"}, {OverdriveParam::kDrive, 902, "90.2"},
    };
    const std::vector<float> in = noise(8192, 9);
    // Each render uses a fresh effect so the two paths share no filter state; both set block size
    // and sample rate first and process the same 8192 noise frames in 512-frame blocks.
    auto render = [&](const Case& c, bool typed) {
        OverdriveEffect e(hostCallback, &OverdriveEditor::attachTo);
        EXPECT_TRUE(e.initialize());
        e.dispatch(kOpSetBlockSize, 0, 512, nullptr, 0.0f);
        e.dispatch(kOpSetSampleRate, 0, 0, nullptr, 44100.0f);
        if (typed) {
            char text[16];
            std::strcpy(text, c.typed);
            e.dispatch(kOpParameterFromText, c.index, 0, text, 0.0f);
        } else {
            e.applyParameter(c.index, static_cast<float>(c.step) / e.parameters()->steps(c.index));
        }
        std::vector<float> left(in), right(in), out0(in.size()), out1(in.size());
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {out0.data(), out1.data()};
        for (int offset = 0; offset < 8192; offset += 512) {
            float* i2[2] = {inputs[0] + offset, inputs[1] + offset};
            float* o2[2] = {outputs[0] + offset, outputs[1] + offset};
            e.processReplace(i2, o2, 512);
        }
        return out0;
    };
    for (const Case& c : cases) {
        const std::vector<float> host = render(c, false), typed = render(c, true);
        double residual = 0.0;
        // The largest difference only feeds the failure message as a level in dB; the 1e-30 keeps
        // log10 off zero when the renders match.
        for (std::size_t i = 0; i < host.size(); ++i) residual = std::max(residual, std::fabs(double{host[i]} - typed[i]));
        EXPECT_EQ(host, typed) << kOverdriveParameterInfo[c.index].name << " " << c.typed << ": largest difference "
                               << 20.0 * std::log10(residual + 1e-30) << " dB";
    }
}

// Every style's display text, cut to the length a host shows, types back as
// that style.
TEST_F(OverdriveEffectTest, EveryStyleDisplayTextTypesBackAsItsStyle) {
    OverdriveParameters& store = *effect->parameters();
    // Style is moved to the next style before the shown text is typed back, so a pass proves the
    // text selected the style; for s = 3 the shown text is the cut "fat driv".
    for (int s = 0; s < kStyleCount; ++s) {
        store.setReal(OverdriveParam::kStyle, static_cast<float>(s));
        std::string shown = text(kOpParameterText, OverdriveParam::kStyle);
        const float other = static_cast<float>((s + 1) % kStyleCount);
        store.setReal(OverdriveParam::kStyle, other);
        EXPECT_EQ(dispatch(kOpParameterFromText, OverdriveParam::kStyle, 0, &shown[0]), 1) << shown;
        EXPECT_EQ(store.getReal(OverdriveParam::kStyle), static_cast<float>(s)) << shown;
    }
}

TEST_F(OverdriveEffectTest, HostValuesAboveOneNeverPickAMissingStyle) {
    // 3.0 is above 1 and is limited to the top style 5; NaN gives style 0.
    effect->applyParameter(OverdriveParam::kStyle, 3.0f);
    EXPECT_EQ(effect->parameters()->getReal(OverdriveParam::kStyle), 5.0f);
    effect->applyParameter(OverdriveParam::kStyle, std::nanf(""));
    EXPECT_EQ(effect->parameters()->getReal(OverdriveParam::kStyle), 0.0f);
    // The record's C entry point limits the same way: 1.2 shows the last style's name.
    effect->record()->applyParameterEntry(effect->record(), OverdriveParam::kStyle, 1.2f);
    EXPECT_EQ(text(kOpParameterText, OverdriveParam::kStyle), "bluesy");
}

TEST_F(OverdriveEffectTest, SwitchesReportTheirOldValueFirst) {
    // Speaker is a switch, so the host first hears its old value 0 and then the new 1; Drive is
    // reported once with the value given.
    effect->applyAndReportParameter(OverdriveParam::kSpeaker, 1.0f);
    ASSERT_EQ(gHost.reported.size(), 2u);
    EXPECT_EQ(gHost.reported[0], std::make_pair(int32_t{OverdriveParam::kSpeaker}, 0.0f));
    EXPECT_EQ(gHost.reported[1], std::make_pair(int32_t{OverdriveParam::kSpeaker}, 1.0f));
    gHost.reported.clear();
    effect->applyAndReportParameter(OverdriveParam::kDrive, 0.6f);
    ASSERT_EQ(gHost.reported.size(), 1u);
    EXPECT_EQ(gHost.reported[0], std::make_pair(int32_t{OverdriveParam::kDrive}, 0.6f));
}

TEST_F(OverdriveEffectTest, ProcessesNothingBeforeItIsPrepared) {
    // No block size, sample rate or processing switch has been set, so the output keeps its
    // sentinels and no processor is ready.
    std::vector<float> in = noise(64, 1);
    GuardedBuffer out(2, 64, kSentinel);
    float* inputs[2] = {in.data(), in.data()};
    effect->processReplace(inputs, out.pointers(), 64);
    EXPECT_EQ(out.samples(0), std::vector<float>(64, kSentinel));
    EXPECT_EQ(out.damagedGuard(), "");
    EXPECT_FALSE(effect->processorReady());
}

TEST_F(OverdriveEffectTest, RebuildsTheEngineWhenTheSetupChanges) {
    start(44100.0f, 512);
    ASSERT_TRUE(effect->processorReady());
    const OverdriveEngine* first = effect->engine();
    EXPECT_EQ(first->processor().sampleRateHz(), 44100);
    EXPECT_EQ(first->maxChunkFrames(), 512);

    dispatch(kOpSwitchProcessing, 0, 0);
    dispatch(kOpSwitchProcessing, 0, 1);
    EXPECT_EQ(effect->engine(), first);  // nothing changed, nothing rebuilt

    // A new sample rate rebuilds the engine at once, without switching processing off and on.
    dispatch(kOpSetSampleRate, 0, 0, nullptr, 96000.0f);
    EXPECT_EQ(effect->engine()->processor().sampleRateHz(), 96000);

    // A new block size is only taken up at the next processing switch.
    dispatch(kOpSetBlockSize, 0, 256);
    dispatch(kOpSwitchProcessing, 0, 1);
    EXPECT_EQ(effect->engine()->maxChunkFrames(), 256);

    // With one input pin connected, the rebuild processes one input channel in the MonoToStereo
    // layout.
    gHost.connectedInputs = 1;
    dispatch(kOpSwitchProcessing, 0, 1);
    EXPECT_EQ(effect->processedInputs(), 1);
    EXPECT_EQ(effect->engine()->processor().layout(), OverdriveProcessor::Layout::MonoToStereo);
}

// The engine gets every parameter of the current program when it is built,
// and later changes at the next processing call (after a crossfade that is
// running).
TEST_F(OverdriveEffectTest, HandsParametersToTheEngine) {
    // Program 4 sets Speaker on and Style 5, which the engine must hold after the first processing
    // call.
    dispatch(kOpSelectProgram, 0, 4);
    start();
    std::vector<float> in = noise(128, 2);
    GuardedBuffer out(2, 128);
    float* inputs[2] = {in.data(), in.data()};
    float** outputs = out.pointers();
    effect->processReplace(inputs, outputs, 128);
    const OverdriveProcessor& p = effect->engine()->processor();
    EXPECT_EQ(p.style(), kStyleBluesy);
    EXPECT_TRUE(p.speakerOn());

    // The typed 2.7 reaches the engine as kStyleMagic on the next processing call.
    char text27[] = "2.7";
    dispatch(kOpParameterFromText, OverdriveParam::kStyle, 0, text27);
    effect->processReplace(inputs, outputs, 128);
    EXPECT_EQ(p.style(), kStyleMagic);
    // The style switch crossfades over 441 frames; changes made meanwhile
    // wait for the first call after it.
    for (int call = 0; call < 3; ++call) effect->processReplace(inputs, outputs, 128);
    EXPECT_FALSE(effect->engine()->isCrossfading());

    // While a program is loading, nothing is applied.
    effect->parameters()->beginLoad();
    // 0.2 of 0..5 is style 1, chordy, held back until endLoad.
    effect->applyParameter(OverdriveParam::kStyle, 0.2f);
    effect->processReplace(inputs, outputs, 128);
    EXPECT_EQ(p.style(), kStyleMagic);
    effect->parameters()->endLoad();
    effect->processReplace(inputs, outputs, 128);
    EXPECT_EQ(p.style(), kStyleChordy);
    EXPECT_EQ(out.damagedGuard(), "");
}

// A block longer than the block size is processed whole, in chunks, without
// rebuilding or allocating on the audio thread.
TEST_F(OverdriveEffectTest, LongBlocksAreProcessedWithoutAllocating) {
    // Engine sized for 64-frame chunks while each block is 2000 frames; the reference is sized for
    // 2048, so its blocks need no splitting and give the expected output.
    start(44100.0f, 64);
    OverdriveEffect reference(hostCallback, &OverdriveEditor::attachTo);
    ASSERT_TRUE(reference.initialize());
    reference.dispatch(kOpSetBlockSize, 0, 2048, nullptr, 0.0f);
    reference.dispatch(kOpSetSampleRate, 0, 0, nullptr, 44100.0f);

    // Both effects get the same changes in the same order, so an output difference can only come
    // from chunking.
    for (OverdriveEffect* e : {effect.get(), &reference}) {
        e->applyParameter(OverdriveParam::kStyle, 0.6f);
        e->applyParameter(OverdriveParam::kBass, 0.8f);
        e->applyParameter(OverdriveParam::kSpeaker, 1.0f);
    }
    const OverdriveEngine* engine = effect->engine();
    std::vector<float> in = noise(2000, 3);
    GuardedBuffer out(2, 2000, kSentinel), ref(2, 2000);
    float* inputs[2] = {in.data(), in.data()};
    float** outputs = out.pointers();
    float** refOutputs = ref.pointers();

    // Counting covers the record's replace entry, a parameter change and an adding call, so
    // neither chunking nor applying a pending change may allocate.
    testing_support::startCountingAllocations();
    effect->record()->replaceEntry(effect->record(), inputs, outputs, 2000);
    effect->applyParameter(OverdriveParam::kMid, 0.9f);
    effect->processAdd(inputs, outputs, 2000);
    EXPECT_EQ(testing_support::stopCountingAllocations(), 0);
    // The engine and block size stay as set, so a block longer than the block size does not cause
    // a rebuild.
    EXPECT_EQ(effect->engine(), engine);
    EXPECT_EQ(effect->blockSize(), 64);

    // The reference repeats the same replace, change and add sequence; both channels must match
    // bit for bit.
    reference.processReplace(inputs, refOutputs, 2000);
    reference.applyParameter(OverdriveParam::kMid, 0.9f);
    reference.processAdd(inputs, refOutputs, 2000);
    EXPECT_EQ(out.samples(0), ref.samples(0));
    EXPECT_EQ(out.samples(1), ref.samples(1));
    EXPECT_EQ(out.damagedGuard(), "");
    EXPECT_EQ(ref.damagedGuard(), "");
}

TEST_F(OverdriveEffectTest, MonoOutputArrangementNeverGetsASecondChannel) {
    // The input arrangement travels in the value argument and the output one in the pointer; an
    // accepted pair answers 1.
    SpeakerArrangement input{0, 2}, output{0, 1};
    EXPECT_EQ(dispatch(kOpSpeakerArrangement, 0, reinterpret_cast<AbiWord>(&input), &output), 1);
    EXPECT_EQ(effect->processedOutputs(), 1);
    start();  // the host still reports both output pins connected
    EXPECT_EQ(effect->engine()->processor().layout(), OverdriveProcessor::Layout::Mono);

    std::vector<float> in = noise(256, 4);
    GuardedBuffer out(2, 256, kSentinel);
    float* inputs[2] = {in.data(), in.data()};
    effect->processReplace(inputs, out.pointers(), 256);
    // The second output channel keeps its sentinels while sample 200 of the first is checked as
    // written.
    EXPECT_EQ(out.samples(1), std::vector<float>(256, kSentinel));
    EXPECT_NE(out.at(0, 200), kSentinel);
    EXPECT_EQ(out.damagedGuard(), "");
}

TEST_F(OverdriveEffectTest, RefusesArrangementsItCannotServe) {
    SpeakerArrangement input{0, 2};
    // A null output arrangement is refused, as are output counts of 0, 3, 8 and -1; refusals leave
    // both counts at 2.
    EXPECT_EQ(dispatch(kOpSpeakerArrangement, 0, reinterpret_cast<AbiWord>(&input), nullptr), 0);
    for (int32_t count : {0, 3, 8, -1}) {
        SpeakerArrangement output{0, count};
        EXPECT_EQ(dispatch(kOpSpeakerArrangement, 0, reinterpret_cast<AbiWord>(&input), &output), 0) << count;
    }
    EXPECT_EQ(effect->processedInputs(), 2);
    EXPECT_EQ(effect->processedOutputs(), 2);

    // A mono input arrangement feeding a stereo output reads one input only.
    SpeakerArrangement monoIn{0, 1}, stereoOut{0, 2};
    EXPECT_EQ(dispatch(kOpSpeakerArrangement, 0, reinterpret_cast<AbiWord>(&monoIn), &stereoOut), 1);
    start();
    EXPECT_EQ(effect->engine()->processor().layout(), OverdriveProcessor::Layout::MonoToStereo);
}

TEST(OverdriveEntry, MainAnswersAnInitialisedRecord) {
    // The shell entry answers a record that is ready for use; the program name is read through the
    // record's C dispatch entry, and kOpClose is sent through the same entry.
    PluginRecord* record = plugShellMain(hostCallback);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->pluginId, 0x4F564452);
    char name[80] = {};
    record->dispatchEntry(record, kOpProgramName, 0, 0, name, 0.0f);
    EXPECT_STREQ(name, "Default");
    record->dispatchEntry(record, kOpClose, 0, 0, nullptr, 0.0f);
}

TEST(OverdriveEffectUninitialised, IgnoresParametersAndStateUntilInitialised) {
    // Built without an editor attach function and never initialised: the parameter stays 0, saving
    // and loading answer 0, and selecting a program keeps program 0.
    OverdriveEffect effect(hostCallback);
    effect.applyParameter(OverdriveParam::kBass, 1.0f);
    EXPECT_EQ(effect.parameterValue(OverdriveParam::kBass), 0.0f);
    void* data = nullptr;
    EXPECT_EQ(effect.dispatch(kOpSaveState, 0, 0, &data, 0.0f), 0);
    uint8_t block[96] = {};
    EXPECT_EQ(effect.dispatch(kOpLoadState, 0, 96, block, 0.0f), 0);
    effect.selectProgram(3);
    EXPECT_EQ(effect.currentProgram(), 0);
}

}  // namespace
}  // namespace plug

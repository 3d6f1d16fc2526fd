// The instrument class: identity, parameters and their texts, programs, kit
// scheduling, event intake and rendering, and the bundled kits.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "padrack/Padrack.h"
#include "shell/PluginEntry.h"
#include "platform/DynamicLibrary.h"
#include "tests/padrack/KitFiles.h"
#include "tests/support/GuardedBuffer.h"

namespace plug {
namespace {

using test::kitHeading;
using test::kitRecord;

// Stands in for a host callback. It answers only the version query, with 2400, and 0 to every
// other opcode; both pluginMain and the built library's main entry are handed this function.
AbiWord PLUG_CDECL testHost(PluginRecord*, int32_t opcode, int32_t, AbiWord, void*, float) {
    return opcode == kHostVersion ? 2400 : 0;
}

// An instrument whose clock the test sets.
class TestPadrack : public Padrack {
public:
    // Built with a null argument so the tests drive the instrument directly through its methods.
    // The clock starts at 5000 ms and a test moves it by assigning now.
    TestPadrack() : Padrack(nullptr) {}
    int64_t now = 5000;

protected:
    // Reload scheduling reads time only through this override, so deadlines such as 11000 in the
    // rename test are exact rather than tied to wall time.
    int64_t tickCountMs() const override { return now; }
};

std::string programName(Padrack& p) {
    // The extra byte is room for the terminator, because the copy fills up to kMaxProgramNameText
    // characters.
    char text[kMaxProgramNameText + 1];
    p.copyCurrentProgramName(text);
    return text;
}

std::string parameterText(Padrack& p, int32_t index) {
    char text[kMaxDisplayText + 1];
    p.copyParameterText(index, text);
    return text;
}

// The name of the sample that note 36 plays, which tells the kits apart.
std::string kickName(const Padrack& p) {
    // Velocity 100 on note 36; with no kit loaded the lookup gives null, and an empty name makes
    // the comparison fail instead of dereferencing it.
    const KitSample* s = p.bank().sampleFor(36, 100);
    return s ? s->name : std::string();
}

class PadrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The DC sample has level 16384 and 2000 frames. The render test derives its expected
        // level from 16384/32767, and the rate test expects 2000 frames before conversion.
        kit_.dc("dc.wav", 16384, 2000);
        // Every kit holds one record on note 36 whose sample name is the kit's own name, so
        // kickName shows which kit is loaded. Only Drums gets the .smps extension, the file the
        // resume tests expect as fallback.
        for (const char* name : {"Compressor", "909", "Percussion", "Other", "Drums"}) {
            const std::string file = std::string(name) == "Drums" ? "Drums.smps" : std::string(name) + ".txt";
            kit_.kit(file, kitHeading() + kitRecord(1, 0, 0, 36, name, "dc.wav"));
        }
        padrack_.setKitFolder(kit_.folder());
    }

    // Renders one block into outputs with guard samples around it; answers
    // the left channel.
    std::vector<float> render(int32_t frames, EventBlock* events = nullptr) {
        if (events) padrack_.receiveEvents(events);
        // Guard samples of 9.0 sit around each channel; damagedGuard answers an empty string only
        // when none changed, so any write outside the frame range fails here.
        test::GuardedBuffer outputs(2, frames, 9.0f);
        padrack_.processReplace(nullptr, outputs.pointers(), frames);
        EXPECT_EQ(outputs.damagedGuard(), "");
        return outputs.samples(0);
    }

    test::KitFolder kit_;
    TestPadrack padrack_;
};

// An events block with room for a few records.
struct Events {
    // Only count needs clearing; records and their pointers are filled one at a time by add.
    Events() { block.count = 0; }
    void add(uint8_t status, uint8_t data1, uint8_t data2, int32_t delta) {
        MidiEventRecord& r = records[block.count];
        // Zeroing the whole record first leaves every field that add does not set at zero.
        std::memset(&r, 0, sizeof r);
        r.type = kEventTypeMidi;
        r.byteSize = sizeof r;
        r.deltaFrames = delta;
        r.midiData[0] = status;
        r.midiData[1] = data1;
        r.midiData[2] = data2;
        // Pointers are written through storage, which aliases the room array, so the block the
        // instrument reads sees all eight slots.
        storage[block.count] = &r;
        ++block.count;
    }
    EventBlock* get() { return &block; }
    // The union lays a struct with eight pointer slots, after count and a reserved word, over the
    // EventBlock, so the block handed out by get() has room for up to eight records.
    union {
        EventBlock block;
        struct {
            int32_t count;
            AbiWord reserved;
            MidiEventRecord* pointers[8];
        } room;
    };
    MidiEventRecord** storage = room.pointers;
    MidiEventRecord records[8];
};

TEST_F(PadrackTest, Identity) {
    const PluginRecord* r = padrack_.record();
    // The constant is checked against Padrack::kPluginId in the entry test as well. The 38
    // parameters are 2 global ones plus 12 volumes, 12 tunes and 12 pans, as the names test lays
    // out.
    EXPECT_EQ(r->pluginId, 0x614C694D);
    EXPECT_EQ(r->programCount, 3);
    EXPECT_EQ(r->parameterCount, 38);
    EXPECT_EQ(r->inputCount, 0);
    EXPECT_EQ(r->outputCount, 2);
    EXPECT_EQ(r->featureFlags, kFlagInstrument | kFlagCanReplace);
    EXPECT_EQ(padrack_.dispatch(kOpCategory, 0, 0, nullptr, 0.0f), kCategoryInstrument);
    void* block = nullptr;
    // Asking for a state block answers 0 and is expected to give the host no chunk.
    EXPECT_EQ(padrack_.dispatch(kOpSaveState, 0, 0, &block, 0.0f), 0) << "no state block";
    char text[kMaxVendorText + 1];
    EXPECT_TRUE(padrack_.copyEffectName(text));
    EXPECT_STREQ(text, "Padrack");
    EXPECT_TRUE(padrack_.copyVendorName(text));
    EXPECT_STREQ(text, "Trellwick");
    EXPECT_TRUE(padrack_.copyProductName(text));
    EXPECT_STREQ(text, "Padrack Drums");
    for (const char* word : {"receiveZalEvents", "receiveZalMidiEvent", "sendZalEvents", "sendZalMidiEvent"}) {
        // The four event words answer 1, while an unlisted word such as the time-info query
        // answers -1.
        EXPECT_EQ(padrack_.supports(word), 1) << word;
    }
    EXPECT_EQ(padrack_.supports("receiveZalTimeInfo"), -1);
    PinProperties pin{};
    ASSERT_TRUE(padrack_.outputProperties(1, &pin));
    // Output labels count from 1, so index 1 is "Padrack. 2". Index 2 is past the two outputs, a
    // null pin is refused, and with no inputs every input query fails.
    EXPECT_STREQ(pin.label, "Padrack. 2");
    EXPECT_EQ(pin.flags, 3);
    ASSERT_TRUE(padrack_.outputProperties(0, &pin));
    EXPECT_STREQ(pin.label, "Padrack. 1");
    EXPECT_FALSE(padrack_.outputProperties(2, &pin));
    EXPECT_FALSE(padrack_.outputProperties(0, nullptr));
    EXPECT_FALSE(padrack_.inputProperties(0, &pin));
}

TEST(PadrackEntry, MainBuildsAnInstrumentWithoutInitialize) {
    // The factory does not ask for initialize, so the record returned by pluginMain must already
    // be usable. Closing it through dispatchEntry ends the instance the test made.
    EXPECT_FALSE(kPluginFactory.callsInitialize);
    PluginRecord* record = pluginMain(&testHost, kPluginFactory);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->pluginId, Padrack::kPluginId);
    record->dispatchEntry(record, kOpClose, 0, 0, nullptr, 0.0f);
}

TEST_F(PadrackTest, ParameterNamesUnitsAndTexts) {
    struct Case {
        int32_t index;
        const char* name;
        const char* unit;
    };
    // Indices 2 to 13 are Vol1 to Vol12, 14 to 25 Tune1 to Tune12 and 26 to 37 Pan1 to Pan12.
    // Names are padded to a fixed width, and 38 and -1 give empty texts.
    const Case cases[] = {
        {0, " Volume", "dB"},     {1, "Velocit", "wave"},    {2, "  Vol1  ", "dB"},      {10, "  Vol9  ", "dB"},
        {11, " Vol10  ", "dB"},   {13, " Vol12  ", "dB"},    {14, "  Tune1 ", "Percent"}, {25, " Tune12 ", "Percent"},
        {26, "  Pan1 ", "pos"},   {34, "  Pan9 ", "pos"},    {37, " Pan12 ", "pos"},     {38, "", ""},
        {-1, "", ""},
    };
    for (const Case& c : cases) {
        char name[kMaxLabelText + 1];
        char unit[kMaxLabelText + 1];
        padrack_.copyParameterName(c.index, name);
        padrack_.copyParameterUnit(c.index, unit);
        EXPECT_STREQ(name, c.name) << c.index;
        EXPECT_STREQ(unit, c.unit) << c.index;
    }
    EXPECT_EQ(parameterText(padrack_, 0), "-2.49");
    EXPECT_EQ(parameterText(padrack_, 2), "0.750");
    EXPECT_EQ(parameterText(padrack_, 14), "0.500");
    // A stored 0.755 shows as "75 %". The typed-value test shows typing 50 stores 0.505, so each
    // percent step stores a value half a step above its lower edge.
    padrack_.applyParameter(1, 0.755f);
    EXPECT_EQ(parameterText(padrack_, 1), "75 %");
    // Zero volume has no decibel value and shows as padded minus infinity.
    padrack_.applyParameter(0, 0.0f);
    EXPECT_EQ(parameterText(padrack_, 0), "  -oo");
}

TEST_F(PadrackTest, ValuesAreClampedAndBadIndicesIgnored) {
    // Values are clamped to 0..1. A NaN after the 7.0 leaves 1.0 in place, and writes to 38 or -1
    // change nothing, with both reading back as 0.
    padrack_.applyParameter(3, -0.5f);
    EXPECT_EQ(padrack_.parameterValue(3), 0.0f);
    padrack_.applyParameter(3, 7.0f);
    EXPECT_EQ(padrack_.parameterValue(3), 1.0f);
    padrack_.applyParameter(3, std::nanf(""));
    EXPECT_EQ(padrack_.parameterValue(3), 1.0f);
    padrack_.applyParameter(38, 0.1f);
    padrack_.applyParameter(-1, 0.1f);
    EXPECT_EQ(padrack_.parameterValue(38), 0.0f);
    EXPECT_EQ(padrack_.parameterValue(-1), 0.0f);
    // The value written to index 3 is also what channelParameter(5, 3) and padParameter(3) read
    // back.
    EXPECT_EQ(padrack_.channelParameter(5, 3), 1.0f);
    EXPECT_EQ(padrack_.padParameter(3), 1.0f);
}

TEST_F(PadrackTest, TypedValues) {
    struct Case {
        int32_t index;
        const char* text;
        bool accepted;
        float value;
    };
    // Volume text is decibels from -96 to 0, stored as 10^(dB/20); -6 gives 10^-0.3, about 0.501.
    // Pan text maps n steps to 0.5 + n/128, where R is plus, L is minus and a plain sign works
    // too. R32 gives 0.75, "l 16" gives 0.375, and magnitudes past 64 are refused. Per-pad volume
    // and tune take no typed text.
    const Case cases[] = {
        {0, "-6", true, static_cast<float>(std::pow(10.0, -0.3))},
        {0, "0", true, 1.0f},
        {0, "-96", true, static_cast<float>(std::pow(10.0, -4.8))},
        {0, "3", false, 0.0f},
        {0, "-97", false, 0.0f},
        {0, "loud", false, 0.0f},
        {0, "99999999999", false, 0.0f},
        {1, "50", true, 0.505f},
        {1, "101", false, 0.0f},
        {30, "c", true, 0.5f},
        {30, "<>", true, 0.5f},
        {30, "R32", true, 0.75f},
        {30, "r64", true, 1.0f},
        {30, "L64", true, 0.0f},
        {30, "l 16", true, 0.375f},
        {30, "-64", true, 0.0f},
        {30, "64", true, 1.0f},
        {30, "65", false, 0.0f},
        {30, "R65", false, 0.0f},
        {30, "x", false, 0.0f},
        {2, "1", false, 0.0f},
        {25, "0.5", false, 0.0f},
        {38, "1", false, 0.0f},
    };
    for (const Case& c : cases) {
        // Each case starts from 0.3, so a refused text must leave 0.3 in place; index 38 has no
        // storage and reads 0.
        padrack_.applyParameter(c.index, 0.3f);
        EXPECT_EQ(padrack_.parameterFromText(c.index, c.text), c.accepted) << c.index << " " << c.text;
        // Float rounding of the conversion.
        EXPECT_NEAR(padrack_.parameterValue(c.index), c.accepted ? c.value : (c.index < 38 ? 0.3f : 0.0f), 1e-6)
            << c.index << " " << c.text;
    }
    // Typing 75 stores 0.755, which the display maps back to exactly 75.
    padrack_.parameterFromText(1, "75");
    EXPECT_EQ(parameterText(padrack_, 1), "75 %") << "a typed sensitivity shows as typed";
}

TEST_F(PadrackTest, ProgramsAndTheirNames) {
    char text[kMaxProgramNameText + 1];
    const char* expected[] = {"Compressor", "909", "Percussion"};
    for (int i = 0; i < 3; ++i) {
        // The three program names match the kit files written in SetUp, whose programs load
        // Compressor, 909 and Percussion.
        ASSERT_TRUE(padrack_.programNameAt(0, i, text));
        EXPECT_STREQ(text, expected[i]);
    }
    EXPECT_FALSE(padrack_.programNameAt(0, 3, text));
    EXPECT_FALSE(padrack_.programNameAt(0, -1, text));

    padrack_.selectProgram(1);
    char init[] = "Init";
    // On program 1 the typed "Init" reads back as "Init 2" and asks for kit "Init 2.txt", while
    // programNameAt still gives the typed text. "Init2" reads back unchanged.
    padrack_.renameCurrentProgram(init);
    EXPECT_EQ(programName(padrack_), "Init 2");
    ASSERT_TRUE(padrack_.programNameAt(0, 1, text));
    EXPECT_STREQ(text, "Init");
    EXPECT_EQ(padrack_.wantedKitName(), "Init 2.txt");
    char init2[] = "Init2";
    padrack_.renameCurrentProgram(init2);
    EXPECT_EQ(programName(padrack_), "Init2");

    std::string longName(100, 'n');
    padrack_.renameCurrentProgram(&longName[0]);
    // A 100-character name is cut to kMaxProgramNameText characters.
    EXPECT_EQ(programName(padrack_).size(), static_cast<size_t>(kMaxProgramNameText)) << "cut to the name field";

    padrack_.applyParameter(5, 0.125f);
    // The copy carries both parameter values and name into program 2. Targets 3 and -1 are past
    // the three programs and are refused.
    EXPECT_TRUE(padrack_.copyProgramTo(2));
    EXPECT_FALSE(padrack_.copyProgramTo(3));
    EXPECT_FALSE(padrack_.copyProgramTo(-1));
    padrack_.selectProgram(2);
    EXPECT_EQ(padrack_.parameterValue(5), 0.125f);
    EXPECT_EQ(programName(padrack_).size(), static_cast<size_t>(kMaxProgramNameText));
    padrack_.applyParameter(5, 0.5f);
    padrack_.selectProgram(1);
    // Changing program 2's parameter 5 to 0.5 leaves program 1 at 0.125, so the copy does not
    // share storage.
    EXPECT_EQ(padrack_.parameterValue(5), 0.125f) << "copies are independent";
    // An out-of-range program number leaves the current program at 1.
    padrack_.selectProgram(7);
    EXPECT_EQ(padrack_.currentProgram(), 1);
}

TEST_F(PadrackTest, ResumeLoadsTheProgramsKitAndFallsBack) {
    // A reload is pending from construction, but the kit is loaded only at the first onResume.
    EXPECT_TRUE(padrack_.reloadPending());
    EXPECT_EQ(padrack_.bank().sampleCount(), 0) << "nothing loads during construction";
    padrack_.onResume();
    EXPECT_EQ(padrack_.bank().loadedKitName(), "Compressor.txt");
    EXPECT_EQ(kickName(padrack_), "Compressor");
    EXPECT_FALSE(padrack_.reloadPending());
    EXPECT_FALSE(padrack_.eventsSuspended());

    char missing[] = "Missing";
    // No Missing.txt exists, so resume loads Drums.smps instead.
    padrack_.renameCurrentProgram(missing);
    padrack_.onResume();
    EXPECT_EQ(padrack_.bank().loadedKitName(), "Drums.smps");
    EXPECT_EQ(kickName(padrack_), "Drums");

    // A program name that would reach outside the folder loads the fallback instead.
    kit_.scratch().write("samples/Evil.txt", kitHeading() + kitRecord(1, 0, 0, 36, "Evil", "dc.wav"));
    // Names with a forward slash, a backslash, a parent reference or a drive prefix never load
    // samples/Evil.txt; each one loads the fallback kit.
    for (const char* name : {"samples/Evil", "samples\\Evil", "..", "C:Evil"}) {
        std::string n = name;
        padrack_.renameCurrentProgram(&n[0]);
        padrack_.onResume();
        EXPECT_EQ(kickName(padrack_), "Drums") << name;
    }
}

// The kit report a host reads through the vendor call: the kit, the pads it
// filled, each refused sample with its reason, and the fallback kit when it
// stepped in. The answer is the whole length; the text is cut to the room.
TEST_F(PadrackTest, TheKitReportSaysWhatLoadedAndWhatWasRefused) {
    // Three records with the snare file absent give 2 filled pads and 1 refused. The 12 in the
    // report is the pad count.
    kit_.kit("Compressor.txt", kitHeading() + kitRecord(1, 0, 0, 36, "Kick", "dc.wav") +
                                   kitRecord(2, 0, 0, 38, "Snare", "snare.wav") + kitRecord(3, 0, 0, 40, "Hat", "dc.wav"));
    padrack_.onResume();
    const std::string expected =
        "kit Compressor.txt: 2 of 12 pads, 2 samples (0.0 MB), 1 refused\n"
        "  refused: pad 2 Snare (snare.wav): not found\n";
    EXPECT_EQ(padrack_.kitReport(), expected);
    // A null buffer still answers the full report length, so a host can size its buffer first.
    const AbiWord length = padrack_.dispatch(kOpVendorCall, kVendorCallLoadReport, 0, nullptr, 0.0f);
    EXPECT_EQ(length, static_cast<AbiWord>(expected.size()));
    std::vector<char> text(expected.size() + 1, 'x');
    EXPECT_EQ(padrack_.dispatch(kOpVendorCall, kVendorCallLoadReport, static_cast<AbiWord>(text.size()), text.data(), 0.0f),
              length);
    EXPECT_EQ(std::string(text.data()), expected);
    char small[8];
    std::memset(small, 'x', sizeof small);
    // A room of 5 holds four characters and the terminator, which gives "kit " and leaves byte 5
    // as it was.
    padrack_.dispatch(kOpVendorCall, kVendorCallLoadReport, 5, small, 0.0f);
    EXPECT_EQ(std::string(small), "kit ");
    EXPECT_EQ(small[5], 'x') << "nothing written past the room";
    EXPECT_EQ(padrack_.dispatch(kOpVendorCall, 12345, 8, small, 0.0f), 0) << "other vendor calls are not answered";

    char missing[] = "Missing";
    padrack_.renameCurrentProgram(missing);
    padrack_.onResume();
    // A missing kit is reported as not found, followed by the report of the fallback that loaded.
    EXPECT_EQ(padrack_.kitReport(),
              "kit Missing.txt: not found\nloaded instead: kit Drums.smps: 1 of 12 pads, 1 samples (0.0 MB), 0 refused\n");
}

// Instances in one process that load the same kit share it: one table, one
// set of records and samples, whatever order they are resumed in.
TEST_F(PadrackTest, InstancesLoadingTheSameKitShareIt) {
    // The first instance loads Compressor.txt; each later instance must get the very same sample
    // pointer for note 36, not an equal copy.
    padrack_.onResume();
    std::vector<std::unique_ptr<TestPadrack>> others;
    for (int i = 0; i < 4; ++i) {
        others.push_back(std::make_unique<TestPadrack>());
        others.back()->setKitFolder(kit_.folder());
        others.back()->onResume();
        ASSERT_NE(others.back()->bank().sampleFor(36, 100), nullptr);
        EXPECT_EQ(others.back()->bank().sampleFor(36, 100), padrack_.bank().sampleFor(36, 100)) << i;
    }
    // Another program's kit is the instance's alone; the rest keep theirs.
    others[0]->selectProgram(1);
    // Switching others[0] to program 1 loads 909 for it alone, while others[1] keeps Compressor.
    others[0]->reloadIfNeeded();
    EXPECT_EQ(kickName(*others[0]), "909");
    EXPECT_EQ(kickName(*others[1]), "Compressor");
}

TEST_F(PadrackTest, RenamingSchedulesAReloadOneSecondAfterIdle) {
    padrack_.onResume();
    ASSERT_EQ(kickName(padrack_), "Compressor");
    char name909[] = "909";
    // Renaming only marks a reload; the deadline is set by the next backgroundIdle as its time
    // plus 1000 ms, so 10000 gives 11000.
    padrack_.renameCurrentProgram(name909);
    EXPECT_TRUE(padrack_.reloadPending());
    padrack_.now = 10000;
    EXPECT_EQ(padrack_.backgroundIdle(), 1);
    EXPECT_EQ(padrack_.reloadDeadline(), 11000);
    padrack_.now = 10500;
    char other[] = "Other";
    padrack_.renameCurrentProgram(other);
    padrack_.backgroundIdle();
    // The deadline is fixed once set; a later rename changes which kit will load, not when.
    EXPECT_EQ(padrack_.reloadDeadline(), 11000) << "renaming again does not move the deadline";
    padrack_.now = 10999;
    padrack_.backgroundIdle();
    EXPECT_EQ(kickName(padrack_), "Compressor");
    padrack_.now = 11000;
    // At the deadline the current name, Other, is loaded rather than 909, and the deadline is
    // reset to -1.
    padrack_.backgroundIdle();
    EXPECT_EQ(kickName(padrack_), "Other") << "the name valid at the deadline is loaded";
    EXPECT_FALSE(padrack_.reloadPending());
    EXPECT_EQ(padrack_.reloadDeadline(), -1);
}

TEST_F(PadrackTest, SampleRateChangeConvertsTheKitAgain) {
    padrack_.onResume();
    EXPECT_EQ(padrack_.bank().sampleFor(36, 100)->length, 2000);
    // Doubling the rate drops the loaded kit and marks a reload. On resume the 2000-frame sample
    // is converted to 88200/44100 × 2000 = 4000 frames.
    padrack_.changeSampleRate(88200.0f);
    EXPECT_TRUE(padrack_.reloadPending());
    EXPECT_TRUE(padrack_.bank().loadedKitName().empty());
    padrack_.onResume();
    EXPECT_EQ(padrack_.bank().sampleFor(36, 100)->length, 4000);
    padrack_.changeSampleRate(std::nanf(""));
    // NaN and zero rates are ignored; a block-size change at the same rate does not mark a reload.
    padrack_.changeSampleRate(0.0f);
    EXPECT_FALSE(padrack_.reloadPending()) << "unusable rates are ignored";
    padrack_.changeBlockSize(256);
    EXPECT_FALSE(padrack_.reloadPending()) << "same rate, nothing to convert";
}

// A 0.25 s tone of 100 Hz recorded at 44.1 kHz sounds 0.25 s long at 100 Hz
// whatever rate the host runs at: the kit is converted to the host's rate.
TEST(PadrackRates, ASampleKeepsItsLengthAndPitchAtEveryHostRate) {
    // 11025 frames at 44100 Hz is 0.25 s of a 100 Hz tone at amplitude 16000; at 8000 Hz the tone
    // should take 2000 frames and rise through zero every 80 frames.
    test::KitFolder kit;
    std::vector<int> tone(11025);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int>(std::lround(16000.0 * std::sin(2.0 * M_PI * 100.0 * static_cast<double>(i) / 44100.0)));
    kit.wave("tone.wav", tone, 1, 44100);
    kit.kit("Compressor.txt", kitHeading() + kitRecord(1, 0, 0, 36, "Tone", "tone.wav"));
    for (float rate : {8000.0f, 44100.0f, 96000.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        TestPadrack padrack;
        padrack.setKitFolder(kit.folder());
        padrack.changeSampleRate(rate);
        padrack.onResume();
        Events note;
        note.add(0x90, 36, 127, 0);
        padrack.receiveEvents(note.get());
        // 0.4 s is rendered in blocks of at most 512 frames, leaving 0.15 s of silence after the
        // sample ends.
        const int frames = static_cast<int>(rate * 0.4f);
        std::vector<float> left(static_cast<std::size_t>(frames)), right(left);
        for (int done = 0; done < frames; done += 512) {
            float* outputs[2] = {left.data() + done, right.data() + done};
            padrack.processReplace(nullptr, outputs, std::min(512, frames - done));
        }
        // last is the final frame above 1e-4, which gives the length. Rising zero crossings from
        // firstRise to lastRise span rises - 1 whole periods, which gives the frequency.
        int last = -1, rises = 0, firstRise = -1, lastRise = -1;
        for (int i = 0; i < frames; ++i) {
            if (std::fabs(left[static_cast<std::size_t>(i)]) > 1e-4f) last = i;
            if (i > 0 && left[static_cast<std::size_t>(i - 1)] < 0.0f && left[static_cast<std::size_t>(i)] >= 0.0f) {
                if (firstRise < 0) firstRise = i;
                lastRise = i;
                ++rises;
            }
        }
        EXPECT_NEAR((last + 1) / rate, 0.25, 0.001);
        EXPECT_GT(rises, 10);
        if (rises > 1) {
            EXPECT_NEAR((rises - 1) * rate / (lastRise - firstRise), 100.0, 0.5);
        }
    }
}

TEST_F(PadrackTest, EventsRenderSampleAccurately) {
    Events before;
    before.add(0x90, 36, 127, 0);
    // No resume has happened yet, so this note is dropped and the block stays silent.
    std::vector<float> silent = render(64, before.get());
    for (float v : silent) EXPECT_EQ(v, 0.0f) << "events before the first resume are dropped";

    padrack_.onResume();
    Events events;
    // With a delta of 100, frames 0 to 99 stay silent and the DC sample holds a constant level
    // from frame 100 to the end of the block.
    events.add(0x90, 36, 127, 100);
    std::vector<float> out = render(512, events.get());
    for (int k = 0; k < 100; ++k) ASSERT_EQ(out[k], 0.0f) << k;
    // The expected level is the product of the gains the test expects, times the DC sample value
    // 16384/32767.
    const double level = 0.75 * 0.75 * 0.75 * 0.78125 * 16384.0 / 32767.0;
    for (int k = 100; k < 512; ++k) ASSERT_NEAR(out[k], level, 1e-6) << k;

    padrack_.onSuspend();
    // Suspending clears all voices, and notes received while suspended make no sound.
    EXPECT_EQ(padrack_.activeVoiceCount(), 0);
    Events ignored;
    ignored.add(0x90, 36, 127, 0);
    for (float v : render(32, ignored.get())) EXPECT_EQ(v, 0.0f);
}

TEST_F(PadrackTest, HostileEventBlocksAreSkipped) {
    padrack_.onResume();
    Events events;
    // A delta of -500 must start the note at frame 0, as checked below.
    events.add(0x90, 36, 127, -500);
    events.add(0x90, 200, 127, 0);  // a data byte where the key belongs: read as running-status data
    events.records[1].type = 6;     // not MIDI: skipped
    events.storage[2] = nullptr;    // a null record
    // Count is raised to 3 so the third slot, set to null, is read too.
    events.block.count = 3;
    std::vector<float> out = render(16, events.get());
    EXPECT_GT(out[0], 0.0f) << "a negative delta starts at once";
    Events negative;
    negative.block.count = -3;
    // A negative count and a null block are both answered with 1.
    EXPECT_EQ(padrack_.receiveEvents(negative.get()), 1);
    EXPECT_EQ(padrack_.receiveEvents(nullptr), 1);
    float* noOutputs[2] = {nullptr, nullptr};
    // Null channel pointers for processReplace and a null output array for processAdd must both
    // return.
    padrack_.processReplace(nullptr, noOutputs, 16);
    padrack_.processAdd(nullptr, nullptr, 16);
}

TEST_F(PadrackTest, KitLoadsWhileTheAudioThreadRenders) {
    padrack_.onResume();
    std::atomic<bool> running{true};
    // The audio thread sends a note and renders 128 frames in a loop while the main thread swaps
    // kits.
    std::thread audio([&] {
        std::vector<float> left(128);
        std::vector<float> right(128);
        float* outputs[2] = {left.data(), right.data()};
        Events events;
        events.add(0x90, 36, 127, 3);
        while (running.load(std::memory_order_acquire)) {
            padrack_.receiveEvents(events.get());
            padrack_.processReplace(nullptr, outputs, 128);
        }
    });
    for (int i = 0; i < 30; ++i) {
        char name[] = "909";
        char other[] = "Other";
        // Odd passes pick 909, so the last pass (i = 29) leaves 909 loaded after the audio thread
        // stops.
        padrack_.renameCurrentProgram(i % 2 ? name : other);
        padrack_.onResume();
    }
    running.store(false, std::memory_order_release);
    audio.join();
    EXPECT_EQ(kickName(padrack_), "909");
}

// The bundled kits beside the built plug-in ------------------------------------

std::string pluginsFolder() {
    // The build folder comes from the environment and the plugins sit in its plugins subfolder.
    // Without the variable an empty string is returned, so callers skip the test.
    const char* binary = std::getenv("PLUG_BINARY_DIR");
    if (!binary) return std::string();
    std::string folder = std::string(binary) + "/plugins/";
#if defined(_WIN32)
    // On Windows a path beginning with '/' is given a Z: drive prefix so that it resolves.
    if (!folder.empty() && folder[0] == '/') folder = "Z:" + folder;
#endif
    return folder;
}

TEST(BundledKits, EveryKitFillsTwelvePadsOnTheDrumNotes) {
    const std::string folder = pluginsFolder();
    if (folder.empty()) GTEST_SKIP() << "PLUG_BINARY_DIR not set (run through ctest)";
    for (const char* name : {"Compressor.txt", "909.txt", "Percussion.txt", "Drums.smps"}) {
        SCOPED_TRACE(name);
        SampleBank bank;
        // loadKit answers at least 12 for every bundled kit, and every pad must then hold a
        // sample.
        ASSERT_GE(bank.loadKit(folder, name), 12);
        for (int pad = 0; pad < SampleBank::kPadCount; ++pad) EXPECT_NE(bank.padSample(pad), nullptr) << pad;
        for (int note : {36, 38, 42, 46}) {
            const KitSample* s = bank.sampleFor(note, 100);
            ASSERT_NE(s, nullptr) << note;
            EXPECT_GT(s->length, 1000);
        }
        // Notes 42 and 46 share a group with a voice limit of 1.
        EXPECT_EQ(bank.sampleFor(42, 100)->group, bank.sampleFor(46, 100)->group);
        EXPECT_EQ(bank.voiceGroup(bank.sampleFor(42, 100)->group)->limit(), 1);
    }
}

TEST(BundledKits, BuiltLibraryPlaysOutOfTheBox) {
    const std::string folder = pluginsFolder();
    if (folder.empty()) GTEST_SKIP() << "PLUG_BINARY_DIR not set (run through ctest)";
#if defined(_WIN32)
    const std::string path = folder + "Padrack.dll";
#else
    const std::string path = folder + "Padrack.so";
#endif
    platform::DynamicLibrary library;
    std::string error;
    ASSERT_TRUE(library.open(path, error)) << error;
    using MainFunction = PluginRecord*(PLUG_CDECL*)(HostCallback);
    // The entry point is looked up by name and called with the test host, as a host would call it.
    auto entry = reinterpret_cast<MainFunction>(library.symbol("main"));
    ASSERT_NE(entry, nullptr);
    PluginRecord* record = entry(&testHost);
    ASSERT_NE(record, nullptr);
    record->dispatchEntry(record, kOpSetSampleRate, 0, 0, nullptr, 44100.0f);
    // The rate is set before processing is switched on; status 0x99 sends the two note-ons on MIDI
    // channel 10.
    record->dispatchEntry(record, kOpSwitchProcessing, 0, 1, nullptr, 0.0f);
    Events events;
    events.add(0x99, 36, 120, 0);
    events.add(0x99, 42, 100, 0);
    record->dispatchEntry(record, kOpEvents, 0, 0, events.get(), 0.0f);
    std::vector<float> left(4096);
    std::vector<float> right(4096);
    float* outputs[2] = {left.data(), right.data()};
    float* noInputs[1] = {nullptr};
    record->replaceEntry(record, noInputs, outputs, 4096);
    double energy = 0.0;
    for (float v : left) energy += static_cast<double>(v) * v;
    // Summed squares above 1.0 over 4096 frames show the library found and played its bundled kit
    // without any folder being set.
    EXPECT_GT(energy, 1.0) << "the Compressor kit loaded from beside the library";
    record->dispatchEntry(record, kOpClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
}  // namespace plug

// The voice engine: MIDI intake, sample-accurate starts, stealing, voice
// groups and the drum voice's level, pan and tuning.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "padrack/DrumVoice.h"
#include "padrack/PadrackParameters.h"
#include "padrack/SampleBank.h"
#include "padrack/VoiceManager.h"
#include "tests/padrack/KitFiles.h"
#include "tests/support/GuardedBuffer.h"

namespace plug {
namespace {

using test::kitHeading;
using test::kitRecord;

// Level of the constant sample value 16384 that SetUp writes into each file, divided by 32767;
// every expected level below is a multiple of it.
constexpr double kDc = 16384.0 / 32767.0;
// What a frame holds before rendering, so a frame the render skips shows.
constexpr float kUnwritten = 1000.0f;

// Parameter values the voices read. Tests change `values` directly between notes, and a new note
// picks up the change.
class TestParameters : public PadParameterSource {
public:
    TestParameters() {
        values.fill(0.5f);
        values[PadrackParam::kMasterVolume] = 0.75f;
        for (int pad = 0; pad < kPadrackPadCount; ++pad) values[padVolumeParameter(pad)] = 0.75f;
    }
    // The index is not range-checked, so it must be below kPadrackParameterCount.
    float padParameter(int32_t index) const override { return values[static_cast<std::size_t>(index)]; }
    std::array<float, kPadrackParameterCount> values{};
};

// Two output channels with guard samples around the block.
using Block = test::GuardedBuffer;

// Each test starts with a bank loaded from a six-record kit and 32 drum voices that share that
// bank and these parameters.
class VoiceEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Constant-valued files of 4096, 1000 and 1001 frames; the short and odd lengths are what
        // the tuning test counts.
        kit_.dc("long.wav", 16384, 4096);
        kit_.dc("short.wav", 16384, 1000);
        kit_.dc("odd.wav", 16384, 1001);
        // The stealing tests expect keys 20 to 41 to play the long sample at the default level,
        // which the last two values of the first record allow. The Closed and Open records share
        // their trailing values, which puts them in one voice group (voiceGroup(3) below).
        const std::string records = kitRecord(1, 0, 0, 36, "Long", "long.wav", 1, 127, 20, 41) +
                                    kitRecord(2, 0, 0, 61, "Odd", "odd.wav") +
                                    kitRecord(3, 0, 0, 42, "Closed", "long.wav", 1, 127, 0, 0, "1", "1", 3, 1) +
                                    kitRecord(4, 0, 0, 46, "Open", "long.wav", 1, 127, 0, 0, "1", "1", 3, 1) +
                                    kitRecord(5, 0, 0, 70, "Short", "short.wav") +
                                    kitRecord(13, 0, 0, 80, "No pad", "short.wav");
        kit_.kit("kit.txt", kitHeading() + records);
        // One sample for each record, including the record for pad 13.
        ASSERT_EQ(bank_.loadKit(kit_.folder(), "kit.txt"), 6);
        // The 32-voice pool is what the thirty-third-note test runs out of.
        for (int i = 0; i < 32; ++i) manager_.addVoice(std::make_unique<DrumVoice>(bank_, parameters_));
    }

    Block render(int32_t frames) {
        Block b(2, frames, kUnwritten);
        // A frame that the render leaves alone keeps kUnwritten, so a skipped frame fails any
        // level check.
        manager_.renderReplace(b.pointers(), frames);
        EXPECT_TRUE(b.guardsIntact());
        return b;
    }

    void midi(uint8_t status, uint8_t data1, uint8_t data2, int32_t delta = 0) {
        const uint8_t bytes[3] = {status, data1, data2};
        // The last argument is the detune that the parser test sets to -50 and reads back as -0.5
        // semitones; here it is always 0.
        manager_.midiEvent(bytes, delta, 0);
    }

    struct Hit {
        int32_t frame;
        uint8_t key;
    };

    // Plays the hits as a host would, each block's note-ons (in the order
    // given) with their frames counted from the block start, in blocks of
    // `block` frames; answers the left output of `total` frames.
    std::vector<float> play(const std::vector<Hit>& hits, int32_t total, int32_t block) {
        std::vector<float> left;
        for (int32_t start = 0; start < total; start += block) {
            const int32_t frames = std::min(block, total - start);
            for (const Hit& h : hits) {
                // Hits go out in vector order, so a list out of frame order checks that the order
                // of sending does not matter.
                if (h.frame >= start && h.frame < start + frames) midi(0x90, h.key, 127, h.frame - start);
            }
            const std::vector<float> rendered = render(frames).samples(0);
            left.insert(left.end(), rendered.begin(), rendered.end());
        }
        return left;
    }

    // Frames of a rendered note until it falls silent.
    int32_t soundingFrames(int32_t key) {
        manager_.noteOn(0, key, 127, 0);
        int32_t frames = 0;
        // 20 blocks of 512 frames give 10240 frames, which is more than the longest tuned note
        // (2000 frames).
        for (int i = 0; i < 20; ++i) {
            const Block b = render(512);
            // Counts the non-zero left samples, wherever they fall.
            for (int32_t k = 0; k < 512; ++k) frames += b.at(0, k) != 0.0f ? 1 : 0;
        }
        return frames;
    }

    // Level of one centred voice at velocity 127 with the default parameters:
    // master x pad volume x ((1 - 0.5) x 0.5 + 0.5 x 1) x 0.78125, times the DC.
    static double defaultLevel() { return 0.75 * 0.75 * 0.75 * VoiceManager::kInitialChannelVolume * kDc; }

    test::KitFolder kit_;
    SampleBank bank_;
    TestParameters parameters_;
    VoiceManager manager_;
};

// Float32 sums of up to 33 voices.
constexpr double kSumTolerance = 1e-5;

TEST_F(VoiceEngineTest, StartsOnTheEventsFrame) {
    // A delta of 100 leaves frames 0 to 99 silent.
    midi(0x90, 36, 127, 100);
    Block b = render(512);
    for (int k = 0; k < 100; ++k) ASSERT_EQ(b.at(0, k), 0.0f) << k;
    for (int k = 100; k < 512; ++k) {
        ASSERT_NEAR(b.at(0, k), defaultLevel(), kSumTolerance) << k;
        ASSERT_NEAR(b.at(1, k), defaultLevel(), kSumTolerance) << k;
    }
    manager_.stopAllNow();
    // A delta of 600 is past the end of a 512-frame block, so the note waits and starts at frame
    // 600 - 512 = 88 of the next block.
    midi(0x90, 36, 127, 600);
    Block first = render(512);
    for (int k = 0; k < 512; ++k) ASSERT_EQ(first.at(0, k), 0.0f) << k;
    Block second = render(512);
    for (int k = 0; k < 88; ++k) ASSERT_EQ(second.at(0, k), 0.0f) << k;
    EXPECT_NEAR(second.at(0, 88), defaultLevel(), kSumTolerance);
    // Key 37 also plays the long sample, and key 36 is still sounding, so the sum is twice one
    // voice.
    midi(0x90, 37, 127, -20);
    Block third = render(16);
    EXPECT_NEAR(third.at(0, 0), 2 * defaultLevel(), kSumTolerance) << "a negative delta starts at once";
}

TEST_F(VoiceEngineTest, StopAllNowDropsNotesWaitingForTheirFrames) {
    midi(0x90, 36, 127, 100);
    // Both notes are still waiting for their frames when stopAllNow runs.
    manager_.noteOn(0, 70, 127, 700);
    manager_.stopAllNow();
    for (int i = 0; i < 3; ++i) {
        Block b = render(512);
        for (int k = 0; k < 512; ++k) ASSERT_EQ(b.at(0, k), 0.0f) << i << " " << k;
    }
    EXPECT_EQ(manager_.activeCount(), 0);
}

TEST_F(VoiceEngineTest, NoteBeyondTheWaitingEventsStillStartsOnItsFrame) {
    // The queue is filled with controller events (CC 1 at frame 10), so the note-on at frame 20
    // lies beyond it.
    for (int32_t i = 0; i < VoiceManager::kMaxPendingEvents; ++i) midi(0xB0, 1, 10, 10);
    midi(0x90, 36, 127, 20);
    Block b = render(64);
    for (int k = 0; k < 20; ++k) ASSERT_EQ(b.at(0, k), 0.0f) << k;
    for (int k = 20; k < 64; ++k) ASSERT_NEAR(b.at(0, k), defaultLevel(), kSumTolerance) << k;
    EXPECT_DOUBLE_EQ(manager_.channel(0).modulation, 10 / 127.0) << "the waiting controllers were handled";
}

TEST_F(VoiceEngineTest, SeventeenthNoteFadesTheOldest) {
    // Seventeen notes on keys 20 to 36 exceed the 16 voices that can sound at full level, so the
    // oldest fades linearly over 64 frames. At k = 32 the sum is 16l + 0.5l.
    for (int key = 20; key < 20 + 17; ++key) manager_.noteOn(0, key, 127, 0);
    EXPECT_EQ(manager_.activeCount(), 17);
    const double l = defaultLevel();
    Block b = render(128);
    for (int k = 0; k < 64; ++k) ASSERT_NEAR(b.at(0, k), 16 * l + l * (1.0 - k / 64.0), kSumTolerance) << k;
    for (int k = 64; k < 128; ++k) ASSERT_NEAR(b.at(0, k), 16 * l, kSumTolerance) << k;
    render(16);
    EXPECT_EQ(manager_.activeCount(), 16);
}

TEST_F(VoiceEngineTest, FadeRunsOnAcrossShortBlocks) {
    // The fade spans three renders of 16, 32 and 16 frames, and its position keeps going from
    // where the last block stopped: frame 16 of `rest` is 32 frames into the fade.
    for (int key = 20; key < 20 + 17; ++key) manager_.noteOn(0, key, 127, 0);
    const double l = defaultLevel();
    Block b = render(16);
    for (int k = 0; k < 16; ++k) ASSERT_NEAR(b.at(0, k), 16 * l + l * (1.0 - k / 64.0), kSumTolerance) << k;
    Block rest = render(32);
    for (int k = 0; k < 32; ++k) ASSERT_NEAR(rest.at(0, k), 16 * l + l * (1.0 - (16 + k) / 64.0), kSumTolerance) << k;
    EXPECT_EQ(manager_.activeCount(), 17) << "the faded voice waits out its 64 frames";
    render(16);
    // The count is checked only after one more one-frame block.
    render(1);
    EXPECT_EQ(manager_.activeCount(), 16);
}

TEST_F(VoiceEngineTest, ThirtyThirdNoteCutsTheOldestWithoutFade) {
    // 33 notes over 16 channels and keys 20 to 41. The 32 voices stay in use, and the oldest note
    // is cut at once instead of fading.
    for (int key = 0; key < 33; ++key) manager_.noteOn(key % 16, 20 + key % 22, 127, 0);
    EXPECT_EQ(manager_.activeCount(), 32);
    const double l = defaultLevel();
    Block b = render(64);
    // 16 voices at full level and 16 fading ones; without the cut it would start at 33.
    EXPECT_NEAR(b.at(0, 0), 32 * l, kSumTolerance);
    // 16 voices at full level plus 16 that fade. At k = 32 that is 16l + 8l = 24l.
    for (int k = 0; k < 64; ++k) ASSERT_NEAR(b.at(0, k), 16 * l + 16 * l * (1.0 - k / 64.0), kSumTolerance) << k;
    Block after = render(8);
    EXPECT_NEAR(after.at(0, 0), 16 * l, kSumTolerance);
}

TEST_F(VoiceEngineTest, SamePadTwiceRingsTwice) {
    // A second hit on the same pad takes a new voice. The first is marked released but keeps
    // sounding, so the sum doubles.
    manager_.noteOn(0, 36, 127, 0);
    Voice* first = manager_.firstPlayingVoice();
    manager_.noteOn(0, 36, 127, 0);
    EXPECT_TRUE(first->released);
    EXPECT_EQ(manager_.activeCount(), 2);
    Block b = render(32);
    EXPECT_NEAR(b.at(0, 10), 2 * defaultLevel(), kSumTolerance);
}

TEST_F(VoiceEngineTest, VelocitySensitivity) {
    // One voice at full velocity scaling: defaultLevel without its 0.75 velocity factor.
    const double full = 0.75 * 0.75 * VoiceManager::kInitialChannelVolume * kDc;
    struct Case {
        float sensitivity;
        int velocity;
        double level;
    };
    const Case cases[] = {
        {0.0f, 1, 0.5 * full}, {0.0f, 127, 0.5 * full}, {1.0f, 127, full}, {1.0f, 64, full * 64 / 127.0},
    };
    for (const Case& c : cases) {
        parameters_.values[PadrackParam::kVelocitySensitivity] = c.sensitivity;
        manager_.noteOn(0, 36, c.velocity, 0);
        Block b = render(8);
        EXPECT_NEAR(b.at(0, 4), c.level, kSumTolerance) << c.sensitivity << " " << c.velocity;
        // Each case must measure exactly one voice.
        manager_.stopAllNow();
    }
}

TEST_F(VoiceEngineTest, TuneChangesSpeedAndOddFramesAreDropped) {
    struct Case {
        float tune;
        int32_t frames;
    };
    // 1000 frames at speed 1, 0.5, 1 (the slow range's top), 2.15 and 1 (the fast range's start).
    const Case cases[] = {{0.5f, 1000}, {0.0f, 2000}, {0.4f, 1000}, {1.0f, 466}, {0.6f, 1000}};
    for (const Case& c : cases) {
        // Pad index 4 is the record for key 70 (short.wav).
        parameters_.values[padTuneParameter(4)] = c.tune;
        // One frame either way: the pitched position accumulates a step that floats round.
        EXPECT_NEAR(soundingFrames(70), c.frames, 1) << "tune " << c.tune;
    }
    parameters_.values[padTuneParameter(4)] = 0.5f;
    // Key 61 plays the 1001-frame file.
    EXPECT_EQ(soundingFrames(61), 1000) << "a sample of 1001 frames plays 1000";
}

TEST_F(VoiceEngineTest, PanAndChannelVolume) {
    // Fully left: the left channel gets twice the centred level and the right gets nothing.
    parameters_.values[padPanParameter(0)] = 0.0f;
    manager_.noteOn(0, 36, 127, 0);
    Block left = render(8);
    EXPECT_NEAR(left.at(0, 0), 2 * defaultLevel(), kSumTolerance);
    EXPECT_EQ(left.at(1, 0), 0.0f);
    manager_.stopAllNow();
    parameters_.values[padPanParameter(0)] = 0.5f;

    // CC 7 at 127 lifts the channel volume from its initial value, which removes the 0.78125
    // factor.
    midi(0xB0, 7, 127);
    manager_.noteOn(0, 36, 127, 0);
    Block loud = render(8);
    EXPECT_NEAR(defaultLevel() / loud.at(0, 0), 0.78125, 1e-6);
    // Volume 0 is sent while the note sounds. The next block must match the note-on level bit for
    // bit.
    midi(0xB0, 7, 0);
    Voice* v = manager_.firstPlayingVoice();
    ASSERT_NE(v, nullptr);
    Block still = render(8);
    EXPECT_EQ(still.at(0, 0), loud.at(0, 0)) << "a sounding voice keeps its note-on level";
}

// Key 70 plays 1000 frames whatever note-offs, sustain or all-notes-off arrive, so the count must
// still be 1000.
TEST_F(VoiceEngineTest, NoteOffsNeverShortenAHit) {
    manager_.noteOn(0, 70, 127, 0);
    midi(0xB0, 64, 127);          // sustain down
    midi(0x80, 70, 0, 10);         // note-off with a delta
    midi(0x90, 70, 0);             // note-on with velocity 0
    midi(0xB0, 64, 0);             // sustain up
    midi(0xB0, 123, 0);            // all notes off
    manager_.allNotesOff();
    int32_t frames = 0;
    for (int i = 0; i < 4; ++i) {
        Block b = render(512);
        for (int32_t k = 0; k < 512; ++k) frames += b.at(0, k) != 0.0f ? 1 : 0;
    }
    EXPECT_EQ(frames, 1000);
}

TEST_F(VoiceEngineTest, HiHatsCutEachOtherWithAShortFade) {
    manager_.noteOn(0, 42, 127, 0);
    // The open hat at frame 10 cuts the closed hat. The closed hat fades over 64 frames, from
    // frame 10 to frame 74, while the open hat plays at full level.
    manager_.noteOn(0, 46, 127, 10);
    const double l = defaultLevel();
    Block b = render(128);
    for (int k = 0; k < 10; ++k) ASSERT_NEAR(b.at(0, k), l, kSumTolerance) << k;
    for (int k = 10; k < 74; ++k) ASSERT_NEAR(b.at(0, k), l + l * (1.0 - (k - 10) / 64.0), kSumTolerance) << k;
    for (int k = 74; k < 128; ++k) ASSERT_NEAR(b.at(0, k), l, kSumTolerance) << k;
    // Only the open hat is left in the group.
    EXPECT_EQ(bank_.voiceGroup(3)->count(), 1);
}

// A voice taken by a newer note fades over 64 frames from that note's frame,
// and the output is the same sample for sample at every block size.
TEST_F(VoiceEngineTest, StealsAndCutsStartAtTheNotesFrame) {
    const double l = defaultLevel();
    // A voice at full level until `from`, then along the 64-frame fade.
    const auto fading = [l](int32_t frame, int32_t from) {
        if (frame < from) return l;
        // At frame - from = 32 this gives l/2, and from 64 frames on it gives 0.
        return frame - from < 64 ? l * (64 - (frame - from)) / 64.0 : 0.0;
    };
    const auto startsAt = [l](int32_t frame, int32_t from) { return frame >= from ? l : 0.0; };
    // Sixteen voices of the long sample from frame 0: the next note steals.
    const auto crowdAnd = [](Hit last) {
        std::vector<Hit> hits;
        // Keys 20 to 35 fill all 16 full-level voices at frame 0.
        for (uint8_t key = 20; key < 36; ++key) hits.push_back({0, key});
        hits.push_back(last);
        return hits;
    };
    struct Case {
        const char* what;
        std::vector<Hit> hits;
        std::function<double(int32_t)> level;
    };
    const Case cases[] = {
        {"closed hat cut by the open hat", {{5, 42}, {40, 46}},
         [&](int32_t f) { return (f < 5 ? 0.0 : fading(f, 40)) + startsAt(f, 40); }},
        {"the two hats sent out of frame order", {{40, 46}, {5, 42}},
         [&](int32_t f) { return (f < 5 ? 0.0 : fading(f, 40)) + startsAt(f, 40); }},
        {"seventeenth note inside a block", crowdAnd({30, 36}),
         [&](int32_t f) { return 15 * l + fading(f, 30) + startsAt(f, 30); }},
        {"seventeenth note on frame 64", crowdAnd({64, 36}),
         [&](int32_t f) { return 15 * l + fading(f, 64) + startsAt(f, 64); }},
        {"a note without a sample steals nothing", crowdAnd({30, 100}), [&](int32_t) { return 16 * l; }},
        {"a note on no pad steals nothing", crowdAnd({30, 80}), [&](int32_t) { return 16 * l; }},
    };
    constexpr int32_t kFrames = 256;
    for (const Case& c : cases) {
        std::vector<float> reference;
        // The first size, one block of 256 frames, sets the reference. Every other size must match
        // it exactly, not merely within tolerance.
        for (int32_t block : {kFrames, 1, 7, 16, 30, 64, 100}) {
            SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(block));
            // Each run starts with no voices and an empty event queue.
            manager_.stopAllNow();
            const std::vector<float> left = play(c.hits, kFrames, block);
            for (int32_t f = 0; f < kFrames; ++f) ASSERT_NEAR(left[f], c.level(f), kSumTolerance) << f;
            if (reference.empty()) {
                reference = left;
            } else {
                EXPECT_EQ(left, reference);
            }
        }
    }
}

TEST_F(VoiceEngineTest, SilentNotesReturnTheirVoice) {
    // Neither note takes a voice: key 100 has no sample, and key 80 belongs to pad 13.
    manager_.noteOn(0, 100, 127, 0);  // no sample
    manager_.noteOn(0, 80, 127, 0);   // pad 13
    EXPECT_EQ(manager_.activeCount(), 0);
    // While a kit loads, no note starts.
    bank_.beginLoad();
    manager_.noteOn(0, 36, 127, 0);
    EXPECT_EQ(manager_.activeCount(), 0) << "no note starts while a kit loads";
    bank_.endLoad();
    manager_.noteOn(0, 36, 127, 0);
    EXPECT_EQ(manager_.activeCount(), 1);
    // The pad reports sounding only once a render has played the voice.
    EXPECT_TRUE(bank_.padSounding(0) == false);
    render(8);
    EXPECT_TRUE(bank_.padSounding(0));
    manager_.stopAllNow();
    EXPECT_EQ(manager_.activeCount(), 0);
    EXPECT_FALSE(bank_.padSounding(0));
}

TEST_F(VoiceEngineTest, ParserKeepsRunningStatusAndDropsOtherMessages) {
    const uint8_t bytes[] = {0x99, 36, 100, 38, 90,   // running status: two note-ons on channel 10
                             0xA9, 40, 100,           // polyphonic pressure clears the status...
                             42, 100,                 // ...so these data bytes are ignored
                             0xB2, 10, 0, 7, 64,      // pan and volume on channel 3 under running status
                             0xE2, 0x00, 0x60,        // pitch bend
                             0xC2, 5,                 // program change
                             0xF8, 44, 100};          // a system message cancels running status
    // Each byte is parsed on its own at frame 0.
    for (uint8_t b : bytes) manager_.parseByte(b, 0);
    // Only the two running-status note-ons sound: the data bytes after 0xA9 and after 0xF8 are
    // dropped.
    EXPECT_EQ(manager_.activeCount(), 2);
    EXPECT_TRUE(manager_.channel(9).keyHeld[36]);
    EXPECT_TRUE(manager_.channel(9).keyHeld[38]);
    EXPECT_FALSE(manager_.channel(9).keyHeld[42]);
    EXPECT_EQ(manager_.channel(9).keyVelocity[38], 90);
    EXPECT_DOUBLE_EQ(manager_.channel(2).pan, 0.0);
    EXPECT_DOUBLE_EQ(manager_.channel(2).volume, 64 / 127.0);
    // A 14-bit bend with LSB 0 and MSB 0x60 is 12288; 12288 / 8192 - 1 = 0.5.
    EXPECT_DOUBLE_EQ(manager_.channel(2).pitchBend, (0x60 << 7) / 8192.0 - 1.0);
    EXPECT_EQ(manager_.channel(2).program, 5);
    EXPECT_EQ(manager_.channel(3).program, 3);
    EXPECT_EQ(manager_.channel(2).controllers[7], 64);

    const uint8_t detuned[3] = {0x90, 50, 100};
    // The detune is given in cents: -50 cents reads back as -0.5 semitones.
    manager_.midiEvent(detuned, 0, -50);
    EXPECT_DOUBLE_EQ(manager_.currentDetuneSemitones(), -0.5);
    // CC 121 (reset all controllers) is sent on channel index 0.
    manager_.parseByte(0xB0, 0);
    manager_.parseByte(121, 0);
    manager_.parseByte(0, 0);
    EXPECT_DOUBLE_EQ(manager_.channel(2).pitchBend, (0x60 << 7) / 8192.0 - 1.0) << "reset only touches its channel";
}

}  // namespace
}  // namespace plug

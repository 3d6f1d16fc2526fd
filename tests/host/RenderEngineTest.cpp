/*
 * Checks how MIDI files and audio are rendered through hosted plug-ins: the event block handed to
 * a plug-in, where RenderEngine places each event within its blocks, the lengths it renders,
 * latency compensation, and the render command's output and exit codes. notesAt turns frame
 * positions into a MidiFile at kRate. loadStarted loads a plug-in by name and starts it at that
 * rate with a given block size. The ClickTest checks expect each note-on to leave velocity / 127
 * on the left and key / 127 on the right at its very frame, so any misplaced event shows as a
 * sample mismatch. Tierpress and Padrack tests skip when those plug-ins are not built, and the
 * command tests write and remove files named after the running test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/AudioFile.h"
#include "host/Commands.h"
#include "host/HostedPlugin.h"
#include "host/MidiEventBlock.h"
#include "host/MidiFile.h"
#include "host/RenderEngine.h"
#include "tests/support/CommandLine.h"

namespace plug::host {
namespace {

// The sample rate every plug-in is started at and that notesAt converts frames with, so frame n
// sits at n / 44100 s.
constexpr double kRate = 44100.0;

using plug::test::runCommand;

struct Note {
    std::size_t frame;
    uint8_t key, velocity;
};

// A sequence whose note-ons fall exactly on the given frames at kRate.
MidiFile notesAt(const std::vector<Note>& notes) {
    // Only note-ons on channel 10 (status 0x99) with no note-offs; messages keep the order given,
    // and the length ends at the latest note rather than the last one listed.
    MidiFile midi;
    for (const Note& n : notes) {
        MidiMessage on;
        on.seconds = static_cast<double>(n.frame) / kRate;
        on.size = 3;
        on.bytes[0] = 0x99;
        on.bytes[1] = n.key;
        on.bytes[2] = n.velocity;
        midi.messages.push_back(on);
        midi.lengthSeconds = std::max(midi.lengthSeconds, on.seconds);
    }
    return midi;
}

// Returns null when the load fails, after marking the test failed, so callers still ASSERT on the
// result.
std::unique_ptr<HostedPlugin> loadStarted(const char* name, int32_t block) {
    std::string error;
    auto plugin = HostedPlugin::load(resolvePluginPath(name), error);
    EXPECT_TRUE(plugin) << error;
    // The engine is handed nothing but the plug-in, so the block size given to start here is how
    // each test picks the size it renders with.
    if (plugin) plugin->start(kRate, block);
    return plugin;
}

TEST(MidiEventBlock, LaysOutTheHostEventsBlock) {
    // Room for three events; a fourth add is refused.
    MidiEventBlock block(3);
    const uint8_t noteOn[3] = {0x90, 60, 100};
    const uint8_t program[2] = {0xC0, 7};
    EXPECT_TRUE(block.add(5, noteOn, 3));
    EXPECT_TRUE(block.add(17, program, 2));
    // Refused without taking a slot, so the next add still fits as the third event.
    EXPECT_FALSE(block.add(1, noteOn, 4));  // a MIDI message has at most three bytes
    EXPECT_TRUE(block.add(0, noteOn, 3));
    EXPECT_FALSE(block.add(0, noteOn, 3));  // full
    EventBlock* b = block.block();
    ASSERT_EQ(b->count, 3);
    const MidiEventRecord* first = b->events[0];
    EXPECT_EQ(first->type, kEventTypeMidi);
    EXPECT_EQ(first->byteSize, static_cast<int32_t>(sizeof(MidiEventRecord)));
    EXPECT_EQ(first->deltaFrames, 5);
    EXPECT_EQ(std::memcmp(first->midiData, noteOn, 3), 0);
    const MidiEventRecord* second = b->events[1];
    EXPECT_EQ(second->deltaFrames, 17);
    EXPECT_EQ(second->midiData[0], 0xC0);
    // A two-byte message leaves the third data byte zero.
    EXPECT_EQ(second->midiData[2], 0);
    // The third pointer sits past the declared two-entry array, as in the ABI.
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(b);
    const MidiEventRecord* third = nullptr;
    // Copied through memcpy from the raw bytes at the events offset plus two pointers, instead of
    // indexing past the declared array.
    std::memcpy(&third, raw + offsetof(EventBlock, events) + 2 * sizeof third, sizeof third);
    EXPECT_EQ(third->deltaFrames, 0);
    // clear empties the block for reuse, and the count drops to zero.
    block.clear();
    EXPECT_EQ(block.block()->count, 0);
}

// Every note-on must sound at exactly its frame, whatever the block size:
// inside a block, on its first and last frame, and in very short blocks.
TEST(RenderEngine, PlacesEventsSampleAccuratelyForEveryBlockSize) {
    // Frames sit on both sides of each block edge tested: 16 and 17 for 17, 511 to 513 for 512,
    // 4095 and 4096 for 4096, with the last pair ending the render.
    const std::vector<Note> notes = {{0, 36, 127},    {1, 38, 100},    {16, 40, 90},     {17, 42, 80},
                                     {511, 44, 70},   {512, 46, 60},   {513, 48, 50},    {1000, 50, 40},
                                     {4095, 52, 30},  {4096, 54, 20},  {10007, 56, 10},  {10008, 58, 1}};
    const MidiFile midi = notesAt(notes);
    // Block 1 puts every event on the first and last frame of its own block; none of the other
    // sizes divides the 10449 frames, so those renders end on a partial block.
    for (int32_t block : {1, 17, 512, 4096}) {
        SCOPED_TRACE(block);
        auto plugin = loadStarted("ClickTest", block);
        ASSERT_TRUE(plugin);
        AudioData out;
        RenderStats stats;
        std::string error;
        RenderEngine engine(*plugin);
        ASSERT_TRUE(engine.renderMidi(midi, 0.01, out, stats, error)) << error;
        ASSERT_EQ(out.channelCount(), 2);
        // The last note at frame 10008 plus a tail of 0.01 s, which is 441 frames at 44.1 kHz.
        EXPECT_EQ(out.frameCount(), 10008u + 441u);
        // One event per note-on, however many blocks the render takes.
        EXPECT_EQ(stats.eventsSent, notes.size());
        // Every frame without a note must come out exactly zero.
        std::vector<float> left(out.frameCount(), 0.0f), right(out.frameCount(), 0.0f);
        for (const Note& n : notes) {
            left[n.frame] = n.velocity / 127.0f;
            right[n.frame] = n.key / 127.0f;
        }
        EXPECT_EQ(out.channels[0], left);
        EXPECT_EQ(out.channels[1], right);
    }
}

TEST(RenderEngine, SendsEveryEventOfACrowdedBlock) {
    // 1000 note-ons inside one 4096-frame block, two of them on one frame.
    std::vector<Note> notes;
    // Frames 0, 4, ... up to 3992 make 999 notes; the extra note with key 61 at frame 0 brings the
    // count to 1000, and stable_sort keeps it after key 60 at that frame.
    for (std::size_t i = 0; i < 999; ++i) notes.push_back({i * 4, 60, 1});
    notes.push_back({0, 61, 1});
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.frame < b.frame; });
    auto plugin = loadStarted("ClickTest", 4096);
    ASSERT_TRUE(plugin);
    AudioData out;
    RenderStats stats;
    std::string error;
    RenderEngine engine(*plugin);
    ASSERT_TRUE(engine.renderMidi(notesAt(notes), 0.0, out, stats, error)) << error;
    EXPECT_EQ(stats.eventsSent, 1000u);
    EXPECT_FLOAT_EQ(out.channels[0][0], 2.0f / 127.0f);  // two clicks summed
    ASSERT_EQ(out.frameCount(), 3993u);  // up to and including the last event's frame
    EXPECT_FLOAT_EQ(out.channels[0][3992], 1.0f / 127.0f);
    // The frame before the last note is silent, so each click fills only its own frame.
    EXPECT_EQ(out.channels[0][3991], 0.0f);
}

TEST(RenderEngine, RefusesRendersBeyondTheLengthLimit) {
    auto plugin = loadStarted("ClickTest", 512);
    ASSERT_TRUE(plugin);
    MidiFile midi = notesAt({{0, 60, 100}});
    // The refusal comes from the declared length alone; the single note sits at frame 0.
    midi.lengthSeconds = RenderEngine::kMaxSeconds + 1.0;
    AudioData out;
    RenderStats stats;
    std::string error;
    RenderEngine engine(*plugin);
    EXPECT_FALSE(engine.renderMidi(midi, 0.0, out, stats, error));
    EXPECT_NE(error.find("limit"), std::string::npos) << error;
}

TEST(RenderEngine, ProcessesAudioWithTailThroughAnEffect) {
    auto plugin = loadStarted("GainTest", 17);
    ASSERT_TRUE(plugin);
    plugin->selectProgram(1);  // gain 0.5, inverted
    AudioData in;
    in.sampleRate = kRate;
    in.channels.assign(1, std::vector<float>(1000));
    for (std::size_t i = 0; i < 1000; ++i) in.channels[0][i] = static_cast<float>(std::sin(0.01 * i));
    AudioData out;
    RenderStats stats;
    std::string error;
    RenderEngine engine(*plugin);
    // Compensation on and a 10 ms tail: 1000 input frames plus 441 tail frames, silent since the
    // input is over; 1000 = 58 * 17 + 14, so the input ends inside a block.
    ASSERT_TRUE(engine.processAudio(in, true, 0.01, out, stats, error)) << error;
    ASSERT_EQ(out.channelCount(), 2);
    ASSERT_EQ(out.frameCount(), 1000u + 441u);
    for (int c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < out.frameCount(); ++i) {
            const float expected = i < 1000 ? -0.5f * in.channels[0][i] : 0.0f;  // mono fed to both inputs
            // Exact equality holds because scaling by -0.5 introduces no rounding in float.
            ASSERT_EQ(out.channels[c][i], expected) << c << " " << i;
        }
    }
    // The statistics must report a positive realtime factor after processing.
    EXPECT_GT(stats.realtimeFactor(), 0.0);
}

// A file shorter than the plug-in's latency comes out whole: the latency is
// rendered past the input, and compensation moves it to the front.
TEST(RenderEngine, AShortFileThroughALatentEffectKeepsItsWholeSignal) {
    if (!std::ifstream(resolvePluginPath("Tierpress")).good()) GTEST_SKIP() << "Tierpress is not built";
    auto plugin = loadStarted("Tierpress", 512);
    ASSERT_TRUE(plugin);
    // The latency the plug-in reports, in frames, must be longer than the whole 441-frame input
    // for this test to mean anything.
    const std::size_t latency = static_cast<std::size_t>(plugin->latency());
    ASSERT_GT(latency, 441u);
    AudioData in;
    in.sampleRate = kRate;
    in.channels.assign(2, std::vector<float>(441));  // 10 ms
    for (auto& channel : in.channels) {
        for (std::size_t i = 0; i < channel.size(); ++i) channel[i] = 0.25f * static_cast<float>(std::sin(0.07 * i));
    }
    // Sum of squares in double, so the ratio below compares the signal's power.
    auto energy = [](const std::vector<float>& x) {
        double sum = 0.0;
        for (float v : x) sum += static_cast<double>(v) * v;
        return sum;
    };
    // Without compensation the output runs latency frames past the input; with it the length
    // matches the input and the delayed signal sits at the front.
    for (const bool compensate : {false, true}) {
        AudioData out;
        RenderStats stats;
        std::string error;
        RenderEngine engine(*plugin);
        ASSERT_TRUE(engine.processAudio(in, compensate, 0.0, out, stats, error)) << error;
        EXPECT_EQ(out.frameCount(), compensate ? 441u : 441u + latency);
        // The straight curves of the default program pass the tone nearly unchanged.
        EXPECT_NEAR(energy(out.channels[0]) / energy(in.channels[0]), 1.0, 0.2) << "compensated " << compensate;
    }
}

// A drum groove rendered in blocks of any size gives the very samples of a
// render in 4096-frame blocks: a voice taken from an older note, or cut by a
// hi-hat of its group, stops at the frame of the note that takes it. Each of
// Padrack's three programs plays its own kit.
TEST(RenderEngine, PadrackGrooveIsTheSameAtEveryBlockSize) {
    if (!std::ifstream(resolvePluginPath("Padrack")).good()) GTEST_SKIP() << "Padrack is not built";
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(MidiFile::read(std::string(PLUG_SOURCE_DIR) + "/demo/groove.mid", midi, error)) << error;
    // Each render loads and starts its own plug-in, so no voice or state carries over from the
    // render before.
    const auto render = [&midi](int32_t program, int32_t block, AudioData& out) {
        auto plugin = loadStarted("Padrack", block);
        ASSERT_TRUE(plugin);
        // Selected while suspended, so the program's kit is loaded by the resume.
        plugin->suspend();
        plugin->selectProgram(program);
        plugin->resume();
        RenderStats stats;
        std::string renderError;
        RenderEngine engine(*plugin);
        // A 2 s tail lets the last hits decay before the comparison.
        ASSERT_TRUE(engine.renderMidi(midi, 2.0, out, stats, renderError)) << renderError;
    };
    for (int32_t program = 0; program < 3; ++program) {
        AudioData reference;
        // ASSERT_NO_FATAL_FAILURE ends the test when an ASSERT inside the lambda fails, since that
        // ASSERT only returns from the lambda.
        ASSERT_NO_FATAL_FAILURE(render(program, 4096, reference));
        ASSERT_EQ(reference.channelCount(), 2);
        // A silent kit would let the comparisons below pass trivially.
        ASSERT_GT(measureLevels(reference).peak, 0.1) << "program " << program << " plays its kit";
        // Sizes that are and are not powers of two, from 32 up to one frame short of the
        // reference's 4096.
        for (int32_t block : {32, 64, 100, 512, 4095}) {
            SCOPED_TRACE("program " + std::to_string(program) + ", block " + std::to_string(block));
            AudioData out;
            ASSERT_NO_FATAL_FAILURE(render(program, block, out));
            ASSERT_EQ(out.channelCount(), 2);
            ASSERT_EQ(out.frameCount(), reference.frameCount());
            std::size_t differing = 0;
            double largest = 0.0;
            // frameCount stands for "no difference found".
            std::size_t first = out.frameCount();
            for (int c = 0; c < 2; ++c) {
                for (std::size_t i = 0; i < out.frameCount(); ++i) {
                    // Compared in double so that any difference, however small, counts; only
                    // identical samples pass.
                    const double difference = std::fabs(double{out.channels[c][i]} - reference.channels[c][i]);
                    if (difference == 0.0) continue;
                    ++differing;
                    largest = std::max(largest, difference);
                    first = std::min(first, i);
                }
            }
            EXPECT_EQ(differing, 0u) << "largest difference " << largest << ", first at frame " << first;
        }
    }
}

class RenderCommandTest : public ::testing::Test {
protected:
    // Files are named after the running test, such as render_ReportsBadInput, so tests never
    // overwrite each other's files.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        base_ = std::string("render_") + info->name();
    }
    void TearDown() override {
        // Removes both files whether or not the test made them; std::remove just returns an error
        // code for a missing file.
        for (const char* suffix : {".mid", ".wav"}) std::remove((base_ + suffix).c_str());
    }
    void writeMidi(const std::vector<uint8_t>& bytes) {
        // Binary mode keeps the bytes exactly as written on every platform.
        std::ofstream(base_ + ".mid", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                               static_cast<std::streamsize>(bytes.size()));
    }
    std::string base_;
};

TEST_F(RenderCommandTest, RendersAFileWithTheGivenBlockSize) {
    // 480 ticks a quarter at 120: tick 48 is 50 ms, frame 2205 at 44.1 kHz.
    writeMidi({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 12,
               0x30, 0x90, 64, 127, 0x00, 0x80, 64, 0, 0x00, 0xFF, 0x2F, 0x00});
    // The header declares division 0x01E0 = 480, and the 12-byte track holds a note-on of key 64
    // at velocity 127 after 0x30 = 48 ticks, its note-off and the end-of-track; with block 100,
    // frame 2205 falls inside the block from 2200 to 2299.
    ASSERT_EQ(runCommand(runRender, {"ClickTest", base_ + ".mid", base_ + ".wav", "--block", "100", "--tail", "0.1"}), 0);
    AudioData out;
    std::string error;
    ASSERT_TRUE(readAudioFile(base_ + ".wav", out, error)) << error;
    ASSERT_EQ(out.channelCount(), 2);
    // 2205 frames up to the note plus 0.1 s of tail, which is 4410 frames.
    ASSERT_EQ(out.frameCount(), 2205u + 4410u);
    for (std::size_t i = 0; i < out.frameCount(); ++i) {
        // Velocity 127 gives a click of exactly 1.0 on the left, and the note-off leaves no
        // sample.
        ASSERT_EQ(out.channels[0][i], i == 2205 ? 1.0f : 0.0f) << i;
    }
}

TEST_F(RenderCommandTest, FindsAProgramByANameThatLooksLikeANumber) {
    if (!std::ifstream(resolvePluginPath("Padrack")).good()) GTEST_SKIP() << "Padrack is not built";
    // Padrack's program 1 is named 909; as an index it would be out of range.
    ASSERT_EQ(runCommand(runRender, {"Padrack", std::string(PLUG_SOURCE_DIR) + "/demo/groove.mid", base_ + ".wav",
                              "--program", "909", "--tail", "0"}),
              0);
    AudioData out;
    std::string error;
    ASSERT_TRUE(readAudioFile(base_ + ".wav", out, error)) << error;
    // A nonzero peak shows the program found by that name loaded and played.
    EXPECT_GT(measureLevels(out).peak, 0.01);
}

// render sets parameters like process: the instrument's volume halved (the
// display name is padded with spaces) plays the groove 6 dB softer.
TEST_F(RenderCommandTest, SetsParametersLikeProcess) {
    if (!std::ifstream(resolvePluginPath("Padrack")).good()) GTEST_SKIP() << "Padrack is not built";
    const std::string groove = std::string(PLUG_SOURCE_DIR) + "/demo/groove.mid";
    std::string error;
    double peaks[2] = {};
    for (int softer = 0; softer < 2; ++softer) {
        std::vector<std::string> words = {"Padrack", groove, base_ + ".wav", "--program", "1", "--tail", "0"};
        if (softer) words.insert(words.end(), {"--param", "volume=0.375"});
        // Both runs write the same .wav, and each is read back before the next run overwrites it.
        ASSERT_EQ(runCommand(runRender, words), 0);
        AudioData out;
        ASSERT_TRUE(readAudioFile(base_ + ".wav", out, error)) << error;
        peaks[softer] = measureLevels(out).peak;
    }
    EXPECT_GT(peaks[0], 0.01);
    // A halved peak is 20 * log10(0.5), about -6.02 dB.
    EXPECT_NEAR(20.0 * std::log10(peaks[1] / peaks[0]), -6.02, 0.1);
}

TEST_F(RenderCommandTest, ReportsBadInput) {
    // A header declaring format 2, which render refuses with exit code 1.
    writeMidi({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 2, 0, 1, 0, 96});
    EXPECT_EQ(runCommand(runRender, {"ClickTest", base_ + ".mid", base_ + ".wav"}), 1);  // format 2
    // Exit code 1 marks a failure while running, here a missing input file.
    EXPECT_EQ(runCommand(runRender, {"ClickTest", "no_such.mid", base_ + ".wav"}), 1);
    // Exit code 2 marks bad usage: a missing output path, a zero block, a negative tail or an
    // unknown option.
    EXPECT_EQ(runCommand(runRender, {"ClickTest", base_ + ".mid"}), 2);
    EXPECT_EQ(runCommand(runRender, {"ClickTest", base_ + ".mid", base_ + ".wav", "--block", "0"}), 2);
    EXPECT_EQ(runCommand(runRender, {"ClickTest", base_ + ".mid", base_ + ".wav", "--tail", "-1"}), 2);
    EXPECT_EQ(runCommand(runRender, {"ClickTest", base_ + ".mid", base_ + ".wav", "--loud"}), 2);
    // A valid format-0 file whose track has no end-of-track, so from here on only the program, the
    // plug-in or the plug-in's kind can make a run fail.
    writeMidi({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0x90, 60, 1});
    // Program 7 is refused for ClickTest.
    EXPECT_EQ(runCommand(runRender, {"ClickTest", base_ + ".mid", base_ + ".wav", "--program", "7"}), 1);
    EXPECT_EQ(runCommand(runRender, {"NoSuchPlugin", base_ + ".mid", base_ + ".wav"}), 1);
    EXPECT_EQ(runCommand(runRender, {"GainTest", std::string(PLUG_SOURCE_DIR) + "/demo/groove.mid", base_ + ".wav"}),
              1);  // an effect plays no MIDI file
    // None of the failed runs leaves an output file behind.
    EXPECT_FALSE(std::ifstream(base_ + ".wav").good());
}

}  // namespace
}  // namespace plug::host

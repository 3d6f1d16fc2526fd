/*
 * Tests for the plug-in host, from one loaded library up to the command-line tool. The lower-level
 * tests load the test plug-ins through HostedPlugin and exercise the plug-in record, state blocks
 * and the two processing entries. The higher-level tests call the run* commands through
 * runCommand, with words as they would be typed, and check exit status, captured output and the
 * files written. A status of 2 marks a bad command line and 1 a failure while doing the work. Each
 * test creates its own files in the working folder and removes them at the end.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/AudioFile.h"
#include "host/Commands.h"
#include "host/HostedPlugin.h"
#include "platform/FileSystem.h"
#include "tests/support/CommandLine.h"

namespace plug::host {
namespace {

using plug::test::runCommand;

// Builds a test signal with channel c holding 0.5·sin(0.01·i + c). Each channel is phase-shifted
// by c, so a swapped or dropped channel changes the values compared. The peak of 0.5 keeps a gain
// of up to 2 inside ±1.
AudioData ramp(int channels, std::size_t frames, double rate) {
    AudioData a;
    a.sampleRate = rate;
    a.channels.assign(channels, std::vector<float>(frames));
    for (int c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < frames; ++i) {
            a.channels[c][i] = static_cast<float>(std::sin(0.01 * i + c)) * 0.5f;
        }
    }
    return a;
}

TEST(HostedPlugin, LoadsTheTestPluginAndDrivesItThroughTheRecord) {
    std::string error;
    auto plugin = HostedPlugin::load(resolvePluginPath("GainTest"), error);
    ASSERT_TRUE(plugin) << error;
    // The loader stores the owning HostedPlugin's address in the record's hostData word, so the
    // record leads back to its host object.
    EXPECT_EQ(plugin->record()->hostData, reinterpret_cast<AbiWord>(plugin.get()));
    EXPECT_EQ(plugin->parameterCount(), 2);
    EXPECT_EQ(plugin->programCount(), 2);
    EXPECT_EQ(plugin->dispatch(kOpIdentify), 0x51644B78);
    EXPECT_EQ(plugin->vendorName(), "Velmora Digital Audio");
    EXPECT_EQ(plugin->parameterName(0), "Gain");
    EXPECT_EQ(plugin->displayName(), "GainTest");
    // The flag starts true so that the assertion below proves text() cleared it rather than left
    // it alone.
    bool overflow = true;
    EXPECT_EQ(plugin->text(kOpParameterText, 0, kMaxDisplayText, &overflow), "0.000000");
    EXPECT_FALSE(overflow);
    EXPECT_EQ(plugin->findParameter("invert"), 1);
    EXPECT_EQ(plugin->findProgram("Half inverted"), 1);
    // The value is set through its display text. The plug-in converts the dB figure back into the
    // normalised value checked on the next line.
    EXPECT_TRUE(plugin->setParameterText(0, "6.0206"));
    EXPECT_NEAR(plugin->parameter(0), 1.0f, 1e-4f);  // +6.02 dB is a linear gain of 2
    // Two instances of one library are independent.
    auto second = HostedPlugin::load(resolvePluginPath("GainTest"), error);
    ASSERT_TRUE(second) << error;
    // The first instance was just set to 1.0, yet this one still reads the default 0.5, so the two
    // hold separate state.
    EXPECT_EQ(second->parameter(0), 0.5f);
}

TEST(HostedPlugin, StateRoundTripThroughTheRecord) {
    std::string error;
    auto a = HostedPlugin::load(resolvePluginPath("GainTest"), error);
    ASSERT_TRUE(a) << error;
    a->setParameter(0, 0.125f);
    // Passing false saves the whole bank rather than one program. For GainTest that bank is
    // exactly 64 bytes.
    const std::vector<uint8_t> bank = a->saveState(false);
    ASSERT_EQ(bank.size(), 64u);
    auto b = HostedPlugin::load(resolvePluginPath("GainTest"), error);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->loadState(bank, false), 0);
    EXPECT_EQ(b->parameter(0), 0.125f);
    EXPECT_EQ(b->saveState(false), bank);
    // A block one byte short of the size the plug-in saves is rejected, and loadState passes on
    // -1.
    EXPECT_EQ(b->loadState(std::vector<uint8_t>(63), false), -1);
    EXPECT_EQ(b->loadState({}, false), 0) << "a missing block never reaches the plug-in";
}

TEST(HostedPlugin, RefusesLibrariesThatAreNotPlugins) {
    struct Case {
        std::string name;
        std::string messagePart;
    };
    const Case cases[] = {
        {"NoSuchPlugin", "no such plug-in file"},
        {"NoMain", "exports no main"},
        {"NullMain", "main answered no plug-in"},
        {"NullDispatch", "without a dispatcher"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto plugin = HostedPlugin::load(resolvePluginPath(c.name), error);
        EXPECT_FALSE(plugin) << c.name;
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
    std::string error;
    // The third argument is the host version reported to the plug-in. With version 0 the load
    // fails even for a library that loads by default.
    EXPECT_FALSE(HostedPlugin::load(resolvePluginPath("GainTest"), error, 0)) << "host version 0";
}

// Without a usable replacing entry, process() still replaces the outputs: it
// clears them and calls the accumulating entry.
TEST(HostedPlugin, ProcessFallsBackToTheAccumulatingEntry) {
    std::string error;
    auto plugin = HostedPlugin::load(resolvePluginPath("GainTest"), error);
    ASSERT_TRUE(plugin) << error;
    // start() gets the sample rate and the largest block size before process() is called with 64
    // frames.
    plugin->start(44100.0, 64);
    plugin->setParameter(0, 0.75f);  // linear gain 1.5
    AudioData input = ramp(2, 64, 44100.0);
    float* in[] = {input.channels[0].data(), input.channels[1].data()};
    struct Case {
        const char* what;
        bool announceReplacing;
        bool keepReplaceEntry;
    };
    const Case cases[] = {{"replacing", true, true}, {"entry missing", true, false}, {"not announced", false, true}};
    // The record is copied so each case can change the flag and entry pointer from the same
    // starting point. It is restored after the loop.
    const PluginRecord original = *plugin->record();
    for (const Case& c : cases) {
        PluginRecord* r = plugin->record();
        // Each case clears or sets only the replace flag and keeps every other bit as the plug-in
        // announced it.
        r->featureFlags = c.announceReplacing ? original.featureFlags | kFlagCanReplace
                                              : original.featureFlags & ~kFlagCanReplace;
        r->replaceEntry = c.keepReplaceEntry ? original.replaceEntry : nullptr;
        // canReplace() is true only when the flag is announced and the entry is present. The
        // second and third cases each lack one of them and take the fallback path.
        EXPECT_EQ(plugin->canReplace(), c.announceReplacing && c.keepReplaceEntry) << c.what;
        // The 7.0 values make the test exact. If the fallback summed into the buffers without
        // clearing them, every sample would be off by 7.
        std::vector<std::vector<float>> out(2, std::vector<float>(64, 7.0f));  // stale contents to be replaced
        float* outPtrs[] = {out[0].data(), out[1].data()};
        plugin->process(in, outPtrs, 64);
        for (int ch = 0; ch < 2; ++ch) {
            for (std::size_t i = 0; i < 64; ++i) {
                // Exact equality holds because gain 1.5 is applied to the same float samples on
                // every path.
                ASSERT_EQ(out[ch][i], 1.5f * input.channels[ch][i]) << c.what << ", channel " << ch << " frame " << i;
            }
        }
    }
    *plugin->record() = original;
}

TEST(CommandSupport, JsonStringsEscapeControlsAndKeepUtf8) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"Gain", "\"Gain\""},
        {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
        {"a\nb\tc\x01\x1f\x7f", "\"a\\nb\\tc\\u0001\\u001f\\u007f\""},
        {"Z\xc3\xbcrich \xe2\x80\x93 \xf0\x9f\x8e\xb9", "\"Z\xc3\xbcrich \xe2\x80\x93 \xf0\x9f\x8e\xb9\""},  // UTF-8 bytes pass through
        {std::string("nul\0in", 6), "\"nul\\u0000in\""},
    };
    for (const Case& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << c.json;
}

TEST(ProcessCommand, RoundTripMatchesTheComputedGainSampleForSample) {
    // 3001 frames fits no tested block size evenly. With --block 7 it gives 428 full blocks and a
    // 5-frame remainder, so the last partial block is checked too.
    const AudioData input = ramp(2, 3001, 48000.0);
    std::string error;
    ASSERT_TRUE(writeWav("host_test_in.wav", input, SampleFormat::Float32, error)) << error;
    struct Case {
        std::vector<std::string> options;
        float gain;
    };
    // Expected gains follow from the options. Program 1 gives -0.5. Gain=0.75 is 2·0.75 = 1.5, and
    // Invert=1 at the default gain gives -1.
    const Case cases[] = {
        {{}, 1.0f},
        {{"--program", "1"}, -0.5f},
        {{"--program", "Half inverted", "--block", "7", "--accumulate"}, -0.5f},
        {{"--param", "Gain=0.75", "--block", "1"}, 1.5f},
        {{"--param-text", "Invert=1", "--compensate-latency"}, -1.0f},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"GainTest", "host_test_in.wav", "host_test_out.wav"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        // The same output file is rewritten on every case and read back in full before the next
        // run.
        ASSERT_EQ(runCommand(runProcess, words), 0);
        AudioData out;
        ASSERT_TRUE(readWav("host_test_out.wav", out, error)) << error;
        ASSERT_EQ(out.channelCount(), 2);
        ASSERT_EQ(out.frameCount(), input.frameCount());
        EXPECT_EQ(out.sampleRate, 48000.0);
        for (int ch = 0; ch < 2; ++ch) {
            for (std::size_t i = 0; i < input.frameCount(); ++i) {
                // The Float32 file keeps samples exact, so each output must equal gain × input bit
                // for bit, with no offset from block boundaries or latency compensation.
                ASSERT_EQ(out.channels[ch][i], c.gain * input.channels[ch][i]) << "frame " << i;
            }
        }
    }
    std::remove("host_test_in.wav");
    std::remove("host_test_out.wav");
}

TEST(ProcessCommand, BadCommandLinesAndFilesFailCleanly) {
    const AudioData input = ramp(1, 100, 44100.0);
    std::string error;
    ASSERT_TRUE(writeWav("host_test_mono.wav", input, SampleFormat::Pcm16, error));
    // Six channels is more than GainTest's two inputs. The file is written for the case that
    // expects refusal.
    ASSERT_TRUE(writeWav("host_test_six.wav", ramp(6, 100, 44100.0), SampleFormat::Pcm16, error));
    // Each case checks afterwards that o.wav does not exist, so any leftover from an earlier run
    // is removed first.
    std::remove("o.wav");
    {
        // This writes a file with a RIFF/WAVE header but declared sizes that do not fit the bytes
        // present, for the readWav failure case.
        std::FILE* f = std::fopen("host_test_garbage.wav", "wb");
        std::fputs("RIFF\xff\xff\xff\x7fWAVEdata\xff\xff\xff\x7f", f);
        std::fclose(f);
    }
    struct Case {
        std::vector<std::string> words;
        int status;
    };
    // Status 2 marks a mistake in the words themselves: a missing argument, a zero block, an
    // unknown option, or a malformed or out-of-range value. Status 1 marks something that fails
    // while running: an unknown name, a missing or bad file, or a plug-in that cannot load or be
    // used.
    const Case cases[] = {
        {{"GainTest"}, 2},
        {{"GainTest", "host_test_mono.wav", "o.wav", "--block", "0"}, 2},
        {{"GainTest", "host_test_mono.wav", "o.wav", "--bogus"}, 2},
        // A malformed or out-of-range value is a bad command line, like --block 0.
        {{"GainTest", "host_test_mono.wav", "o.wav", "--param", "Gain"}, 2},
        {{"GainTest", "host_test_mono.wav", "o.wav", "--param", "Gain=3"}, 2},
        {{"GainTest", "host_test_mono.wav", "o.wav", "--param-text", "Gain"}, 2},
        {{"GainTest", "host_test_mono.wav", "o.wav", "--param", "Nope=0.5"}, 1},
        {{"GainTest", "host_test_mono.wav", "o.wav", "--program", "9"}, 1},
        {{"GainTest", "host_test_mono.wav", "o.wav", "--state", "missing.state"}, 1},
        {{"GainTest", "missing.wav", "o.wav"}, 1},
        {{"GainTest", "host_test_garbage.wav", "o.wav"}, 1},
        {{"NoMain", "host_test_mono.wav", "o.wav"}, 1},
        {{"NullMain", "host_test_mono.wav", "o.wav"}, 1},
        // A latency of 2^31 - 1 samples to compensate is refused, not rendered.
        {{"HugeReports", "host_test_mono.wav", "o.wav", "--compensate-latency"}, 1},
        // An instrument takes no audio file, and channels the effect has no input for are not dropped.
        {{"ClickTest", "host_test_mono.wav", "o.wav"}, 1},
        {{"GainTest", "host_test_six.wav", "o.wav"}, 1},
        // A folder where a file belongs.
        {{"GainTest", ".", "o.wav"}, 1},
        {{"GainTest", "host_test_mono.wav", "o.wav", "--state", "."}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runCommand(runProcess, c.words), c.status) << c.words[0] << " " << c.words.back();
        // Every case fails, so none of them may leave an output file behind, not even a partial
        // one.
        EXPECT_FALSE(std::ifstream("o.wav").good()) << "a failed command wrote its output";
    }
    // These check the other commands' usage and load errors. info needs a plug-in name, and state
    // save needs a file after the plug-in.
    EXPECT_EQ(runCommand(runInfo, {}), 2);
    EXPECT_EQ(runCommand(runInfo, {"NoMain"}), 1);
    EXPECT_EQ(runCommand(runState, {"save", "GainTest"}), 2);
    std::remove("host_test_mono.wav");
    std::remove("host_test_garbage.wav");
    std::remove("host_test_six.wav");
    std::remove("o.wav");
}

// An output that is the input, however it is named, is refused before anything
// is written; --force processes in place, safely, through a temporary file.
TEST(ProcessCommand, AnOutputThatIsTheInputIsRefusedAndTheInputKept) {
    namespace fs = std::filesystem;
    const AudioData input = ramp(2, 500, 44100.0);
    std::string error;
    ASSERT_TRUE(writeWav("host_test_song.wav", input, SampleFormat::Float32, error)) << error;
    // Two spellings of one path, plus a symbolic and a hard link on systems other than Windows,
    // must all be recognised as the input itself.
    std::vector<std::string> sameFiles = {"host_test_song.wav", "./host_test_song.wav"};
#ifndef _WIN32
    fs::remove("host_test_symbolic.wav");
    fs::remove("host_test_hard.wav");
    fs::create_symlink("host_test_song.wav", "host_test_symbolic.wav");
    fs::create_hard_link("host_test_song.wav", "host_test_hard.wav");
    sameFiles.insert(sameFiles.end(), {"host_test_symbolic.wav", "host_test_hard.wav"});
#endif
    auto bytes = [](const char* path) {
        std::vector<uint8_t> b;
        std::string e;
        readFileBytes(path, b, e);
        return b;
    };
    const std::vector<uint8_t> original = bytes("host_test_song.wav");
    for (const std::string& out : sameFiles) {
        EXPECT_EQ(runCommand(runProcess, {"GainTest", "host_test_song.wav", out, "--program", "1"}), 1) << out;
        // The input's bytes are compared whole after each refused run, to show that nothing was
        // written to it.
        EXPECT_EQ(bytes("host_test_song.wav"), original) << out;
    }
    // A folder as the output is refused as well.
    EXPECT_EQ(runCommand(runProcess, {"GainTest", "host_test_song.wav", ".", "--program", "1"}), 1);

    EXPECT_EQ(runCommand(runProcess, {"GainTest", "host_test_song.wav", "host_test_song.wav", "--program", "1",
                                      "--force"}),
              0);
    AudioData processed;
    ASSERT_TRUE(readWav("host_test_song.wav", processed, error)) << error;
    ASSERT_EQ(processed.frameCount(), input.frameCount());
    // With --force the input is replaced by the processed audio. Program 1 scales it by -0.5, and
    // channel 0 is checked against that.
    for (std::size_t i = 0; i < input.frameCount(); ++i) ASSERT_EQ(processed.channels[0][i], -0.5f * input.channels[0][i]);
    // The link files are only made on systems other than Windows. There the remove calls simply
    // find nothing.
    for (const char* f : {"host_test_song.wav", "host_test_symbolic.wav", "host_test_hard.wav"}) fs::remove(f);
}

// Audio files, states and plug-ins named in any script: every name reaches the
// system whole (as UTF-16 on Windows), so nothing is opened, written, compared
// or loaded under a mangled name.
TEST(ProcessCommand, NamesInAnyScriptAreReadWrittenComparedAndLoaded) {
    const std::string folder = u8"host_test_入力 Ελ";
    const std::string in = platform::joinPath(folder, u8"日本語.wav");
    const std::string out = platform::joinPath(folder, u8"выход \U0001F941.wav");
    const std::string state = platform::joinPath(folder, u8"состояние.state");
    // The copied library keeps the platform's own extension, taken from the resolved GainTest
    // path, so it can still be loaded and listed.
    const std::string library =
        platform::joinPath(folder, u8"ゲイン" + platform::fileExtension(resolvePluginPath("GainTest")));
    ASSERT_TRUE(platform::createFolders(folder));
    const AudioData input = ramp(2, 700, 44100.0);
    std::string error;
    ASSERT_TRUE(writeWav(in, input, SampleFormat::Float32, error)) << error;

    // Only program 1 (gain -0.5) is saved as a program block, which --program-state then applies
    // in the process run.
    EXPECT_EQ(runCommand(runState, {"save", "GainTest", state, "--program-only", "--program", "1"}), 0);
    EXPECT_EQ(runCommand(runProcess, {"GainTest", in, out, "--program-state", state}), 0);
    AudioData processed;
    ASSERT_TRUE(readWav(out, processed, error)) << error;
    ASSERT_EQ(processed.frameCount(), input.frameCount());
    for (std::size_t i = 0; i < input.frameCount(); ++i) {
        ASSERT_EQ(processed.channels[1][i], -0.5f * input.channels[1][i]) << "frame " << i;
    }
    // The input under its own name is the same file, and is kept.
    std::vector<uint8_t> before, after;
    ASSERT_TRUE(readFileBytes(in, before, error)) << error;
    // The input passed as its own output is refused with status 1, and the bytes before and after
    // must match.
    EXPECT_EQ(runCommand(runProcess, {"GainTest", in, in}), 1);
    ASSERT_TRUE(readFileBytes(in, after, error)) << error;
    EXPECT_EQ(after, before);

    // A copy of the test plug-in under a Japanese name loads and is listed by it.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readFileBytes(resolvePluginPath("GainTest"), bytes, error)) << error;
    ASSERT_TRUE(writeFileBytes(library, bytes, error)) << error;
    EXPECT_EQ(runCommand(runInfo, {library}), 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(runCommand(runList, {folder}), 0);
    const std::string listed = ::testing::internal::GetCapturedStdout();
    // The search starts at a newline so it finds the start of the copied library's line and not
    // some other text.
    const std::size_t line = listed.find(u8"\nゲイン ");
    ASSERT_NE(line, std::string::npos) << listed;
    // Only the copied library's own line is searched, from its start to the next newline, for its
    // kind and channel counts.
    EXPECT_NE(listed.substr(line, listed.find('\n', line + 1) - line).find("effect      2 in, 2 out"), std::string::npos)
        << listed;
    EXPECT_NE(listed.find(u8"plug-ins in host_test_入力 Ελ"), std::string::npos) << listed;

    for (const std::string& file : {in, out, state, library}) EXPECT_TRUE(platform::removeFile(file)) << file;
    EXPECT_TRUE(platform::filesIn(folder).empty());
    std::filesystem::remove(std::filesystem::u8path(folder));
}

// Every command names a mistake for what it is and answers -h and --help.
TEST(CommandLine, MistakesAreNamedAndHelpIsAnswered) {
    struct Case {
        int (*command)(int, char**);
        std::vector<std::string> words;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {runInfo, {"GainTest", "--jsn"}, 2, "unknown option --jsn"},
        {runInfo, {"GainTest", "--json=1"}, 2, "option --json takes no value"},
        {runInfo, {"-h"}, 0, "usage: plughost info PLUGIN"},
        {runProcess, {"GainTest", "--help"}, 0, "usage: plughost process PLUGIN IN OUT"},
        {runProcess, {"GainTest", "in.wav", "out.wav", "--block"}, 2, "option --block needs a value"},
        {runRender, {"ClickTest", "a.mid", "b.wav", "--rate", "5"}, 2, "--rate wants a number from 8000 to 384000"},
        {runState, {"save", "GainTest", "f", "--program-onl"}, 2, "unknown option --program-onl"},
        {runBench, {"--help"}, 0, "usage: plughost bench PLUGIN"},
        {runValidate, {"GainTest", "--levels", "3"}, 2, "unknown option --levels"},
        {runEditor, {"-h"}, 0, "usage: plughost editor PLUGIN"},
        {runDemo, {"--out"}, 2, "option --out needs a value"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = runCommand(c.command, c.words);
        // The expected message may go to either stream, so both are captured and joined before
        // searching.
        const std::string said = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.words.back();
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

// Every command the tool dispatches answers -h and --help alone, and --help at
// the end of a whole command line, with its own usage on standard output and
// status 0, without doing any of the work; the tool's usage lists it.
TEST(CommandLine, EveryCommandAnswersHelp) {
    struct Case {
        const char* command;
        std::vector<std::string> words;  // a command line that would do work, then --help
        const char* written;             // the file it would write
    };
    const Case cases[] = {
        {"list", {"no_such_folder"}, nullptr},
        {"info", {"GainTest", "--json"}, nullptr},
        {"process", {"GainTest", "help_in.wav", "help_out.wav", "--block", "64"}, "help_out.wav"},
        {"state", {"save", "GainTest", "help.state"}, "help.state"},
        {"validate", {"GainTest", "--level", "1", "--junit", "help.xml"}, "help.xml"},
        {"bench", {"GainTest", "--runs", "1"}, nullptr},
        {"render", {"ClickTest", "help.mid", "help_render.wav"}, "help_render.wav"},
        {"demo", {"--out", "help_demo", "--quick"}, "help_demo"},
        {"editor", {"GainTest", "--png", "help.png"}, "help.png"},
    };
    const std::string toolUsage = host::toolUsage();
    // Every registered command must appear in the tool's usage as an indented name followed by a
    // space, and must have a row in cases. A new command without one fails here.
    for (const Command& command : commands()) {
        const std::string name = command.name;
        EXPECT_NE(toolUsage.find("\n  " + name + " "), std::string::npos) << name << " is missing from " << toolUsage;
        const Case* row = nullptr;
        for (const Case& c : cases) {
            if (name == c.command) row = &c;
        }
        ASSERT_NE(row, nullptr) << "no help case for the command " << name;
        std::vector<std::string> full = row->words;
        full.push_back("--help");
        // Three command lines are tried: --help alone, -h alone, and the full working line with
        // --help at the end.
        for (const std::vector<std::string>& words : {std::vector<std::string>{"--help"}, {"-h"}, full}) {
            // Whatever a command would write is removed first, so the check after the run shows
            // that help did none of the work.
            if (row->written) std::filesystem::remove_all(row->written);
            ::testing::internal::CaptureStdout();
            ::testing::internal::CaptureStderr();
            const int status = runCommand(command.run, words);
            const std::string out = ::testing::internal::GetCapturedStdout();
            const std::string err = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(status, 0) << name << " " << words.front() << ": " << err;
            // rfind with position 0 only matches at the very start, so standard output must begin
            // with the command's usage line.
            EXPECT_EQ(out.rfind("usage: plughost " + name + " ", 0), 0u) << name << " " << words.front() << ": " << out;
            // Help goes to standard output only, so standard error must stay empty.
            EXPECT_EQ(err, "") << name;
            if (row->written) EXPECT_FALSE(std::filesystem::exists(row->written)) << name << " wrote " << row->written;
        }
    }
}

// list shows the plug-ins beside the tool with their kind, and the libraries
// that are no plug-in with the reason; names are found whatever their case.
TEST(ListCommand, ShowsEveryLibraryAndNamesIgnoreCase) {
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(runCommand(runList, {}), 0);
    const std::string listed = ::testing::internal::GetCapturedStdout();
    struct Case {
        const char* line;
    };
    // The columns are padded, so each expected line includes the exact spacing between name, kind
    // and counts.
    for (const Case c : {Case{"GainTest         effect      2 in, 2 out, 2 programs, 2 parameters"},
                         Case{"ClickTest        instrument  0 in, 2 out"},
                         Case{"NoMain           not a plug-in: it exports no main"}}) {
        EXPECT_NE(listed.find(c.line), std::string::npos) << listed;
    }
    // The same file (a case-blind file system answers the name as typed).
    auto lower = [](std::string path) {
        // The char goes through unsigned char before tolower, since a negative char value is
        // undefined there.
        for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return path;
    };
    EXPECT_EQ(lower(resolvePluginPath("gaintest")), lower(resolvePluginPath("GainTest")));
    EXPECT_EQ(runCommand(runInfo, {"GAINTEST"}), 0);
    // An explicit folder that does not exist is a failure (status 1), not a usage error.
    EXPECT_EQ(runCommand(runList, {"no_such_folder"}), 1);
}

// A slip in a plug-in, program or parameter name gets the nearest name.
TEST(CommandLine, SlipsInNamesGetASuggestion) {
    struct Case {
        int (*command)(int, char**);
        std::vector<std::string> words;
        const char* says;
    };
    const Case cases[] = {
        {runInfo, {"GainTst"}, "(did you mean GainTest?)"},
        {runState, {"save", "GainTest", "host_test_slip.state", "--program", "unty"}, "(did you mean Unity?)"},
        {runProcess, {"GainTest", "host_test_slip.wav", "o.wav", "--param", "Gian=0.5"}, "(did you mean Gain?)"},
        {runProcess, {"GainTest", "host_test_slip.wav", "o.wav", "--param", "Qqqqqq=0.5"}, "no parameter Qqqqqq\n"},
    };
    std::string error;
    // The process cases only reach the parameter lookup after the input file reads, so a short
    // valid file is written first.
    ASSERT_TRUE(writeWav("host_test_slip.wav", ramp(2, 10, 44100.0), SampleFormat::Float32, error)) << error;
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runCommand(c.command, c.words), 1);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
    std::remove("host_test_slip.wav");
}

// info shows what each parameter can show: its range, or every text of a
// stepped one, and still the values the program holds.
TEST(InfoCommand, ShowsEachParametersRangeOrTexts) {
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(runCommand(runInfo, {"GainTest"}), 0);
    const std::string text = ::testing::internal::GetCapturedStdout();
    // The displayed text and the normalised value both appear, then a continuous range. The upper
    // end, 6.020599 dB, is gain 2, the value for 1.0.
    EXPECT_NE(text.find("Gain               0.000000 dB       0.500000  from -oo to 6.020599"), std::string::npos)
        << text;
    // A stepped parameter lists all its texts in place of a range.
    EXPECT_NE(text.find("Invert                  off          0.000000  one of: off | on"), std::string::npos) << text;
}

TEST(StateCommand, SaveThenLoadThroughFiles) {
    EXPECT_EQ(runCommand(runState, {"save", "GainTest", "host_test.state", "--program", "1"}), 0);
    EXPECT_EQ(runCommand(runState, {"load", "GainTest", "host_test.state"}), 0);
    EXPECT_EQ(runCommand(runState, {"save", "GainTest", "host_test_program.state", "--program-only"}), 0);
    EXPECT_EQ(runCommand(runState, {"load", "GainTest", "host_test_program.state", "--program-only"}), 0);
    // A program block is not a bank.
    EXPECT_EQ(runCommand(runState, {"load", "GainTest", "host_test_program.state"}), 1);
    std::remove("host_test.state");
    std::remove("host_test_program.state");
}

// A state file names its plug-in and the kind of block: another plug-in's
// state, a damaged header or a file of something else is refused, and a raw
// block of the size the plug-in saves (a file from before the header) is read.
TEST(StateCommand, RefusesStatesThatAreNotThePluginsOwn) {
    ASSERT_EQ(runCommand(runState, {"save", "GainTest", "host_test.state"}), 0);
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(readFileBytes("host_test.state", file, error)) << error;
    ASSERT_GT(file.size(), 20u);
    // The state file starts with a 20-byte header beginning with these four bytes. The plug-in's
    // block follows at offset 20.
    ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "PHST");
    const std::vector<uint8_t> block(file.begin() + 20, file.end());

    std::vector<uint8_t> otherPlugin = file;
    // Byte 8 is part of the header field checked against the loading plug-in, so flipping one bit
    // makes the file belong to another plug-in.
    otherPlugin[8] ^= 1;
    std::vector<uint8_t> damaged = file;
    // Bytes 16 to 19 hold the block size, least significant byte first, as the next test writes
    // them. Changing one bit makes it disagree with the bytes that follow.
    damaged[16] ^= 1;
    std::vector<uint8_t> truncated(file.begin(), file.end() - 1);
    std::vector<uint8_t> longerRaw = block;
    longerRaw.push_back(0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int status;
    };
    const Case cases[] = {
        {"own", file, 0},
        {"raw block of the saved size", block, 0},
        {"another plug-in's", otherPlugin, 1},
        {"damaged size", damaged, 1},
        {"truncated", truncated, 1},
        {"raw block of another size", longerRaw, 1},
        {"random text", std::vector<uint8_t>(300, 'x'), 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFileBytes("host_test_case.state", c.bytes, error)) << error;
        EXPECT_EQ(runCommand(runState, {"load", "GainTest", "host_test_case.state"}), c.status) << c.name;
    }
    std::remove("host_test.state");
    std::remove("host_test_case.state");
}

// A state file whose header is right but whose block is not of a size the
// effect saves (a 1-byte program, a bank one byte long or short) is refused
// by the effect, nothing changes, and plughost says so with status 1.
TEST(StateCommand, EffectsRefuseBlocksOfSizesTheyNeverSave) {
    std::string error;
    for (const char* plugin : {"Tierpress", "Ferrotone", "Overdrive", "Splitcrush"}) {
        for (const bool programOnly : {true, false}) {
            SCOPED_TRACE(std::string(plugin) + (programOnly ? " program" : " bank"));
            std::vector<std::string> save = {"save", plugin, "host_test_effect.state"};
            if (programOnly) save.push_back("--program-only");
            ASSERT_EQ(runCommand(runState, save), 0);
            std::vector<uint8_t> file;
            ASSERT_TRUE(readFileBytes("host_test_effect.state", file, error)) << error;
            // Checking for more than 21 bytes makes the saved block at least 2 bytes, so saved - 1
            // is never zero.
            ASSERT_GT(file.size(), 21u);
            const std::size_t saved = file.size() - 20;
            // Each bad size keeps the real header and rewrites only its size field to match the
            // filled-in block. The header checks then pass, and the plug-in itself is what
            // refuses.
            for (const std::size_t size : {std::size_t(1), saved - 1, saved + 1}) {
                std::vector<uint8_t> bytes(file.begin(), file.begin() + 20);
                bytes.resize(20 + size, 0x41);
                for (int k = 0; k < 4; ++k) bytes[16 + k] = static_cast<uint8_t>(size >> (8 * k));
                ASSERT_TRUE(writeFileBytes("host_test_effect_bad.state", bytes, error)) << error;
                std::vector<std::string> load = {"load", plugin, "host_test_effect_bad.state"};
                if (programOnly) load.push_back("--program-only");
                ::testing::internal::CaptureStderr();
                EXPECT_EQ(runCommand(runState, load), 1) << size << " bytes";
                const std::string said = ::testing::internal::GetCapturedStderr();
                // The message names the size the plug-in refused, so it can be told apart from a
                // header error.
                EXPECT_NE(said.find("the plug-in refused the " + std::to_string(size) + "-byte"), std::string::npos)
                    << said;
            }
            std::vector<std::string> load = {"load", plugin, "host_test_effect.state"};
            if (programOnly) load.push_back("--program-only");
            // After the refusals, the genuine file still loads. The rejected blocks changed
            // nothing that stops a valid one.
            EXPECT_EQ(runCommand(runState, load), 0) << "its own block still loads";
        }
    }
    std::remove("host_test_effect.state");
    std::remove("host_test_effect_bad.state");
}

// Padrack reports the kit it loaded: info shows it, and render prints it before its summary.
TEST(InfoCommand, ShowsTheKitAnInstrumentLoaded) {
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(runCommand(runInfo, {"Padrack"}), 0);
    const std::string text = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("Loaded    kit Compressor.txt: 12 of 12 pads, "), std::string::npos) << text;
    // All 12 pads loaded, so the report ends with zero refused.
    EXPECT_NE(text.find(", 0 refused\n"), std::string::npos) << text;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(runCommand(runInfo, {"Padrack", "--json"}), 0);
    const std::string json = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(json.find("\"loadReport\": \"kit Compressor.txt: 12 of 12 pads"), std::string::npos) << json;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(runCommand(runInfo, {"GainTest", "--json"}), 0);
    // A plug-in that reports nothing still gets the loadReport key, with an empty string.
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("\"loadReport\": \"\""), std::string::npos);
}

TEST(AudioFile, WavRoundTripsInEveryFormat) {
    const AudioData input = ramp(2, 257, 22050.0);
    struct Case {
        SampleFormat format;
        float tolerance;  // quantisation step of the format
    };
    // The tolerance is one quantisation step: 1/(2^23 - 1) for 24-bit and 1/(2^15 - 1) for 16-bit.
    // Float32 must match exactly.
    for (const Case& c : {Case{SampleFormat::Float32, 0.0f}, Case{SampleFormat::Pcm24, 1.0f / 8388607},
                          Case{SampleFormat::Pcm16, 1.0f / 32767}}) {
        std::string error;
        ASSERT_TRUE(writeWav("host_test_rt.wav", input, c.format, error)) << error;
        AudioData out;
        ASSERT_TRUE(readWav("host_test_rt.wav", out, error)) << error;
        ASSERT_EQ(out.frameCount(), 257u);
        EXPECT_EQ(out.sampleRate, 22050.0);
        // Only channel 1 is compared, since its phase offset differs from channel 0 and would show
        // a swap.
        for (std::size_t i = 0; i < 257; ++i) EXPECT_NEAR(out.channels[1][i], input.channels[1][i], c.tolerance);
    }
    std::remove("host_test_rt.wav");
}

}  // namespace
}  // namespace plug::host

namespace plug::host {
namespace {

TEST(EditorCommand, RendersAnEditorOrSaysWhyNot) {
    // No plug-in name is a usage error (2). A plug-in without an editor is a failure (1).
    EXPECT_EQ(runCommand(runEditor, {}), 2);
    EXPECT_EQ(runCommand(runEditor, {"GainTest", "--png", "host_test_editor.png"}), 1) << "no editor";
    ASSERT_EQ(runCommand(runEditor, {"ToolkitTest", "--png", "host_test_editor.png"}), 0);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(readFileBytes("host_test_editor.png", bytes, error)) << error;
    ASSERT_GT(bytes.size(), 24u);
    // A PNG file starts with an 8-byte signature whose bytes 1 to 3 spell PNG. The first chunk's
    // type follows its 4-byte length, at bytes 12 to 15, and must be IHDR.
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
    std::remove("host_test_editor.png");
#ifdef _WIN32
    // On Windows the --do gesture option is refused with status 1.
    EXPECT_EQ(runCommand(runEditor, {"ToolkitTest", "--do", "click:1,1"}), 1) << "gestures are for the Linux build";
#endif
}

}  // namespace
}  // namespace plug::host

namespace plug::host {
namespace {

TEST(HostedPlugin, ProgramNamesWinOverIndices) {
    std::string error;
    auto plugin = HostedPlugin::load(resolvePluginPath("GainTest"), error);
    ASSERT_TRUE(plugin) << error;
    plugin->selectProgram(1);
    // The rename opcode targets the program selected above, so program 1 is now called 0.
    char name[] = "0";
    plugin->dispatch(kOpRenameProgram, 0, 0, name);
    // A name is matched before an index. "0" finds program 1 by name, not program 0 by index.
    EXPECT_EQ(plugin->findProgram("0"), 1) << "the program called 0";
    // No program is named 1, so the text falls back to an index and again gives program 1.
    EXPECT_EQ(plugin->findProgram("1"), 1) << "no program is called 1: an index";
    // Name matching ignores case, so "unity" finds program 0.
    EXPECT_EQ(plugin->findProgram("unity"), 0);
    // GainTest has two programs, so index 2 is out of range and gives -1, as does a name that
    // matches nothing.
    EXPECT_EQ(plugin->findProgram("2"), -1);
    EXPECT_EQ(plugin->findProgram("nothing"), -1);
}

}  // namespace
}  // namespace plug::host

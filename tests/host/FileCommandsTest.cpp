// process and render as file tools: the output's format follows the input,
// standard input and output stream, tails are kept, large files become RF64,
// and every refusal comes before any work with one line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/AudioFile.h"
#include "host/Commands.h"
#include "host/HostedPlugin.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "platform/OutputFile.h"
#include "tests/support/CommandLine.h"

#if defined(PLUG_HAVE_SNDFILE) && !defined(_WIN32)
#include <sndfile.h>
#define HAVE_SNDFILE_HEADER 1
#endif

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace plug::host {
namespace {

namespace fs = std::filesystem;
using plug::test::runCommand;

std::string bytesOf(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

uint32_t word(const std::string& b, std::size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t half(const std::string& b, std::size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

AudioData tone(int channels, std::size_t frames, double rate, float amplitude = 0.5f) {
    AudioData a;
    a.sampleRate = rate;
    a.channels.assign(channels, std::vector<float>(frames));
    for (int c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < frames; ++i) {
            a.channels[c][i] = amplitude * static_cast<float>(std::sin(0.01 * static_cast<double>(i) + c));
        }
    }
    return a;
}

bool built(const char* plugin) { return fs::exists(resolvePluginPath(plugin)); }

// Runs a command in-process with standard error captured.
int runQuietly(int (*command)(int, char**), const std::vector<std::string>& words, std::string& said) {
    ::testing::internal::CaptureStderr();
    const int status = runCommand(command, words);
    said = ::testing::internal::GetCapturedStderr();
    return status;
}

std::string plughostPath() {
    const std::string self = platform::executablePath();
    std::string folder = self.substr(0, self.find_last_of("/\\"));
    return folder.substr(0, folder.find_last_of("/\\") + 1) + "plughost";
}

// plughost as a command, through the emulator that runs this build's
// programs when there is one (qemu for the 32-bit build).
std::vector<std::string> plughostCommand() {
    std::vector<std::string> words;
#ifdef PLUG_HOST_EMULATOR
    const std::string emulator = PLUG_HOST_EMULATOR;
    std::size_t start = 0;
    for (std::size_t bar = emulator.find('|'); start <= emulator.size(); bar = emulator.find('|', start)) {
        const std::string word = emulator.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!word.empty()) words.push_back(word);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
#endif
    words.push_back(plughostPath());
    return words;
}

// The same for a shell command line.
std::string plughostShell() {
    std::string line;
    for (const std::string& word : plughostCommand()) line += (line.empty() ? "'" : " '") + word + "'";
    return line;
}

class FileCommands : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::absolute(std::string("file_commands_") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string at(const std::string& name) const { return (folder / name).string(); }

    fs::path folder;
};

// The output keeps the input's sample format, rate and channels, with a plain
// fmt chunk: a 16-bit mono file through unity gain comes out byte for byte.
TEST_F(FileCommands, TheOutputKeepsTheInputsFormat) {
    std::string error;
    ASSERT_TRUE(writeWav(at("mono16.wav"), tone(1, 1000, 22050.0), SampleFormat::Pcm16, error)) << error;
    ASSERT_EQ(runCommand(runProcess, {"GainTest", at("mono16.wav"), at("out.wav")}), 0);
    const std::string in = bytesOf(at("mono16.wav")), out = bytesOf(at("out.wav"));
    EXPECT_EQ(out, in);
    ASSERT_EQ(out.size(), 44u + 2000u);
    EXPECT_EQ(out.substr(12, 4), "fmt ");
    EXPECT_EQ(word(out, 16), 16u) << "a plain fmt chunk";
    EXPECT_EQ(half(out, 20), 1u);
    EXPECT_EQ(half(out, 22), 1u) << "mono stays mono";
    EXPECT_EQ(word(out, 24), 22050u);
    EXPECT_EQ(half(out, 34), 16u);

    struct Case {
        std::vector<std::string> options;
        uint16_t tag, channels, bits;
    };
    const Case cases[] = {
        {{"--format", "float"}, 3, 1, 32},
        {{"--channels", "2"}, 1, 2, 16},
        {{"--format", "pcm24", "--channels", "2", "--format", "pcm8"}, 1, 2, 8},  // the last --format wins
        {{"--format", "double"}, 3, 1, 64},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"GainTest", at("mono16.wav"), at("out.wav")};
        words.insert(words.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(runCommand(runProcess, words), 0);
        const std::string b = bytesOf(at("out.wav"));
        EXPECT_EQ(half(b, 20), c.tag) << c.options[1];
        EXPECT_EQ(half(b, 22), c.channels) << c.options[1];
        EXPECT_EQ(half(b, 34), c.bits) << c.options[1];
        AudioData back;
        ASSERT_TRUE(readWav(at("out.wav"), back, error)) << error;
        EXPECT_EQ(back.frameCount(), 1000u);
    }
    // Float output: no time stamp anywhere, so two runs give the same bytes.
    ASSERT_EQ(runCommand(runProcess, {"GainTest", at("mono16.wav"), at("a.wav"), "--format", "float"}), 0);
    ASSERT_EQ(runCommand(runProcess, {"GainTest", at("mono16.wav"), at("b.wav"), "--format", "float"}), 0);
    EXPECT_EQ(bytesOf(at("a.wav")), bytesOf(at("b.wav")));
#ifdef HAVE_SNDFILE_HEADER
    for (const char* name : {"a.aiff", "a.flac"}) {
        ASSERT_EQ(runCommand(runProcess, {"GainTest", at("mono16.wav"), at(name)}), 0) << name;
        const std::string first = bytesOf(at(name));
        ASSERT_EQ(runCommand(runProcess, {"GainTest", at("mono16.wav"), at(name)}), 0) << name;
        EXPECT_EQ(bytesOf(at(name)), first) << name;
        AudioData back, original;
        ASSERT_TRUE(readAudioFile(at(name), back, error)) << error;
        ASSERT_TRUE(readAudioFile(at("mono16.wav"), original, error)) << error;
        EXPECT_EQ(back.channels, original.channels) << name << ": 16 bits in, 16 bits out";
    }
#endif
}

// Samples past full scale in an integer output are counted and reported;
// the run still succeeds.
TEST_F(FileCommands, ClippingInAnIntegerOutputIsCounted) {
    AudioData loud;
    loud.sampleRate = 44100.0;
    loud.channels.assign(2, std::vector<float>(100, 0.25f));
    for (std::size_t i = 0; i < 30; ++i) loud.channels[0][i] = 0.75f;  // doubled: 1.5
    loud.channels[1][50] = -0.5f;                                       // doubled: exactly -1, still held
    std::string error;
    ASSERT_TRUE(writeWav(at("loud.wav"), loud, SampleFormat::Pcm16, error)) << error;
    std::string said;
    ASSERT_EQ(runQuietly(runProcess, {"GainTest", at("loud.wav"), at("out.wav"), "--param", "Gain=1"}, said), 0);
    EXPECT_NE(said.find("clipped 30 samples in " + at("out.wav")), std::string::npos) << said;
    AudioData out;
    ASSERT_TRUE(readWav(at("out.wav"), out, error)) << error;
    EXPECT_EQ(out.channels[0][0], 32767.0f / 32768.0f);
    EXPECT_EQ(out.channels[1][50], -1.0f);
    ASSERT_EQ(runQuietly(runProcess, {"GainTest", at("loud.wav"), at("out.wav"), "--param", "Gain=1", "--format",
                                      "float"}, said), 0);
    EXPECT_EQ(said, "");
}

// A file shorter than its header says is read up to its end, with a warning.
TEST_F(FileCommands, ATruncatedInputIsReadWithAWarning) {
    std::string error;
    ASSERT_TRUE(writeWav(at("whole.wav"), tone(2, 1000, 44100.0), SampleFormat::Pcm16, error)) << error;
    const std::string whole = bytesOf(at("whole.wav"));
    std::ofstream(at("cut.wav"), std::ios::binary) << whole.substr(0, 44 + 4 * 600 + 3);
    std::string said;
    ASSERT_EQ(runQuietly(runProcess, {"GainTest", at("cut.wav"), at("out.wav")}, said), 0);
    EXPECT_NE(said.find("warning: " + at("cut.wav") + " is truncated: its header announces 1000 frames, it holds 600"),
              std::string::npos)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    AudioData out;
    ASSERT_TRUE(readWav(at("out.wav"), out, error)) << error;
    EXPECT_EQ(out.frameCount(), 600u);
}

// Processing goes on past the input until the output has been quiet for
// 100 ms (the quiet end is not written), or for --tail seconds: the band
// filters' ringing after a one-frame impulse is kept.
TEST_F(FileCommands, TailsAreKept) {
    if (!built("Splitcrush")) GTEST_SKIP() << "Splitcrush is not built";
    AudioData impulse;
    impulse.sampleRate = 44100.0;
    impulse.channels.assign(2, std::vector<float>(1, 0.0f));
    impulse.channels[0][0] = impulse.channels[1][0] = 0.9f;
    std::string error;
    ASSERT_TRUE(writeWav(at("impulse.wav"), impulse, SampleFormat::Float32, error)) << error;
    ASSERT_EQ(runCommand(runProcess, {"Splitcrush", at("impulse.wav"), at("out.wav")}), 0);
    AudioData out;
    ASSERT_TRUE(readWav(at("out.wav"), out, error)) << error;
    ASSERT_GT(out.frameCount(), 441u) << "the impulse's response is longer than 10 ms";
    const std::size_t last = out.frameCount() - 1;
    EXPECT_GT(std::max(std::fabs(out.channels[0][last]), std::fabs(out.channels[1][last])), 1.0e-6f)
        << "the output ends with its last audible frame";
    EXPECT_LT(out.frameCount(), 30u * 44100u);

    ASSERT_EQ(runCommand(runProcess, {"Splitcrush", at("impulse.wav"), at("fixed.wav"), "--tail", "0.5",
                                      "--compensate-latency"}), 0);
    ASSERT_TRUE(readWav(at("fixed.wav"), out, error)) << error;
    EXPECT_EQ(out.frameCount(), 1u + 22050u);
}

// Standard input and output as "-": the audio streams through pipes, and
// the header of a stream that cannot seek says its length is unknown.
TEST_F(FileCommands, StandardInputAndOutputStream) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX pipes";
#else
    std::string error;
    const AudioData input = tone(2, 5000, 48000.0);
    ASSERT_TRUE(writeWav(at("in.wav"), input, SampleFormat::Float32, error)) << error;
    const std::string command = "cat '" + at("in.wav") + "' | " + plughostShell() +
                                " process GainTest - - --program 1 | cat > '" + at("piped.wav") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string b = bytesOf(at("piped.wav"));
    ASSERT_GT(b.size(), 58u);
    EXPECT_EQ(word(b, 4), 0xFFFFFFFFu) << "RIFF size unknown";
    AudioData out;
    ASSERT_TRUE(readWav(at("piped.wav"), out, error)) << error;
    ASSERT_EQ(out.frameCount(), 5000u);
    for (std::size_t i = 0; i < 5000; ++i) ASSERT_EQ(out.channels[1][i], -0.5f * input.channels[1][i]) << i;

    // Standard output redirected to a file can seek: the sizes are exact.
    const std::string toFile = plughostShell() + " process GainTest '" + at("in.wav") + "' - > '" + at("seek.wav") + "'";
    ASSERT_EQ(std::system(toFile.c_str()), 0) << toFile;
    const std::string s = bytesOf(at("seek.wav"));
    EXPECT_EQ(word(s, 4), s.size() - 8);
#endif
}

// A signal while plughost writes, or a write the file system refuses (a file
// size limit stands in for a full disk), leaves the old output whole and no
// temporary file; the failure is one line and status 1.
TEST_F(FileCommands, InterruptedAndFailedWritesKeepTheOldOutput) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX signals";
#elif defined(PLUG_SANITIZED_BUILD)
    // ThreadSanitizer defers a signal's handler to a point of its choosing, so
    // whether the temporary file is gone when the process ends depends on
    // the machine's load; the plain builds hold the rule.
    GTEST_SKIP() << "a sanitizer defers signal handlers";
#else
    std::string error;
    const AudioData input = tone(2, 20000, 44100.0);
    ASSERT_TRUE(writeWav(at("in.wav"), input, SampleFormat::Pcm16, error)) << error;
    const std::string wav = bytesOf(at("in.wav"));
    std::ofstream(at("out.wav"), std::ios::binary) << "the old take";
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        // plughost reads standard input from a pipe this test holds open, so
        // it is caught in the middle of writing.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(fds[0], STDIN_FILENO);
            close(fds[0]);
            close(fds[1]);
            std::vector<std::string> words = plughostCommand();
            words.insert(words.end(), {"process", "GainTest", "-", at("out.wav"), "--block", "64"});
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());  // the emulator, where there is one, is found on PATH
            _exit(127);
        }
        close(fds[0]);
        ASSERT_EQ(write(fds[1], wav.data(), 44 + 4 * 10000), static_cast<ssize_t>(44 + 4 * 10000));
        bool temporarySeen = false;
        for (int wait = 0; wait < 500 && !temporarySeen; ++wait) {
            temporarySeen = std::distance(fs::directory_iterator(folder), {}) == 3;
            if (!temporarySeen) usleep(10000);
        }
        EXPECT_TRUE(temporarySeen);
        kill(child, signalNumber);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(fds[1]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(bytesOf(at("out.wav")), "the old take");
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 2) << "signal " << signalNumber;
    }
    const std::string limited = "ulimit -f 20; " + plughostShell() + " process GainTest '" + at("in.wav") + "' '" +
                                at("out.wav") + "' 2> '" + at("said.txt") + "'";
    const int status = std::system(limited.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string said = bytesOf(at("said.txt"));
    EXPECT_NE(said.find("cannot write " + at("out.wav") + ": File too large"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(bytesOf(at("out.wav")), "the old take");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 3);
#endif
}

// Everything about the output is checked before any processing: a name
// without a known extension, a missing folder, a name too long, an output
// that is the input; /dev/null is taken and stays a device.
TEST_F(FileCommands, OutputsAreCheckedFirst) {
    std::string error;
    ASSERT_TRUE(writeWav(at("in.wav"), tone(2, 100, 44100.0), SampleFormat::Pcm16, error)) << error;
    struct Case {
        std::string out;
        const char* says;
    };
    const Case cases[] = {
        {at("out.mp3"), "names no format I write (.mp3)"},
        {at("out"), "its name has no extension"},
        {at("missing/out.wav"), "does not exist"},
        {at(std::string(252, 'n') + ".wav"), "longer than the file system allows"},
    };
    for (const Case& c : cases) {
        std::string said;
        EXPECT_EQ(runQuietly(runProcess, {"GainTest", at("in.wav"), c.out}, said), 1) << c.out;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1) << c.out;
    }
#ifndef _WIN32
    ASSERT_EQ(runCommand(runProcess, {"GainTest", at("in.wav"), "/dev/null"}), 0);
    struct stat info {};
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(runCommand(runState, {"save", "GainTest", "/dev/null"}), 0);
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
#endif
}

// A rate the effect cannot run at is refused before processing, with the
// rates it runs at; info shows them.
TEST_F(FileCommands, RatesAnEffectCannotRunAtAreRefused) {
    if (!built("Ferrotone")) GTEST_SKIP() << "Ferrotone is not built";
    std::string error;
    ASSERT_TRUE(writeWav(at("low.wav"), tone(2, 4000, 4000.0), SampleFormat::Pcm16, error)) << error;
    std::string said;
    EXPECT_EQ(runQuietly(runProcess, {"Ferrotone", at("low.wav"), at("out.wav")}, said), 1);
    EXPECT_NE(said.find("does not run at 4000 Hz (it runs from 8000 to 768000 Hz)"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(at("out.wav")));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(runCommand(runInfo, {"Ferrotone"}), 0);
    const std::string info = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(info.find("Rates     8000 to 768000 Hz"), std::string::npos) << info;
}

// An instrument that plays its notes as digital silence (Padrack without its
// kits) is refused, saying where it looked; no output is kept.
TEST_F(FileCommands, AnInstrumentWithoutItsSoundsIsRefused) {
    if (!built("Padrack")) GTEST_SKIP() << "Padrack is not built";
    const fs::path alone = folder / "alone";
    fs::create_directories(alone);
    const fs::path library = alone / fs::path(resolvePluginPath("Padrack")).filename();
    fs::copy_file(resolvePluginPath("Padrack"), library);
    const std::string midi = (fs::path(PLUG_SOURCE_DIR) / "demo" / "groove.mid").string();
    std::string said;
    EXPECT_EQ(runQuietly(runRender, {library.string(), midi, at("out.wav")}, said), 1);
    EXPECT_NE(said.find("as digital silence"), std::string::npos) << said;
    EXPECT_NE(said.find(alone.string()), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(at("out.wav")));
}

// A text the plug-in says it took but ignored is refused.
TEST_F(FileCommands, ParameterTextsAreReadBack) {
    if (!built("Overdrive")) GTEST_SKIP() << "Overdrive is not built";
    std::string error;
    ASSERT_TRUE(writeWav(at("in.wav"), tone(2, 100, 44100.0), SampleFormat::Pcm16, error)) << error;
    std::string said;
    EXPECT_EQ(runQuietly(runProcess, {"Overdrive", at("in.wav"), at("out.wav"), "--param-text", "Drive=nan"}, said), 1);
    EXPECT_NE(said.find("did not take \"nan\" for Drive"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(at("out.wav")));
}

// list loads each library in a child process: one that crashes is named and
// the rest are listed.
TEST_F(FileCommands, ListSurvivesACrashingLibrary) {
#if defined(_WIN32)
    GTEST_SKIP() << "child processes by fork";
#elif defined(PLUG_SANITIZED_BUILD)
    // The sanitizer's handler takes the child's crash and ends the forked copy
    // of this test process its own way; plughost's list in a sanitized build
    // is checked by hand, the crash isolation here in the plain builds.
    GTEST_SKIP() << "a sanitizer owns the crash of a forked test process";
#else
    const fs::path crashing = fs::path(plughostPath()).parent_path() / "test-libraries" / "CrashOnLoad.so";
    ASSERT_TRUE(fs::exists(crashing)) << crashing;
    fs::copy_file(crashing, folder / "CrashOnLoad.so");
    fs::copy_file(resolvePluginPath("GainTest"), folder / "GainTest.so");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(runCommand(runList, {folder.string()}), 0);
    const std::string listed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(listed.find("CrashOnLoad      not a plug-in: it crashed while loading"), std::string::npos) << listed;
    EXPECT_NE(listed.find("GainTest         effect      2 in, 2 out"), std::string::npos) << listed;
    std::string said;
    EXPECT_EQ(runQuietly(runInfo, {(folder / "CrashOnLoad.so").string()}, said), 1);
    EXPECT_NE(said.find("crashed while loading"), std::string::npos) << said;
#endif
}

// The habits of command-line tools: "--" ends the options, command names
// match whatever their case, a library's file name names its plug-in.
TEST_F(FileCommands, CommandLineHabits) {
    std::string error;
    const AudioData input = tone(2, 300, 44100.0);
    // Names that look like options, beside the test (relative names).
    const std::string odd = "--file_commands_odd.wav", dash = "-file_commands_x.wav";
    ASSERT_TRUE(writeWav(odd, input, SampleFormat::Float32, error)) << error;
    EXPECT_EQ(runCommand(runProcess, {"GainTest" + platform::fileExtension(resolvePluginPath("GainTest")), "--program",
                                      "0", "--program", "1", "--", odd, dash}),
              0);
    AudioData out;
    ASSERT_TRUE(readWav(dash, out, error)) << error;
    ASSERT_EQ(out.frameCount(), 300u);
    EXPECT_EQ(out.channels[0][7], -0.5f * input.channels[0][7]) << "the last --program wins";
    fs::remove(odd);
    fs::remove(dash);
#ifndef _WIN32
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"--version"}, 0, "plughost 1."},
        {{"INFO", "GainTest"}, 0, "Plug-in   GainTest"},
        {{"proces"}, 2, "unknown command proces (did you mean process?)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = {"/bin/sh", "-c", "\"$0\" \"$@\" 2>&1"};
        const std::vector<std::string> tool = plughostCommand();
        command.insert(command.end(), tool.begin(), tool.end());
        command.insert(command.end(), c.words.begin(), c.words.end());
        const platform::ChildResult r = platform::runProgram(command, 60.0);
        EXPECT_EQ(r.exitCode, c.status) << c.words[0];
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
#endif
}

// WAV outputs that pass the size a RIFF header counts become RF64 (tried
// here with a small limit); the built-in reader and libsndfile read them.
// AIFF, which cannot, is refused before processing.
TEST_F(FileCommands, LargeOutputsBecomeRf64OrAreRefused) {
    const AudioData input = tone(2, 3000, 44100.0);
    std::vector<const float*> channels = {input.channels[0].data(), input.channels[1].data()};
    struct Case {
        bool known;  // the length is known at the start
    };
    for (const Case c : {Case{true}, Case{false}}) {
        platform::OutputFile file;
        std::string error;
        ASSERT_TRUE(file.open(at("big.wav"), false, error)) << error;
        AudioWriter writer(10000);
        AudioFormat format;
        format.sampleRate = 44100.0;
        ASSERT_TRUE(writer.open(file, format, c.known ? 3000 : -1, c.known, error)) << error;
        ASSERT_TRUE(writer.write(channels.data(), 3000, error)) << error;
        ASSERT_TRUE(writer.finish(error) && file.commit(error)) << error;
        const std::string b = bytesOf(at("big.wav"));
        EXPECT_EQ(b.substr(0, 4), "RF64");
        EXPECT_EQ(b.substr(12, 4), "ds64");
        AudioData back;
        ASSERT_TRUE(readWav(at("big.wav"), back, error)) << error;
        EXPECT_EQ(back.channels, input.channels);
#ifdef HAVE_SNDFILE_HEADER
        SF_INFO info{};
        SNDFILE* f = sf_open(at("big.wav").c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
        EXPECT_EQ(info.frames, 3000);
        std::vector<float> frames(6000);
        EXPECT_EQ(sf_readf_float(f, frames.data(), 3000), 3000);
        EXPECT_EQ(frames[2 * 2999 + 1], input.channels[1][2999]);
        sf_close(f);
#endif
    }
    // Below the limit the same writer gives a plain WAV file.
    platform::OutputFile file;
    std::string error;
    ASSERT_TRUE(file.open(at("small.wav"), false, error)) << error;
    AudioWriter writer(100000);
    AudioFormat format;
    ASSERT_TRUE(writer.open(file, format, -1, false, error)) << error;
    ASSERT_TRUE(writer.write(channels.data(), 3000, error) && writer.finish(error) && file.commit(error)) << error;
    const std::string small = bytesOf(at("small.wav"));
    EXPECT_EQ(small.substr(0, 4), "RIFF");
    EXPECT_EQ(word(small, 4), small.size() - 8);

#ifdef HAVE_SNDFILE_HEADER
    // W64, the other large WAV, is read through libsndfile.
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_W64 | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(at("in.w64").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        std::vector<float> interleaved;
        for (std::size_t i = 0; i < 3000; ++i) {
            interleaved.push_back(input.channels[0][i]);
            interleaved.push_back(input.channels[1][i]);
        }
        EXPECT_EQ(sf_writef_float(f, interleaved.data(), 3000), 3000);
        sf_close(f);
        ASSERT_EQ(runCommand(runProcess, {"GainTest", at("in.w64"), at("from-w64.wav")}), 0);
        AudioData back;
        ASSERT_TRUE(readWav(at("from-w64.wav"), back, error)) << error;
        EXPECT_EQ(back.channels, input.channels);
    }
    // A render 23.5 minutes long at 384 kHz: over 4 GiB, so AIFF is refused at once.
    // One tick a quarter note at 120 bpm: the note comes 2820 ticks (1410 s) in.
    const std::vector<uint8_t> midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 1,
                                       'M', 'T', 'r', 'k', 0, 0, 0, 9,
                                       0x96, 0x04, 0x99, 36, 100, 0x00, 0xFF, 0x2F, 0x00};
    ASSERT_TRUE(writeFileBytes(at("long.mid"), midi, error)) << error;
    std::string said;
    EXPECT_EQ(runQuietly(runRender, {"ClickTest", at("long.mid"), at("long.aiff"), "--rate", "384000"}, said), 1);
    EXPECT_NE(said.find("an AIFF file holds at most 4 GiB"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(at("long.aiff")));
#endif
}

}  // namespace
}  // namespace plug::host

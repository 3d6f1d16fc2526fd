// A plug-in's editor worked through plughost's headless editor, and what a
// listener hears of the state it leaves: the suites of each editor's controls.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "host/AudioFile.h"
#include "host/Commands.h"
#include "tests/support/CommandLine.h"
#include "tests/support/Signals.h"

namespace plug::test {

// The bytes of a file; empty when it cannot be read.
inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    host::readFileBytes(path, bytes, error);
    return bytes;
}

// Works `plugin`'s editor with the scripted `actions` and saves the state it
// leaves in `state`.
inline void editAndSaveState(const std::string& plugin, const std::vector<std::string>& actions,
                             const std::string& state) {
    std::vector<std::string> words = {plugin};
    for (const auto& a : actions) words.insert(words.end(), {"--do", a});
    words.insert(words.end(), {"--save-state", state});
    EXPECT_EQ(runCommand(host::runEditor, words), 0);
}

// The RMS of the difference of two stereo outputs of the same length.
inline double outputDifference(const std::string& output, const std::string& untouchedOutput) {
    host::AudioData before, after;
    std::string error;
    EXPECT_TRUE(host::readWav(untouchedOutput, before, error)) << error;
    EXPECT_TRUE(host::readWav(output, after, error)) << error;
    if (before.channelCount() != 2 || after.channelCount() != 2 || before.frameCount() != after.frameCount()) {
        ADD_FAILURE() << "outputs of different shapes";
        return 0.0;
    }
    std::vector<float> difference;
    for (int c = 0; c < 2; ++c) {
        for (size_t i = 0; i < before.frameCount(); ++i) difference.push_back(after.channels[c][i] - before.channels[c][i]);
    }
    return rmsOf(difference);
}

// Works an effect's editor with the scripted `actions`, saves the state it
// leaves in `state`, plays `input` through the effect with that state into
// `output`, and answers the RMS of the difference from `untouchedOutput`.
inline double differenceAfterEditing(const std::string& plugin, const std::vector<std::string>& actions,
                                     const std::string& state, const std::string& input, const std::string& output,
                                     const std::string& untouchedOutput) {
    editAndSaveState(plugin, actions, state);
    // --tail 0: every output is the input and the latency long, whatever its tail, so outputs line up.
    EXPECT_EQ(runCommand(host::runProcess, {plugin, input, output, "--state", state, "--format", "float", "--tail", "0"}),
              0);
    return outputDifference(output, untouchedOutput);
}

// The same for an instrument, which renders the MIDI file `midi`.
inline double differenceAfterEditingInstrument(const std::string& plugin, const std::vector<std::string>& actions,
                                               const std::string& state, const std::string& midi,
                                               const std::string& output, const std::string& untouchedOutput) {
    editAndSaveState(plugin, actions, state);
    EXPECT_EQ(runCommand(host::runRender, {plugin, midi, output, "--state", state, "--format", "float"}), 0);
    return outputDifference(output, untouchedOutput);
}

struct Tone {
    double hz;
    double amplitude;
};

// The fixture of an effect's controls suite. `Suite` names the plug-in
// (kPlugin) and the three tones of the test signal (kTones), loud enough that
// every control shows in the output. Written once for the suite: the signal,
// the state of the untouched editor and the output with that state.
template <class Suite>
class EffectControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        constexpr double kRate = 44100.0;
        constexpr size_t kFrames = 22050;
        host::AudioData signal;
        signal.sampleRate = kRate;
        signal.channels.assign(2, std::vector<float>(kFrames, 0.0f));
        for (const Tone& tone : Suite::kTones) {
            const std::vector<float> s = sine(kFrames, tone.hz, kRate, tone.amplitude);
            for (size_t i = 0; i < kFrames; ++i) signal.channels[0][i] = signal.channels[1][i] += s[i];
        }
        std::string error;
        ASSERT_TRUE(host::writeWav(input(), signal, host::SampleFormat::Float32, error)) << error;
        // Headless (a picture is asked for): the untouched editor's state.
        ASSERT_EQ(runCommand(host::runEditor, {Suite::kPlugin, "--png", path("default.png"), "--save-state",
                                               defaultState()}),
                  0);
        ASSERT_EQ(runCommand(host::runProcess, {Suite::kPlugin, input(), defaultOutput(), "--state", defaultState(),
                                                "--format", "float", "--tail", "0"}),
                  0);
    }

    static std::string path(const std::string& name) {
        std::string prefix = Suite::kPlugin;
        for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return ::testing::TempDir() + prefix + "_controls_" + name;
    }
    static std::string input() { return path("in.wav"); }
    static std::string defaultState() { return path("default.state"); }
    static std::string defaultOutput() { return path("default.wav"); }
    static std::string statePath(const std::string& name) { return path(name + ".state"); }

    // RMS of the difference between the output with the state an editor
    // session left and the output with the untouched state.
    static double differenceAfter(const std::vector<std::string>& actions, const std::string& name) {
        return differenceAfterEditing(Suite::kPlugin, actions, statePath(name), input(), path(name + ".wav"),
                                      defaultOutput());
    }
};

}  // namespace plug::test

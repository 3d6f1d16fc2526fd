// A plug-in's editor worked through plughost's headless editor, and what a
// listener hears of the state it leaves: the suites of each editor's controls.
#pragma once

#include <gtest/gtest.h>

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
    EXPECT_EQ(runCommand(host::runProcess, {plugin, input, output, "--state", state, "--format", "float"}), 0);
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

}  // namespace plug::test

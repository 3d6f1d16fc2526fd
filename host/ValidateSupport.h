// Building blocks of the validator's checks: the per-check context with its
// seeded random source and findings, guarded audio buffers, a test signal and
// a processing harness that inspects every block.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/HostedPlugin.h"

namespace plug::host {

enum class CheckStatus { Pass, Fail, Warn, Skip };

const char* statusWord(CheckStatus status);

// What a check needs to know about the plug-in before it starts.
struct PluginFacts {
    int32_t inputCount = 0;
    int32_t outputCount = 0;
    int32_t parameterCount = 0;
    int32_t programCount = 0;
    int32_t flags = 0;

    bool isInstrument() const { return (flags & kFlagInstrument) != 0; }
    bool canMono() const { return (flags & kFlagCanMono) != 0; }
    bool canReplace() const { return (flags & kFlagCanReplace) != 0; }
    bool hasStateChunks() const { return (flags & kFlagStateChunks) != 0; }
};

// The channels a host connects (callback 4); the buffers always cover every
// channel the record announces.
struct Layout {
    int32_t inputs;
    int32_t outputs;
    std::string name;
};

// The layouts a plug-in accepts: stereo always, mono and mono-to-stereo when
// it announces mono processing.
std::vector<Layout> layoutsFor(const PluginFacts& facts);

class CheckContext {
public:
    CheckContext(std::string pluginPath, const PluginFacts& facts, uint64_t seed, int level,
                 const std::string& checkKey);

    const std::string& pluginPath() const { return pluginPath_; }
    const PluginFacts& facts() const { return facts_; }
    int level() const { return level_; }
    std::mt19937_64& rng() { return rng_; }
    double uniform(double low, double high);
    int32_t randomInt(int32_t low, int32_t high);  // both ends included

    // A fresh instance; records a failure and answers null when loading fails.
    std::unique_ptr<HostedPlugin> load();
    // A fresh instance opened at the rate and block size and resumed.
    std::unique_ptr<HostedPlugin> start(double sampleRate, int32_t blockSize, const Layout* layout = nullptr);

    // Findings; a check with no failure passes. Only the first few details of
    // each kind are kept so a report stays readable.
    void fail(const std::string& what);
    void warn(const std::string& what);
    void skip(const std::string& why);
    void note(const std::string& info);
    bool failed() const { return failures_ > 0; }
    CheckStatus status() const;
    std::string detail() const;

private:
    void keep(std::vector<std::string>& list, int& count, const std::string& text);

    std::string pluginPath_;
    PluginFacts facts_;
    int level_;
    std::mt19937_64 rng_;
    std::vector<std::string> failureTexts_, warningTexts_, notes_;
    std::string skipReason_;
    int failures_ = 0;
    int warnings_ = 0;
    int noteCount_ = 0;
};

// Per-channel sample buffers with guard samples before and after the frames a
// call may touch; the guards hold a NaN pattern, so a plug-in that reads past
// the end produces non-finite output and one that writes there is caught.
class GuardedBuffers {
public:
    static constexpr int32_t kGuardFrames = 64;

    GuardedBuffers(int32_t channels, int32_t frames);
    int32_t channels() const { return static_cast<int32_t>(pointers_.size()); }
    int32_t frames() const { return frames_; }
    float** pointers() { return pointers_.data(); }
    float* channel(int32_t c) { return pointers_[static_cast<std::size_t>(c)]; }
    const float* channel(int32_t c) const { return pointers_[static_cast<std::size_t>(c)]; }
    void fill(float value);
    // Makes the kGuardFrames samples after `frames` guards as well, so that a
    // call with fewer frames than the capacity has its guard right after them.
    void armAfter(int32_t frames);
    // Describes the first damaged guard sample (before the start, or in the
    // kGuardFrames samples from `frames` on), or answers an empty text.
    std::string damagedGuard(int32_t frames) const;
    std::string damagedGuard() const { return damagedGuard(frames_); }

private:
    int32_t frames_;
    std::vector<std::vector<float>> storage_;
    std::vector<float*> pointers_;
};

// A reproducible test signal: segments of noise, sines, silence, impulses,
// full-scale squares, DC and hot (above full-scale) noise.
class TestSignal {
public:
    TestSignal(uint64_t seed, double sampleRate);
    void generate(float* out, int32_t frames, int32_t channel);

private:
    void nextSegment();

    std::mt19937_64 rng_;
    double sampleRate_;
    int kind_ = 0;
    int32_t remaining_ = 0;
    double amplitude_ = 0.0;
    double phase_[2] = {0.0, 0.0};
    double step_ = 0.0;
};

// Runs blocks through a plug-in and inspects each: guards intact, inputs
// unchanged, connected outputs finite and free of denormals.
class BlockRunner {
public:
    BlockRunner(HostedPlugin& plugin, const Layout& layout, int32_t maxFrames);

    GuardedBuffers& inputs() { return inputs_; }
    GuardedBuffers& outputs() { return outputs_; }
    // Fills the connected inputs from the signal and zeroes the others.
    void fillInputs(TestSignal& signal, int32_t frames);
    void fillInputs(float value, int32_t frames);
    // One call of the accumulating entry, or of HostedPlugin::process (the
    // replacing entry where there is one); answers the first problem found, or
    // an empty text. Replacing starts from NaN outputs, so a frame the plug-in
    // leaves unwritten shows as non-finite output.
    std::string process(int32_t frames, bool accumulate);
    // Largest absolute output sample of the last call on connected channels.
    float peak(int32_t frames) const;

private:
    HostedPlugin& plugin_;
    Layout layout_;
    GuardedBuffers inputs_;
    GuardedBuffers outputs_;
    std::vector<std::vector<float>> inputCopy_;
};

// The values of every parameter of the current program.
std::vector<float> currentValues(HostedPlugin& plugin);
// Fails the check for each parameter whose value differs from the expected
// one by more than a unit round trip may (1e-5) or is not a number.
void compareValues(CheckContext& ctx, const std::vector<float>& expected, const std::vector<float>& actual,
                   const std::string& what);

// Sets every parameter to a random value.
void randomiseParameters(HostedPlugin& plugin, std::mt19937_64& rng);

// MIDI events for one block, kept alive while the plug-in reads them.
class EventList {
public:
    void add(int32_t delta, uint8_t status, uint8_t data1, uint8_t data2, int32_t type = kEventTypeMidi);
    void clear() { records_.clear(); }
    int32_t size() const { return static_cast<int32_t>(records_.size()); }
    // Builds the events block (allocates; do it outside a watched section).
    void prepare();
    // Sends the prepared block with opcode 25; answers the plug-in's answer.
    AbiWord dispatchPrepared(HostedPlugin& plugin);
    AbiWord send(HostedPlugin& plugin) {
        prepare();
        return dispatchPrepared(plugin);
    }

private:
    std::vector<MidiEventRecord> records_;
    std::vector<MidiEventRecord*> pointers_;
    std::vector<unsigned char> block_;
};

std::string formatRate(double rate);

}  // namespace plug::host

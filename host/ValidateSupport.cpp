/*
 * Provides the validator's check machinery. CheckContext seeds its own random generator from the
 * run seed mixed with a hash of the check key, loads and starts plug-in instances, and folds
 * failures, warnings, notes and a skip reason into one status and one detail text. GuardedBuffers
 * surrounds each channel with guard samples, and BlockRunner re-arms them after the frames of
 * every call and inspects them afterwards. BlockRunner also checks that inputs are unchanged and
 * that connected outputs are finite and not denormal. TestSignal fills those inputs from seeded
 * random segments, and EventList packs MIDI records into the event block that the dispatcher
 * sends.
 */
#include "host/ValidateSupport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace plug::host {

namespace {

// Only this many texts of each kind are stored, but the counts include every finding, so detail()
// can report the rest as "and N more".
constexpr int kKeptDetails = 4;
constexpr uint32_t kGuardBits = 0x7FC0DEADu;  // a quiet NaN no arithmetic produces

// The float is built by memcpy so the exact bit pattern survives. isGuard compares bits for the
// same reason, since a NaN is unequal to itself under ==.
float guardValue() {
    float f;
    std::memcpy(&f, &kGuardBits, sizeof f);
    return f;
}

bool isGuard(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits == kGuardBits;
}

// Each byte is mixed into the 64-bit state, so a check key always hashes to the same value and
// different keys give CheckContext different generator streams from one seed.
uint64_t hashText(const std::string& text) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

// The trailing return covers a value outside the four enumerators, which the switch alone would
// leave without a result.
const char* statusWord(CheckStatus status) {
    switch (status) {
        case CheckStatus::Pass: return "pass";
        case CheckStatus::Fail: return "fail";
        case CheckStatus::Warn: return "warn";
        case CheckStatus::Skip: return "skip";
    }
    return "fail";
}

// The first layout clamps each side to stereo, so 4 inputs and 1 output give 2->1. Mono layouts
// are added only for a mono-capable effect with at least one channel on each side, and only when
// they differ from the first. Facts of 2 in and 2 out give 2->2, 1->1 and 1->2. Facts of 1 in and
// 2 out give 1->2 and then 1->1, with no second 1->2.
std::vector<Layout> layoutsFor(const PluginFacts& facts) {
    std::vector<Layout> layouts;
    const int32_t in = std::min<int32_t>(facts.inputCount, 2);
    const int32_t out = std::min<int32_t>(facts.outputCount, 2);
    layouts.push_back({in, out, std::to_string(in) + "->" + std::to_string(out)});
    if (facts.canMono() && !facts.isInstrument() && facts.inputCount >= 1 && facts.outputCount >= 1) {
        if (in != 1 || out != 1) layouts.push_back({1, 1, "1->1"});
        if (out >= 2 && in != 1) layouts.push_back({1, 2, "1->2"});
    }
    return layouts;
}

// The rate is rounded to whole hertz, so 44100.4 gives "44100 Hz"; snprintf truncates any text
// longer than the 32-byte buffer.
std::string formatRate(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f Hz", rate);
    return text;
}

// XORing the run seed with the key hash makes each check reproducible on its own. Rerunning one
// check with the same seed replays the same draws whichever checks ran before it.
CheckContext::CheckContext(std::string pluginPath, const PluginFacts& facts, uint64_t seed, int level,
                           const std::string& checkKey)
    : pluginPath_(std::move(pluginPath)), facts_(facts), level_(level), rng_(seed ^ hashText(checkKey)) {}

double CheckContext::uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(rng_);
}

// Both ends are inclusive, and low must not exceed high.
int32_t CheckContext::randomInt(int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(rng_);
}

// A load error becomes a recorded failure, so callers only need to test the returned pointer.
std::unique_ptr<HostedPlugin> CheckContext::load() {
    std::string error;
    auto plugin = HostedPlugin::load(pluginPath_, error);
    if (!plugin) fail("cannot load: " + error);
    return plugin;
}

// The pins are set before start, so the plug-in starts with the layout it will process; with no
// layout, no pin call is made.
std::unique_ptr<HostedPlugin> CheckContext::start(double sampleRate, int32_t blockSize, const Layout* layout) {
    auto plugin = load();
    if (!plugin) return nullptr;
    if (layout) plugin->setConnectedPins(layout->inputs, layout->outputs);
    plugin->start(sampleRate, blockSize);
    return plugin;
}

// The count is raised before the size test, so it keeps growing past kKeptDetails: six failures
// keep four texts and a count of six.
void CheckContext::keep(std::vector<std::string>& list, int& count, const std::string& text) {
    ++count;
    if (static_cast<int>(list.size()) < kKeptDetails) list.push_back(text);
}

void CheckContext::fail(const std::string& what) { keep(failureTexts_, failures_, what); }
void CheckContext::warn(const std::string& what) { keep(warningTexts_, warnings_, what); }
void CheckContext::note(const std::string& info) { keep(notes_, noteCount_, info); }
// Only the latest reason is kept. A later skip replaces an earlier one and adds nothing to any
// count.
void CheckContext::skip(const std::string& why) { skipReason_ = why; }

// A failure outranks a skip, and a skip outranks warnings, so a check that skipped after failing
// still reports Fail.
CheckStatus CheckContext::status() const {
    if (failures_ > 0) return CheckStatus::Fail;
    if (!skipReason_.empty()) return CheckStatus::Skip;
    if (warnings_ > 0) return CheckStatus::Warn;
    return CheckStatus::Pass;
}

// Only the texts of the kind that decided the status are shown. With six failures the text is the
// four kept ones joined by "; " plus "; and 2 more". A pass with no notes gives an empty text.
std::string CheckContext::detail() const {
    auto join = [](const std::vector<std::string>& list, int count) {
        std::string text;
        for (const std::string& s : list) text += (text.empty() ? "" : "; ") + s;
        if (count > static_cast<int>(list.size())) {
            text += "; and " + std::to_string(count - static_cast<int>(list.size())) + " more";
        }
        return text;
    };
    switch (status()) {
        case CheckStatus::Fail: return join(failureTexts_, failures_);
        case CheckStatus::Skip: return skipReason_;
        case CheckStatus::Warn: return join(warningTexts_, warnings_);
        case CheckStatus::Pass: return join(notes_, noteCount_);
    }
    return {};
}

// Each channel holds frames plus kGuardFrames guards on both sides, and its pointer starts after
// the front guard. With frames 512 a channel holds 640 floats and the pointer addresses index 64.
// A negative channel count gives no channels. The inner vectors are never resized afterwards, so
// the stored pointers stay valid.
GuardedBuffers::GuardedBuffers(int32_t channels, int32_t frames) : frames_(frames) {
    storage_.resize(static_cast<std::size_t>(std::max<int32_t>(channels, 0)));
    for (auto& s : storage_) {
        s.assign(static_cast<std::size_t>(frames + 2 * kGuardFrames), guardValue());
        pointers_.push_back(s.data() + kGuardFrames);
    }
}

void GuardedBuffers::fill(float value) {
    for (float* p : pointers_) std::fill(p, p + frames_, value);
}

// Only the part of the next kGuardFrames that lies inside capacity is re-armed, because the
// constructor's tail guard lies beyond it. For capacity 512 and 500 frames, indices 500 to 511
// become guards, and the 64 original tail guards follow.
void GuardedBuffers::armAfter(int32_t frames) {
    const int32_t from = std::min(frames, frames_);
    const int32_t to = std::min(from + kGuardFrames, frames_);
    for (float* p : pointers_) std::fill(p + from, p + to, guardValue());
}

// The front scan runs from the outermost guard inward, so it reports the farthest damaged sample:
// a write only at storage index 63 reads as "1 samples before". Behind the frames, the first
// changed sample at position frames reads as "1 samples past".
std::string GuardedBuffers::damagedGuard(int32_t frames) const {
    frames = std::min(frames, frames_);
    for (std::size_t c = 0; c < storage_.size(); ++c) {
        const std::vector<float>& s = storage_[c];
        for (int32_t i = 0; i < kGuardFrames; ++i) {
            if (!isGuard(s[static_cast<std::size_t>(i)])) {
                return "channel " + std::to_string(c) + " written " + std::to_string(kGuardFrames - i) +
                       " samples before its start";
            }
        }
        // Since frames is already capped at frames_, this is always frames + kGuardFrames, which
        // ends at the last stored sample when frames equals capacity.
        const int32_t end = std::min(frames + kGuardFrames, frames_ + kGuardFrames);
        for (int32_t i = frames; i < end; ++i) {
            if (!isGuard(s[static_cast<std::size_t>(kGuardFrames + i)])) {
                return "channel " + std::to_string(c) + " written " + std::to_string(i - frames + 1) +
                       " samples past its end";
            }
        }
    }
    return {};
}

TestSignal::TestSignal(uint64_t seed, double sampleRate) : rng_(seed), sampleRate_(sampleRate) {}

// Each segment draws one of eight kinds, a length of 64 to 8192 frames, an amplitude, and a
// frequency from 20 Hz to rate/2.2. At 48000 Hz the top frequency is about 21818 Hz, and the step
// is 2*pi*hz/rate radians per frame.
void TestSignal::nextSegment() {
    kind_ = std::uniform_int_distribution<int>(0, 7)(rng_);
    remaining_ = std::uniform_int_distribution<int32_t>(64, 8192)(rng_);
    amplitude_ = std::uniform_real_distribution<double>(0.01, 1.0)(rng_);
    const double hz = std::uniform_real_distribution<double>(20.0, sampleRate_ / 2.2)(rng_);
    step_ = 2.0 * 3.14159265358979323846 * hz / sampleRate_;
}

// Each channel parity keeps its own phase, while kind, amplitude and step are shared. Callers must
// ask for channel 0 before the other channels of the same block.
void TestSignal::generate(float* out, int32_t frames, int32_t channel) {
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    double& phase = phase_[channel & 1];
    for (int32_t i = 0; i < frames; ++i) {
        // Both channels of a frame come from one segment: the caller asks for
        // channel 0 and then channel 1 of the same block, so the segment
        // advances only with channel 0.
        if (channel == 0 && remaining_-- <= 0) nextSegment();
        double v = 0.0;
        switch (kind_) {
            case 0: v = amplitude_ * noise(rng_); break;
            case 1: v = amplitude_ * std::sin(phase += step_); break;
            case 2: v = 0.0; break;
            // Impulses follow the index within this call, so their spacing restarts with every
            // block instead of running on across blocks.
            case 3: v = (i % 97 == 0) ? amplitude_ : 0.0; break;
            // The square wave ignores amplitude and is always full scale.
            case 4: v = std::sin(phase += step_) >= 0.0 ? 1.0 : -1.0; break;
            // Hot noise ignores amplitude and reaches up to twice full scale.
            case 5: v = 2.0 * noise(rng_); break;
            // DC takes opposite signs per channel; every channel other than 0 gets the negative
            // value.
            case 6: v = channel == 0 ? amplitude_ * 0.5 : -amplitude_ * 0.5; break;
            default: v = amplitude_ * (0.7 * std::sin(phase += step_) + 0.3 * noise(rng_)); break;
        }
        // Wrapping the phase once it passes 1e6 keeps the sine argument small, so double precision
        // does not coarsen the waveform. fmod keeps the phase within one period, so the sine
        // continues without a jump.
        if (phase > 1e6) phase = std::fmod(phase, 2.0 * 3.14159265358979323846);
        out[i] = static_cast<float>(v);
    }
}

// Both sides get at least two channels even for a mono plug-in, so the stereo layouts always have
// buffers. inputCopy_ may use inputs_.channels() here because inputs_ is declared before it.
BlockRunner::BlockRunner(HostedPlugin& plugin, const Layout& layout, int32_t maxFrames)
    : plugin_(plugin),
      layout_(layout),
      inputs_(std::max<int32_t>(plugin.inputCount(), 2), maxFrames),
      outputs_(std::max<int32_t>(plugin.outputCount(), 2), maxFrames),
      inputCopy_(static_cast<std::size_t>(inputs_.channels()), std::vector<float>(static_cast<std::size_t>(maxFrames))) {}

// Channels past the layout's inputs are zeroed rather than left as guards. Channels reach the
// signal in ascending order, which keeps TestSignal's segment advance aligned. frames must not
// exceed the capacity given to the constructor.
void BlockRunner::fillInputs(TestSignal& signal, int32_t frames) {
    for (int32_t c = 0; c < inputs_.channels(); ++c) {
        float* p = inputs_.channel(c);
        if (c < layout_.inputs) {
            signal.generate(p, frames, c);
        } else {
            std::fill(p, p + frames, 0.0f);
        }
    }
    inputs_.armAfter(frames);
}

void BlockRunner::fillInputs(float value, int32_t frames) {
    for (int32_t c = 0; c < inputs_.channels(); ++c) {
        float* p = inputs_.channel(c);
        std::fill(p, p + frames, c < layout_.inputs ? value : 0.0f);
    }
    inputs_.armAfter(frames);
}

// The call snapshots the inputs, fills the outputs, re-arms the guards and calls one entry. It
// then checks, in order: output guards, input guards, bit-exact inputs, and each connected output
// sample. The accumulate pattern repeats every 7 frames from -0.25 through 0 to 0.25 (i%7 of 0
// gives -0.25, 3 gives 0).
std::string BlockRunner::process(int32_t frames, bool accumulate) {
    for (int32_t c = 0; c < inputs_.channels(); ++c) {
        std::copy(inputs_.channel(c), inputs_.channel(c) + frames, inputCopy_[static_cast<std::size_t>(c)].begin());
    }
    for (int32_t c = 0; c < outputs_.channels(); ++c) {
        float* p = outputs_.channel(c);
        if (accumulate) {
            for (int32_t i = 0; i < frames; ++i) p[i] = 0.25f * static_cast<float>((i % 7) - 3) / 3.0f;
        } else {
            std::fill(p, p + frames, std::nanf(""));
        }
    }
    // The guards are re-armed right after this call's frames on both sides, so a block shorter
    // than capacity still catches a write or read one sample past its end.
    outputs_.armAfter(frames);
    inputs_.armAfter(frames);
    if (accumulate) {
        plugin_.processAdd(inputs_.pointers(), outputs_.pointers(), frames);
    } else {
        plugin_.process(inputs_.pointers(), outputs_.pointers(), frames);
    }
    // The label names the entry that ran. With accumulate false and no replace flag, the call is
    // reported as "accumulating".
    const char* entry = accumulate || !plugin_.canReplace() ? "accumulating" : "replacing";
    std::string damage = outputs_.damagedGuard(frames);
    if (!damage.empty()) return std::string(entry) + ": output " + damage;
    damage = inputs_.damagedGuard(frames);
    if (!damage.empty()) return std::string(entry) + ": input " + damage;
    for (int32_t c = 0; c < inputs_.channels(); ++c) {
        // memcmp compares bits, so a NaN input equals itself and -0 differs from +0; any rewrite
        // of an input sample therefore counts as a change.
        if (!std::equal(inputs_.channel(c), inputs_.channel(c) + frames, inputCopy_[static_cast<std::size_t>(c)].begin(),
                        [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; })) {
            return std::string(entry) + ": input channel " + std::to_string(c) + " changed";
        }
    }
    // Only connected outputs are inspected. Unconnected ones start as NaN in replacing mode and
    // would fail here unless the plug-in wrote them.
    const int32_t connected = std::min(layout_.outputs, outputs_.channels());
    for (int32_t c = 0; c < connected; ++c) {
        const float* p = outputs_.channel(c);
        for (int32_t i = 0; i < frames; ++i) {
            if (!std::isfinite(p[i])) {
                return std::string(entry) + ": output channel " + std::to_string(c) + " frame " + std::to_string(i) +
                       " is not finite";
            }
            if (std::fpclassify(p[i]) == FP_SUBNORMAL) {
                return std::string(entry) + ": output channel " + std::to_string(c) + " frame " + std::to_string(i) +
                       " is denormal";
            }
        }
    }
    return {};
}

// Reads what the last process call left. frames should match that call, because samples beyond it
// are stale or guards.
float BlockRunner::peak(int32_t frames) const {
    float peak = 0.0f;
    const int32_t connected = std::min(layout_.outputs, outputs_.channels());
    for (int32_t c = 0; c < connected; ++c) {
        const float* p = outputs_.channel(c);
        for (int32_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(p[i]));
    }
    return peak;
}

std::vector<float> currentValues(HostedPlugin& plugin) {
    std::vector<float> v;
    for (int32_t i = 0; i < plugin.parameterCount(); ++i) v.push_back(plugin.parameter(i));
    return v;
}

// Only the common prefix is compared, so a length mismatch raises no failure by itself. Expected
// 0.5 with actual 0.500004 passes, and 0.50002 fails.
void compareValues(CheckContext& ctx, const std::vector<float>& expected, const std::vector<float>& actual,
                   const std::string& what) {
    for (std::size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
        // Values may pass through the plug-in's own units and back.
        if (!(std::fabs(expected[i] - actual[i]) <= 1e-5f)) {
            ctx.fail(what + ": parameter " + std::to_string(i) + " is " + std::to_string(actual[i]) + ", expected " +
                     std::to_string(expected[i]));
        }
    }
}

// Values are drawn in index order, so the same generator state gives the same settings for
// plug-ins with the same parameter count.
void randomiseParameters(HostedPlugin& plugin, std::mt19937_64& rng) {
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int32_t i = 0; i < plugin.parameterCount(); ++i) plugin.setParameter(i, value(rng));
}

void EventList::add(int32_t delta, uint8_t status, uint8_t data1, uint8_t data2, int32_t type) {
    // Value-initialised, so every field not set below is zero.
    MidiEventRecord r{};
    r.type = type;
    r.byteSize = static_cast<int32_t>(sizeof(MidiEventRecord));
    r.deltaFrames = delta;
    r.midiData[0] = status;
    r.midiData[1] = data1;
    r.midiData[2] = data2;
    records_.push_back(r);
}

// Must run after the last add and before dispatching: the pointers address elements of records_,
// and they go stale if records_ grows again. The zero-filled block is a header followed by the
// pointer array, sized for at least two pointers. With three events it holds the header, three
// pointers and a count of 3.
void EventList::prepare() {
    pointers_.clear();
    for (MidiEventRecord& r : records_) pointers_.push_back(&r);
    const std::size_t header = offsetof(EventBlock, events);
    block_.assign(header + sizeof(MidiEventRecord*) * std::max<std::size_t>(pointers_.size(), 2), 0);
    EventBlock* block = reinterpret_cast<EventBlock*>(block_.data());
    block->count = static_cast<int32_t>(pointers_.size());
    if (!pointers_.empty()) {
        std::memcpy(block_.data() + header, pointers_.data(), sizeof(MidiEventRecord*) * pointers_.size());
    }
}

// Sends whatever the last prepare built, so prepare must come first.
AbiWord EventList::dispatchPrepared(HostedPlugin& plugin) {
    return plugin.dispatch(kOpEvents, 0, 0, block_.data());
}

}  // namespace plug::host

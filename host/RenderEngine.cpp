#include "host/RenderEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "host/MidiEventBlock.h"

namespace plug::host {

namespace {

using Clock = std::chrono::steady_clock;

// Block buffers for one processing call, sized once.
struct BlockBuffers {
    BlockBuffers(int inputs, int outputs, int32_t frames)
        : in(std::max(inputs, 1), std::vector<float>(frames, 0.0f)),
          out(std::max(outputs, 1), std::vector<float>(frames, 0.0f)) {
        for (auto& b : in) inPtrs.push_back(b.data());
        for (auto& b : out) outPtrs.push_back(b.data());
    }
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;
};

// Frames that cover `seconds`; rounding noise in the product adds no frame.
std::size_t framesCovering(double seconds, double rate) {
    return static_cast<std::size_t>(std::max(0.0, std::ceil(seconds * rate - 1e-6)));
}

bool checkLength(double seconds, double rate, std::size_t& frames, std::string& error) {
    if (!(seconds >= 0.0) || seconds > RenderEngine::kMaxSeconds) {
        error = "the render would last " + std::to_string(seconds) + " s; the limit is " +
                std::to_string(static_cast<int>(RenderEngine::kMaxSeconds)) + " s";
        return false;
    }
    frames = framesCovering(seconds, rate);
    return true;
}

}  // namespace

SignalLevels measureLevels(const AudioData& audio) {
    SignalLevels levels;
    double sum = 0.0;
    std::size_t count = 0;
    for (const auto& channel : audio.channels) {
        for (float v : channel) {
            const double a = std::fabs(static_cast<double>(v));
            levels.peak = std::max(levels.peak, a);
            sum += a * a;
        }
        count += channel.size();
    }
    levels.rms = count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
    return levels;
}

double levelDb(double linear) { return linear > 1e-10 ? 20.0 * std::log10(linear) : -200.0; }

bool RenderEngine::renderMidi(const MidiFile& midi, double tailSeconds, AudioData& out, RenderStats& stats,
                              std::string& error) {
    const double rate = plugin_.sampleRate();
    const int32_t block = plugin_.blockSize();
    const int outputs = plugin_.outputCount();
    if (outputs < 1) {
        error = "the plug-in has no outputs";
        return false;
    }
    std::size_t total = 0;
    if (!(tailSeconds >= 0.0) || !checkLength(midi.lengthSeconds + tailSeconds, rate, total, error)) {
        if (error.empty()) error = "the tail must not be negative";
        return false;
    }

    // Frame of each message, in time order (the render reaches at least one
    // frame past the last); the most messages in one block size the events block.
    struct Timed {
        std::size_t frame;
        const MidiMessage* message;
    };
    std::vector<Timed> timed;
    timed.reserve(midi.messages.size());
    for (const MidiMessage& m : midi.messages) {
        if (!(m.seconds >= 0.0) || m.seconds > kMaxSeconds) {
            error = "a MIDI event lies outside the " + std::to_string(static_cast<int>(kMaxSeconds)) +
                    " s a render may last";
            return false;
        }
        timed.push_back({static_cast<std::size_t>(std::llround(m.seconds * rate)), &m});
        total = std::max(total, timed.back().frame + 1);
    }
    std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) { return a.frame < b.frame; });
    std::size_t capacity = 0, run = 0, runBlock = 0;
    for (std::size_t i = 0; i < timed.size(); ++i) {
        const std::size_t b = timed[i].frame / static_cast<std::size_t>(block);
        run = (i > 0 && b == runBlock) ? run + 1 : 1;
        runBlock = b;
        capacity = std::max(capacity, run);
    }
    MidiEventBlock events(capacity);

    BlockBuffers buffers(plugin_.inputCount(), outputs, block);
    out = AudioData();
    out.sampleRate = rate;
    out.channels.assign(outputs, std::vector<float>(total, 0.0f));
    stats = RenderStats();
    std::size_t next = 0;
    for (std::size_t pos = 0; pos < total; pos += static_cast<std::size_t>(block)) {
        const int32_t n = static_cast<int32_t>(std::min<std::size_t>(block, total - pos));
        events.clear();
        while (next < timed.size() && timed[next].frame < pos + static_cast<std::size_t>(n)) {
            const MidiMessage& m = *timed[next].message;
            events.add(static_cast<int32_t>(timed[next].frame - pos), m.bytes, m.size);
            ++next;
        }
        for (auto& b : buffers.out) std::fill(b.begin(), b.end(), 0.0f);
        plugin_.transport().samplePosition = static_cast<double>(pos);
        const auto start = Clock::now();
        if (events.size() > 0) plugin_.dispatch(kOpEvents, 0, 0, events.block());
        plugin_.process(buffers.inPtrs.data(), buffers.outPtrs.data(), n);
        stats.processSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        stats.eventsSent += events.size();
        for (int c = 0; c < outputs; ++c) std::copy_n(buffers.out[c].begin(), n, out.channels[c].begin() + pos);
    }
    stats.audioSeconds = static_cast<double>(total) / rate;
    return true;
}

bool RenderEngine::processAudio(const AudioData& input, bool compensateLatency, double tailSeconds,
                                AudioData& out, RenderStats& stats, std::string& error, bool accumulate,
                                const Progress& progress) {
    const double rate = plugin_.sampleRate();
    const int32_t block = plugin_.blockSize();
    const int inputs = plugin_.inputCount();
    const int outputs = plugin_.outputCount();
    if (outputs < 1) {
        error = "the plug-in has no outputs";
        return false;
    }
    if (input.channelCount() < 1) {
        error = "the input has no channels";
        return false;
    }
    // The input is in memory already; what is rendered beyond it follows the
    // tail asked for and the latency the plug-in reports, so those are bounded.
    // The reported latency is always rendered past the input, so the delayed
    // end is not lost; compensation then trims it from the front instead.
    const std::size_t reported = static_cast<std::size_t>(std::max(0, plugin_.latency()));
    const std::size_t latency = compensateLatency ? reported : 0;
    if (!(tailSeconds >= 0.0)) {
        error = "the tail must not be negative";
        return false;
    }
    std::size_t extraFrames = 0;
    if (!checkLength(tailSeconds + static_cast<double>(reported) / rate, rate, extraFrames, error)) {
        error = "a latency of " + std::to_string(reported) + " samples and a tail of " +
                std::to_string(tailSeconds) + " s: " + error;
        return false;
    }
    const std::size_t length = input.frameCount() + framesCovering(tailSeconds, rate) + (reported - latency);
    const std::size_t total = length + latency;

    BlockBuffers buffers(inputs, outputs, block);
    out = AudioData();
    out.sampleRate = rate;
    out.channels.assign(outputs, std::vector<float>(length, 0.0f));
    stats = RenderStats();
    for (std::size_t pos = 0; pos < total; pos += static_cast<std::size_t>(block)) {
        const int32_t n = static_cast<int32_t>(std::min<std::size_t>(block, total - pos));
        for (int c = 0; c < inputs; ++c) {
            const auto& source = input.channels[std::min(c, input.channelCount() - 1)];
            for (int32_t i = 0; i < n; ++i) {
                buffers.in[c][i] = pos + i < source.size() ? source[pos + i] : 0.0f;
            }
        }
        for (auto& b : buffers.out) std::fill(b.begin(), b.end(), 0.0f);
        plugin_.transport().samplePosition = static_cast<double>(pos);
        const auto start = Clock::now();
        if (accumulate) {
            plugin_.processAdd(buffers.inPtrs.data(), buffers.outPtrs.data(), n);
        } else {
            plugin_.process(buffers.inPtrs.data(), buffers.outPtrs.data(), n);
        }
        stats.processSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        for (int c = 0; c < outputs; ++c) {
            for (int32_t i = 0; i < n; ++i) {
                const std::size_t at = pos + i;
                if (at >= latency && at - latency < length) out.channels[c][at - latency] = buffers.out[c][i];
            }
        }
        if (progress) progress(pos + static_cast<std::size_t>(n), total);
    }
    stats.audioSeconds = static_cast<double>(total) / rate;
    return true;
}

}  // namespace plug::host

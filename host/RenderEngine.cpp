/*
 * Drives a hosted plug-in block by block. renderMidi feeds timed MIDI events to an instrument for
 * a length fixed in advance. processStream pushes audio from an AudioSource through an effect,
 * optionally trims the reported latency from the front, and adds a fixed tail or one that runs
 * until the output is quiet. Both paths write through an OutputGate, which accumulates peak, sum
 * of squares and sample count into RenderStats. For an automatic tail, the gate also holds quiet
 * frames back until sound follows them or the quiet window fills. MemorySource and MemorySink let
 * the in-memory overloads reuse the streaming paths.
 */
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
    // At least one input and one output buffer always exist, so a plug-in with zero inputs still
    // receives a valid pointer. The pointers are taken after the vectors are fully built and stay
    // valid because the vectors are never resized.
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
    // Subtracting 1e-6 absorbs rounding noise: a product of 4410.0000001 gives ceil(4409.9999991)
    // = 4410, not 4411. Negative products give 0.
    return static_cast<std::size_t>(std::max(0.0, std::ceil(seconds * rate - 1e-6)));
}

bool checkLength(double seconds, double rate, std::size_t& frames, std::string& error) {
    // The negated comparison also rejects NaN, which fails every comparison.
    if (!(seconds >= 0.0) || seconds > RenderEngine::kMaxSeconds) {
        error = "the render would last " + std::to_string(seconds) + " s; the limit is " +
                std::to_string(static_cast<int>(RenderEngine::kMaxSeconds)) + " s";
        return false;
    }
    frames = framesCovering(seconds, rate);
    return true;
}

}  // namespace

// Peak is the largest magnitude, and RMS is taken over all samples of all channels together; audio
// with no samples gives 0 for both.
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

// Anything at or below 1e-10, including zero and negative values, reads as -200 dB; 0.5 gives
// about -6.02 dB.
double levelDb(double linear) { return linear > 1e-10 ? 20.0 * std::log10(linear) : -200.0; }

namespace {

// Keeps the whole output in memory.
class MemorySink : public AudioSink {
public:
    MemorySink(AudioData& out, int channels) : out_(out) { out_.channels.assign(channels, {}); }
    int channelCount() const override { return out_.channelCount(); }
    bool write(const float* const* channels, std::size_t frames, std::string&) override {
        // Each write appends `frames` samples per channel, so the sink grows by exactly the frames
        // passed to it.
        for (int c = 0; c < channelCount(); ++c) out_.channels[c].insert(out_.channels[c].end(), channels[c], channels[c] + frames);
        return true;
    }

private:
    AudioData& out_;
};

class MemorySource : public AudioSource {
public:
    explicit MemorySource(const AudioData& in) : in_(in) {}
    int channelCount() const override { return in_.channelCount(); }
    std::size_t read(float* const* channels, std::size_t frames) override {
        // Near the end this returns fewer frames than asked, and 0 once exhausted; processStream
        // treats a short read as the end of the input.
        const std::size_t n = std::min(frames, in_.frameCount() - at_);
        for (int c = 0; c < channelCount(); ++c) std::copy_n(in_.channels[c].begin() + at_, n, channels[c]);
        at_ += n;
        return n;
    }

private:
    const AudioData& in_;
    std::size_t at_ = 0;
};

// Non-finite samples are left out of the peak and the sum but still counted in `samples`, which
// lowers the RMS they would otherwise skew.
void measure(const std::vector<const float*>& channels, std::size_t frames, RenderStats& stats) {
    for (const float* channel : channels) {
        for (std::size_t i = 0; i < frames; ++i) {
            const double a = std::fabs(static_cast<double>(channel[i]));
            if (!std::isfinite(a)) continue;
            stats.peak = std::max(stats.peak, a);
            stats.sumSquares += a * a;
        }
    }
    stats.samples += frames * channels.size();
}

// Passes processed frames on to the sink, measuring them; past the length
// every output has, an automatic tail holds quiet frames back until it
// knows whether anything audible follows them.
class OutputGate {
public:
    OutputGate(AudioSink& sink, double rate, RenderStats& stats)
        : sink_(sink), stats_(stats), pointers_(sink.channelCount()),
          held_(sink.channelCount(), std::vector<float>(std::max<std::size_t>(1, framesFor(Tail::kQuietSeconds, rate)))) {}

    static std::size_t framesFor(double seconds, double rate) {
        return static_cast<std::size_t>(std::max(0.0, std::ceil(seconds * rate - 1e-6)));
    }

    // Writes frames [from, from + n) of the block straight on.
    bool pass(const std::vector<std::vector<float>>& block, std::size_t from, std::size_t n, std::string& error) {
        // A zero-length pass returns before flushing, so held quiet frames stay held.
        if (n == 0) return true;
        // Held frames are written first because they precede the new frames in time.
        if (!flushHeld(error)) return false;
        for (std::size_t c = 0; c < pointers_.size(); ++c) pointers_[c] = block[c].data() + from;
        measure(pointers_, n, stats_);
        return sink_.write(pointers_.data(), n, error);
    }

    // Frames of an automatic tail: audible ones go out (with the quiet ones
    // held before them); answers false in `going` once 100 ms were quiet.
    bool tail(const std::vector<std::vector<float>>& block, std::size_t from, std::size_t n, bool& going,
              std::string& error) {
        std::size_t run = from;  // start of the audible frames not yet written
        for (std::size_t i = from; i < from + n; ++i) {
            bool quiet = true;
            for (std::size_t c = 0; c < pointers_.size() && quiet; ++c) {
                // A frame is quiet only when every channel is at or below kQuietLevel; NaN also
                // counts as quiet, because the comparison fails.
                quiet = !(std::fabs(block[c][i]) > Tail::kQuietLevel);
            }
            if (!quiet) {
                // Held quiet frames are followed by sound, so they are written. The audible frames
                // from `run` are written later, after them, keeping the order.
                if (heldCount_ > 0 && !flushHeld(error)) return false;
                continue;
            }
            if (!pass(block, run, i - run, error)) return false;
            run = i + 1;
            for (std::size_t c = 0; c < pointers_.size(); ++c) held_[c][heldCount_] = block[c][i];
            // Once the window fills, the held quiet frames are dropped unwritten and the tail
            // stops.
            if (++heldCount_ == held_[0].size()) {
                heldCount_ = 0;
                going = false;
                return true;
            }
        }
        // Any audible frames left at the end of the span go out now.
        return pass(block, run, from + n - run, error);
    }

private:
    bool flushHeld(std::string& error) {
        if (heldCount_ == 0) return true;
        for (std::size_t c = 0; c < pointers_.size(); ++c) pointers_[c] = held_[c].data();
        measure(pointers_, heldCount_, stats_);
        const std::size_t n = heldCount_;
        heldCount_ = 0;
        return sink_.write(pointers_.data(), n, error);
    }

    AudioSink& sink_;
    RenderStats& stats_;
    std::vector<const float*> pointers_;
    std::vector<std::vector<float>> held_;
    std::size_t heldCount_ = 0;
};

}  // namespace

bool RenderEngine::renderLength(const MidiFile& midi, double tailSeconds, std::size_t& frames,
                                std::string& error) const {
    const double rate = plugin_.sampleRate();
    if (!(tailSeconds >= 0.0)) {
        error = "the tail must not be negative";
        return false;
    }
    if (!checkLength(midi.lengthSeconds + tailSeconds, rate, frames, error)) return false;
    for (const MidiMessage& m : midi.messages) {
        if (!(m.seconds >= 0.0) || m.seconds > kMaxSeconds) {
            error = "a MIDI event lies outside the " + std::to_string(static_cast<int>(kMaxSeconds)) +
                    " s a render may last";
            return false;
        }
        // Each event must land inside the render: an event at 1.0 s at 44100 Hz needs at least
        // 44101 frames.
        frames = std::max(frames, static_cast<std::size_t>(std::llround(m.seconds * rate)) + 1);
    }
    return true;
}

bool RenderEngine::renderMidi(const MidiFile& midi, double tailSeconds, AudioData& out, RenderStats& stats,
                              std::string& error) {
    out = AudioData();
    out.sampleRate = plugin_.sampleRate();
    // A plug-in with no outputs makes a sink with no channels, which the streaming overload then
    // refuses.
    MemorySink sink(out, std::max(0, plugin_.outputCount()));
    return renderMidi(midi, tailSeconds, sink, stats, error);
}

bool RenderEngine::renderMidi(const MidiFile& midi, double tailSeconds, AudioSink& sink, RenderStats& stats,
                              std::string& error) {
    const double rate = plugin_.sampleRate();
    const int32_t block = plugin_.blockSize();
    const int outputs = plugin_.outputCount();
    // The sink may take fewer channels than the plug-in has outputs; the extra outputs are
    // rendered but not written.
    if (outputs < 1 || sink.channelCount() < 1 || sink.channelCount() > outputs) {
        error = "the plug-in has no outputs";
        return false;
    }
    std::size_t total = 0;
    if (!renderLength(midi, tailSeconds, total, error)) return false;

    // Frame of each message, in time order; the most messages in one block
    // size the events block.
    struct Timed {
        std::size_t frame;
        const MidiMessage* message;
    };
    std::vector<Timed> timed;
    timed.reserve(midi.messages.size());
    for (const MidiMessage& m : midi.messages) {
        timed.push_back({static_cast<std::size_t>(std::llround(m.seconds * rate)), &m});
    }
    // A stable sort keeps messages that fall on the same frame in file order.
    std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) { return a.frame < b.frame; });
    std::size_t capacity = 0, run = 0, runBlock = 0;
    for (std::size_t i = 0; i < timed.size(); ++i) {
        const std::size_t b = timed[i].frame / static_cast<std::size_t>(block);
        // After sorting, messages in the same block are adjacent, so the longest run is the
        // largest per-block count. With a block of 512 and frames 10, 500 and 600, the blocks are
        // 0, 0 and 1, giving a capacity of 2.
        run = (i > 0 && b == runBlock) ? run + 1 : 1;
        runBlock = b;
        capacity = std::max(capacity, run);
    }
    MidiEventBlock events(capacity);

    BlockBuffers buffers(plugin_.inputCount(), outputs, block);
    stats = RenderStats();
    OutputGate gate(sink, rate, stats);
    std::size_t next = 0;
    for (std::size_t pos = 0; pos < total; pos += static_cast<std::size_t>(block)) {
        // Only the last block can be shorter than the block size.
        const int32_t n = static_cast<int32_t>(std::min<std::size_t>(block, total - pos));
        events.clear();
        while (next < timed.size() && timed[next].frame < pos + static_cast<std::size_t>(n)) {
            const MidiMessage& m = *timed[next].message;
            // The event's offset is taken relative to the block's first frame.
            events.add(static_cast<int32_t>(timed[next].frame - pos), m.bytes, m.size);
            if (m.size == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0) ++stats.notesSent;
            ++next;
        }
        for (auto& b : buffers.out) std::fill(b.begin(), b.end(), 0.0f);
        // The transport reports the frame at which this block starts.
        plugin_.transport().samplePosition = static_cast<double>(pos);
        const auto start = Clock::now();
        // Events are sent before process, so they take effect within this block.
        if (events.size() > 0) plugin_.dispatch(kOpEvents, 0, 0, events.block());
        plugin_.process(buffers.inPtrs.data(), buffers.outPtrs.data(), n);
        stats.processSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        stats.eventsSent += events.size();
        if (!gate.pass(buffers.out, 0, static_cast<std::size_t>(n), error)) return false;
    }
    stats.audioSeconds = static_cast<double>(total) / rate;
    return true;
}

bool RenderEngine::processAudio(const AudioData& input, bool compensateLatency, double tailSeconds,
                                AudioData& out, RenderStats& stats, std::string& error, bool accumulate,
                                const Progress& progress) {
    MemorySource source(input);
    out = AudioData();
    out.sampleRate = plugin_.sampleRate();
    MemorySink sink(out, std::max(0, plugin_.outputCount()));
    Tail tail;
    tail.seconds = tailSeconds;
    return processStream(source, sink, compensateLatency, tail, stats, error, accumulate, progress,
                         input.frameCount());
}

bool RenderEngine::processStream(AudioSource& source, AudioSink& sink, bool compensateLatency, const Tail& tail,
                                 RenderStats& stats, std::string& error, bool accumulate, const Progress& progress,
                                 std::size_t totalFrames) {
    const double rate = plugin_.sampleRate();
    const int32_t block = plugin_.blockSize();
    const int inputs = plugin_.inputCount();
    const int outputs = plugin_.outputCount();
    if (outputs < 1 || sink.channelCount() < 1 || sink.channelCount() > outputs) {
        error = "the plug-in has no outputs";
        return false;
    }
    if (source.channelCount() < 1) {
        error = "the input has no channels";
        return false;
    }
    if (!(tail.seconds >= 0.0)) {
        error = "the tail must not be negative";
        return false;
    }
    // The reported latency is always rendered past the input, so the delayed
    // end is not lost; compensation then trims it from the front instead.
    const std::size_t reported = static_cast<std::size_t>(std::max(0, plugin_.latency()));
    // Without compensation the latency stays at the start of the output. Either way, it is
    // rendered past the end of the input.
    const std::size_t skip = compensateLatency ? reported : 0;
    std::size_t extraFrames = 0;
    // The tail plus the latency must fit within kMaxSeconds; the shared error gains a prefix
    // naming both.
    if (!checkLength(tail.seconds + static_cast<double>(reported) / rate, rate, extraFrames, error)) {
        error = "a latency of " + std::to_string(reported) + " samples and a tail of " +
                std::to_string(tail.seconds) + " s: " + error;
        return false;
    }
    const std::size_t tailFrames = framesCovering(tail.seconds, rate);
    const bool untilQuiet = tail.mode == Tail::Mode::UntilQuiet;

    BlockBuffers buffers(inputs, outputs, block);
    std::vector<std::vector<float>> read(source.channelCount(), std::vector<float>(block, 0.0f));
    std::vector<float*> readPtrs;
    for (auto& r : read) readPtrs.push_back(r.data());
    stats = RenderStats();
    OutputGate gate(sink, rate, stats);

    std::size_t consumed = 0;        // input frames read
    bool ended = false;              // the source is exhausted
    std::size_t written = 0;         // output frames passed on or judged by the tail
    std::size_t processed = 0;       // frames through the plug-in
    bool going = true;
    const std::size_t progressTotal = totalFrames ? totalFrames + reported : 0;
    while (going) {
        const std::size_t n = static_cast<std::size_t>(block);
        std::size_t got = 0;
        if (!ended) {
            got = source.read(readPtrs.data(), n);
            consumed += got;
            // After a short read, later blocks get got = 0 and feed the plug-in pure silence.
            if (got < n) ended = true;
        }
        for (int c = 0; c < inputs; ++c) {
            // Inputs beyond the source's channels repeat its last channel: a mono source fills
            // both inputs of a stereo effect.
            const auto& from = read[std::min(c, source.channelCount() - 1)];
            std::copy_n(from.begin(), got, buffers.in[c].begin());
            std::fill(buffers.in[c].begin() + static_cast<std::ptrdiff_t>(got), buffers.in[c].end(), 0.0f);
        }
        for (auto& b : buffers.out) std::fill(b.begin(), b.end(), 0.0f);
        plugin_.transport().samplePosition = static_cast<double>(processed);
        const auto start = Clock::now();
        // The output buffers were zeroed just above, so the accumulating entry also starts each
        // block from silence. The full block is always processed, even after the input ends.
        if (accumulate) {
            plugin_.processAdd(buffers.inPtrs.data(), buffers.outPtrs.data(), block);
        } else {
            plugin_.process(buffers.inPtrs.data(), buffers.outPtrs.data(), block);
        }
        stats.processSeconds += std::chrono::duration<double>(Clock::now() - start).count();

        // Frame k of this block is output frame blockStart + k - skip; the
        // frames before output frame 0 are the trimmed latency.
        const std::size_t blockStart = processed;
        processed += n;
        // Trimmed frames in this block: with skip 300 and block 256, block 0 trims all 256 frames
        // and block 1 (start 256) trims 44.
        std::size_t k = blockStart < skip ? std::min(n, skip - blockStart) : 0;
        // Every output holds the input and the latency not trimmed.
        const std::size_t length = ended ? consumed + (reported - skip) : SIZE_MAX;
        const std::size_t plainEnd =
            length == SIZE_MAX ? n : (length + skip > blockStart ? std::min(n, length + skip - blockStart) : 0);
        if (k < plainEnd) {
            if (!gate.pass(buffers.out, k, plainEnd - k, error)) return false;
            written += plainEnd - k;
            k = plainEnd;
        }
        // The tail starts only once the whole plain length has been written.
        if (ended && k < n && written >= length) {
            const std::size_t limit = length + tailFrames;
            // The fixed tail is cut at `limit`; an automatic tail may end sooner by clearing
            // `going`.
            const std::size_t take = std::min(n - k, limit - written);
            if (untilQuiet) {
                if (!gate.tail(buffers.out, k, take, going, error)) return false;
            } else if (!gate.pass(buffers.out, k, take, error)) {
                return false;
            }
            written += take;
            if (written >= limit) going = false;
        }
        // Progress is clamped to the total, which is 0 when the input length was not given.
        if (progress) progress(std::min(processed, progressTotal), progressTotal);
    }
    // The length comes from the samples actually measured, so quiet frames dropped by the
    // automatic tail are not counted.
    stats.audioSeconds = static_cast<double>(stats.samples) / sink.channelCount() / rate;
    return true;
}

}  // namespace plug::host

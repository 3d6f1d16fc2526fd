/*
 * Times a hosted plug-in per program. runBenchmark first loads a throwaway instance to read the
 * name and program count, then tries to pin the thread. For each chosen program it opens a fresh
 * BenchSession, plays the warm-up blocks untimed, and times `runs` plays of the same blocks. A
 * session builds every block, with its input offset and note events, before any timing, so play()
 * only points into ready input and calls the plug-in. benchInput and benchNotes produce the fixed
 * signal and notes that the blocks draw from.
 */
#include "host/BenchRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "host/HostedPlugin.h"
#include "host/ValidateSupport.h"
#include "platform/ThreadAffinity.h"

namespace plug::host {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// A slice of the prepared input: `frames` frames from `offset`, with the note-ons that fall inside
// it, timed relative to the slice start.
struct BenchSession::Block {
    int32_t frames;
    std::size_t offset;  // into the input signal
    EventList events;
};

BenchSession::BenchSession() = default;
BenchSession::~BenchSession() = default;

bool BenchSession::open(const BenchOptions& options, int32_t program, std::string& error) {
    // A run is at least one block long. For example, 2 s at 44100 Hz gives 88200 frames, while
    // 0.01 s at 1000 Hz (10 frames) with block 512 becomes 512.
    runFrames_ = std::max<int64_t>(options.blockSize, static_cast<int64_t>(options.seconds * options.sampleRate));
    const int64_t warmFrames = static_cast<int64_t>(options.warmupSeconds * options.sampleRate);
    input_ = benchInput(options.sampleRate, static_cast<std::size_t>(runFrames_ + options.blockSize));
    // Cuts `frames` into blockSize slices, the last one shorter: 1000 frames in blocks of 512 give
    // 512 and 488.
    auto makeBlocks = [&](int64_t frames) {
        std::vector<Block> list;
        for (int64_t pos = 0; pos < frames; pos += options.blockSize) {
            Block b;
            b.frames = static_cast<int32_t>(std::min<int64_t>(options.blockSize, frames - pos));
            b.offset = static_cast<std::size_t>(pos);
            for (const BenchNote& note : benchNotes(options.sampleRate, pos, b.frames)) {
                // Note frames become offsets within the block; 0x90 is the MIDI note-on status on
                // the first channel.
                b.events.add(static_cast<int32_t>(note.frame - pos), 0x90, note.key, note.velocity);
            }
            // Done here in open(), outside the timed loop, so play() only dispatches what is
            // already prepared.
            b.events.prepare();
            list.push_back(std::move(b));
        }
        return list;
    };
    // Both lists start at offset 0, so the warm-up plays the start of the same signal and notes
    // the timed runs play.
    warmBlocks_ = makeBlocks(warmFrames);
    blocks_ = makeBlocks(runFrames_);
    plugin_ = HostedPlugin::load(options.pluginPath, error);
    if (!plugin_) return false;
    plugin_->start(options.sampleRate, options.blockSize);
    // A plug-in reporting no programs gets no selection call, so the index (0 as runBenchmark
    // passes it) goes unused.
    if (plugin_->programCount() > 0) plugin_->selectProgram(program);
    // At least two output channels even for a plug-in reporting fewer; each buffer holds blockSize
    // frames, the most any block asks for.
    outputs_ = std::make_unique<GuardedBuffers>(std::max(plugin_->outputCount(), 2), options.blockSize);
    // One pointer per input channel, aimed at each block's offset in play().
    pointers_.assign(input_.size(), nullptr);
    return true;
}

// Empty when no plug-in was loaded, as after a failed open().
std::string BenchSession::programName() const { return plugin_ ? plugin_->programName() : std::string(); }

void BenchSession::warmUp() { play(warmBlocks_); }

double BenchSession::playOnce() { return play(blocks_); }

// The instrument and replace flags are read before the clock starts, so only the block loop is
// timed; an instrument gets each block's notes just before that block's processing call.
double BenchSession::play(std::vector<Block>& blocks) {
    HostedPlugin& plugin = *plugin_;
    const bool instrument = plugin.isInstrument();
    const bool replace = plugin.canReplace();
    const auto start = Clock::now();
    for (Block& b : blocks) {
        for (std::size_t c = 0; c < input_.size(); ++c) pointers_[c] = input_[c].data() + b.offset;
        if (instrument) b.events.dispatchPrepared(plugin);
        if (replace) plugin.processReplace(pointers_.data(), outputs_->pointers(), b.frames);
        else plugin.processAdd(pointers_.data(), outputs_->pointers(), b.frames);
    }
    // steady_clock does not move with wall-clock changes; the span comes back as fractional
    // nanoseconds.
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // {3,1,2} sorts to {1,2,3} and gives 2; {4,1,3,2} gives 0.5*(2+3) = 2.5.
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::vector<std::vector<float>> benchInput(double sampleRate, std::size_t frames) {
    // A music-like input: a few sines at about -12 dBFS.
    std::vector<std::vector<float>> input(2, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // Sines at 110, 1375 and 6300 Hz; their amplitudes sum to at most 0.25, and 20*log10(0.25)
        // is about -12.04 dBFS.
        const double v = 0.12 * std::sin(2.0 * 3.14159265358979 * 110.0 * t) +
                         0.08 * std::sin(2.0 * 3.14159265358979 * 1375.0 * t) +
                         0.05 * std::sin(2.0 * 3.14159265358979 * 6300.0 * t);
        input[0][i] = static_cast<float>(v);
        input[1][i] = static_cast<float>(0.9 * v);
    }
    return input;
}

std::vector<BenchNote> benchNotes(double sampleRate, int64_t from, int64_t count) {
    std::vector<BenchNote> notes;
    // At 44100 Hz this is 5512 frames, since 5512.5 is truncated.
    const int64_t noteEvery = static_cast<int64_t>(sampleRate / 8.0);  // eighth notes at 120 bpm
    // Rounds `from` up to a multiple of noteEvery: with 5512, from 6000 gives 11024, and from 0
    // gives 0, so a note lands on frame 0.
    const int64_t next = (from + noteEvery - 1) / noteEvery * noteEvery;
    for (int64_t at = next; at < from + count; at += noteEvery) {
        // Keys cycle through 36 to 47 by note index: the note at frame 11024 is index 2, key 38,
        // velocity 100.
        notes.push_back({at, static_cast<uint8_t>(36 + (at / noteEvery) % 12), 100});
    }
    return notes;
}

bool runBenchmark(const BenchOptions& options, BenchReport& report, std::string& error) {
    auto probe = HostedPlugin::load(options.pluginPath, error);
    if (!probe) return false;
    report.pluginName = probe->displayName();
    // A plug-in without programs counts as one, program 0; only the upper bound is checked, since
    // -1 means every program.
    const int32_t programs = std::max(probe->programCount(), 1);
    if (options.program >= programs) {
        error = "no program " + std::to_string(options.program) + " (the plug-in has " + std::to_string(programs) + ")";
        return false;
    }
    // The probe is released before any session loads its own instance.
    probe.reset();
    std::string pinned;
    // Failing to pin is not an error; pinnedTo then stays empty.
    if (platform::pinCurrentThread(pinned)) report.pinnedTo = pinned;

    const int32_t first = options.program >= 0 ? options.program : 0;
    const int32_t last = options.program >= 0 ? options.program : programs - 1;
    for (int32_t p = first; p <= last; ++p) {
        // Each program gets its own freshly loaded, started and warmed-up instance.
        BenchSession session;
        if (!session.open(options, p, error)) return false;
        session.warmUp();
        std::vector<double> perFrame;
        for (int r = 0; r < options.runs; ++r) {
            // Nanoseconds over run frames: 8,820,000 ns for 88200 frames is 100 ns a frame.
            perFrame.push_back(session.playOnce() / static_cast<double>(session.runFrames()));
        }
        BenchResult result;
        result.program = p;
        result.programName = session.programName();
        result.nsPerFrame = median(perFrame);
        // Needs at least one run, as the bench command's --runs range enforces.
        result.fastestNsPerFrame = *std::min_element(perFrame.begin(), perFrame.end());
        result.slowestNsPerFrame = *std::max_element(perFrame.begin(), perFrame.end());
        // 100 ns a frame at 44100 Hz gives 1e9/(100*44100), about 226.8, so a second of audio
        // takes about 4.4 ms.
        result.realtimeFactor = result.nsPerFrame > 0.0 ? 1e9 / (result.nsPerFrame * options.sampleRate) : 0.0;
        report.results.push_back(result);
    }
    return true;
}

}  // namespace plug::host

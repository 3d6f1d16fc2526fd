// Processing over rates, block sizes, layouts and both entries; silence and
// tails; reported against measured latency.
#include <algorithm>
#include <cmath>

#include "host/ValidateChecks.h"

namespace plug::host {

namespace {

constexpr int32_t kLargestBlock = 4096;
// A sentinel in the block-size lists: `processAt` then draws a random announced size, and each
// call draws a random length up to it.
constexpr int32_t kRandomBlock = -1;
// Longest tail accepted after a burst when the plug-in reports none (opcode 52).
constexpr double kTailBoundSeconds = 10.0;
// Longest latency or tail a plug-in may report: the checks size buffers and
// run loops from these, so a larger report fails instead of being followed.
constexpr double kLongestReportSeconds = 10.0;
// Latency measurement: how far the impulse's first response may lie after, and
// its peak before, the reported latency.
constexpr int32_t kLatencyToleranceSamples = 2;

std::string blockName(int32_t block) { return block == kRandomBlock ? "random" : std::to_string(block); }

// Fails the check and answers false when a reported length in samples lies
// beyond kLongestReportSeconds at `rate`.
bool reportWithinBound(CheckContext& ctx, const char* what, int64_t samples, double rate) {
    // The product is truncated to whole samples: 441000 at 44100 Hz and 80000 at 8000 Hz.
    const int64_t bound = static_cast<int64_t>(rate * kLongestReportSeconds);
    if (samples <= bound) return true;
    ctx.fail("reports a " + std::string(what) + " of " + std::to_string(samples) + " samples, more than " +
             std::to_string(static_cast<int>(kLongestReportSeconds)) + " s (" + std::to_string(bound) + ") at " +
             formatRate(rate));
    return false;
}

// Draws a random program when there are any; with a count of 0 it answers 0 without drawing.
int32_t programFor(CheckContext& ctx, int32_t programs) { return programs > 0 ? ctx.randomInt(0, programs - 1) : 0; }

void processAt(CheckContext& ctx, const Layout& layout, double rate) {
    const auto& facts = ctx.facts();
    // Started with the largest size, so the runner's buffers hold whatever size is announced
    // later.
    auto plugin = ctx.start(rate, kLargestBlock, &layout);
    if (!plugin) return;
    BlockRunner runner(*plugin, layout, kLargestBlock);
    TestSignal signal(ctx.rng()(), rate);
    EventList events;
    // Each block size runs for 50 ms per level.
    const double seconds = 0.05 * ctx.level();
    for (int32_t block : blockSizesForLevel(ctx.level())) {
        const int32_t announced = block == kRandomBlock ? ctx.randomInt(1, kLargestBlock) : block;
        // Each size is announced between suspend and resume, and a new program is drawn each time.
        // From level 2, half the sizes also get random parameters.
        plugin->suspend();
        plugin->dispatch(kOpSetBlockSize, 0, announced);
        plugin->resume();
        plugin->selectProgram(programFor(ctx, facts.programCount));
        if (ctx.level() >= 2 && ctx.randomInt(0, 1) == 1) randomiseParameters(*plugin, ctx.rng());
        // Runs at least four announced blocks. At 44100 Hz and level 1 the time part is 2205
        // frames, so block 1 takes 2205 calls, while 4096 takes four calls (16384 frames).
        const int64_t total = std::max<int64_t>(4 * announced, static_cast<int64_t>(rate * seconds));
        int64_t done = 0;
        int calls = 0;
        while (done < total) {
            const int32_t n = block == kRandomBlock ? ctx.randomInt(1, announced) : announced;
            runner.fillInputs(signal, n);
            if (facts.isInstrument()) {
                events.clear();
                addSomeNotes(events, ctx, n);
                events.send(*plugin);
            }
            // Alternate the entries: replacing on even calls when available.
            const bool accumulate = !facts.canReplace() || (calls % 2 == 1);
            const std::string problem = runner.process(n, accumulate);
            if (!problem.empty()) {
                ctx.fail("block size " + blockName(block) + ", call " + std::to_string(calls) + " (" +
                         std::to_string(n) + " frames): " + problem);
                // `break` leaves only this size, so the remaining sizes still run after a failure.
                break;
            }
            done += n;
            ++calls;
        }
    }
}

// Feeds `frames` of silence and answers whether the output reached exactly
// zero and stayed there for `settle` frames; `lastSound` is the frame after
// the last non-zero output sample.
bool runUntilSilent(HostedPlugin& plugin, BlockRunner& runner, int32_t block, int64_t limit, int64_t settle,
                    int64_t& lastSound, float& lastPeak, std::string& problem) {
    int64_t position = 0;
    lastSound = 0;
    lastPeak = 0.0f;
    while (position < limit) {
        runner.fillInputs(0.0f, block);
        problem = runner.process(block, false);
        if (!problem.empty()) return false;
        const float peak = runner.peak(block);
        // Any non-zero sample counts as sound; there is no threshold.
        if (peak != 0.0f) {
            // The last sound is rounded up to the end of its block.
            lastSound = position + block;
            lastPeak = peak;
        }
        position += block;
        // For example, with block 512 and settle 4253 and no sound at all, the loop answers true
        // after 9 blocks (4608 frames).
        if (position - lastSound >= settle) return true;
    }
    // Reaching the limit without a long enough silent run answers false; `lastPeak` then holds the
    // last non-zero peak.
    return false;
}

void silenceAndTail(CheckContext& ctx, int32_t program, const Layout& layout, double rate, bool burst) {
    const auto& facts = ctx.facts();
    const int32_t block = 512;
    auto plugin = ctx.start(rate, block, &layout);
    if (!plugin) return;
    if (facts.programCount > 0) plugin->selectProgram(program);
    // The tail is read before any processing has taken place.
    const int64_t reportedTail = static_cast<int64_t>(plugin->dispatch(kOpTailSize));
    // Both reports must lie within the bound before they are used to size the run.
    if (!reportWithinBound(ctx, "tail", reportedTail, rate) || !reportWithinBound(ctx, "latency", plugin->latency(), rate)) {
        return;
    }
    BlockRunner runner(*plugin, layout, block);
    // At 44100 Hz, with no tail and no latency reported, the bound is 441000 frames (10 s); a
    // longer reported tail replaces the 10 s.
    const int64_t bound = std::max<int64_t>(reportedTail, static_cast<int64_t>(rate * kTailBoundSeconds)) +
                          std::max(plugin->latency(), 0);
    // Latency plus four blocks plus 50 ms. At 44100 Hz with no latency this is 0 + 2048 + 2205 =
    // 4253 frames.
    const int64_t settle = std::max<int64_t>(plugin->latency(), 0) + 4 * block + static_cast<int64_t>(rate * 0.05);
    if (burst) {
        TestSignal signal(ctx.rng()(), rate);
        EventList events;
        // Half a second in whole blocks: at 44100 Hz, 22050 frames takes 44 blocks (22528 frames).
        const int64_t burstFrames = static_cast<int64_t>(rate * 0.5);
        for (int64_t done = 0; done < burstFrames; done += block) {
            runner.fillInputs(signal, block);
            if (facts.isInstrument()) {
                events.clear();
                // Every block plays the signal into the inputs, and an instrument also gets four
                // note-ons at velocity 127.
                for (int k = 0; k < 4; ++k) events.add(ctx.randomInt(0, block - 1), 0x90, static_cast<uint8_t>(ctx.randomInt(30, 90)), 127);
                events.send(*plugin);
            }
            const std::string problem = runner.process(block, false);
            if (!problem.empty()) {
                ctx.fail("during the burst: " + problem);
                return;
            }
        }
    }
    int64_t lastSound = 0;
    float lastPeak = 0.0f;
    std::string problem;
    // The limit adds `settle` to `bound`, so sound lasting until the bound can still be followed
    // by a full silent run.
    const bool silent = runUntilSilent(*plugin, runner, block, bound + settle, settle, lastSound, lastPeak, problem);
    if (!problem.empty()) {
        ctx.fail(problem);
        return;
    }
    const std::string what = std::string(burst ? "tail" : "silence") + " of program " + std::to_string(program) +
                             " at " + formatRate(rate) + " (" + layout.name + ")";
    // When silence is not reached, the peak is reported in dBFS. The 1e-30 floor keeps log10 away
    // from zero.
    if (!silent) {
        ctx.fail(what + " still " + std::to_string(20.0 * std::log10(std::max(lastPeak, 1e-30f))) +
                 " dBFS after " + std::to_string(static_cast<double>(lastSound) / rate) + " s (bound " +
                 std::to_string(static_cast<double>(bound) / rate) + " s)");
    } else if (!burst && lastSound > 0 && lastPeak > 1e-3f) {
        // With silence in, non-zero output up to 1e-3 (-60 dBFS) is tolerated; only louder output
        // fails.
        ctx.fail(what + ": silence in gave output at " + std::to_string(20.0 * std::log10(lastPeak)) + " dBFS");
    } else if (burst) {
        // A burst that decays to exact zero is noted with the time of its last sound, in
        // milliseconds.
        ctx.note(what + ": exactly 0 after " + std::to_string(static_cast<long>(1000.0 * static_cast<double>(lastSound) / rate)) + " ms");
    }
}

// The output of channel 0 for an impulse at `at` minus the output without it.
// Both runs carry the same quiet noise (-60 dBFS), so a plug-in that skips
// silent stretches processes both alike and only the impulse differs.
std::vector<double> impulseResponse(CheckContext& ctx, int32_t program, double rate, int32_t block, int64_t at,
                                    int64_t length, int32_t& latency) {
    const Layout layout = layoutsFor(ctx.facts()).front();
    std::vector<double> response(static_cast<std::size_t>(length), 0.0);
    // One seed serves both passes, and each pass reseeds its own generator, so the noise is
    // identical in both.
    const uint64_t noiseSeed = ctx.rng()();
    for (int pass = 0; pass < 2; ++pass) {
        std::mt19937_64 noiseSource(noiseSeed);
        std::uniform_real_distribution<float> noise(-1e-3f, 1e-3f);
        // A fresh instance per pass means both passes start from the same state.
        auto plugin = ctx.start(rate, block, &layout);
        if (!plugin) return {};
        if (ctx.facts().programCount > 0) plugin->selectProgram(program);
        // Overwritten on each pass, so the caller receives the second instance's latency.
        latency = plugin->latency();
        BlockRunner runner(*plugin, layout, block);
        for (int64_t pos = 0; pos < length; pos += block) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(block, length - pos));
            // The inputs are zeroed first, then every input channel gets the same noise sample at
            // each frame.
            runner.fillInputs(0.0f, n);
            for (int32_t i = 0; i < n; ++i) {
                const float v = noise(noiseSource);
                for (int32_t c = 0; c < layout.inputs; ++c) runner.inputs().channel(c)[i] = v;
            }
            // The impulse goes only into pass 0, added on top of the noise at frame `at`.
            if (pass == 0 && at >= pos && at < pos + n) {
                for (int32_t c = 0; c < layout.inputs; ++c) runner.inputs().channel(c)[at - pos] += 0.5f;
            }
            const std::string problem = runner.process(n, false);
            if (!problem.empty()) {
                ctx.fail(problem);
                return {};
            }
            for (int32_t i = 0; i < n; ++i) {
                const double y = runner.outputs().channel(0)[i];
                // Pass 0 adds its output and pass 1 subtracts its output, leaving the difference.
                response[static_cast<std::size_t>(pos + i)] += pass == 0 ? y : -y;
            }
        }
    }
    return response;
}

void measureLatency(CheckContext& ctx, int32_t program, double rate, int32_t block) {
    int32_t reported = 0;
    {
        // The probe is scoped, so it is closed before the measuring instances start.
        auto probe = ctx.start(rate, block);
        if (!probe) return;
        if (ctx.facts().programCount > 0) probe->selectProgram(program);
        reported = probe->latency();
    }
    if (!reportWithinBound(ctx, "latency", reported, rate)) return;
    // The impulse lands at a random offset within a block; with block 512, `warm` is 4096 plus
    // 0..511.
    const int64_t warm = std::max<int64_t>(4096, 2 * block) + ctx.randomInt(0, block - 1);
    // Leaves 16384 frames after the reported latency in which to see the response.
    const int64_t length = warm + std::max(reported, 0) + 16384;
    int32_t latency = reported;
    const std::vector<double> y = impulseResponse(ctx, program, rate, block, warm, length, latency);
    if (y.empty()) return;
    double peak = 0.0;
    int64_t peakAt = -1;
    for (std::size_t i = 0; i < y.size(); ++i) {
        // A strict comparison keeps the first sample on ties.
        if (std::fabs(y[i]) > peak) {
            peak = std::fabs(y[i]);
            peakAt = static_cast<int64_t>(i);
        }
    }
    const std::string where = "program " + std::to_string(program) + " at " + formatRate(rate) + ", block " +
                              std::to_string(block);
    // An impulse of 0.5 that changes the output by less than 0.01 meets a
    // saturated or gated program: its delay cannot be read off the response.
    if (peak < 1e-2) {
        ctx.note(where + ": too little response to an impulse (" + std::to_string(peak) + "), not measured");
        return;
    }
    // Because the peak exceeds 1e-6, the loop below always stops at or before `peakAt`.
    int64_t onsetAt = peakAt;
    for (std::size_t i = 0; i < y.size(); ++i) {
        // Both runs are identical before the impulse reaches the output, so the
        // first difference above float rounding of a full-scale signal (about
        // -120 dBFS) is the onset, however large the peak that follows.
        if (std::fabs(y[i]) > 1e-6) {
            onsetAt = static_cast<int64_t>(i);
            break;
        }
    }
    const int64_t onset = onsetAt - warm;
    const int64_t peakDelay = peakAt - warm;
    // A response more than 2 samples before the impulse fails, but the check goes on to compare
    // the delay.
    if (onset < -kLatencyToleranceSamples) {
        ctx.fail(where + ": output starts " + std::to_string(-onset) + " samples before the impulse");
    }
    // Passes when the onset is at most latency + 2 and the peak at least latency - 2. For example,
    // with 64 reported, an onset of 66 and a peak at 62 pass, but an onset of 67 fails.
    if (onset - kLatencyToleranceSamples > latency || peakDelay + kLatencyToleranceSamples < latency) {
        ctx.fail(where + ": reports " + std::to_string(latency) + " samples, the impulse response starts at " +
                 std::to_string(onset) + " and peaks at " + std::to_string(peakDelay));
    } else {
        ctx.note(where + ": reports " + std::to_string(latency) + ", response starts at " + std::to_string(onset) +
                 ", peaks at " + std::to_string(peakDelay));
    }
}

void latencyConstant(CheckContext& ctx) {
    const auto& facts = ctx.facts();
    auto plugin = ctx.start(44100.0, 512);
    if (!plugin) return;
    const Layout layout = layoutsFor(facts).front();
    BlockRunner runner(*plugin, layout, 512);
    TestSignal signal(ctx.rng()(), 44100.0);
    const int32_t initial = plugin->latency();
    // Processes two blocks after each change and then compares latency. Processing failures are
    // reported, but the sequence continues.
    auto processAndCompare = [&](const std::string& after) {
        for (int k = 0; k < 2; ++k) {
            runner.fillInputs(signal, 512);
            const std::string problem = runner.process(512, false);
            if (!problem.empty()) ctx.fail(after + ": " + problem);
        }
        if (plugin->latency() != initial) {
            ctx.fail("latency " + std::to_string(initial) + " became " + std::to_string(plugin->latency()) + " after " +
                     after);
        }
    };
    // Each program is selected in order, and its latency is compared with the first value read.
    for (int32_t p = 0; p < facts.programCount; ++p) {
        plugin->selectProgram(p);
        processAndCompare("selecting program " + std::to_string(p));
    }
    // Each parameter is set to 0, to 1, and to one random value.
    for (int32_t i = 0; i < facts.parameterCount; ++i) {
        for (float v : {0.0f, 1.0f, static_cast<float>(ctx.uniform(0.0, 1.0))}) {
            plugin->setParameter(i, v);
            processAndCompare("setting parameter " + std::to_string(i) + " to " + std::to_string(v));
        }
    }
    // Then 4 rounds per level of fully random parameters.
    for (int k = 0; k < 4 * ctx.level(); ++k) {
        randomiseParameters(*plugin, ctx.rng());
        processAndCompare("random parameters (round " + std::to_string(k) + ")");
    }
    ctx.note("latency " + std::to_string(initial) + " samples throughout");
}

std::vector<int32_t> programsForLevel(const PluginFacts& facts, int level) {
    std::vector<int32_t> programs;
    // At least 1, so a plug-in without programs still tests program 0.
    const int32_t count = std::max<int32_t>(facts.programCount, 1);
    const int32_t wanted = level >= 5 ? count : std::min<int32_t>(count, 1 + level);
    // Spreads the choice evenly over the range: count 10 with wanted 3 gives 0, 3 and 6. From
    // level 5 every program is used.
    for (int32_t p = 0; p < wanted; ++p) programs.push_back(p * count / wanted);
    return programs;
}

}  // namespace

std::vector<double> sampleRatesForLevel(int level) {
    if (level <= 2) return {44100.0, 8000.0, 192000.0, 44101.0};
    if (level <= 4) return {44100.0, 8000.0, 22050.0, 44101.0, 48000.0, 96000.0, 192000.0};
    return {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 44101.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
}

std::vector<int32_t> blockSizesForLevel(int level) {
    if (level <= 2) return {1, 17, 512, 4096, kRandomBlock};
    if (level <= 4) return {1, 3, 17, 64, 511, 512, 4096, kRandomBlock};
    return {1, 2, 3, 17, 64, 511, 512, 1024, 4096, kRandomBlock};
}

void addSomeNotes(EventList& events, CheckContext& ctx, int32_t frames) {
    // Adds 0–3 notes. `randomInt(0, 2) != 0` makes two in three of them note-ons. `frames` must be
    // at least 1.
    const int count = ctx.randomInt(0, 3);
    for (int k = 0; k < count; ++k) {
        const uint8_t key = static_cast<uint8_t>(ctx.randomInt(24, 96));
        const bool on = ctx.randomInt(0, 2) != 0;
        events.add(ctx.randomInt(0, frames - 1), on ? 0x90 : 0x80, key, static_cast<uint8_t>(ctx.randomInt(1, 127)));
    }
}

// One check per layout and rate; the level decides how many rates there are.
std::vector<Check> processingChecks(const PluginFacts& facts, int level) {
    std::vector<Check> checks;
    for (const Layout& layout : layoutsFor(facts)) {
        for (double rate : sampleRatesForLevel(level)) {
            checks.push_back({"layout " + layout.name + " at " + formatRate(rate),
                              [layout, rate](CheckContext& ctx) { processAt(ctx, layout, rate); }});
        }
    }
    return checks;
}

// One silence check per layout at 44100 Hz, and one burst check per rate using the first layout.
// Level 5 adds 8000 and 192000 Hz.
std::vector<Check> tailChecks(const PluginFacts& facts, int level) {
    std::vector<Check> checks;
    const std::vector<double> rates = level >= 5 ? std::vector<double>{44100.0, 8000.0, 192000.0}
                                                 : std::vector<double>{44100.0};
    for (const Layout& layout : layoutsFor(facts)) {
        checks.push_back({"silence in gives silence out (" + layout.name + ")", [layout, facts, level](CheckContext& ctx) {
                              for (int32_t p : programsForLevel(facts, level)) silenceAndTail(ctx, p, layout, 44100.0, false);
                          }});
    }
    for (double rate : rates) {
        checks.push_back({"tail after a burst decays to exactly 0 at " + formatRate(rate),
                          [facts, level, rate](CheckContext& ctx) {
                              const Layout layout = layoutsFor(facts).front();
                              for (int32_t p : programsForLevel(facts, level)) silenceAndTail(ctx, p, layout, rate, true);
                          }});
    }
    return checks;
}

std::vector<Check> latencyChecks(const PluginFacts& facts, int level) {
    std::vector<Check> checks;
    // An instrument, or a plug-in without inputs, gets one placeholder that only reports the skip.
    if (facts.isInstrument() || facts.inputCount < 1) {
        checks.push_back({"impulse delay matches the reported latency",
                          [](CheckContext& ctx) { ctx.skip("an instrument has no input to measure"); }});
    } else {
        std::vector<double> rates = {44100.0, 48000.0, 96000.0};
        std::vector<int32_t> blocks = {512, 64, 17};
        if (level >= 5) {
            rates.insert(rates.end(), {8000.0, 44101.0, 192000.0});
            blocks.insert(blocks.end(), {1, 4096});
        }
        for (double rate : rates) {
            checks.push_back({"impulse delay matches the reported latency at " + formatRate(rate),
                              [rate, blocks](CheckContext& ctx) {
                                  // Each rate check runs every block size, using program 0.
                                  for (int32_t block : blocks) measureLatency(ctx, 0, rate, block);
                              }});
        }
        checks.push_back({"impulse delay matches the reported latency for each program",
                          [facts, level](CheckContext& ctx) {
                              for (int32_t p : programsForLevel(facts, level)) measureLatency(ctx, p, 44100.0, 512);
                          }});
    }
    // The constant-latency check is added for every plug-in, instruments included.
    checks.push_back({"latency constant across program and parameter changes", latencyConstant});
    return checks;
}

}  // namespace plug::host

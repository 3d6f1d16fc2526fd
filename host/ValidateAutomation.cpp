// Automation while processing, typed values through opcode 27, and program
// values restored by reloading a saved bank.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "host/ValidateChecks.h"

namespace plug::host {

namespace {

// Block size announced when starting; the checks then process 32-frame blocks or random ones from
// 1 up to this size, never larger.
constexpr int32_t kAnnouncedBlock = 512;

// Over half a second times the level (level 5: 110250 frames, 3446 blocks), changes one to three
// random parameters before each 32-frame block and gives an instrument fresh notes, stopping at
// the first block whose processing reports a problem; a plug-in without parameters still gets its
// audio processed.
void automateEvery32Frames(CheckContext& ctx) {
    const Layout layout = layoutsFor(ctx.facts()).front();
    auto plugin = ctx.start(44100.0, kAnnouncedBlock, &layout);
    if (!plugin) return;
    BlockRunner runner(*plugin, layout, kAnnouncedBlock);
    TestSignal signal(ctx.rng()(), 44100.0);
    EventList events;
    const int64_t total = static_cast<int64_t>(44100.0 * 0.5 * ctx.level());
    const int32_t params = plugin->parameterCount();
    for (int64_t done = 0; done < total; done += 32) {
        for (int k = ctx.randomInt(1, 3); k > 0 && params > 0; --k) {
            plugin->setParameter(ctx.randomInt(0, params - 1), static_cast<float>(ctx.uniform(0.0, 1.0)));
        }
        runner.fillInputs(signal, 32);
        if (ctx.facts().isInstrument()) {
            events.clear();
            addSomeNotes(events, ctx, 32);
            events.send(*plugin);
        }
        // The second argument alternates false and true from block to block when the plug-in can
        // replace, and is always true otherwise.
        const std::string problem = runner.process(32, ctx.facts().canReplace() ? (done / 32) % 2 == 1 : true);
        if (!problem.empty()) {
            ctx.fail("at frame " + std::to_string(done) + ": " + problem);
            return;
        }
    }
}

// While this thread processes random-sized blocks, a second thread keeps setting random
// parameters, reading each back and now and then probing its display text; afterwards any
// processing problem, any read-back outside 0..1 and the number of changes are reported.
void automateFromSecondThread(CheckContext& ctx) {
    const Layout layout = layoutsFor(ctx.facts()).front();
    auto plugin = ctx.start(44100.0, kAnnouncedBlock, &layout);
    if (!plugin) return;
    const int32_t params = plugin->parameterCount();
    if (params == 0) {
        ctx.skip("no parameters");
        return;
    }
    BlockRunner runner(*plugin, layout, kAnnouncedBlock);
    TestSignal signal(ctx.rng()(), 44100.0);
    // Written by the automation thread, read by this one after the join.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> changes{0};
    // -1 while every read-back is in range; otherwise the most recent parameter index found out of
    // range.
    std::atomic<int32_t> badReadBack{-1};
    // Drawn from the seeded generator, so each run with the same seed gives the thread the same
    // sequence of indices and values.
    const uint64_t threadSeed = ctx.rng()();
    std::thread automation([&] {
        std::mt19937_64 rng(threadSeed);
        std::uniform_int_distribution<int32_t> index(0, params - 1);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        // relaxed: the flag only ends the loop; the join orders everything else.
        while (!stop.load(std::memory_order_relaxed)) {
            const int32_t i = index(rng);
            plugin->setParameter(i, value(rng));
            const float back = plugin->parameter(i);
            if (!std::isfinite(back) || back < 0.0f || back > 1.0f) badReadBack.store(i, std::memory_order_relaxed);
            // About one change in eight also probes the display text; its problem is ignored.
            if (rng() % 8 == 0) {
                std::string problem;
                plugin->probeText(kOpParameterText, i, kMaxDisplayText, problem);
            }
            changes.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });
    const int64_t total = static_cast<int64_t>(44100.0 * 0.5 * ctx.level());
    // Goes on until the other thread has made its share of changes too (a fast
    // plug-in can finish the audio before that thread is scheduled), within a
    // time limit in case it never is.
    const int64_t wantedChanges = 200 * ctx.level();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string problem;
    for (int64_t done = 0; (done < total || changes.load(std::memory_order_relaxed) < wantedChanges) &&
                           problem.empty() && std::chrono::steady_clock::now() < deadline;) {
        // Block lengths vary from 1 frame to the announced size, so the plug-in sees uneven blocks
        // within its limit.
        const int32_t n = ctx.randomInt(1, kAnnouncedBlock);
        runner.fillInputs(signal, n);
        problem = runner.process(n, ctx.facts().canReplace() ? ctx.randomInt(0, 1) == 1 : true);
        done += n;
    }
    // Set before the join so the automation loop ends; without it the join would wait forever.
    stop.store(true, std::memory_order_relaxed);
    automation.join();
    if (!problem.empty()) ctx.fail(problem);
    if (badReadBack.load() >= 0) ctx.fail("parameter " + std::to_string(badReadBack.load()) + " read back out of range");
    ctx.note(std::to_string(changes.load()) + " changes from the second thread");
}

// Number of digits after the decimal point, or -1 when the text is no number.
int decimals(const std::string& text, double& value) {
    // strtod reads a leading number and anything after it is allowed; text without one gives -1.
    // Digits are counted after the first '.' in the text, so '12.50 dB' gives 12.5 with 2 decimals
    // and '-3 dB' gives 0.
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return -1;
    while (*end == ' ') ++end;
    const auto point = text.find('.');
    if (point == std::string::npos) return 0;
    int n = 0;
    for (std::size_t i = point + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++n;
    return n;
}

// Equal texts, or numbers that differ by at most two units in their last
// shown digit: display texts are truncated to eight characters, so parsing
// one can land a unit below.
bool sameText(const std::string& first, const std::string& second) {
    // The coarser text sets the tolerance: '0.50' and '0.49' count as equal (0.01 within 2 ×
    // 0.01), '0.50' and '0.47' do not, and '1.5' against '1.46' allows 0.2.
    if (first == second) return true;
    double a = 0.0, b = 0.0;
    const int da = decimals(first, a);
    const int db = decimals(second, b);
    return da >= 0 && db >= 0 && std::fabs(a - b) <= 2.0 * std::pow(10.0, -std::min(da, db));
}

// For every parameter at six values, types its display text back through setParameterText; an
// accepted text must leave the value in 0..1, and if the new display text differs, further round
// trips must make it settle within three (a warning) or the check fails. Then typed garbage must
// leave each value in range.
void textRoundTrip(CheckContext& ctx) {
    auto plugin = ctx.start(44100.0, kAnnouncedBlock);
    if (!plugin) return;
    int accepted = 0;
    int offered = 0;
    for (int32_t i = 0; i < plugin->parameterCount(); ++i) {
        for (float v : {0.0f, 0.1f, 0.5f, 0.9f, 1.0f, static_cast<float>(ctx.uniform(0.0, 1.0))}) {
            plugin->setParameter(i, v);
            std::string problem;
            const std::string first = plugin->probeText(kOpParameterText, i, kMaxDisplayText, problem);
            ++offered;
            // A refused text counts only as offered; refusing is not a failure.
            if (!plugin->setParameterText(i, first)) continue;
            ++accepted;
            const float parsed = plugin->parameter(i);
            const std::string second = plugin->probeText(kOpParameterText, i, kMaxDisplayText, problem);
            const std::string where = "parameter " + std::to_string(i) + " at " + std::to_string(v) + ": \"" + first +
                                      "\" -> " + std::to_string(parsed) + " -> \"" + second + "\"";
            if (!std::isfinite(parsed) || parsed < 0.0f || parsed > 1.0f) {
                ctx.fail(where + " (value out of range)");
                continue;
            }
            if (sameText(first, second)) continue;
            // A plug-in may read typed values in another form than it shows them
            // (whole numbers only, say): the value may move in the first round
            // trips, but within three text and value must agree.
            std::string previous = second;
            bool settled = false;
            // Each round types the last shown text back and compares the result; a refused text
            // ends the rounds unsettled.
            for (int round = 0; round < 3 && !settled; ++round) {
                if (!plugin->setParameterText(i, previous)) break;
                const std::string next = plugin->probeText(kOpParameterText, i, kMaxDisplayText, problem);
                settled = sameText(previous, next);
                previous = next;
            }
            if (settled) {
                ctx.warn(where + " -> \"" + previous + "\"");
            } else {
                ctx.fail(where + " -> ... \"" + previous + "\": never settles");
            }
        }
    }
    // Typed garbage must leave every value in range.
    const char* garbage[] = {"", "abc", "nan", "-inf", "1e309", "-1e309", "99999999999", "--", ".", "0x7fffffff"};
    const std::string longText(300, '9');
    for (int32_t i = 0; i < plugin->parameterCount(); ++i) {
        for (const char* g : garbage) plugin->setParameterText(i, g);
        plugin->setParameterText(i, longText);
        const float back = plugin->parameter(i);
        if (!std::isfinite(back) || back < 0.0f || back > 1.0f) {
            ctx.fail("typed garbage left parameter " + std::to_string(i) + " at " + std::to_string(back));
        }
    }
    // Parameters exist but none accepted its own display text, so the check is skipped rather than
    // passed.
    if (accepted == 0 && plugin->parameterCount() > 0) {
        ctx.skip("no parameter takes its own display text back through opcode 27");
    } else {
        ctx.note(std::to_string(accepted) + " of " + std::to_string(offered) + " display texts taken back");
    }
}

// Reads currentValues for each program, or once when there are none, and reselects the program
// that was current, so the caller's selection is kept.
std::vector<std::vector<float>> allProgramValues(HostedPlugin& plugin) {
    std::vector<std::vector<float>> values;
    const int32_t current = plugin.currentProgram();
    for (int32_t p = 0; p < std::max(plugin.programCount(), 1); ++p) {
        if (plugin.programCount() > 0) plugin.selectProgram(p);
        values.push_back(currentValues(plugin));
    }
    if (plugin.programCount() > 0) plugin.selectProgram(current);
    return values;
}

// Reads every program's values, saves the bank, randomises every program, then loads the bank with
// program 0 selected and compares each program's values to those first read. A negative loadState
// answer fails the check, but the comparison still runs. Plug-ins without state chunks are
// skipped.
void defaultsRestored(CheckContext& ctx) {
    if (!ctx.facts().hasStateChunks()) {
        ctx.skip("no state blocks to reload");
        return;
    }
    auto plugin = ctx.start(44100.0, kAnnouncedBlock);
    if (!plugin) return;
    const auto defaults = allProgramValues(*plugin);
    const std::vector<uint8_t> bank = plugin->saveState(false);
    for (int32_t p = 0; p < plugin->programCount(); ++p) {
        plugin->selectProgram(p);
        randomiseParameters(*plugin, ctx.rng());
    }
    plugin->selectProgram(0);
    const AbiWord answer = plugin->loadState(bank, false);
    if (answer < 0) ctx.fail("the plug-in refused its own bank (" + std::to_string(answer) + ")");
    const auto restored = allProgramValues(*plugin);
    for (std::size_t p = 0; p < defaults.size(); ++p) {
        compareValues(ctx, defaults[p], restored[p], "program " + std::to_string(p));
    }
}

}  // namespace

// Facts and level are ignored: the same four checks are listed for every plug-in.
std::vector<Check> automationChecks(const PluginFacts&, int) {
    return {
        {"random parameters every 32 frames", automateEvery32Frames},
        {"random parameters from a second thread at random frames", automateFromSecondThread},
        {"display text -> value -> display text through opcode 27", textRoundTrip},
        {"program values restored by reloading the saved bank", defaultsRestored},
    };
}

}  // namespace plug::host

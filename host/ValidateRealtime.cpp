// Real-time safety of the audio-thread entries: no allocation, lock wait,
// sleep, timed wait, yield, futex call or file call while the plug-in runs
// them, watched by the interposer.
#include <algorithm>

#include "host/ValidateChecks.h"
#include "platform/RealtimeProbe.h"

namespace plug::host {

namespace {

// Largest block length. Each block's length is drawn from 1 to this, and the buffers are sized to
// it.
constexpr int32_t kBlock = 512;

// Which entry one check watches. Every applicable entry is still called each block, but only the
// one equal to the check's entry runs between the probe's enter and leave.
enum class Entry { Replace, Accumulate, SetParameter, GetParameter, Events };

// Joins only the nonzero counters with commas. For example, 2 allocations and 1 lock wait give "2
// allocations, 1 lock waits". The first offending call is appended when the probe recorded one.
std::string describe(const platform::RealtimeCounts& c) {
    std::string text;
    auto add = [&text](uint32_t n, const char* what) {
        if (n) text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(c.allocations, "allocations");
    add(c.releases, "releases");
    add(c.locks, "lock waits");
    add(c.waits, "sleeps, waits or yields");
    add(c.fileOperations, "file operations");
    if (c.firstCall) text += std::string(" (first: ") + c.firstCall + ")";
    return text;
}

// Runs blocks of random length, each calling the parameter, event and processing entries, and
// counts forbidden operations only inside the watched one. It fails at the first block whose guard
// areas were written, and at the end if any counter is nonzero.
void watchEntry(CheckContext& ctx, Entry entry) {
    platform::RealtimeProbe* probe = platform::realtimeProbe();
    // Without a probe the check is skipped, so it reports neither pass nor fail.
    if (!probe) {
#ifdef _WIN32
        ctx.skip("not available on this platform: a library's allocator cannot be interposed from outside");
#else
        ctx.skip("not available in this build (no interposer, e.g. a sanitizer build)");
#endif
        return;
    }
    const auto& facts = ctx.facts();
    if (entry == Entry::Replace && !facts.canReplace()) {
        ctx.skip("the plug-in has no replacing entry");
        return;
    }
    // Only the first layout from layoutsFor is exercised.
    const Layout layout = layoutsFor(facts).front();
    auto plugin = ctx.start(44100.0, kBlock, &layout);
    if (!plugin) return;
    // Buffers hold at least two channels, even when the plug-in reports fewer.
    GuardedBuffers inputs(std::max(plugin->inputCount(), 2), kBlock);
    GuardedBuffers outputs(std::max(plugin->outputCount(), 2), kBlock);
    TestSignal signal(ctx.rng()(), 44100.0);
    EventList events;
    platform::RealtimeCounts total;
    const int32_t params = plugin->parameterCount();
    // Fifty blocks per level, so level 5 gives 250 watched calls.
    const int blocks = 50 * ctx.level();
    for (int k = 0; k < blocks; ++k) {
        // Program changes come from the UI thread and are not watched.
        if (facts.programCount > 1 && k % 25 == 24) plugin->selectProgram(ctx.randomInt(0, facts.programCount - 1));
        const int32_t n = ctx.randomInt(1, kBlock);
        for (int32_t c = 0; c < inputs.channels(); ++c) signal.generate(inputs.channel(c), n, c);
        outputs.fill(0.0f);
        // Arming after n lets damagedGuard(n) below report writes past the n samples of this
        // block.
        inputs.armAfter(n);
        outputs.armAfter(n);
        events.clear();
        if (facts.isInstrument()) addSomeNotes(events, ctx, n);
        events.prepare();
        // With no parameters the index is 0, but the parameter calls below are skipped anyway.
        const int32_t index = params > 0 ? ctx.randomInt(0, params - 1) : 0;
        const float value = static_cast<float>(ctx.uniform(0.0, 1.0));

        auto watched = [&](Entry which) { return which == entry; };
        // Brackets the call with enter and leave only when it is the watched entry. The counts
        // returned by leave are added to the running totals, and the first call name seen in any
        // block is kept.
        auto run = [&](Entry which, auto&& call) {
            if (watched(which)) probe->enter();
            call();
            if (watched(which)) {
                const platform::RealtimeCounts c = probe->leave();
                total.allocations += c.allocations;
                total.releases += c.releases;
                total.locks += c.locks;
                total.waits += c.waits;
                total.fileOperations += c.fileOperations;
                if (!total.firstCall) total.firstCall = c.firstCall;
            }
        };
        if (params > 0) {
            run(Entry::SetParameter, [&] { plugin->setParameter(index, value); });
            run(Entry::GetParameter, [&] { (void)plugin->parameter(index); });
        }
        if (facts.isInstrument()) run(Entry::Events, [&] { events.dispatchPrepared(*plugin); });
        // The accumulating check calls processAdd; every other check drives the replacing process
        // entry.
        if (entry == Entry::Accumulate) {
            run(Entry::Accumulate, [&] { plugin->processAdd(inputs.pointers(), outputs.pointers(), n); });
        } else {
            run(Entry::Replace, [&] { plugin->process(inputs.pointers(), outputs.pointers(), n); });
        }
        // Output guards are checked first, so only one damage report is given per block.
        std::string damage = outputs.damagedGuard(n);
        if (damage.empty()) damage = inputs.damagedGuard(n);
        if (!damage.empty()) {
            ctx.fail("block " + std::to_string(k) + ": " + damage);
            return;
        }
    }
    if (total.total() > 0) {
        ctx.fail(describe(total) + " in " + std::to_string(blocks) + " calls");
    } else {
        ctx.note(std::to_string(blocks) + " calls watched");
    }
}

}  // namespace

// The level argument is unused. The events check exists only for instruments, matching the Events
// calls inside watchEntry.
std::vector<Check> realtimeChecks(const PluginFacts& facts, int) {
    std::vector<Check> checks = {
        {"replacing entry", [](CheckContext& ctx) { watchEntry(ctx, Entry::Replace); }},
        {"accumulating entry", [](CheckContext& ctx) { watchEntry(ctx, Entry::Accumulate); }},
        {"set-parameter entry", [](CheckContext& ctx) { watchEntry(ctx, Entry::SetParameter); }},
        {"get-parameter entry", [](CheckContext& ctx) { watchEntry(ctx, Entry::GetParameter); }},
    };
    if (facts.isInstrument()) {
        checks.push_back({"events (opcode 25)", [](CheckContext& ctx) { watchEntry(ctx, Entry::Events); }});
    }
    return checks;
}

}  // namespace plug::host

// Lifecycle: suspend and resume, rate and block-size changes, many instances,
// invalid opcodes, indices, values and pointers.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "host/ValidateChecks.h"

namespace plug::host {

namespace {

constexpr int32_t kBlock = 512;
constexpr int32_t kLargestBlock = 4096;

// Runs `blocks` blocks, each with a random length of 1..maxFrames drawn from the shared signal. An
// instrument also gets 0–3 notes per block. The entry is picked at random when replacing is
// supported. Answers false right after failing with `when` as the prefix, so callers stop at the
// first problem.
bool processSome(CheckContext& ctx, HostedPlugin& plugin, BlockRunner& runner, TestSignal& signal, int32_t maxFrames,
                 int blocks, const std::string& when) {
    EventList events;
    for (int k = 0; k < blocks; ++k) {
        // `maxFrames` must be at least 1 and no larger than the size the runner was built for.
        const int32_t n = ctx.randomInt(1, maxFrames);
        runner.fillInputs(signal, n);
        if (ctx.facts().isInstrument()) {
            events.clear();
            addSomeNotes(events, ctx, n);
            events.send(plugin);
        }
        const std::string problem = runner.process(n, !ctx.facts().canReplace() || ctx.randomInt(0, 1) == 1);
        if (!problem.empty()) {
            ctx.fail(when + ": " + problem);
            return false;
        }
    }
    return true;
}

void suspendResume(CheckContext& ctx) {
    const Layout layout = layoutsFor(ctx.facts()).front();
    auto plugin = ctx.start(44100.0, kBlock, &layout);
    if (!plugin) return;
    BlockRunner runner(*plugin, layout, kBlock);
    TestSignal signal(ctx.rng()(), 44100.0);
    // Makes 10 cycles per level; each cycle processes three blocks, suspends, and resumes.
    for (int k = 0; k < 10 * ctx.level(); ++k) {
        if (!processSome(ctx, *plugin, runner, signal, kBlock, 3, "cycle " + std::to_string(k))) return;
        plugin->suspend();
        if (ctx.randomInt(0, 3) == 0) plugin->suspend();  // a second suspend must be harmless
        plugin->resume();
    }
}

void rateAndBlockChanges(CheckContext& ctx) {
    const Layout layout = layoutsFor(ctx.facts()).front();
    auto plugin = ctx.start(44100.0, kBlock, &layout);
    if (!plugin) return;
    // The runner is sized for the largest block, so any announced size in 1..4096 fits its
    // buffers.
    BlockRunner runner(*plugin, layout, kLargestBlock);
    TestSignal signal(ctx.rng()(), 44100.0);
    // Level 10 falls in the top branch, so every rate in the full list can be drawn.
    const std::vector<double> rates = sampleRatesForLevel(10);
    int32_t announced = kBlock;
    for (int k = 0; k < 8 * ctx.level(); ++k) {
        const double rate = rates[static_cast<std::size_t>(ctx.randomInt(0, static_cast<int32_t>(rates.size()) - 1))];
        const int32_t block = ctx.randomInt(1, kLargestBlock);
        // Four variants, drawn uniformly: a full suspended change, a rate change alone, a size
        // change alone, or both at once through the combined opcode.
        const int how = ctx.randomInt(0, 3);
        std::string what;
        if (how == 0) {
            plugin->suspend();
            // The rate travels as the float argument and the block size as the value argument.
            plugin->dispatch(kOpSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
            plugin->dispatch(kOpSetBlockSize, 0, block);
            plugin->resume();
            what = "suspended change";
        } else if (how == 1) {
            plugin->dispatch(kOpSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
            what = "rate change without suspend";
        } else if (how == 2) {
            plugin->dispatch(kOpSetBlockSize, 0, block);
            what = "block-size change without suspend";
        } else {
            plugin->dispatch(kOpBlockSizeAndRate, 0, block, nullptr, static_cast<float>(rate));
            what = "opcode 43 without suspend";
        }
        // Only a rate-only change keeps the previous size; every other variant sent `block`. For
        // example, after size 300 and then a rate change, the calls still stay at 300 frames or
        // fewer.
        if (how != 1) announced = block;
        // Passing `announced` as maxFrames keeps every call within the size last announced.
        if (!processSome(ctx, *plugin, runner, signal, announced, 3,
                         what + " to " + formatRate(rate) + ", block " + std::to_string(announced))) {
            return;
        }
    }
}

void manyInstances(CheckContext& ctx) {
    // Uses 16 instances, or 64 from level 3; all of them are started before any of them processes.
    const int count = ctx.level() >= 3 ? 64 : 16;
    const Layout layout = layoutsFor(ctx.facts()).front();
    std::vector<std::unique_ptr<HostedPlugin>> plugins;
    for (int k = 0; k < count; ++k) {
        plugins.push_back(ctx.start(44100.0, kBlock, &layout));
        // A failed start ends the check; instances already made are released when the vector goes
        // out of scope.
        if (!plugins.back()) return;
    }
    TestSignal signal(ctx.rng()(), 44100.0);
    for (int round = 0; round < 2; ++round) {
        for (auto& plugin : plugins) {
            // Each instance gets a fresh runner in every round, because a runner is bound to one
            // plugin.
            BlockRunner runner(*plugin, layout, kBlock);
            if (!processSome(ctx, *plugin, runner, signal, kBlock, 1, "instance round " + std::to_string(round))) return;
        }
    }
    // Closed in an order other than the one they were made in.
    std::shuffle(plugins.begin(), plugins.end(), ctx.rng());
    plugins.clear();
    ctx.note(std::to_string(count) + " instances");
}

void openCloseMany(CheckContext& ctx) {
    const int count = 100 * ctx.level();
    const Layout layout = layoutsFor(ctx.facts()).front();
    TestSignal signal(ctx.rng()(), 44100.0);
    for (int k = 0; k < count; ++k) {
        // `load` gives an instance that has not been started; only the cycles with `k % 10 == 0`
        // start one.
        auto plugin = ctx.load();
        if (!plugin) return;
        // Every few cycles the instance also runs; the others only open and close.
        if (k % 10 == 0) {
            plugin->start(44100.0, kBlock);
            BlockRunner runner(*plugin, layout, kBlock);
            if (!processSome(ctx, *plugin, runner, signal, kBlock, 1, "cycle " + std::to_string(k))) return;
        } else if (k % 2 == 0) {
            // The other even cycles only send the open opcode, and odd cycles close straight after
            // loading. For example, k = 4 opens and closes, while k = 7 only loads and closes.
            plugin->dispatch(kOpOpen);
        }
        plugin->close();
    }
    ctx.note(std::to_string(count) + " cycles");
}

void invalidOpcodes(CheckContext& ctx) {
    auto plugin = ctx.start(44100.0, kBlock);
    if (!plugin) return;
    // Thirteen opcodes, all outside the range the checks use elsewhere; each is sent twice.
    const int32_t opcodes[] = {-1, -2, -25, -1000, INT32_MIN, 69, 70, 71, 100, 255, 1000, 65536, INT32_MAX};
    std::vector<unsigned char> scratch(4096, 0);
    for (int32_t op : opcodes) {
        // Sent once with a null pointer and once with 4096 zeroed bytes, with index, value and
        // float all set to 1.
        for (void* ptr : {static_cast<void*>(nullptr), static_cast<void*>(scratch.data())}) {
            const AbiWord answer = plugin->dispatch(op, 1, 1, ptr, 1.0f);
            // Every non-zero answer fails, but the loop continues so that all of them are
            // reported.
            if (answer != 0) ctx.fail("opcode " + std::to_string(op) + " answered " + std::to_string(answer));
        }
    }
    // Two blocks afterwards show whether processing still works after the probes.
    BlockRunner runner(*plugin, layoutsFor(ctx.facts()).front(), kBlock);
    TestSignal signal(ctx.rng()(), 44100.0);
    processSome(ctx, *plugin, runner, signal, kBlock, 2, "afterwards");
}

void indexedOpcodes(CheckContext& ctx) {
    auto plugin = ctx.start(44100.0, kBlock);
    if (!plugin) return;
    const bool chunks = ctx.facts().hasStateChunks();
    // A snapshot is taken only with state chunks; without them `before` stays empty and
    // `stateKept` checks nothing.
    const std::vector<uint8_t> before = chunks ? plugin->saveState(false) : std::vector<uint8_t>();
    const int32_t programBefore = plugin->currentProgram();
    // Indices out of range for what each opcode indexes: parameters, programs,
    // or pins and MIDI channels.
    const std::vector<int32_t> badParameters = {-1, 1000, INT32_MIN, INT32_MAX, plugin->parameterCount()};
    const std::vector<int32_t> badPrograms = {-1, 1000, INT32_MIN, INT32_MAX, plugin->programCount()};
    const std::vector<int32_t> badOthers = {-1, 1000, INT32_MIN, INT32_MAX};
    struct TextOp {
        int32_t opcode;
        int maxChars;
    };
    const TextOp textOps[] = {{kOpParameterUnit, kMaxLabelText},
                              {kOpParameterText, kMaxDisplayText},
                              {kOpParameterName, kMaxLabelText},
                              {kOpProgramNameAt, kMaxProgramNameText}};
    std::vector<unsigned char> scratch(4096, 0);
    // The state must not change; a change is reported once, with its cause.
    bool changed = false;
    // After the first change, comparisons stop, so a single failure names the first opcode that
    // altered the state.
    auto stateKept = [&](const std::string& after) {
        if (!chunks || changed || plugin->saveState(false) == before) return;
        changed = true;
        ctx.fail(after + " changed the state");
    };
    for (int32_t index : badParameters) {
        for (const TextOp& op : textOps) {
            // The program-name opcode takes program indices, so it is tried in the program loop
            // instead.
            if (op.opcode == kOpProgramNameAt) continue;
            std::string problem;
            plugin->probeText(op.opcode, index, op.maxChars, problem);
            if (!problem.empty()) ctx.fail("opcode " + std::to_string(op.opcode) + " index " + std::to_string(index) + ": " + problem);
        }
        const AbiWord automate = plugin->dispatch(kOpCanAutomate, index);
        // Any answer other than 0 or 1 fails.
        if (automate != 0 && automate != 1) ctx.fail("opcode 26 index " + std::to_string(index) + " answered " + std::to_string(automate));
        char text[] = "0.5";
        plugin->dispatch(kOpParameterFromText, index, 0, text);
        stateKept("opcode 27 with index " + std::to_string(index));
        // Zeroed again before each opcode, so no call sees bytes written by an earlier one.
        std::fill(scratch.begin(), scratch.end(), 0);
        plugin->dispatch(kOpParameterProperties, index, 0, scratch.data());
        stateKept("opcode 56 with index " + std::to_string(index));
    }
    for (int32_t index : badPrograms) {
        std::string problem;
        plugin->probeText(kOpProgramNameAt, index, kMaxProgramNameText, problem);
        if (!problem.empty()) ctx.fail("opcode 29 index " + std::to_string(index) + ": " + problem);
        plugin->dispatch(kOpCopyProgram, index);
        stateKept("opcode 30 with index " + std::to_string(index));
        // The bad index goes in the value argument. If the current program moves, the failure is
        // reported and the old program is restored, so later indices are still compared against
        // `programBefore`.
        plugin->dispatch(kOpSelectProgram, 0, index);
        if (plugin->currentProgram() != programBefore) {
            ctx.fail("selecting program " + std::to_string(index) + " changed the current program to " +
                     std::to_string(plugin->currentProgram()));
            plugin->selectProgram(programBefore);
        }
    }
    for (int32_t index : badOthers) {
        // The pin connection opcodes receive the bad index with value 0 and value 1.
        plugin->dispatch(kOpInputConnected, index, 0);
        plugin->dispatch(kOpOutputConnected, index, 1);
        const int32_t recordOps[] = {kOpInputProperties, kOpOutputProperties, kOpMidiProgramName,
                                     kOpCurrentMidiProgram, kOpMidiProgramCategory, kOpMidiProgramsChanged,
                                     kOpMidiKeyName, kOpEditorKeyDown, kOpEditorKeyUp};
        for (int32_t op : recordOps) {
            std::fill(scratch.begin(), scratch.end(), 0);
            plugin->dispatch(op, index, 0, scratch.data());
            stateKept("opcode " + std::to_string(op) + " with index " + std::to_string(index));
        }
    }
    BlockRunner runner(*plugin, layoutsFor(ctx.facts()).front(), kBlock);
    TestSignal signal(ctx.rng()(), 44100.0);
    // Two blocks afterwards show whether processing still works after the bad indices.
    processSome(ctx, *plugin, runner, signal, kBlock, 2, "afterwards");
}

void parameterEntryIndices(CheckContext& ctx) {
    auto plugin = ctx.start(44100.0, kBlock);
    if (!plugin) return;
    std::vector<float> values;
    // Snapshots every valid parameter before anything is written to the invalid indices.
    for (int32_t i = 0; i < plugin->parameterCount(); ++i) values.push_back(plugin->parameter(i));
    // Each of the five indices is written 0.5 and then NaN; reading it back must give a finite
    // value.
    for (int32_t index : {-1, 1000, INT32_MIN, INT32_MAX, plugin->parameterCount()}) {
        plugin->setParameter(index, 0.5f);
        plugin->setParameter(index, std::numeric_limits<float>::quiet_NaN());
        const float v = plugin->parameter(index);
        if (!std::isfinite(v)) ctx.fail("reading parameter " + std::to_string(index) + " answered " + std::to_string(v));
    }
    for (int32_t i = 0; i < plugin->parameterCount(); ++i) {
        // The comparison is exact, so any change to a valid parameter, however small, fails.
        if (plugin->parameter(i) != values[static_cast<std::size_t>(i)]) {
            ctx.fail("setting invalid indices changed parameter " + std::to_string(i));
        }
    }
}

void invalidValues(CheckContext& ctx) {
    const Layout layout = layoutsFor(ctx.facts()).front();
    auto plugin = ctx.start(44100.0, kBlock, &layout);
    if (!plugin) return;
    BlockRunner runner(*plugin, layout, kBlock);
    TestSignal signal(ctx.rng()(), 44100.0);
    // Eight values: NaN, both infinities, values above 1 and below 0, a huge value, negative zero,
    // and the smallest denormal.
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 2.0f, -1.0f, 1e30f, -0.0f,
                            std::numeric_limits<float>::denorm_min()};
    for (int32_t i = 0; i < plugin->parameterCount(); ++i) {
        for (float v : values) {
            plugin->setParameter(i, v);
            const float back = plugin->parameter(i);
            // The value read back must be finite and within [0, 1]. Negative zero passes, because
            // -0.0f < 0.0f is false.
            if (!std::isfinite(back) || back < 0.0f || back > 1.0f) {
                ctx.fail("parameter " + std::to_string(i) + " set to " + std::to_string(v) + " reads back " +
                         std::to_string(back));
            }
            std::string problem;
            plugin->probeText(kOpParameterText, i, kMaxDisplayText, problem);
            if (!problem.empty()) ctx.fail("parameter " + std::to_string(i) + " at " + std::to_string(v) + ": " + problem);
            // One block follows every value. For example, 10 parameters × 8 values gives 80
            // blocks; the first failing block ends the check.
            if (!processSome(ctx, *plugin, runner, signal, kBlock, 1,
                             "parameter " + std::to_string(i) + " set to " + std::to_string(v))) {
                return;
            }
        }
    }
}

void nullTextPointers(CheckContext& ctx) {
    auto plugin = ctx.start(44100.0, kBlock);
    if (!plugin) return;
    const int32_t opcodes[] = {kOpRenameProgram, kOpProgramName,   kOpParameterUnit, kOpParameterText,
                               kOpParameterName, kOpParameterFromText, kOpProgramNameAt, kOpEffectName,
                               kOpErrorText,     kOpVendorName,    kOpProductName,   kOpSupports};
    // Each of the 12 opcodes gets index 0, value 0 and a null pointer, and the answers are
    // ignored.
    for (int32_t op : opcodes) plugin->dispatch(op, 0, 0, nullptr);
    std::string problem;
    // Afterwards the program name must still read correctly.
    plugin->probeText(kOpProgramName, 0, kMaxProgramNameText, problem);
    if (!problem.empty()) ctx.fail("program name afterwards: " + problem);
}

void nullStatePointers(CheckContext& ctx) {
    auto plugin = ctx.start(44100.0, kBlock);
    if (!plugin) return;
    // The reference state is taken before any null or odd pointer is sent.
    const std::vector<uint8_t> before = plugin->saveState(false);
    // Saves into a null pointer with both index 0 and index 1.
    plugin->dispatch(kOpSaveState, 0, 0, nullptr);
    plugin->dispatch(kOpSaveState, 1, 0, nullptr);
    // Tries sizes 0, 64, 1 MiB and -1. With index 0 the answer must be 0; with index 1 any answer
    // is accepted.
    for (AbiWord size : {AbiWord(0), AbiWord(64), AbiWord(1) << 20, AbiWord(-1)}) {
        const AbiWord answer = plugin->dispatch(kOpLoadState, 0, size, nullptr);
        if (answer != 0) ctx.fail("a null bank block of " + std::to_string(size) + " bytes was accepted");
        plugin->dispatch(kOpLoadState, 1, size, nullptr);
    }
    unsigned char one = 0;
    // A real one-byte buffer, declared with size 0 and with size -1.
    plugin->dispatch(kOpLoadState, 0, 0, &one);
    plugin->dispatch(kOpLoadState, 0, -1, &one);
    plugin->dispatch(kOpEvents, 0, 0, nullptr);
    // Any difference from the snapshot fails, whichever call caused it.
    if (plugin->saveState(false) != before) ctx.fail("the state changed");
}

}  // namespace

// Ignores the facts and the level; every plug-in gets the same ten checks.
std::vector<Check> lifecycleChecks(const PluginFacts&, int) {
    return {
        {"suspend and resume cycles", suspendResume},
        {"rate and block-size changes between blocks", rateAndBlockChanges},
        {"many instances at once", manyInstances},
        {"open and close many times", openCloseMany},
        {"invalid opcodes answer 0", invalidOpcodes},
        {"indices -1 and 1000 on indexed opcodes", indexedOpcodes},
        {"indices -1 and 1000 on the parameter entries", parameterEntryIndices},
        {"NaN, infinite and out-of-range parameter values", invalidValues},
        {"null text pointers", nullTextPointers},
        {"null and negative-size state and event blocks", nullStatePointers},
    };
}

}  // namespace plug::host

// State blocks: save, randomise, restore and compare; fresh instances; and
// empty, truncated, oversized and random blocks.
#include <algorithm>
#include <cmath>

#include "host/ValidateChecks.h"

namespace plug::host {

namespace {

// Size of each block made by megabyteBlocks.
constexpr std::size_t kMegabyte = std::size_t(1) << 20;

std::string kind(bool programOnly) { return programOnly ? "program block" : "bank block"; }

// Randomises each program in turn, then selects a random one, so the current program is not always
// the last.
void randomiseAllPrograms(HostedPlugin& plugin, CheckContext& ctx) {
    for (int32_t p = 0; p < plugin.programCount(); ++p) {
        plugin.selectProgram(p);
        randomiseParameters(plugin, ctx.rng());
    }
    if (plugin.programCount() > 0) plugin.selectProgram(ctx.randomInt(0, plugin.programCount() - 1));
}

// After a questionable block: a block refused with a negative answer leaves
// the state as it was; otherwise (plug-ins answer 0 whether they took the
// block or ignored it) every value stays in range; either way the plug-in
// still works.
void checkIntegrity(CheckContext& ctx, HostedPlugin& plugin, const std::vector<uint8_t>& before, bool programOnly,
                    AbiWord answer, const std::string& what) {
    // State is compared only after a negative answer, since an answer of 0 may mean the block was
    // taken.
    if (answer < 0 && plugin.saveState(programOnly) != before) {
        ctx.fail(what + ": refused, but the state changed");
    }
    // The range scan stops at the first parameter out of range. Display text is still probed for
    // every parameter up to that point.
    for (int32_t i = 0; i < plugin.parameterCount(); ++i) {
        const float v = plugin.parameter(i);
        // isfinite rejects NaN and infinities before the range test.
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f) {
            ctx.fail(what + ": parameter " + std::to_string(i) + " became " + std::to_string(v));
            break;
        }
        std::string problem;
        // probeText reports any fault with the text through the problem string, and an empty
        // string means none.
        plugin.probeText(kOpParameterText, i, kMaxDisplayText, problem);
        if (!problem.empty()) ctx.fail(what + ": display text of parameter " + std::to_string(i) + ": " + problem);
    }
    std::string problem;
    plugin.probeText(kOpProgramName, 0, kMaxProgramNameText, problem);
    if (!problem.empty()) ctx.fail(what + ": program name: " + problem);
    const Layout layout = layoutsFor(ctx.facts()).front();
    // Four 512-sample blocks through the first layout. The flag passed to process is set when the
    // plug-in has no replacing entry.
    BlockRunner runner(plugin, layout, 512);
    TestSignal signal(ctx.rng()(), 44100.0);
    for (int k = 0; k < 4; ++k) {
        runner.fillInputs(signal, 512);
        problem = runner.process(512, !ctx.facts().canReplace());
        if (!problem.empty()) {
            ctx.fail(what + ": processing afterwards: " + problem);
            break;
        }
    }
}

// Saves the bank block, then the program block, twice each after randomising. It fails on an empty
// save and on differing bytes, and notes the size either way.
void saveTwice(CheckContext& ctx) {
    auto plugin = ctx.start(44100.0, 512);
    if (!plugin) return;
    randomiseAllPrograms(*plugin, ctx);
    for (bool programOnly : {false, true}) {
        const std::vector<uint8_t> a = plugin->saveState(programOnly);
        const std::vector<uint8_t> b = plugin->saveState(programOnly);
        if (a.empty()) ctx.fail(kind(programOnly) + ": saved nothing");
        if (a != b) ctx.fail(kind(programOnly) + ": two saves differ");
        ctx.note(kind(programOnly) + " " + std::to_string(a.size()) + " bytes");
    }
}

// Records the current values and saves, scrambles the state, loads the saved block, and compares
// both the values and a re-save against it.
void restoreAfterRandomising(CheckContext& ctx) {
    auto plugin = ctx.start(44100.0, 512);
    if (!plugin) return;
    randomiseAllPrograms(*plugin, ctx);
    for (bool programOnly : {false, true}) {
        const std::vector<float> values = currentValues(*plugin);
        const std::vector<uint8_t> saved = plugin->saveState(programOnly);
        if (programOnly) {
            randomiseParameters(*plugin, ctx.rng());
        } else {
            // The current program is remembered because randomiseAllPrograms ends on a random
            // program, and the restored values belong to the original one.
            const int32_t current = plugin->currentProgram();
            randomiseAllPrograms(*plugin, ctx);
            if (plugin->programCount() > 0) plugin->selectProgram(current);
        }
        const AbiWord answer = plugin->loadState(saved, programOnly);
        if (answer < 0) ctx.fail(kind(programOnly) + ": the plug-in refused its own block (" + std::to_string(answer) + ")");
        compareValues(ctx, values, currentValues(*plugin), kind(programOnly) + " restored");
        if (plugin->saveState(programOnly) != saved) ctx.fail(kind(programOnly) + ": saved again, the bytes differ");
    }
}

// A new second instance is started for each block kind, with 48000 Hz and 256 samples instead of
// 44100 and 512.
void freshInstance(CheckContext& ctx) {
    auto a = ctx.start(44100.0, 512);
    if (!a) return;
    randomiseAllPrograms(*a, ctx);
    for (bool programOnly : {false, true}) {
        const std::vector<uint8_t> saved = a->saveState(programOnly);
        auto b = ctx.start(48000.0, 256);
        if (!b) return;
        // Selecting the same program first makes a program block land in the slot that the values
        // are compared against.
        if (b->programCount() > 0) b->selectProgram(a->currentProgram());
        const AbiWord answer = b->loadState(saved, programOnly);
        if (answer < 0) ctx.fail(kind(programOnly) + ": a fresh instance refused it (" + std::to_string(answer) + ")");
        if (b->saveState(programOnly) != saved) ctx.fail(kind(programOnly) + ": the fresh instance saves other bytes");
        if (programOnly) {
            compareValues(ctx, currentValues(*a), currentValues(*b), "program block in a fresh instance");
        } else {
            // Walks every program on both instances, which leaves both on the last program
            // afterwards.
            for (int32_t p = 0; p < a->programCount(); ++p) {
                a->selectProgram(p);
                b->selectProgram(p);
                compareValues(ctx, currentValues(*a), currentValues(*b),
                              "bank in a fresh instance, program " + std::to_string(p));
            }
        }
    }
}

using BlockMaker = std::vector<std::vector<uint8_t>> (*)(CheckContext& ctx, const std::vector<uint8_t>& valid);

// Feeds each block from `make` in order, snapshotting the state before each load and checking
// integrity after. It stops at the first failure, and finally checks that the valid block still
// restores to the same bytes.
void badBlocks(CheckContext& ctx, BlockMaker make, const std::string& name) {
    auto plugin = ctx.start(44100.0, 512);
    if (!plugin) return;
    randomiseAllPrograms(*plugin, ctx);
    for (bool programOnly : {false, true}) {
        const std::vector<uint8_t> valid = plugin->saveState(programOnly);
        int n = 0;
        for (const std::vector<uint8_t>& block : make(ctx, valid)) {
            const std::vector<uint8_t> before = plugin->saveState(programOnly);
            const AbiWord answer = plugin->loadState(block, programOnly);
            checkIntegrity(ctx, *plugin, before, programOnly, answer,
                           kind(programOnly) + " " + name + " #" + std::to_string(n++) + " (" +
                               std::to_string(block.size()) + " bytes, answer " + std::to_string(answer) + ")");
            // ctx.failed() is true after any failure so far, including one from an earlier block
            // kind.
            if (ctx.failed()) return;
        }
        // The plug-in still takes its own block afterwards.
        plugin->loadState(valid, programOnly);
        if (plugin->saveState(programOnly) != valid) {
            ctx.fail(kind(programOnly) + ": its own block no longer restores after the " + name + " blocks");
        }
    }
}

// Each byte is the low 8 bits of one draw from the context's generator.
std::vector<uint8_t> randomBytes(CheckContext& ctx, std::size_t size) {
    std::vector<uint8_t> b(size);
    for (auto& x : b) x = static_cast<uint8_t>(ctx.rng()());
    return b;
}

std::vector<std::vector<uint8_t>> emptyBlocks(CheckContext&, const std::vector<uint8_t>&) {
    return {std::vector<uint8_t>()};
}

// Fixed cuts plus `level` random ones, keeping only those strictly between 0 and size. With size
// 10 the cuts are 1, 3, 4, 8, 5, 0 and 9, and the 0 is dropped. With size 0, size - 1 wraps
// around, but the filter drops it.
std::vector<std::vector<uint8_t>> truncatedBlocks(CheckContext& ctx, const std::vector<uint8_t>& valid) {
    std::vector<std::vector<uint8_t>> blocks;
    const std::size_t size = valid.size();
    std::vector<std::size_t> cuts = {1, 3, 4, 8, size / 2, size > 64 ? size - 64 : 0, size - 1};
    // Random cuts need room for one: an empty or one-byte block has none.
    const int32_t longestCut = static_cast<int32_t>(std::min<std::size_t>(size, INT32_MAX));
    // Any random cut that is not below size is dropped by the filter below.
    for (int k = 0; k < ctx.level() && size >= 2; ++k) cuts.push_back(static_cast<std::size_t>(ctx.randomInt(1, longestCut)));
    for (std::size_t cut : cuts) {
        if (cut > 0 && cut < size) blocks.emplace_back(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    return blocks;
}

// For each extra length (1, 4, 100, size and 16 × size), two blocks are made: the valid block
// followed by random bytes, then by zero bytes. A 200-byte block yields lengths from 201 to 3400.
std::vector<std::vector<uint8_t>> oversizedBlocks(CheckContext& ctx, const std::vector<uint8_t>& valid) {
    std::vector<std::vector<uint8_t>> blocks;
    for (std::size_t extra : {std::size_t(1), std::size_t(4), std::size_t(100), valid.size(), 16 * valid.size()}) {
        std::vector<uint8_t> b = valid;
        const std::vector<uint8_t> tail = randomBytes(ctx, extra);
        b.insert(b.end(), tail.begin(), tail.end());
        blocks.push_back(b);
        // Shrinking back first makes the second resize append zero bytes in place of the random
        // tail.
        b.resize(valid.size());
        b.resize(valid.size() + extra, 0);
        blocks.push_back(b);
    }
    return blocks;
}

// Makes three blocks per round for 4 × level rounds, so level 5 gives 20 rounds and 60 blocks.
std::vector<std::vector<uint8_t>> randomBlocks(CheckContext& ctx, const std::vector<uint8_t>& valid) {
    std::vector<std::vector<uint8_t>> blocks;
    const int count = 4 * ctx.level();
    for (int k = 0; k < count; ++k) {
        // The + 1 keeps the upper bound at least 1 when the valid block is empty.
        blocks.push_back(randomBytes(ctx, static_cast<std::size_t>(ctx.randomInt(1, 4 * static_cast<int32_t>(valid.size()) + 1))));
        // Right size, random contents: passes any size check.
        blocks.push_back(randomBytes(ctx, valid.size()));
        // The valid block with a few bytes hit, some of them made NaN or huge.
        std::vector<uint8_t> hit = valid;
        // Overwrites 1 to 8 positions, which may repeat. With an empty valid block the loop does
        // nothing.
        for (int j = ctx.randomInt(1, 8); j > 0 && !hit.empty(); --j) {
            const std::size_t at = static_cast<std::size_t>(ctx.randomInt(0, static_cast<int32_t>(hit.size()) - 1));
            // Four fixed bytes and one random byte, chosen with equal chance.
            const uint8_t patterns[] = {0xFF, 0x7F, 0x80, 0x00, static_cast<uint8_t>(ctx.rng()())};
            hit[at] = patterns[ctx.randomInt(0, 4)];
        }
        blocks.push_back(hit);
    }
    return blocks;
}

// Three independent random blocks, made regardless of the valid block.
std::vector<std::vector<uint8_t>> megabyteBlocks(CheckContext& ctx, const std::vector<uint8_t>&) {
    return {randomBytes(ctx, kMegabyte), randomBytes(ctx, kMegabyte), randomBytes(ctx, kMegabyte)};
}

}  // namespace

// Without state blocks a single check reports a skip. The level argument is unused.
std::vector<Check> stateChecks(const PluginFacts& facts, int) {
    if (!facts.hasStateChunks()) {
        return {{"state blocks", [](CheckContext& ctx) { ctx.skip("the plug-in exchanges no state blocks"); }}};
    }
    return {
        {"saving twice gives identical bytes", saveTwice},
        {"save, randomise, restore and compare", restoreAfterRandomising},
        {"a fresh instance loads the state identically", freshInstance},
        {"empty blocks", [](CheckContext& ctx) { badBlocks(ctx, emptyBlocks, "empty"); }},
        {"truncated blocks", [](CheckContext& ctx) { badBlocks(ctx, truncatedBlocks, "truncated"); }},
        {"oversized blocks", [](CheckContext& ctx) { badBlocks(ctx, oversizedBlocks, "oversized"); }},
        {"random and damaged blocks", [](CheckContext& ctx) { badBlocks(ctx, randomBlocks, "random"); }},
        {"three random blocks of 1 MB", [](CheckContext& ctx) { badBlocks(ctx, megabyteBlocks, "1 MB"); }},
    };
}

}  // namespace plug::host

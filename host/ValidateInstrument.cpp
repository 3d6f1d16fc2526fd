// Instruments: odd and dense event streams must leave the output finite and
// the buffers intact.
#include <algorithm>
#include <climits>

#include "host/ValidateChecks.h"

namespace plug::host {

namespace {

constexpr int32_t kBlock = 512;

// Plays `blocks` blocks, calling `fill` for each block's events.
template <typename Fill>
void play(CheckContext& ctx, int32_t block, int blocks, Fill fill) {
    // Uses only the first layout and announces `block` as the size at 44100 Hz; a failed start
    // ends the check without processing.
    const Layout layout = layoutsFor(ctx.facts()).front();
    auto plugin = ctx.start(44100.0, block, &layout);
    if (!plugin) return;
    BlockRunner runner(*plugin, layout, block);
    EventList events;
    for (int k = 0; k < blocks; ++k) {
        // The list is cleared before `fill`, so each block carries only its own events, and they
        // are sent before processing so they fall inside this block.
        events.clear();
        fill(events, k);
        events.send(*plugin);
        // The inputs are zero, so any output comes from the events alone.
        runner.fillInputs(0.0f, block);
        // Without a replacing entry every block accumulates; otherwise block 0 replaces, block 1
        // accumulates, and so on alternately.
        const std::string problem = runner.process(block, !ctx.facts().canReplace() || k % 2 == 1);
        if (!problem.empty()) {
            // Stops at the first failing block, and the message records how many events that block
            // carried.
            ctx.fail("block " + std::to_string(k) + " (" + std::to_string(events.size()) + " events): " + problem);
            return;
        }
    }
}

void inconsistentNotes(CheckContext& ctx) {
    // The block count grows with the level (40 per level), and `k % 6` cycles the six patterns, so
    // each pattern occurs in about one block in six. A fresh key is drawn each block.
    play(ctx, kBlock, 40 * ctx.level(), [&](EventList& e, int k) {
        const uint8_t key = static_cast<uint8_t>(ctx.randomInt(0, 127));
        switch (k % 6) {
            case 0: e.add(0, 0x80, key, 64); break;                      // off without on
            case 1: e.add(3, 0x90, key, 100); e.add(3, 0x90, key, 100); break;  // twice on
            case 2: e.add(10, 0x90, key, 0); e.add(11, 0x80, key, 0); break;    // off twice
            // Case 3 puts a note-on between two controller messages (status 0xB0). Case 4 starts a
            // note at the last frame. The default sends two controller messages and then a
            // note-off at the last frame, for a key that may not be sounding.
            case 3: e.add(0, 0xB0, 64, 127); e.add(5, 0x90, key, 90); e.add(6, 0xB0, 123, 0); break;
            case 4: e.add(kBlock - 1, 0x90, key, 127); break;
            default: e.add(1, 0xB0, 64, 0); e.add(2, 0xB0, 121, 0); e.add(kBlock - 1, 0x80, key, 127); break;
        }
    });
}

void everyVelocityAndKey(CheckContext& ctx) {
    // Block k sends a note-on with velocity k on a random key, starting at k = 1 so velocity 0 is
    // skipped. It also sends status 0x99 (note-on, channel nibble 9) for key k, so over 128 blocks
    // every key 0..127 and every velocity 1..127 occurs once.
    play(ctx, kBlock, 128, [&](EventList& e, int k) {
        if (k >= 1) e.add(ctx.randomInt(0, kBlock - 1), 0x90, static_cast<uint8_t>(ctx.randomInt(0, 127)),
                          static_cast<uint8_t>(k));
        e.add(ctx.randomInt(0, kBlock - 1), 0x99, static_cast<uint8_t>(k), static_cast<uint8_t>(ctx.randomInt(1, 127)));
    });
}

void everyDelta(CheckContext& ctx) {
    // Runs at 64 frames and then at kBlock frames; the return after the first failing size leaves
    // the second size untried.
    for (int32_t block : {64, kBlock}) {
        // One block with an event at every frame, then one event a block at each delta.
        play(ctx, block, block + 1, [&](EventList& e, int k) {
            if (k == 0) {
                // Even frames get 0x90 and odd frames 0x80, on keys cycling through 36..47.
                for (int32_t d = 0; d < block; ++d) e.add(d, static_cast<uint8_t>(d % 2 ? 0x80 : 0x90), static_cast<uint8_t>(36 + d % 12), 100);
            } else {
                e.add(k - 1, 0x90, static_cast<uint8_t>(ctx.randomInt(30, 90)), static_cast<uint8_t>(ctx.randomInt(1, 127)));
            }
        });
        if (ctx.failed()) return;
    }
}

void bursts(CheckContext& ctx) {
    play(ctx, kBlock, 4 * ctx.level(), [&](EventList& e, int k) {
        std::vector<int32_t> deltas;
        // Deltas are drawn independently, so one frame may carry several events.
        for (int n = 0; n < 1000; ++n) deltas.push_back(ctx.randomInt(0, kBlock - 1));
        if (k % 2 == 0) std::sort(deltas.begin(), deltas.end());  // hosts sort; odd blocks do not
        for (int32_t d : deltas) {
            // There are seven status kinds, so `randomInt(0, 6)` picks one; the OR fills the low
            // nibble with a random channel 0..15.
            const uint8_t statuses[] = {0x90, 0x80, 0xB0, 0xE0, 0xC0, 0xD0, 0xA0};
            const uint8_t status = static_cast<uint8_t>(statuses[ctx.randomInt(0, 6)] | ctx.randomInt(0, 15));
            e.add(d, status, static_cast<uint8_t>(ctx.randomInt(0, 127)), static_cast<uint8_t>(ctx.randomInt(0, 127)));
        }
    });
}

void oddEvents(CheckContext& ctx) {
    play(ctx, kBlock, 20 * ctx.level(), [&](EventList& e, int) {
        // There are five cases, 0..4. `a`, `b` and `c` are the low 8 bits of raw generator output,
        // so any of them may be a status byte.
        const int type = ctx.randomInt(0, 4);
        const uint8_t a = static_cast<uint8_t>(ctx.rng()());
        const uint8_t b = static_cast<uint8_t>(ctx.rng()());
        const uint8_t c = static_cast<uint8_t>(ctx.rng()());
        const int32_t delta = ctx.randomInt(0, kBlock - 1);
        switch (type) {
            case 0: e.add(delta, a, b, c, ctx.randomInt(-2, 10)); break;  // not only MIDI records
            case 1: e.add(delta, static_cast<uint8_t>(a & 0x7F), b, c); break;  // data without status
            case 2: e.add(delta, static_cast<uint8_t>(0xF0 | (a & 0x0F)), b, c); break;  // system messages
            // Both records share one delta; the second begins with a data byte, relying on the
            // note-on just before it.
            case 3: e.add(delta, 0x90, static_cast<uint8_t>(b & 0x7F), static_cast<uint8_t>(c & 0x7F));
                    e.add(delta, static_cast<uint8_t>(b & 0x7F), static_cast<uint8_t>(c & 0x7F), 0); break;  // running status
            default: e.add(delta, a, b, c); break;
        }
    });
}

void deltasOutsideTheBlock(CheckContext& ctx) {
    play(ctx, kBlock, 8, [&](EventList& e, int k) {
        // There are eight deltas, one per block through `k % 8`: below zero, at and past the block
        // end, far past it, and the int32 extremes.
        const int32_t deltas[] = {-1, kBlock, kBlock + 1, 1 << 20, INT32_MIN, INT32_MAX, -kBlock, 2 * kBlock};
        e.add(deltas[k % 8], 0x90, static_cast<uint8_t>(ctx.randomInt(30, 90)), 100);
    });
}

}  // namespace

std::vector<Check> instrumentChecks(const PluginFacts& facts, int) {
    // A non-instrument still gets one check, named "events", which only reports the skip.
    if (!facts.isInstrument()) {
        return {{"events", [](CheckContext& ctx) { ctx.skip("not an instrument"); }}};
    }
    return {
        {"inconsistent note on and off", inconsistentNotes},
        {"notes at every velocity and key", everyVelocityAndKey},
        {"events at every delta inside the block", everyDelta},
        {"bursts of 1000 events", bursts},
        {"odd events: other types, data without status, system bytes, running status", oddEvents},
        {"event deltas outside the block", deltasOutsideTheBlock},
    };
}

}  // namespace plug::host

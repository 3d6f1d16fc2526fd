/*
 * Queues each note-on from an event block as a pending click, and during processing writes the due
 * clicks into the two outputs. Clicks that fall beyond the current block stay queued, with their
 * offset reduced by the block length. processReplace zeroes the outputs and then runs processAdd,
 * so both entries share one queue.
 */
#include "tests/testplugin/ClickTestInstrument.h"

#include <cstring>

#include "shell/TextFormat.h"

namespace plug {

ClickTestInstrument::ClickTestInstrument(HostCallback callback) : EffectBase(callback, 1, 0) {
    assignPluginId(fourCharCode("ClkT"));
    assignInputCount(0);
    assignOutputCount(2);
    enableReplacing(true);
    markInstrument(true);
}

int32_t ClickTestInstrument::receiveEvents(EventBlock* events) {
    // A null block or a negative count adds nothing and answers 0; any other block answers 1.
    if (!events || events->count < 0) return 0;
    for (int32_t i = 0; i < events->count; ++i) {
        const MidiEventRecord* e = events->events[i];
        if (!e || e->type != kEventTypeMidi || e->deltaFrames < 0) continue;
        // Velocity 0 is read as a note-off and skipped; for example, bytes 0x93 60 100 queue
        // 100/127 ≈ 0.787 on the left and 60/127 ≈ 0.472 on the right.
        const bool noteOn = (e->midiData[0] & 0xF0) == 0x90 && e->midiData[2] > 0;
        // Once kMaxPendingClicks are queued, further notes are dropped until processing drains the
        // queue.
        if (!noteOn || pendingCount_ >= kMaxPendingClicks) continue;
        pending_[pendingCount_++] = {e->deltaFrames, e->midiData[2] / 127.0f, e->midiData[1] / 127.0f};
    }
    return 1;
}

void ClickTestInstrument::processAdd(float**, float** outputs, int32_t frames) {
    if (frames <= 0) return;
    int32_t kept = 0;
    for (int32_t i = 0; i < pendingCount_; ++i) {
        Click c = pending_[i];
        // Example: with 256 frames, a click 300 ahead is kept as 44 ahead and written at frame 44
        // of the next block.
        if (c.framesAhead < frames) {
            outputs[0][c.framesAhead] += c.left;
            outputs[1][c.framesAhead] += c.right;
        } else {
            c.framesAhead -= frames;
            // Kept clicks move to the front in their order, so writing and keeping share one pass.
            pending_[kept++] = c;
        }
    }
    pendingCount_ = kept;
}

void ClickTestInstrument::processReplace(float** inputs, float** outputs, int32_t frames) {
    if (frames > 0) {
        std::memset(outputs[0], 0, sizeof(float) * static_cast<std::size_t>(frames));
        std::memset(outputs[1], 0, sizeof(float) * static_cast<std::size_t>(frames));
    }
    processAdd(inputs, outputs, frames);
}

void ClickTestInstrument::copyCurrentProgramName(char* text) { copyText(text, "Clicks", kMaxProgramNameText); }

bool ClickTestInstrument::programNameAt(int32_t, int32_t index, char* text) {
    if (index != 0) return false;
    copyText(text, "Clicks", kMaxProgramNameText);
    return true;
}

bool ClickTestInstrument::copyEffectName(char* text) {
    copyText(text, "ClickTest", kMaxEffectNameText);
    return true;
}

int32_t ClickTestInstrument::supports(const char* capabilityWord) {
    if (!capabilityWord) return -1;
    return std::strcmp(capabilityWord, "receiveZalEvents") == 0 || std::strcmp(capabilityWord, "receiveZalMidiEvent") == 0
               ? 1
               : -1;
}

}  // namespace plug

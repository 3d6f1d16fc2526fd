/*
 * Keeps a fixed number of MIDI event records and, on demand, writes their count and their
 * addresses into a word-aligned buffer laid out as an EventBlock.
 */
#include "host/MidiEventBlock.h"

#include <cstddef>
#include <cstring>

namespace plug::host {

namespace {
// Where the pointer array starts, so the count and reserved word before it keep the header's own
// layout and padding.
constexpr std::size_t kPointersOffset = offsetof(EventBlock, events);
}  // namespace

// The buffer is counted in AbiWord units: header bytes plus room for capacity + 2 pointers,
// divided rounding down and then one word added, so it is never short; it starts zeroed, which
// leaves the reserved word zero.
MidiEventBlock::MidiEventBlock(std::size_t capacity)
    : records_(capacity),
      storage_((kPointersOffset + (capacity + 2) * sizeof(MidiEventRecord*)) / sizeof(AbiWord) + 1, 0) {}

void MidiEventBlock::clear() { count_ = 0; }

bool MidiEventBlock::add(int32_t deltaFrames, const uint8_t* bytes, int size) {
    // Only 1 to 3 MIDI bytes are copied; a null pointer or any other size adds nothing.
    if (count_ >= records_.size() || !bytes || size < 1 || size > 3) return false;
    MidiEventRecord& r = records_[count_++];
    // Zeroing first leaves unused data bytes and all other fields of the record zero.
    std::memset(&r, 0, sizeof r);
    r.type = kEventTypeMidi;
    r.byteSize = static_cast<int32_t>(sizeof r);
    r.deltaFrames = deltaFrames;
    std::memcpy(r.midiData, bytes, static_cast<std::size_t>(size));
    return true;
}

EventBlock* MidiEventBlock::block() {
    // The record addresses stay valid because `records_` is never resized after construction.
    unsigned char* base = reinterpret_cast<unsigned char*>(storage_.data());
    const int32_t count = static_cast<int32_t>(count_);
    std::memcpy(base, &count, sizeof count);
    for (std::size_t i = 0; i < count_; ++i) {
        MidiEventRecord* p = &records_[i];
        std::memcpy(base + kPointersOffset + i * sizeof p, &p, sizeof p);
    }
    return reinterpret_cast<EventBlock*>(base);
}

}  // namespace plug::host

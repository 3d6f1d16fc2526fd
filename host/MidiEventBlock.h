// The events block a host hands to an instrument with opcode 25: a count, a
// reserved word and pointers to MIDI event records. Storage is sized once, so
// filling a block for each processing call allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/PluginAbi.h"

namespace plug::host {

class MidiEventBlock {
public:
    explicit MidiEventBlock(std::size_t capacity);

    void clear();
    // Answers false (and adds nothing) when the block is full.
    bool add(int32_t deltaFrames, const uint8_t* bytes, int size);

    std::size_t size() const { return count_; }
    std::size_t capacity() const { return records_.size(); }
    // The block to pass with opcode 25; valid until the next clear or add.
    EventBlock* block();

private:
    std::vector<MidiEventRecord> records_;
    std::vector<AbiWord> storage_;  // count, reserved word, pointers
    std::size_t count_ = 0;
};

}  // namespace plug::host

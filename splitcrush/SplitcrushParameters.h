// The parameter store of the distortion: 16 entries, the list of 64 shape
// presets (the data block of entry 8) and the index of the current preset.
// Entries 0-6 live inside the current preset, so selecting another preset
// changes all seven at once.
//
// Threads: the host's UI thread and the editor write (bracketed by the
// update counter); the audio thread takes changed values and the current
// preset at the start of a block, and only while no update is in progress.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dsp/ParameterTable.h"
#include "splitcrush/ShapePreset.h"

namespace plug {

class SplitcrushParameters : public ParameterTable {
public:
    enum Index : int32_t {
        kBand1Gain = 0,  // bands 2-4 follow
        kBand2Gain = 1,
        kBand3Gain = 2,
        kBand4Gain = 3,
        kInputGain = 4,
        kOutputGain = 5,
        kShape = 6,
        kPreset = 7,
        kPresetList = 8,
        kPresetCount = 9,
        kEdit = 10,
        kSolo = 11,
        kDelete = 12,
        kCreate = 13,
        kClip = 14,
        kModify = 15,
        kEntryCount = 16,
    };
    static constexpr int32_t kHostParameterCount = 8;

    // Values of kModify: which part of the current preset to re-apply.
    static constexpr int32_t kModifyFirstDrive = 0;  // 0-3: drive of band 1-4
    static constexpr int32_t kModifyFirstEdge = 4;   // 4-8: edge e0-e4
    static constexpr int32_t kModifyLastEdge = 8;
    static constexpr int32_t kModifyAll = 18;

    static constexpr int32_t kSlotCount = 64;
    static constexpr int32_t kListBytes = kSlotCount * ShapePreset::kByteSize;
    static constexpr int32_t kInitialPresetCount = 17;
    // A stepped normalised value reaches the next step at 0.35 of a step.
    static constexpr float kRoundingBias = 0.65f;

    SplitcrushParameters();

    void setReal(int32_t index, float value) override;
    float getReal(int32_t index) override;
    // Entry 8: `byteCount` bytes from slot `slot` on, limited to the list.
    // Slots in use are made safe (ShapePreset::sanitise) as they arrive, and
    // the others when a larger preset count takes them into use.
    void setData(int32_t index, const void* source, int32_t byteCount, int32_t slot) override;
    // Entry 8: answers the bytes copied. Other entries copy nothing and answer the index.
    int32_t getData(int32_t index, void* destination, int32_t byteCount, int32_t slot) override;

    // NrOfPreset as a count of 1..64, whatever was stored.
    int32_t presetCount();
    // The current preset's slot, 0..63.
    int32_t currentPresetIndex() const { return current_.load(std::memory_order_acquire); }
    // A copy of the preset in `slot` (slot 0 for an index outside the list).
    ShapePreset preset(int32_t slot) const;

private:
    static int32_t slotOf(int32_t slot) { return slot >= 0 && slot < kSlotCount ? slot : 0; }
    int32_t selectPreset(float value);
    // UI thread: the list's bytes from `offset` on (any length inside the list).
    void copyIntoList(int32_t offset, const uint8_t* source, int32_t byteCount);
    void copyFromList(int32_t offset, uint8_t* destination, int32_t byteCount) const;
    void storePreset(int32_t slot, const ShapePreset& preset);
    // The word of a 4-byte field of the current preset (byte offset in the record).
    std::atomic<uint32_t>& currentField(std::size_t fieldOffset);

    static constexpr int32_t kWordsPerPreset = ShapePreset::kByteSize / 4;
    static constexpr int32_t kListWords = kSlotCount * kWordsPerPreset;

    // The list as 32-bit words in memory order (the bytes a program image
    // stores), each an atomic: the UI thread writes single fields while the
    // audio thread reads them. A whole preset is consistent because writers
    // hold the update counter and the audio thread takes the preset only while
    // it is zero (a preset caught mid-write is marked changed again).
    std::atomic<uint32_t> list_[kListWords];
    // Written by the UI thread, read by the audio thread when it takes the preset.
    std::atomic<int32_t> current_{0};
};

static_assert(ShapePreset::kByteSize % 4 == 0, "a shape preset is whole 32-bit words");
static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free,
              "the preset list's words are plain lock-free 32-bit words");

}  // namespace plug

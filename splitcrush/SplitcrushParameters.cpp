/*
 * Stores the distortion's sixteen entries. Entries 0-6 are read from, and also written to, the
 * current slot of a 64-slot preset list held as atomic 32-bit words, and the current slot is named
 * by current_. Entry 7 moves current_ through selectPreset, which changes all seven at once. The
 * list is read and written bytewise through copyIntoList and copyFromList, which split any byte
 * range into word-sized pieces. Slots pass through ShapePreset::sanitise when setData delivers
 * them or when a larger preset count puts them in use.
 */
#include "splitcrush/SplitcrushParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace plug {

SplitcrushParameters::SplitcrushParameters() : ParameterTable(kEntryCount, kRoundingBias) {
    // Every word starts at zero, so unused slots hold known bytes.
    for (std::atomic<uint32_t>& word : list_) word.store(0, std::memory_order_relaxed);
    define(kBand1Gain, 0, -12, 12, 0.1f, "dB", "Band1", 1, true, kPlainSize);
    define(kBand2Gain, 0, -12, 12, 0.1f, "dB", "Band2", 1, true, kPlainSize);
    define(kBand3Gain, 0, -12, 12, 0.1f, "dB", "Band3", 1, true, kPlainSize);
    define(kBand4Gain, 0, -12, 12, 0.1f, "dB", "Band4", 1, true, kPlainSize);
    define(kInputGain, 0, -20, 20, 0.1f, "dB", "In", 1, true, kPlainSize);
    define(kOutputGain, 0, -20, 20, 0.1f, "dB", "Out", 1, true, kPlainSize);
    define(kShape, 0, 0, 4, 1, "", "Shape", 1, true, kPlainSize);
    define(kPreset, 0, 0, 1, 0, "", "Preset", 1, false, kPlainSize);
    // Entry 8 carries a data block the size of the whole list instead of a plain value.
    define(kPresetList, 0, 0, 0, 0, "", "", 1, true, kListBytes);
    define(kPresetCount, 1, 1, 64, 1, "", "NrOfPreset", 1, false, kPlainSize);
    define(kEdit, 1, 0, 1, 1, "", "Edit", 1, false, kPlainSize);
    define(kSolo, -1, -1, 4, 1, "", "Solo", 1, true, kPlainSize);
    define(kDelete, 0, 0, 1, 1, "", "Delete", 1, false, kPlainSize);
    define(kCreate, 0, 0, 1, 1, "", "Create", 1, false, kPlainSize);
    define(kClip, 0, 0, 1, 1, "", "Clip", 1, false, kPlainSize);
    define(kModify, 0, 0, 18, 1, "", "Modify", 1, true, kPlainSize);
    // Raising the count to 17 runs setReal's sanitising path for the slots it puts in use.
    setReal(kPresetCount, static_cast<float>(kInitialPresetCount));
}

int32_t SplitcrushParameters::presetCount() {
    const float n = ParameterTable::getReal(kPresetCount);
    // NaN and values below 1 count as 1; 0 presets would divide by zero.
    if (!(n >= 1.0f)) return 1;
    if (n >= static_cast<float>(kSlotCount)) return kSlotCount;
    // The count is truncated, so 16.9 counts as 16.
    return static_cast<int32_t>(n);
}

int32_t SplitcrushParameters::selectPreset(float value) {
    const int32_t count = presetCount();
    // This rounds value * count to the nearest slot. With 17 presets, 0.5 gives 9.0 and slot 9;
    // 1.0 gives 17.5, which is clamped to slot 16; 0.02 gives 0.84, which is slot 0.
    const float position = value * static_cast<float>(count) + 0.5f;
    int32_t index = 0;
    if (position >= static_cast<float>(count)) {
        index = count - 1;
    } else if (position >= 1.0f) {
        index = static_cast<int32_t>(position);
    }  // negative and NaN select slot 0
    // Release order pairs with the acquire in currentPresetIndex.
    current_.store(index, std::memory_order_release);
    return index;
}

namespace {

uint32_t floatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bitsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

std::atomic<uint32_t>& SplitcrushParameters::currentField(std::size_t fieldOffset) {
    // An out-of-range current index falls back to slot 0. The byte offset becomes a word index, so
    // each field must start on a multiple of 4.
    return list_[static_cast<std::size_t>(slotOf(currentPresetIndex()) * kWordsPerPreset) + fieldOffset / 4];
}

void SplitcrushParameters::copyIntoList(int32_t offset, const uint8_t* source, int32_t byteCount) {
    // Each pass fills what is left of one word. Offset 6 with 5 bytes writes bytes 2-3 of word 1
    // and then bytes 0-2 of word 2.
    for (int32_t i = 0; i < byteCount;) {
        const int32_t at = offset + i;
        std::atomic<uint32_t>& word = list_[at / 4];
        const int32_t inWord = at % 4;
        const int32_t n = std::min(4 - inWord, byteCount - i);
        // The word is loaded, patched and stored, so its bytes outside the range keep their
        // values.
        uint32_t bits = word.load(std::memory_order_relaxed);
        std::memcpy(reinterpret_cast<uint8_t*>(&bits) + inWord, source + i, static_cast<std::size_t>(n));
        word.store(bits, std::memory_order_relaxed);
        i += n;
    }
}

void SplitcrushParameters::copyFromList(int32_t offset, uint8_t* destination, int32_t byteCount) const {
    // Each word is loaded once, and only its requested bytes are copied out.
    for (int32_t i = 0; i < byteCount;) {
        const int32_t at = offset + i;
        const int32_t inWord = at % 4;
        const int32_t n = std::min(4 - inWord, byteCount - i);
        const uint32_t bits = list_[at / 4].load(std::memory_order_relaxed);
        std::memcpy(destination + i, reinterpret_cast<const uint8_t*>(&bits) + inWord, static_cast<std::size_t>(n));
        i += n;
    }
}

void SplitcrushParameters::storePreset(int32_t slot, const ShapePreset& preset) {
    copyIntoList(slotOf(slot) * ShapePreset::kByteSize, reinterpret_cast<const uint8_t*>(&preset),
                 ShapePreset::kByteSize);
}

void SplitcrushParameters::setReal(int32_t index, float value) {
    if (!isValid(index)) return;
    if (index <= kShape) {
        // Entries 0-6 are clamped to their range before they reach the preset.
        value = clampToRange(index, value);
        if (index <= kBand4Gain) {
            currentField(offsetof(ShapePreset, bandGainDb) + 4 * static_cast<std::size_t>(index))
                .store(floatBits(value), std::memory_order_relaxed);
        } else if (index == kInputGain) {
            currentField(offsetof(ShapePreset, inputGainDb)).store(floatBits(value), std::memory_order_relaxed);
        } else if (index == kOutputGain) {
            currentField(offsetof(ShapePreset, outputGainDb)).store(floatBits(value), std::memory_order_relaxed);
        } else {
            // The curve is kept as an integer, so 2.9 is stored as 2.
            currentField(offsetof(ShapePreset, curve))
                .store(static_cast<uint32_t>(static_cast<int32_t>(value)), std::memory_order_relaxed);
        }
    } else if (index == kPreset) {
        const int32_t position = selectPreset(value);
        // Entry 7 keeps the quantised position: with 17 presets, 0.5 selects slot 9 and is stored
        // as 9/17, about 0.529.
        value = static_cast<float>(position) / static_cast<float>(presetCount());
    } else if (index == kPresetCount) {
        value = static_cast<float>(std::isnan(value) ? 1 : std::clamp(value, 1.0f, float(kSlotCount)));
        // Slots that come into use now were never made safe: a loaded block
        // may hold anything there.
        const int32_t before = presetCount();
        ParameterTable::setReal(index, value);
        // Only the slots between the old and the new count are sanitised; lowering the count
        // touches none.
        for (int32_t s = before; s < presetCount(); ++s) {
            ShapePreset p = preset(s);
            p.sanitise(std::numeric_limits<float>::max());
            storePreset(s, p);
        }
        return;
    }
    // Entries 0-6 also reach the base table, already clamped.
    ParameterTable::setReal(index, value);
}

float SplitcrushParameters::getReal(int32_t index) {
    if (!isValid(index)) return 0.0f;
    if (index <= kShape) {
        if (index <= kBand4Gain) {
            return bitsFloat(currentField(offsetof(ShapePreset, bandGainDb) + 4 * static_cast<std::size_t>(index))
                                 .load(std::memory_order_relaxed));
        }
        if (index == kInputGain)
            return bitsFloat(currentField(offsetof(ShapePreset, inputGainDb)).load(std::memory_order_relaxed));
        if (index == kOutputGain)
            return bitsFloat(currentField(offsetof(ShapePreset, outputGainDb)).load(std::memory_order_relaxed));
        // The curve word is read back as a signed integer.
        return static_cast<float>(
            static_cast<int32_t>(currentField(offsetof(ShapePreset, curve)).load(std::memory_order_relaxed)));
    }
    return ParameterTable::getReal(index);
}

void SplitcrushParameters::setData(int32_t index, const void* source, int32_t byteCount, int32_t slot) {
    if (!isValid(index)) return;
    if (index == kPresetList) {
        // A call with no source, no bytes or a slot outside 0-63 copies nothing.
        if (!source || byteCount <= 0 || slot < 0 || slot >= kSlotCount) return;
        const int32_t offset = slot * ShapePreset::kByteSize;
        // Writes past the end of the list are cut off: slot 63 given two presets' bytes copies
        // only one.
        const int32_t n = std::min(byteCount, kListBytes - offset);
        copyIntoList(offset, static_cast<const uint8_t*>(source), n);
        // Only slots touched by this write that are already in use are sanitised: slot 2 given
        // three presets' bytes touches slots 2-4.
        const int32_t lastSlot = (offset + n - 1) / ShapePreset::kByteSize;
        const int32_t inUse = presetCount();
        for (int32_t s = slot; s <= lastSlot && s < inUse; ++s) {
            ShapePreset p = preset(s);
            p.sanitise(std::numeric_limits<float>::max());
            storePreset(s, p);
        }
    }
    ParameterTable::setData(index, source, byteCount, slot);
}

int32_t SplitcrushParameters::getData(int32_t index, void* destination, int32_t byteCount, int32_t slot) {
    if (index != kPresetList) return index;
    if (!destination || byteCount <= 0 || slot < 0 || slot >= kSlotCount) return 0;
    const int32_t offset = slot * ShapePreset::kByteSize;
    // This answers the bytes copied, cut off at the end of the list.
    const int32_t n = std::min(byteCount, kListBytes - offset);
    copyFromList(offset, static_cast<uint8_t*>(destination), n);
    return n;
}

ShapePreset SplitcrushParameters::preset(int32_t slot) const {
    ShapePreset p;
    // An out-of-range slot reads slot 0 through slotOf.
    copyFromList(slotOf(slot) * ShapePreset::kByteSize, reinterpret_cast<uint8_t*>(&p), ShapePreset::kByteSize);
    return p;
}

}  // namespace plug

// The parameter store shared by the host side, the editor and the signal
// processing of a plug-in. Each entry describes one parameter (range, step,
// unit, name) and holds its value in real units; a change mask marks tracked
// parameters changed since the processing last took them, so that only those
// are applied. Entries may stand for data blocks; a subclass keeps their bytes.
//
// Threads: setters and getters are called from the host's UI thread and the
// audio thread at once. Values and the change mask are atomics: a setter
// stores the value and then publishes the change bit (release); a taker clears
// the bit (acquire) and then reads, so a change made while it reads is marked
// again and taken next time rather than lost.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace plug {

class ParameterTable {
public:
    static constexpr int32_t kPlainSize = 4;  // data size of a float parameter
    static constexpr int kMaxTracked = 32;    // mask bits; indices are taken modulo 32
    static constexpr int kUnitChars = 16;
    static constexpr int kNameChars = 32;

    // `roundingBias` is added before a stepped normalised value is rounded
    // down to its step (0.5 rounds to the nearest step).
    ParameterTable(int32_t entryCount, float roundingBias);
    virtual ~ParameterTable();

    ParameterTable(const ParameterTable&) = delete;
    ParameterTable& operator=(const ParameterTable&) = delete;

    // Any thread. Indices outside 0..count-1 are ignored by setters and give
    // 0 (or nothing) from getters.
    virtual void setReal(int32_t index, float value);
    virtual float takeReal(int32_t index);
    virtual float getReal(int32_t index);
    // x is limited to [0, 1]; NaN sets the default.
    virtual void setNormalised(int32_t index, float x);
    virtual float getNormalised(int32_t index);
    // The base only raises (set) or clears (take) the change bit; a subclass
    // stores and copies the bytes. getData answers the bytes copied.
    virtual void setData(int32_t index, const void* source, int32_t byteCount, int32_t offset);
    virtual void takeData(int32_t index, void* destination, int32_t byteCount, int32_t offset);
    virtual int32_t getData(int32_t index, void* destination, int32_t byteCount, int32_t offset);

    // Construction time, before the table is shared. A tracked entry starts as
    // changed. `dataSize` is kPlainSize for a float parameter, else the byte
    // size of a data block. Unit and name keep at most 15 and 16 characters.
    virtual void define(int32_t index, float value, float min, float max, float step,
                        const char* unit, const char* name, int32_t attribute, bool tracked,
                        int32_t dataSize);

    void markChanged(int32_t index);
    // Marks every tracked entry changed (used after a rebuild of the consumer).
    void markAllTracked();
    bool isChanged(int32_t index) const;
    bool anyChanged() const;
    bool isDataBlock(int32_t index) const;
    bool isValid(int32_t index) const {
        return static_cast<uint32_t>(index) < static_cast<uint32_t>(count_);
    }

    float toNormalised(int32_t index, float value) const;
    float toReal(int32_t index, float x) const;
    // The value limited to the entry's [min, max]; NaN gives the default.
    float clampToRange(int32_t index, float value) const;

    int32_t count() const { return count_; }
    float defaultValue(int32_t index) const;
    float minimum(int32_t index) const;
    float maximum(int32_t index) const;
    float step(int32_t index) const;
    int32_t attribute(int32_t index) const;
    int32_t dataSize(int32_t index) const;
    // Empty texts for invalid indices.
    const char* unitText(int32_t index) const;
    const char* nameText(int32_t index) const;
    uint32_t trackedMask() const { return tracked_; }
    uint32_t changeMask() const { return changed_.load(std::memory_order_acquire); }

    // Three 16-bit words for the owning plug-in, starting at 1, 0, 0: a request
    // flag, a reader-busy counter and an update-in-progress counter (while the
    // latter is nonzero the audio side applies no changes).
    std::atomic<uint16_t>& requestFlag() { return words_[0]; }
    std::atomic<uint16_t>& readerBusy() { return words_[1]; }
    std::atomic<uint16_t>& updateCounter() { return words_[2]; }
    // Release: the writes of the update become visible with its end.
    void beginUpdate() { words_[2].fetch_add(1, std::memory_order_acq_rel); }
    void endUpdate() { words_[2].fetch_sub(1, std::memory_order_release); }
    bool isUpdating() const { return words_[2].load(std::memory_order_acquire) != 0; }

protected:
    struct Entry {
        std::atomic<float> value{0.0f};
        float defaultValue = 0.0f;
        float min = 0.0f;
        float max = 1.0f;
        float step = 0.0f;
        float scale = 1.0f;
        float steps = 0.0f;
        char unit[kUnitChars] = {};
        char name[kNameChars] = {};
        int32_t attribute = 0;
        int32_t dataSize = kPlainSize;
    };
    static uint32_t bitOf(int32_t index) { return 1u << (static_cast<uint32_t>(index) & 31u); }
    // Clears the change bit; acquire pairs with the release of the setter.
    void clearChanged(int32_t index);
    const Entry& entry(int32_t index) const { return entries_[static_cast<std::size_t>(index)]; }

private:
    void raiseChanged(int32_t index);

    std::unique_ptr<Entry[]> entries_;
    int32_t count_;
    float bias_;
    uint32_t tracked_ = 0;
    std::atomic<uint32_t> changed_{0};
    std::atomic<uint16_t> words_[3];
};

}  // namespace plug

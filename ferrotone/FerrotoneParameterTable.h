// The parameter store of the tape saturator: values in real units with range,
// step, unit and name, and a change flag per tracked entry that the audio side
// clears when it takes the value.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace plug {

class FerrotoneParameterTable {
public:
    static constexpr int kUnitChars = 16;
    static constexpr int kNameChars = 32;

    explicit FerrotoneParameterTable(int entryCount);

    FerrotoneParameterTable(const FerrotoneParameterTable&) = delete;
    FerrotoneParameterTable& operator=(const FerrotoneParameterTable&) = delete;

    // UI thread, before the table is shared. A tracked entry starts changed.
    void define(int index, float value, float min, float max, float step, const char* unit,
                const char* name, int32_t attribute, bool tracked);

    // Any thread. Non-finite values are ignored; tracked entries are limited
    // to their range (untracked entries carry meter readings beyond it).
    void setReal(int index, float value);
    float getReal(int index) const;
    // Any thread: x is limited to 0..1 and mapped onto the range and steps.
    void setNormalised(int index, float x);
    float getNormalised(int index) const;
    // audio thread: the value, clearing the entry's change flag.
    float takeReal(int index);

    void markAllChanged();
    bool isChanged(int index) const;
    int changedCount() const { return changedCount_.load(std::memory_order_acquire); }

    float toReal(int index, float x) const;
    float toNormalised(int index, float value) const;

    int count() const { return count_; }
    bool isValid(int index) const { return static_cast<unsigned>(index) < static_cast<unsigned>(count_); }
    const char* name(int index) const;
    const char* unit(int index) const;
    float minimum(int index) const;
    float maximum(int index) const;
    float defaultValue(int index) const;
    bool isTracked(int index) const;

    // UI thread: brackets a run of setters that must reach the audio side as a
    // whole (a program load); the audio side applies nothing while it runs.
    void beginUpdate() { updateCounter_.fetch_add(1, std::memory_order_acq_rel); }
    void endUpdate() { updateCounter_.fetch_sub(1, std::memory_order_acq_rel); }
    bool updating() const { return updateCounter_.load(std::memory_order_acquire) != 0; }

private:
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
        std::atomic<int32_t> changed{0};
        bool tracked = false;
    };

    void raiseChanged(Entry& e);

    std::unique_ptr<Entry[]> entries_;
    int count_;
    std::atomic<int> changedCount_{0};
    std::atomic<int> updateCounter_{0};
};

}  // namespace plug

// The parameter set of the overdrive and the store that carries parameter
// changes from the host and the editor to the audio thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace plug {

struct OverdriveParam {
    enum Index : int32_t {
        kBass = 0,
        kMid = 1,
        kHi = 2,
        kDrive = 3,
        kInput = 4,
        kOutput = 5,
        kSpeaker = 6,
        kStyle = 7,
    };
};

constexpr int32_t kOverdriveParameterCount = 8;

enum OverdriveStyle : int32_t {
    kStyleWarm = 0,
    kStyleChordy = 1,
    kStyleMagic = 2,
    kStyleFat = 3,
    kStyleWoody = 4,
    kStyleBluesy = 5,
    kStyleCount = 6,
};

struct OverdriveParameterInfo {
    const char* name;
    const char* unit;
    float defaultValue;
    float min;
    float max;
    float step;
};

extern const OverdriveParameterInfo kOverdriveParameterInfo[kOverdriveParameterCount];
extern const char* const kOverdriveStyleNames[kStyleCount];

// NaN becomes the parameter's default, anything else is limited to its range.
// Indices outside the set give the value unchanged.
float sanitiseOverdriveParameter(int32_t index, float value);

// Longest name and unit text an entry keeps (the fields are 64 bytes).
constexpr int kParameterTextChars = 62;

// The definition of one store entry (the long form of `define`).
struct ParameterEntry {
    int32_t index = 0;
    float value = 0.0f;
    float min = 0.0f;
    float max = 1.0f;
    float step = 0.0f;
    char name[64] = {};
    char unit[64] = {};
    int32_t attribute = 0;
    int32_t tracked = 0;
    int32_t dataSize = 4;
    float defaultValue = 0.0f;
};

// Values live in real units; the host sees them normalised to 0..1. Each
// tracked entry carries a change mark that the audio thread takes when it
// applies the value. Any thread: setters and getters run on the UI thread
// while the audio thread takes marked values.
class OverdriveParameters {
public:
    explicit OverdriveParameters(int32_t entryCount);
    virtual ~OverdriveParameters();

    OverdriveParameters(const OverdriveParameters&) = delete;
    OverdriveParameters& operator=(const OverdriveParameters&) = delete;

    // Indices outside the store are ignored by setters and read as 0.
    virtual void setReal(int32_t index, float value);
    virtual float takeReal(int32_t index);
    virtual float getReal(int32_t index) const;
    virtual void setNormalised(int32_t index, float x);
    virtual float takeNormalised(int32_t index);
    virtual float getNormalised(int32_t index) const;
    // Data-block entries: a byte count of 0 means the whole block; copies that
    // would leave the block are refused. Answers the bytes copied.
    virtual int32_t setData(int32_t index, const void* source, int32_t byteCount, int32_t offset);
    virtual int32_t takeData(int32_t index, void* destination, int32_t byteCount, int32_t offset);
    virtual int32_t getData(int32_t index, void* destination, int32_t byteCount, int32_t offset) const;
    virtual void markChanged(int32_t index);
    virtual void clearChanged(int32_t index);
    virtual void define(int32_t index, float defaultValue, float min, float max, float step,
                        const char* unit, const char* name, int32_t attribute, bool tracked,
                        int32_t dataSize);
    virtual void define(const ParameterEntry& entry);

    int32_t entryCount() const { return count_; }
    bool isChanged(int32_t index) const;
    bool isDataBlock(int32_t index) const;
    int32_t dataSize(int32_t index) const;
    float steps(int32_t index) const;
    float defaultValue(int32_t index) const;
    const char* name(int32_t index) const;
    const char* unit(int32_t index) const;
    float toNormalised(int32_t index, float value) const;
    // A stepped value is computed in single precision, so a host value and
    // the typed display text of the same step give the same value.
    float toReal(int32_t index, float x) const;
    // Clears every mark, then marks every tracked entry.
    void refreshAll();
    // Number of marked entries; the audio thread skips its scan when it is 0.
    int32_t changedCount() const { return changedCount_.load(std::memory_order_acquire); }

    // A program load brackets its parameter writes with these, so the audio
    // thread never applies half a program.
    void beginLoad();
    void endLoad();
    bool isLoading() const { return loadCounter_.load(std::memory_order_acquire) > 0; }

private:
    struct Entry;

    bool isValid(int32_t index) const { return index >= 0 && index < count_; }
    void store(int32_t index, float value, float normalised);
    static double stepIndex(const Entry& e, float x);
    static float stepValue(const Entry& e, double step);
    static float doubleStepValue(const Entry& e, double step);

    std::unique_ptr<Entry[]> entries_;
    int32_t count_;
    std::atomic<int32_t> changedCount_{0};
    std::atomic<int32_t> loadCounter_{0};
};

}  // namespace plug

#include "overdrive/OverdriveParameters.h"

#include <cmath>
#include <cstring>
#include <new>

namespace plug {

// The step 0.1 is the single-precision value 0x3DCCCCCD.
const OverdriveParameterInfo kOverdriveParameterInfo[kOverdriveParameterCount] = {
    {"Bass", "dB", 0.0f, -15.0f, 15.0f, 0.1f},  {"Mid", "dB", 0.0f, -15.0f, 15.0f, 0.1f},
    {"Hi", "dB", 0.0f, -15.0f, 15.0f, 0.1f},    {"Drive", "%", 50.0f, 0.0f, 100.0f, 0.1f},
    {"Input", "dB", 0.0f, -15.0f, 15.0f, 0.1f}, {"Output", "dB", 0.0f, -15.0f, 15.0f, 0.1f},
    {"Speaker", "", 0.0f, 0.0f, 1.0f, 1.0f},    {"Style", "", 0.0f, 0.0f, 5.0f, 1.0f},
};

const char* const kOverdriveStyleNames[kStyleCount] = {"warm",      "chordy", "magic OD",
                                                       "fat drive", "woody",  "bluesy"};

namespace {

float limitTo(float value, float lo, float hi, float fallback) {
    if (std::isnan(value)) return fallback;
    if (!(lo <= hi)) return value;
    if (value < lo) return lo;
    if (value > hi) return hi;
    return value;
}

void copyName(char* dest, const char* source) {
    int n = 0;
    if (source) {
        for (; n < kParameterTextChars && source[n] != '\0'; ++n) dest[n] = source[n];
    }
    dest[n] = '\0';
}

}  // namespace

float sanitiseOverdriveParameter(int32_t index, float value) {
    if (index < 0 || index >= kOverdriveParameterCount) return value;
    const OverdriveParameterInfo& info = kOverdriveParameterInfo[index];
    return limitTo(value, info.min, info.max, info.defaultValue);
}

struct OverdriveParameters::Entry {
    ParameterEntry definition;
    std::atomic<float> value{0.0f};
    // The host's view of the value. Both are written by the setters and read
    // on any thread; relaxed like the value, published by the change mark.
    std::atomic<float> normalised{0.0f};
    std::atomic<int32_t> changed{0};
    float scale = 1.0f;
    float steps = 0.0f;
    // Whole steps per unit (10 for a step of 0.1), 0 when the step does not
    // divide the unit.
    float stepsPerUnit = 0.0f;
    std::unique_ptr<uint8_t[]> data;
};

OverdriveParameters::OverdriveParameters(int32_t entryCount)
    : entries_(new Entry[static_cast<std::size_t>(entryCount > 0 ? entryCount : 0)]),
      count_(entryCount > 0 ? entryCount : 0) {}

OverdriveParameters::~OverdriveParameters() = default;

void OverdriveParameters::define(int32_t index, float defaultValue, float min, float max, float step,
                                 const char* unit, const char* name, int32_t attribute, bool tracked,
                                 int32_t dataSize) {
    ParameterEntry entry;
    entry.index = index;
    entry.value = defaultValue;
    entry.min = min;
    entry.max = max;
    entry.step = step;
    copyName(entry.name, name);
    copyName(entry.unit, unit);
    entry.attribute = attribute;
    entry.tracked = tracked ? 1 : 0;
    entry.dataSize = dataSize;
    entry.defaultValue = defaultValue;
    define(entry);
}

void OverdriveParameters::define(const ParameterEntry& entry) {
    if (!isValid(entry.index)) return;
    Entry& e = entries_[static_cast<std::size_t>(entry.index)];
    e.definition = entry;
    e.definition.name[sizeof e.definition.name - 1] = '\0';
    e.definition.unit[sizeof e.definition.unit - 1] = '\0';
    e.value.store(entry.value, std::memory_order_relaxed);
    const float range = entry.max - entry.min;
    e.scale = range == 1.0f ? 1.0f : (range != 0.0f ? 1.0f / range : 0.0f);
    e.steps = entry.step > 0.0f ? range / entry.step : 0.0f;
    e.stepsPerUnit = 0.0f;
    if (entry.step > 0.0f && entry.step <= 1.0f) {
        const float perUnit = std::round(1.0f / entry.step);
        if (std::fabs(perUnit * entry.step - 1.0f) < 1.0e-6f) e.stepsPerUnit = perUnit;
    }
    e.normalised.store(toNormalised(entry.index, entry.value), std::memory_order_relaxed);
    e.data.reset();
    if (entry.dataSize > 4) {
        e.data.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(entry.dataSize)]());
        // Without its block the entry holds no data rather than a size it cannot serve.
        if (!e.data) e.definition.dataSize = 0;
    }
    e.changed.store(0, std::memory_order_relaxed);
    if (entry.tracked) markChanged(entry.index);
}

bool OverdriveParameters::isChanged(int32_t index) const {
    return isValid(index) &&
           entries_[static_cast<std::size_t>(index)].changed.load(std::memory_order_acquire) != 0;
}

bool OverdriveParameters::isDataBlock(int32_t index) const {
    return isValid(index) && entries_[static_cast<std::size_t>(index)].definition.dataSize != 4;
}

int32_t OverdriveParameters::dataSize(int32_t index) const {
    if (!isValid(index)) return 0;
    const int32_t size = entries_[static_cast<std::size_t>(index)].definition.dataSize;
    return size > 0 ? size : 0;
}

float OverdriveParameters::steps(int32_t index) const {
    return isValid(index) ? entries_[static_cast<std::size_t>(index)].steps : 0.0f;
}

float OverdriveParameters::defaultValue(int32_t index) const {
    return isValid(index) ? entries_[static_cast<std::size_t>(index)].definition.defaultValue : 0.0f;
}

const char* OverdriveParameters::name(int32_t index) const {
    return isValid(index) ? entries_[static_cast<std::size_t>(index)].definition.name : "";
}

const char* OverdriveParameters::unit(int32_t index) const {
    return isValid(index) ? entries_[static_cast<std::size_t>(index)].definition.unit : "";
}

void OverdriveParameters::markChanged(int32_t index) {
    if (!isValid(index)) return;
    // acq_rel: the release half publishes the value stored before the mark to
    // the audio thread that takes it; exactly one caller sees 0 and counts it.
    if (entries_[static_cast<std::size_t>(index)].changed.exchange(1, std::memory_order_acq_rel) == 0) {
        changedCount_.fetch_add(1, std::memory_order_acq_rel);
    }
}

void OverdriveParameters::clearChanged(int32_t index) {
    if (!isValid(index)) return;
    // acq_rel: the acquire half makes the value marked by the setter visible here.
    if (entries_[static_cast<std::size_t>(index)].changed.exchange(0, std::memory_order_acq_rel) == 0) {
        return;
    }
    int32_t count = changedCount_.load(std::memory_order_relaxed);
    while (count > 0 && !changedCount_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                                             std::memory_order_relaxed)) {
    }
}

void OverdriveParameters::setReal(int32_t index, float value) {
    if (!isValid(index)) return;
    Entry& e = entries_[static_cast<std::size_t>(index)];
    // Out-of-range values (from hosts, typed text or stored programs) would
    // reach the engine's tables; NaN means "no value" and falls back to the default.
    const float v = limitTo(value, e.definition.min, e.definition.max, e.definition.defaultValue);
    store(index, v, toNormalised(index, v));
}

void OverdriveParameters::store(int32_t index, float value, float normalised) {
    Entry& e = entries_[static_cast<std::size_t>(index)];
    e.value.store(value, std::memory_order_relaxed);
    e.normalised.store(normalised, std::memory_order_relaxed);
    if (e.definition.tracked) markChanged(index);
}

float OverdriveParameters::getReal(int32_t index) const {
    if (!isValid(index)) return 0.0f;
    return entries_[static_cast<std::size_t>(index)].value.load(std::memory_order_relaxed);
}

float OverdriveParameters::takeReal(int32_t index) {
    if (!isValid(index)) return 0.0f;
    // The mark is cleared before the value is read, so a value set in between
    // marks the entry again and is taken by the next call rather than lost.
    if (entries_[static_cast<std::size_t>(index)].definition.tracked) clearChanged(index);
    return getReal(index);
}

void OverdriveParameters::setNormalised(int32_t index, float x) {
    if (!isValid(index)) return;
    if (std::isnan(x)) {
        setReal(index, defaultValue(index));
        return;
    }
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    const float limited = limitTo(x, 0.0f, 1.0f, 0.0f);
    if (e.steps > 0.0f) {
        const double step = stepIndex(e, limited);
        store(index, stepValue(e, step), toNormalised(index, doubleStepValue(e, step)));
        return;
    }
    setReal(index, toReal(index, limited));
}

float OverdriveParameters::takeNormalised(int32_t index) {
    if (!isValid(index)) return 0.0f;
    if (entries_[static_cast<std::size_t>(index)].definition.tracked) clearChanged(index);
    return getNormalised(index);
}

float OverdriveParameters::getNormalised(int32_t index) const {
    if (!isValid(index)) return 0.0f;
    return entries_[static_cast<std::size_t>(index)].normalised.load(std::memory_order_relaxed);
}

// Rounds only its result to single precision: stored programs hold values
// made that way, and a program that is loaded and stored again keeps its bits.
float OverdriveParameters::toNormalised(int32_t index, float value) const {
    if (!isValid(index)) return 0.0f;
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    return static_cast<float>((static_cast<double>(value) - e.definition.min) * e.scale);
}

double OverdriveParameters::stepIndex(const Entry& e, float x) {
    return std::floor(static_cast<double>(e.steps) * x + 0.5);
}

// The value of a step in single precision, as typing its display text gives
// it: with whole steps per unit, (index + min * steps per unit) is exact and
// one rounded division gives the float nearest the decimal value (step 153 of
// Bass is 0.3 dB, not 0.30000019). A residue below one step is exactly 0.
float OverdriveParameters::stepValue(const Entry& e, double step) {
    const float index = static_cast<float>(step);
    const float min = e.definition.min;
    const float v = e.stepsPerUnit > 0.0f ? (index + min * e.stepsPerUnit) / e.stepsPerUnit
                                          : index * e.definition.step + min;
    return std::fabs(v) < e.definition.step ? 0.0f : v;
}

// The same step computed in double precision. The host value of a step is
// derived from this one: stored programs and banks hold those bits (step 200
// of Mid reads back as 0x3F2AAAAC), so they load and save byte for byte.
float OverdriveParameters::doubleStepValue(const Entry& e, double step) {
    const double min = e.definition.min;
    const double d = step * static_cast<double>(e.definition.step) + min;
    return std::fabs(d) < e.definition.step ? 0.0f : static_cast<float>(d);
}

float OverdriveParameters::toReal(int32_t index, float x) const {
    if (!isValid(index)) return 0.0f;
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    if (e.steps > 0.0f) return stepValue(e, stepIndex(e, x));
    const double min = e.definition.min;
    return static_cast<float>(min + (static_cast<double>(e.definition.max) - min) * x);
}

int32_t OverdriveParameters::setData(int32_t index, const void* source, int32_t byteCount, int32_t offset) {
    if (!isValid(index) || !source) return 0;
    Entry& e = entries_[static_cast<std::size_t>(index)];
    const int32_t size = dataSize(index);
    if (!e.data) return 0;
    if (byteCount == 0) byteCount = size;
    if (byteCount < 0 || offset < 0 || offset > size || byteCount > size - offset) return 0;
    std::memcpy(e.data.get() + offset, source, static_cast<std::size_t>(byteCount));
    if (e.definition.tracked) markChanged(index);
    return byteCount;
}

int32_t OverdriveParameters::getData(int32_t index, void* destination, int32_t byteCount,
                                     int32_t offset) const {
    if (!isValid(index) || !destination) return 0;
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    const int32_t size = dataSize(index);
    if (!e.data) return 0;
    if (byteCount == 0) byteCount = size;
    if (byteCount < 0 || offset < 0 || offset > size || byteCount > size - offset) return 0;
    std::memcpy(destination, e.data.get() + offset, static_cast<std::size_t>(byteCount));
    return byteCount;
}

int32_t OverdriveParameters::takeData(int32_t index, void* destination, int32_t byteCount, int32_t offset) {
    const int32_t copied = getData(index, destination, byteCount, offset);
    if (isValid(index) && entries_[static_cast<std::size_t>(index)].definition.tracked) clearChanged(index);
    return copied;
}

void OverdriveParameters::refreshAll() {
    for (int32_t i = 0; i < count_; ++i) clearChanged(i);
    for (int32_t i = 0; i < count_; ++i) {
        if (entries_[static_cast<std::size_t>(i)].definition.tracked) markChanged(i);
    }
}

void OverdriveParameters::beginLoad() { loadCounter_.fetch_add(1, std::memory_order_acq_rel); }

void OverdriveParameters::endLoad() {
    // Release: the audio thread that sees the count drop also sees the loaded values.
    int32_t count = loadCounter_.load(std::memory_order_relaxed);
    while (count > 0 && !loadCounter_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                                            std::memory_order_relaxed)) {
    }
}

}  // namespace plug

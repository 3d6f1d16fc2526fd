/*
 * Implements the parameter table. define fills an entry once and precomputes its reciprocal range
 * and step count. Setters store the real value and then raise the change bit of tracked entries,
 * while take methods clear the bit before reading, so a concurrent change stays marked. Normalised
 * values map linearly onto [min, max] and are snapped to whole steps when the entry has a step.
 * Every index is checked first; invalid ones are ignored or give zero, an empty text or nothing.
 */
#include "dsp/ParameterTable.h"

#include <cmath>

namespace plug {

namespace {

// Copies at most maxChars characters and then adds the terminator, so dest needs maxChars + 1
// bytes; a null source gives an empty text.
void copyLimited(char* dest, const char* source, int maxChars) {
    int i = 0;
    if (source)
        for (; i < maxChars && source[i] != '\0'; ++i) dest[i] = source[i];
    dest[i] = '\0';
}

}  // namespace

ParameterTable::ParameterTable(int32_t entryCount, float roundingBias)
    : entries_(new Entry[static_cast<std::size_t>(entryCount > 0 ? entryCount : 0)]),
      count_(entryCount > 0 ? entryCount : 0),
      bias_(roundingBias) {
    words_[0].store(1, std::memory_order_relaxed);
    words_[1].store(0, std::memory_order_relaxed);
    words_[2].store(0, std::memory_order_relaxed);
}

ParameterTable::~ParameterTable() = default;

void ParameterTable::define(int32_t index, float value, float min, float max, float step,
                            const char* unit, const char* name, int32_t attribute, bool tracked,
                            int32_t dataSize) {
    if (!isValid(index)) return;
    Entry& e = entries_[static_cast<std::size_t>(index)];
    e.value.store(value, std::memory_order_relaxed);
    e.defaultValue = value;
    e.min = min;
    e.max = max;
    e.step = step;
    const float range = max - min;
    // The reciprocal is stored so that toNormalised can multiply. A zero range gives scale 0, so
    // every value normalises to 0. E.g. min 20 and max 20000 give scale = 1/19980.
    e.scale = range == 1.0f ? 1.0f : (range != 0.0f ? 1.0f / range : 0.0f);
    // E.g. a range of 10 with step 0.5 gives 20 steps; a step of 0 marks a continuous entry.
    e.steps = step > 0.0f ? range / step : 0.0f;
    e.attribute = attribute;
    e.dataSize = dataSize;
    if (tracked) {
        // Indices 32 apart share one mask bit, because bitOf takes the index modulo 32.
        tracked_ |= bitOf(index);
        raiseChanged(index);
    }
    copyLimited(e.unit, unit, kUnitChars - 1);
    // Sixteen name characters plus the terminator fit in kNameChars; the unit limit of kUnitChars
    // − 1 leaves room for its terminator.
    copyLimited(e.name, name, 16);
}

void ParameterTable::raiseChanged(int32_t index) {
    // Release: whoever sees the bit also sees the value stored before it.
    changed_.fetch_or(bitOf(index), std::memory_order_release);
}

void ParameterTable::clearChanged(int32_t index) {
    changed_.fetch_and(tracked_ & ~bitOf(index), std::memory_order_acquire);
}

void ParameterTable::setReal(int32_t index, float value) {
    if (!isValid(index)) return;
    entries_[static_cast<std::size_t>(index)].value.store(value, std::memory_order_relaxed);
    // The value is stored before the bit is raised, so the release in raiseChanged publishes that
    // value to any reader that sees the bit.
    if (tracked_ & bitOf(index)) raiseChanged(index);
}

float ParameterTable::takeReal(int32_t index) {
    if (!isValid(index)) return 0.0f;
    // The bit is cleared before reading: a setter running meanwhile raises it again after its
    // store, so its value is taken on the next call.
    clearChanged(index);
    return getReal(index);
}

float ParameterTable::getReal(int32_t index) {
    if (!isValid(index)) return 0.0f;
    return entries_[static_cast<std::size_t>(index)].value.load(std::memory_order_relaxed);
}

void ParameterTable::setNormalised(int32_t index, float x) {
    if (!isValid(index)) return;
    if (std::isnan(x)) {
        // NaN selects the default directly, without going through normalisation.
        setReal(index, entry(index).defaultValue);
        return;
    }
    if (x < 0.0f) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    // The clamp keeps x within 0..1 before the step rounding in toReal.
    setReal(index, toReal(index, x));
}

float ParameterTable::getNormalised(int32_t index) {
    if (!isValid(index)) return 0.0f;
    return toNormalised(index, getReal(index));
}

void ParameterTable::setData(int32_t index, const void*, int32_t, int32_t) {
    if (!isValid(index)) return;
    // The base stores no bytes; it only marks the entry changed when it is tracked.
    if (tracked_ & bitOf(index)) raiseChanged(index);
}

void ParameterTable::takeData(int32_t index, void* destination, int32_t byteCount, int32_t offset) {
    if (!isValid(index)) return;
    clearChanged(index);
    // In the base, getData copies nothing and reports 0 bytes.
    getData(index, destination, byteCount, offset);
}

int32_t ParameterTable::getData(int32_t, void*, int32_t, int32_t) { return 0; }

void ParameterTable::markChanged(int32_t index) {
    // Unlike setReal, this raises the bit whether or not the entry is tracked.
    if (isValid(index)) raiseChanged(index);
}

void ParameterTable::markAllTracked() {
    changed_.fetch_or(tracked_, std::memory_order_release);
}

bool ParameterTable::isChanged(int32_t index) const {
    return isValid(index) && (changed_.load(std::memory_order_acquire) & bitOf(index)) != 0;
}

bool ParameterTable::anyChanged() const { return changed_.load(std::memory_order_acquire) != 0; }

bool ParameterTable::isDataBlock(int32_t index) const {
    // Any size other than a float's marks a data block.
    return isValid(index) && entry(index).dataSize != kPlainSize;
}

float ParameterTable::toNormalised(int32_t index, float value) const {
    if (!isValid(index)) return 0.0f;
    const Entry& e = entry(index);
    return (value - e.min) * e.scale;
}

float ParameterTable::toReal(int32_t index, float x) const {
    if (!isValid(index)) return 0.0f;
    const Entry& e = entry(index);
    // E.g. min 0, step 0.5, 20 steps, bias 0.5 and x = 0.51 give floor(10.2 + 0.5) = 10 steps,
    // which is 5.0.
    if (e.steps > 0.0f) return std::floor(e.steps * x + bias_) * e.step + e.min;
    return e.min + (e.max - e.min) * x;
}

float ParameterTable::clampToRange(int32_t index, float value) const {
    if (!isValid(index)) return 0.0f;
    const Entry& e = entry(index);
    // NaN maps to the default, the same as in setNormalised.
    if (std::isnan(value)) return e.defaultValue;
    if (value < e.min) return e.min;
    if (value > e.max) return e.max;
    return value;
}

// Invalid indices give 0 from these getters and empty texts from the two text getters.
float ParameterTable::defaultValue(int32_t index) const { return isValid(index) ? entry(index).defaultValue : 0.0f; }
float ParameterTable::minimum(int32_t index) const { return isValid(index) ? entry(index).min : 0.0f; }
float ParameterTable::maximum(int32_t index) const { return isValid(index) ? entry(index).max : 0.0f; }
float ParameterTable::step(int32_t index) const { return isValid(index) ? entry(index).step : 0.0f; }
int32_t ParameterTable::attribute(int32_t index) const { return isValid(index) ? entry(index).attribute : 0; }
int32_t ParameterTable::dataSize(int32_t index) const { return isValid(index) ? entry(index).dataSize : 0; }
const char* ParameterTable::unitText(int32_t index) const { return isValid(index) ? entry(index).unit : ""; }
const char* ParameterTable::nameText(int32_t index) const { return isValid(index) ? entry(index).name : ""; }

}  // namespace plug

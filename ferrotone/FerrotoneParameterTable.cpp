/*
 * Stores each parameter as an atomic float in real units with its range and step, and converts
 * between real values and the host's 0..1 range. Setters on any thread raise a change flag on
 * tracked entries, counted in changedCount_. The audio side reads with takeReal, which clears the
 * flag, so each stored value is picked up at least once.
 */
#include "ferrotone/FerrotoneParameterTable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace plug {

namespace {

// Copies up to maxChars characters and always terminates, so dest needs maxChars + 1 bytes; a null
// source gives an empty string.
void copyLimited(char* dest, const char* source, int maxChars) {
    int i = 0;
    if (source)
        for (; i < maxChars && source[i] != '\0'; ++i) dest[i] = source[i];
    dest[i] = '\0';
}

}  // namespace

// A negative count gives an empty table in which every index is invalid.
FerrotoneParameterTable::FerrotoneParameterTable(int entryCount)
    : entries_(new Entry[static_cast<std::size_t>(std::max(entryCount, 0))]),
      count_(std::max(entryCount, 0)) {}

void FerrotoneParameterTable::define(int index, float value, float min, float max, float step,
                                     const char* unit, const char* name, int32_t attribute,
                                     bool tracked) {
    if (!isValid(index)) return;
    Entry& e = entries_[static_cast<std::size_t>(index)];
    e.value.store(value, std::memory_order_relaxed);
    e.defaultValue = value;
    e.min = min;
    e.max = max;
    e.step = step;
    const float range = max - min;
    // scale is 1/range for toNormalised, and a zero range gives 0, so such an entry always
    // normalises to 0. For gain in (-12..12 dB, step 0.1), scale is 1/24 and steps is 240.
    e.scale = range == 1.0f ? 1.0f : (range != 0.0f ? 1.0f / range : 0.0f);
    e.steps = step > 0.0f ? range / step : 0.0f;
    e.attribute = attribute;
    e.tracked = tracked;
    copyLimited(e.unit, unit, kUnitChars - 1);
    // Names keep at most 15 characters.
    copyLimited(e.name, name, 15);
    if (tracked) raiseChanged(e);
}

void FerrotoneParameterTable::raiseChanged(Entry& e) {
    // Release: whoever sees the flag also sees the value stored before it.
    if (e.changed.exchange(1, std::memory_order_acq_rel) == 0)
        changedCount_.fetch_add(1, std::memory_order_release);
}

void FerrotoneParameterTable::setReal(int index, float value) {
    if (!isValid(index) || !std::isfinite(value)) return;
    Entry& e = entries_[static_cast<std::size_t>(index)];
    // Untracked entries, such as the meter readings, are stored unclamped and raise no flag.
    if (e.tracked) value = std::min(std::max(value, e.min), e.max);
    e.value.store(value, std::memory_order_relaxed);
    if (e.tracked) raiseChanged(e);
}

float FerrotoneParameterTable::getReal(int index) const {
    if (!isValid(index)) return 0.0f;
    return entries_[static_cast<std::size_t>(index)].value.load(std::memory_order_relaxed);
}

// An untracked entry has no flag and leaves the count alone.
float FerrotoneParameterTable::takeReal(int index) {
    if (!isValid(index)) return 0.0f;
    Entry& e = entries_[static_cast<std::size_t>(index)];
    // The flag is cleared before the value is read, so a value stored in
    // between raises the flag again and is taken next time.
    if (e.tracked && e.changed.exchange(0, std::memory_order_acq_rel) != 0)
        changedCount_.fetch_sub(1, std::memory_order_release);
    return e.value.load(std::memory_order_relaxed);
}

void FerrotoneParameterTable::setNormalised(int index, float x) {
    if (!isValid(index) || !std::isfinite(x)) return;
    setReal(index, toReal(index, std::min(std::max(x, 0.0f), 1.0f)));
}

float FerrotoneParameterTable::getNormalised(int index) const {
    return isValid(index) ? toNormalised(index, getReal(index)) : 0.0f;
}

void FerrotoneParameterTable::markAllChanged() {
    for (int i = 0; i < count_; ++i) {
        Entry& e = entries_[static_cast<std::size_t>(i)];
        if (e.tracked) raiseChanged(e);
    }
}

bool FerrotoneParameterTable::isChanged(int index) const {
    return isValid(index) && entries_[static_cast<std::size_t>(index)].changed.load(std::memory_order_acquire) != 0;
}

float FerrotoneParameterTable::toReal(int index, float x) const {
    if (!isValid(index)) return 0.0f;
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    // Stepped entries round to the nearest step. For tape speed (15..30, step 15), x = 0.6 gives
    // floor(1.1) = 1 step, which is 30, and x = 0.4 gives 15. For gain in, x = 0.5 gives 120
    // steps, -12 + 12.0, which is snapped to exactly 0.
    if (e.steps > 0.0f) {
        const double d = std::floor(static_cast<double>(e.steps) * x + 0.5) * e.step + e.min;
        // A value within one step of zero is exactly zero (0 dB, not 1e-7 dB).
        return std::fabs(d) < e.step ? 0.0f : static_cast<float>(d);
    }
    return static_cast<float>(e.min + (static_cast<double>(e.max) - e.min) * x);
}

float FerrotoneParameterTable::toNormalised(int index, float value) const {
    if (!isValid(index)) return 0.0f;
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    // Not clamped: a meter reading beyond its range maps outside 0..1.
    return (value - e.min) * e.scale;
}

const char* FerrotoneParameterTable::name(int index) const {
    return isValid(index) ? entries_[static_cast<std::size_t>(index)].name : "";
}

const char* FerrotoneParameterTable::unit(int index) const {
    return isValid(index) ? entries_[static_cast<std::size_t>(index)].unit : "";
}

float FerrotoneParameterTable::minimum(int index) const {
    return isValid(index) ? entries_[static_cast<std::size_t>(index)].min : 0.0f;
}

float FerrotoneParameterTable::maximum(int index) const {
    return isValid(index) ? entries_[static_cast<std::size_t>(index)].max : 0.0f;
}

float FerrotoneParameterTable::defaultValue(int index) const {
    return isValid(index) ? entries_[static_cast<std::size_t>(index)].defaultValue : 0.0f;
}

bool FerrotoneParameterTable::isTracked(int index) const {
    return isValid(index) && entries_[static_cast<std::size_t>(index)].tracked;
}

}  // namespace plug

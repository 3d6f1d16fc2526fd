/*
 * Keeps one process-wide map from sample key to a weak reference, guarded by one mutex, so that
 * loads share converted data without keeping it alive. An expired entry is removed when a lookup
 * meets it and by periodic sweeps.
 */
#include "padrack/SampleCache.h"

namespace plug {

// A function-local static is built on the first call, and C++ makes that first construction
// thread-safe.
SampleCache& SampleCache::shared() {
    static SampleCache cache;
    return cache;
}

std::shared_ptr<const SampleData> SampleCache::find(const SampleKey& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    std::shared_ptr<const SampleData> data = it->second.lock();
    // The last holder of this entry has gone, so the dead key is dropped and the caller gets null,
    // which sends it to load the data afresh.
    if (!data) entries_.erase(it);
    return data;
}

std::shared_ptr<const SampleData> SampleCache::insert(const SampleKey& key, std::shared_ptr<const SampleData> data) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swept when the map has doubled since the last sweep, so inserting stays cheap.
    if (entries_.size() >= 2 * sizeAfterSweep_ + 16) sweep();
    // With 10 entries left by the last sweep, the next sweep runs when the map reaches 36. The +16
    // keeps a small map from sweeping on every insert. operator[] creates an empty slot for a new
    // key, and an expired slot locks to null and is overwritten. A live slot wins, so two racing
    // loads end up sharing one copy.
    std::weak_ptr<const SampleData>& slot = entries_[key];
    if (std::shared_ptr<const SampleData> existing = slot.lock()) return existing;
    slot = data;
    return data;
}

std::size_t SampleCache::liveEntries() {
    std::lock_guard<std::mutex> lock(mutex_);
    sweep();
    return entries_.size();
}

void SampleCache::sweep() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        it = it->second.expired() ? entries_.erase(it) : std::next(it);
    }
    sizeAfterSweep_ = entries_.size();
}

}  // namespace plug

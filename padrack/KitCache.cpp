#include "padrack/KitCache.h"

namespace plug {

KitCache& KitCache::shared() {
    static KitCache cache;
    return cache;
}

std::shared_ptr<KitContents> KitCache::find(const KitKey& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    std::shared_ptr<KitContents> kit = it->second.lock();
    if (!kit) entries_.erase(it);
    return kit;
}

std::shared_ptr<KitContents> KitCache::insert(const KitKey& key, std::shared_ptr<KitContents> kit) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Kits are few: expired entries are dropped whenever one is entered.
    for (auto it = entries_.begin(); it != entries_.end();) {
        it = it->second.expired() ? entries_.erase(it) : std::next(it);
    }
    // The newest kit of a key wins: a bank makes one only when the held one
    // was missing or made from files that have changed since.
    entries_[key] = kit;
    return kit;
}

}  // namespace plug

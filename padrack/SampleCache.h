// The converted samples of every kit loaded in this process, shared: a sample
// named by many records, or by the same kit in many instances, is read and
// converted once and held once. Entries are read-only and reference counted;
// the data goes with its last user. Keyed by the file (canonical path, size,
// time of change), the part of it taken and the rate it was converted to.
// Load-time only (any loading thread); never used on the audio thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/FileSystem.h"

namespace plug {

struct SampleData {
    std::unique_ptr<float[]> frames;  // interleaved left/right when stereo
    int64_t length = 0;               // frames
    int32_t channels = 1;
    int64_t floats() const { return length * channels; }
};

struct SampleKey {
    platform::FileStamp file;
    int64_t start = 0;
    int64_t length = 0;  // as the record asks (0: to the end)
    double rate = 0.0;
    bool operator<(const SampleKey& o) const {
        return std::tie(file.canonicalPath, file.size, file.modified, start, length, rate) <
               std::tie(o.file.canonicalPath, o.file.size, o.file.modified, o.start, o.length, o.rate);
    }
};

class SampleCache {
public:
    // The process's cache.
    static SampleCache& shared();

    // The data loaded for `key`, or null when no one holds it.
    std::shared_ptr<const SampleData> find(const SampleKey& key);
    // Enters freshly loaded data; when another load entered the same key
    // meanwhile, that copy is answered and `data` dropped.
    std::shared_ptr<const SampleData> insert(const SampleKey& key, std::shared_ptr<const SampleData> data);
    // Entries still held by someone (for tests).
    std::size_t liveEntries();

private:
    void sweep();

    std::mutex mutex_;
    std::map<SampleKey, std::weak_ptr<const SampleData>> entries_;
    std::size_t sizeAfterSweep_ = 0;
};

}  // namespace plug

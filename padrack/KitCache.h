// The kits loaded in this process, shared: instances that load the same kit
// file from the same folder at the same rate hold one table and one set of
// samples. Entries are reference counted and go with their last user; a
// bank checks that the kit's sample files are unchanged before taking one.
// Load-time only (any loading thread); never used on the audio thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/FileSystem.h"

namespace plug {

struct KitContents;

struct KitKey {
    platform::FileStamp kit;
    std::string folder;  // the library folder relative sample folders are taken in
    double rate = 0.0;
    bool operator<(const KitKey& o) const {
        return std::tie(kit.canonicalPath, kit.size, kit.modified, folder, rate) <
               std::tie(o.kit.canonicalPath, o.kit.size, o.kit.modified, o.folder, o.rate);
    }
};

class KitCache {
public:
    static KitCache& shared();

    // The kit someone holds for `key`, or null.
    std::shared_ptr<KitContents> find(const KitKey& key);
    // Enters a freshly made kit in place of any other of its key; answers it.
    std::shared_ptr<KitContents> insert(const KitKey& key, std::shared_ptr<KitContents> kit);

private:
    std::mutex mutex_;
    std::map<KitKey, std::weak_ptr<KitContents>> entries_;
};

}  // namespace plug

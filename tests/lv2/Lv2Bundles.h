// The LV2 bundle tests' world: the build's bundles loaded through lilv, and
// the URID map a host offers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

namespace plug::lv2test {

// URIs to numbers, as a host's map feature does.
class UridMap {
public:
    UridMap();
    LV2_URID map(const char* uri);
    LV2_URID_Map* feature() { return &map_; }

private:
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri);
    std::vector<std::string> uris_;
    LV2_URID_Map map_{};
};

// The lilv world with the build's bundles (PLUG_BINARY_DIR/lv2) loaded.
class Lv2Bundles {
public:
    Lv2Bundles();
    ~Lv2Bundles();
    Lv2Bundles(const Lv2Bundles&) = delete;
    Lv2Bundles& operator=(const Lv2Bundles&) = delete;

    LilvWorld* world() const { return world_; }
    // Null when no bundle has the plug-in.
    const LilvPlugin* plugin(const std::string& name) const;
    // The plug-in's presets, loaded, by label in program order.
    std::vector<const LilvNode*> presets(const LilvPlugin* plugin) const;
    std::string label(const LilvNode* preset) const;

private:
    LilvWorld* world_ = nullptr;
    mutable std::vector<LilvNodes*> related_;
};

}  // namespace plug::lv2test

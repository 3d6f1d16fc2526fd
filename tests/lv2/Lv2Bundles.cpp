/*
 * Loads a fixed list of plug-in bundles from PLUG_BINARY_DIR/lv2, or ./lv2 when the variable is
 * unset, into one lilv world, and answers plug-ins, their presets and preset labels from it. A
 * URID map alongside hands out numbers the way a host's map feature does. The preset lists made by
 * presets() are kept until the world is freed, so the preset nodes handed out stay valid for the
 * object's whole life.
 */
#include "tests/lv2/Lv2Bundles.h"

#include <algorithm>
#include <cstdlib>

#include <lv2/presets/presets.h>

namespace plug::lv2test {

UridMap::UridMap() {
    // The handle is this object's address, so the map feature is usable only while this UridMap
    // lives where it is.
    map_.handle = this;
    map_.map = &UridMap::mapUri;
}

// URIDs are 1-based positions in uris_, so 0 is never handed out and a repeated URI gets its first
// number back: map(a) is 1, map(b) is 2, and map(a) again is 1.
LV2_URID UridMap::map(const char* uri) {
    for (std::size_t i = 0; i < uris_.size(); ++i) {
        if (uris_[i] == uri) return static_cast<LV2_URID>(i + 1);
    }
    uris_.push_back(uri);
    return static_cast<LV2_URID>(uris_.size());
}

LV2_URID UridMap::mapUri(LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*>(handle)->map(uri); }

Lv2Bundles::Lv2Bundles() {
    world_ = lilv_world_new();
    const char* binary = std::getenv("PLUG_BINARY_DIR");
    // Each bundle path ends in a slash because lilv takes the bundle directory's URI with its
    // trailing slash.
    const std::string folder = std::string(binary ? binary : ".") + "/lv2/";
    for (const char* name : {"Tierpress", "Ferrotone", "Splitcrush", "Overdrive", "Padrack"}) {
        const std::string bundle = folder + name + ".lv2/";
        LilvNode* uri = lilv_new_file_uri(world_, nullptr, bundle.c_str());
        lilv_world_load_bundle(world_, uri);
        lilv_node_free(uri);
    }
}

Lv2Bundles::~Lv2Bundles() {
    // The preset lists are freed before the world they came from.
    for (LilvNodes* nodes : related_) lilv_nodes_free(nodes);
    lilv_world_free(world_);
}

const LilvPlugin* Lv2Bundles::plugin(const std::string& name) const {
    LilvNode* uri = lilv_new_uri(world_, ("urn:plugsuite:lv2:" + name).c_str());
    const LilvPlugin* found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    lilv_node_free(uri);
    return found;
}

std::vector<const LilvNode*> Lv2Bundles::presets(const LilvPlugin* plugin) const {
    LilvNode* presetClass = lilv_new_uri(world_, LV2_PRESETS__Preset);
    LilvNodes* related = lilv_plugin_get_related(plugin, presetClass);
    lilv_node_free(presetClass);
    related_.push_back(related);
    std::vector<const LilvNode*> found;
    LILV_FOREACH (nodes, i, related) {
        const LilvNode* preset = lilv_nodes_get(related, i);
        lilv_world_load_resource(world_, preset);
        found.push_back(preset);
    }
    // Preset URIs end in the program number.
    auto number = [](const LilvNode* n) {
        const std::string uri = lilv_node_as_uri(n);
        return std::atoi(uri.substr(uri.find_last_of(':') + 1).c_str());
    };
    // Numbers compare as integers, so a URI ending :10 follows one ending :2, and a URI with no
    // number after its last colon counts as 0.
    std::sort(found.begin(), found.end(), [&](const LilvNode* a, const LilvNode* b) { return number(a) < number(b); });
    return found;
}

std::string Lv2Bundles::label(const LilvNode* preset) const {
    LilvNode* labelUri = lilv_new_uri(world_, LILV_NS_RDFS "label");
    LilvNodes* labels = lilv_world_find_nodes(world_, preset, labelUri, nullptr);
    lilv_node_free(labelUri);
    // Only the first rdfs:label is used, and the answer is empty when the preset has none.
    std::string text = labels && lilv_nodes_size(labels) ? lilv_node_as_string(lilv_nodes_get_first(labels)) : "";
    lilv_nodes_free(labels);
    return text;
}

}  // namespace plug::lv2test

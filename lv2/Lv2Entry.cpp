// The library's LV2 entry: one descriptor for the plug-in of the bundle the
// library was loaded from (`<Name>.lv2/` holds `<Name>.so`).
#include <memory>
#include <string>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include "lv2/Lv2Adapter.h"
#include "lv2/Lv2Names.h"
#include "platform/Module.h"

namespace plug::lv2 {
namespace {

// The bundle's name without ".lv2", from the folder this library is in.
std::string bundleName() {
    std::string folder = platform::moduleFolder();
    if (!folder.empty()) folder.pop_back();
    const auto slash = folder.find_last_of(platform::pathSeparator());
    std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    const std::string suffix = ".lv2";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
    }
    return name;
}

const std::string& libraryName() {
    static const std::string name = bundleName();
    return name;
}

Lv2Adapter* adapterOf(LV2_Handle handle) { return static_cast<Lv2Adapter*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                       const LV2_Feature* const* features) {
    if (!bundlePath || libraryName().empty()) return nullptr;
    std::string folder = bundlePath;
    if (!folder.empty() && folder.back() != platform::pathSeparator()) folder += platform::pathSeparator();
    std::string error;
    std::unique_ptr<Lv2Adapter> adapter = Lv2Adapter::create(folder + libraryName() + ".so", sampleRate, features, error);
    return adapter.release();
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) { adapterOf(handle)->connectPort(port, data); }
void activate(LV2_Handle handle) { adapterOf(handle)->activate(); }
void run(LV2_Handle handle, uint32_t frames) { adapterOf(handle)->run(frames); }
void deactivate(LV2_Handle handle) { adapterOf(handle)->deactivate(); }
void cleanup(LV2_Handle handle) { delete adapterOf(handle); }

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                           const LV2_Feature* const*) {
    return store ? adapterOf(handle)->save(store, state) : LV2_STATE_ERR_UNKNOWN;
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              uint32_t, const LV2_Feature* const*) {
    return retrieve ? adapterOf(handle)->restore(retrieve, state) : LV2_STATE_ERR_UNKNOWN;
}

const void* extensionData(const char* uri) {
    static const LV2_State_Interface kState = {saveState, restoreState};
    return uri && std::string(uri) == LV2_STATE__interface ? &kState : nullptr;
}

}  // namespace
}  // namespace plug::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    using namespace plug::lv2;
    static const std::string uri = pluginUri(libraryName());
    static const LV2_Descriptor descriptor = {uri.c_str(), instantiate, connectPort, activate,
                                              run,         deactivate,  cleanup,     extensionData};
    return index == 0 && !libraryName().empty() ? &descriptor : nullptr;
}

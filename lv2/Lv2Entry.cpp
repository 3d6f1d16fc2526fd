// The library's LV2 entry: one descriptor for the plug-in of the bundle the
// library was loaded from (`<Name>.lv2/` holds `<Name>.so`), with the state
// and worker interfaces.
#include <cstring>
#include <memory>
#include <string>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include "lv2/Lv2Adapter.h"
#include "lv2/Lv2Bundle.h"
#include "lv2/Lv2Names.h"

namespace plug::lv2 {
namespace {

// The handle the host holds is the adapter itself: instantiate releases it from its unique_ptr,
// and cleanup deletes it.
Lv2Adapter* adapterOf(LV2_Handle handle) { return static_cast<Lv2Adapter*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                       const LV2_Feature* const* features) {
    // Without a bundle name the library cannot tell which plug-in it wraps, so the host gets null,
    // as it also does when create fails.
    if (!bundlePath || bundlePluginName().empty()) return nullptr;
    std::string error;
    std::unique_ptr<Lv2Adapter> adapter =
        Lv2Adapter::create(bundlePluginLibrary(bundlePath), sampleRate, features, error);
    // release hands ownership to the host, which gives it back through cleanup.
    return adapter.release();
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) { adapterOf(handle)->connectPort(port, data); }
void activate(LV2_Handle handle) { adapterOf(handle)->activate(); }
void run(LV2_Handle handle, uint32_t frames) { adapterOf(handle)->run(frames); }
void deactivate(LV2_Handle handle) { adapterOf(handle)->deactivate(); }
void cleanup(LV2_Handle handle) { delete adapterOf(handle); }

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                           const LV2_Feature* const*) {
    // A host that passes no store function gets an error instead of a call through null; restore
    // and work guard the same way.
    return store ? adapterOf(handle)->save(store, state) : LV2_STATE_ERR_UNKNOWN;
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              uint32_t, const LV2_Feature* const*) {
    return retrieve ? adapterOf(handle)->restore(retrieve, state) : LV2_STATE_ERR_UNKNOWN;
}

LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle target,
                       uint32_t size, const void* data) {
    return respond ? adapterOf(handle)->work(respond, target, size, data) : LV2_WORKER_ERR_UNKNOWN;
}

LV2_Worker_Status workResponse(LV2_Handle handle, uint32_t size, const void* data) {
    return adapterOf(handle)->workResponse(size, data);
}

const void* extensionData(const char* uri) {
    static const LV2_State_Interface kState = {saveState, restoreState};
    // The worker's end-of-run hook is left null.
    static const LV2_Worker_Interface kWorker = {work, workResponse, nullptr};
    if (!uri) return nullptr;
    // Only the state and worker interfaces are answered; any other URI, or a null one, gets null.
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kState;
    if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &kWorker;
    return nullptr;
}

}  // namespace
}  // namespace plug::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    using namespace plug::lv2;
    // Both statics are built on the first call; with an empty bundle name the URI is the bare
    // prefix, but no descriptor is then returned.
    static const std::string uri = pluginUri(bundlePluginName());
    static const LV2_Descriptor descriptor = {uri.c_str(), instantiate, connectPort, activate,
                                              run,         deactivate,  cleanup,     extensionData};
    // Only index 0 exists, and only while the bundle name is known.
    return index == 0 && !bundlePluginName().empty() ? &descriptor : nullptr;
}

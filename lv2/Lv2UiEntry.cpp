// The UI library's LV2 entry: one X11 UI for the plug-in of the bundle the
// library was loaded from, with the idle interface; it asks the host for its
// size through the host's ui:resize.
#include <cstring>
#include <memory>
#include <string>

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include "lv2/Lv2Bundle.h"
#include "lv2/Lv2Names.h"
#include "lv2/Lv2Ui.h"

namespace plug::lv2 {
namespace {

Lv2Ui* uiOf(LV2UI_Handle handle) { return static_cast<Lv2Ui*>(handle); }

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    if (!bundlePath || bundlePluginName().empty()) return nullptr;
    if (!pluginUri || lv2::pluginUri(bundlePluginName()) != pluginUri) return nullptr;
    std::string error;
    std::unique_ptr<Lv2Ui> ui = Lv2Ui::create(bundlePluginLibrary(bundlePath), write, controller, features, error);
    if (!ui) return nullptr;
    if (widget) *widget = reinterpret_cast<LV2UI_Widget>(ui->widget());
    return ui.release();
}

void cleanup(LV2UI_Handle handle) { delete uiOf(handle); }

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    uiOf(handle)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle) { return uiOf(handle)->idle(); }

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface kIdle = {idle};
    // The editor chooses its size and tells the host through its ui:resize.
    return uri && std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdle : nullptr;
}

}  // namespace
}  // namespace plug::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    using namespace plug::lv2;
    static const std::string uri = uiUri(bundlePluginName());
    static const LV2UI_Descriptor descriptor = {uri.c_str(), instantiate, cleanup, portEvent, extensionData};
    return index == 0 && !bundlePluginName().empty() ? &descriptor : nullptr;
}

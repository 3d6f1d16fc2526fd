/*
 * Finds a plug-in's X11 UI and hosts it in a test. The UI library is loaded by path and
 * instantiated into a parent window, with URID map, resize, touch and idle features, and
 * everything it writes is recorded. exchange carries those writes to an Lv2Instance, as messages
 * on the control port or as control values, and runs the instance around one worker pass. It then
 * sends the resulting notifications back to the UI as event transfers.
 */
#include "tests/lv2/Lv2UiHost.h"

#include <dlfcn.h>

#include <cstring>

#include <lv2/atom/atom.h>

#include "tests/lv2/Lv2Instance.h"

namespace plug::lv2test {

bool findX11Ui(Lv2Bundles& bundles, const LilvPlugin* plugin, UiDescription& found) {
    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    LilvNode* x11 = lilv_new_uri(bundles.world(), LV2_UI__X11UI);
    bool any = false;
    // Every X11 UI is visited and each one overwrites `found`, so the last one listed wins; a path
    // that does not parse as a file URI is stored as empty.
    LILV_FOREACH (uis, i, uis) {
        const LilvUI* ui = lilv_uis_get(uis, i);
        if (!lilv_ui_is_a(ui, x11)) continue;
        char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
        char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
        found = {lilv_node_as_uri(lilv_ui_get_uri(ui)), binary ? binary : "", bundle ? bundle : ""};
        lilv_free(binary);
        lilv_free(bundle);
        any = true;
    }
    lilv_node_free(x11);
    lilv_uis_free(uis);
    return any;
}

float UiWrite::value() const {
    float v = 0.0f;
    if (format == 0 && bytes.size() == sizeof v) std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

Lv2UiHost::Lv2UiHost(Display* display, const LilvPlugin* plugin, const UiDescription& ui, UridMap& urids)
    : display_(display), plugin_(plugin), urids_(urids) {
    // The parent is mapped and synced before the UI is created, so it exists on the server when
    // the UI embeds into it.
    parent_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 900, 400, 0, BlackPixel(display, 0),
                                  BlackPixel(display, 0));
    XMapWindow(display, parent_);
    XSync(display, False);
    library_ = dlopen(ui.binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Each early return leaves handle_ null, so portEvent does nothing and idle answers 1.
    if (!library_) return;
    auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library_, "lv2ui_descriptor"));
    // Descriptors are read by index until the library answers null, and the last one whose URI
    // matches is used.
    for (uint32_t i = 0; entry; ++i) {
        const LV2UI_Descriptor* d = entry(i);
        if (!d) break;
        if (ui.uri == d->URI) descriptor_ = d;
    }
    if (!descriptor_) return;
    resizeFeature_ = {this, &Lv2UiHost::resize};
    touchFeature_ = {this, &Lv2UiHost::touch};
    const LV2_Feature mapFeature{LV2_URID__map, urids_.feature()};
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent_)};
    const LV2_Feature resizeFeature{LV2_UI__resize, &resizeFeature_};
    const LV2_Feature touchFeature{LV2_UI__touch, &touchFeature_};
    // The idle feature carries no data; it only announces that the host calls the idle interface.
    const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    const LV2_Feature* features[] = {&mapFeature, &parentFeature, &resizeFeature, &touchFeature, &idleFeature, nullptr};
    std::string bundle = ui.bundle;
    // The bundle path is given to the UI with a trailing slash.
    if (!bundle.empty() && bundle.back() != '/') bundle += '/';
    handle_ = descriptor_->instantiate(descriptor_, lilv_node_as_uri(lilv_plugin_get_uri(plugin)), bundle.c_str(),
                                       &Lv2UiHost::write, this, &widget_, features);
    if (handle_ && descriptor_->extension_data) {
        idle_ = static_cast<const LV2UI_Idle_Interface*>(descriptor_->extension_data(LV2_UI__idleInterface));
    }
}

Lv2UiHost::~Lv2UiHost() {
    // The UI is cleaned up before its library is unloaded, and the parent window is destroyed only
    // if destroyParent has not already done it.
    if (handle_) descriptor_->cleanup(handle_);
    if (library_) dlclose(library_);
    if (parent_) XDestroyWindow(display_, parent_);
    XSync(display_, False);
}

// Format 0 is a plain 4-byte float.
void Lv2UiHost::portEvent(uint32_t port, float value) { portEvent(port, sizeof value, 0, &value); }

void Lv2UiHost::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (handle_ && descriptor_->port_event) descriptor_->port_event(handle_, port, size, format, buffer);
}

int Lv2UiHost::idle() {
    XSync(display_, False);
    return idle_ ? idle_->idle(handle_) : 1;
}

std::vector<UiWrite> Lv2UiHost::takeWrites() {
    std::vector<UiWrite> taken;
    taken.swap(writes_);
    return taken;
}

std::vector<UiWrite> Lv2UiHost::exchange(Lv2Instance& instance, uint32_t runFrames) {
    std::vector<UiWrite> writes = takeWrites();
    const LilvPort* port = nullptr;
    for (const UiWrite& w : writes) {
        // Writes to the control atom port become queued messages, and format-0 writes to other
        // ports set the control with the same symbol. Any other write is only returned.
        if (static_cast<int64_t>(w.port) == instance.controlPort()) {
            instance.queueMessage(w.bytes.data(), static_cast<uint32_t>(w.bytes.size()));
        } else if (w.format == 0 && (port = lilv_plugin_get_port_by_index(plugin_, w.port))) {
            if (float* control = instance.control(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)))) {
                *control = w.value();
            }
        }
    }
    // A run takes the messages and schedules their work, the worker does it,
    // and the next run writes what the UI is to hear.
    instance.run(runFrames);
    instance.runWorker();
    instance.run(runFrames);
    const LV2_URID transfer = urids_.map(LV2_ATOM__eventTransfer);
    for (const auto& atom : instance.takeNotifications()) {
        portEvent(static_cast<uint32_t>(instance.notifyPort()), static_cast<uint32_t>(atom.size()), transfer,
                  atom.data());
    }
    return writes;
}

void Lv2UiHost::destroyParent() {
    XDestroyWindow(display_, parent_);
    XSync(display_, False);
    parent_ = 0;
}

void Lv2UiHost::write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format,
                      const void* buffer) {
    auto* self = static_cast<Lv2UiHost*>(const_cast<void*>(controller));
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // The bytes are copied because the UI's buffer is lent only for this call.
    self->writes_.push_back({port, format, std::vector<uint8_t>(bytes, bytes + size)});
}

int Lv2UiHost::resize(LV2UI_Feature_Handle handle, int width, int height) {
    static_cast<Lv2UiHost*>(handle)->resizes_.emplace_back(width, height);
    // Records each request and answers 0, meaning success.
    return 0;
}

void Lv2UiHost::touch(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed) {
    static_cast<Lv2UiHost*>(handle)->touches_.emplace_back(port, grabbed);
}

}  // namespace plug::lv2test

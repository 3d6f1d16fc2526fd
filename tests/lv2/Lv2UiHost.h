// The UI side of the small LV2 test host: finds a plug-in's X11 UI through
// lilv, loads its binary, opens it in an X window of its own, and passes what
// the UI writes to a plug-in instance and what the instance notifies back, as
// a host does between its UI and audio threads. Needs an X server (DISPLAY).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include "tests/lv2/Lv2Bundles.h"

namespace plug::lv2test {

class Lv2Instance;

// The plug-in's X11 UI as lilv finds it: its URI, binary and bundle paths.
struct UiDescription {
    std::string uri;
    std::string binary;
    std::string bundle;
};
// False when the plug-in describes no X11 UI.
bool findX11Ui(Lv2Bundles& bundles, const LilvPlugin* plugin, UiDescription& ui);

// A port write the UI made.
struct UiWrite {
    uint32_t port;
    uint32_t format;
    std::vector<uint8_t> bytes;
    float value() const;
};

class Lv2UiHost {
public:
    // Opens the UI in a new top-level window on `display`, sharing `urids` with
    // the plug-in instance it will talk to.
    Lv2UiHost(Display* display, const LilvPlugin* plugin, const UiDescription& ui, UridMap& urids);
    ~Lv2UiHost();
    Lv2UiHost(const Lv2UiHost&) = delete;
    Lv2UiHost& operator=(const Lv2UiHost&) = delete;

    bool valid() const { return handle_ != nullptr; }
    Window parent() const { return parent_; }
    Window widget() const { return reinterpret_cast<Window>(widget_); }
    // The sizes the UI asked for through ui:resize, in order.
    const std::vector<std::pair<int, int>>& resizes() const { return resizes_; }
    // Ports touched (true: a gesture began), in order.
    const std::vector<std::pair<uint32_t, bool>>& touches() const { return touches_; }

    void portEvent(uint32_t port, float value);
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
    // One idle call; answers what the UI's idle answered.
    int idle();
    // The port writes made since the last call.
    std::vector<UiWrite> takeWrites();
    // Hands the UI's writes to the instance (control values and messages),
    // runs it, its worker and the next run, and passes the notifications back
    // to the UI; answers the writes that were handed over.
    std::vector<UiWrite> exchange(Lv2Instance& instance, uint32_t runFrames = 256);
    // Destroys the parent window, as a host closing its window does.
    void destroyParent();

private:
    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer);
    static int resize(LV2UI_Feature_Handle handle, int width, int height);
    static void touch(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed);

    Display* display_;
    const LilvPlugin* plugin_;
    UridMap& urids_;
    Window parent_ = 0;
    void* library_ = nullptr;
    const LV2UI_Descriptor* descriptor_ = nullptr;
    LV2UI_Handle handle_ = nullptr;
    LV2UI_Widget widget_ = nullptr;
    const LV2UI_Idle_Interface* idle_ = nullptr;
    LV2UI_Resize resizeFeature_{};
    LV2UI_Touch touchFeature_{};
    std::vector<std::pair<int, int>> resizes_;
    std::vector<std::pair<uint32_t, bool>> touches_;
    std::vector<UiWrite> writes_;
};

}  // namespace plug::lv2test

// Shared fixtures of the toolkit suites: a test effect whose host callback
// records what the plug-in asks, a bar widget that tracks the mouse like the
// real controls do, and a small editor built from them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "shell/EffectBase.h"
#include "toolkit/GuiEditor.h"
#include "toolkit/Canvas.h"
#include "toolkit/EditorFrame.h"
#include "toolkit/Picture.h"
#include "toolkit/ValueListener.h"
#include "toolkit/ValueWidget.h"

namespace plug::test {

struct HostCall {
    int32_t opcode;
    int32_t index;
};

// What the host callback saw, and what it does on idle.
struct HostLog {
    std::vector<HostCall> calls;
    std::function<void()> onIdle;
    bool supportsSizeWindow = false;
    bool resizeAnswer = false;
    std::vector<int32_t> of(int32_t opcode) const;
};
HostLog& hostLog();
AbiWord PLUG_CDECL testHostCallback(PluginRecord* record, int32_t opcode, int32_t index, AbiWord value, void* ptr,
                                    float option);

class TestEffect : public EffectBase {
public:
    TestEffect() : EffectBase(&testHostCallback, 1, 4) {}
    void processAdd(float**, float**, int32_t) override {}
    AbiWord vendorCall(int32_t index, AbiWord value, void* ptr, float option) override {
        return forwardMouseWheel(index, value, option);
    }
};

// A value widget drawn as a filled bar; a press drags its value with the
// mouse's horizontal position until the button is released.
class BarWidget : public ValueWidget {
public:
    BarWidget(const Rect& size, ValueListener* listener, int32_t tag, Color color = kGreen);
    ~BarWidget() override;

    void draw(Canvas* canvas) override;
    void handleMouseDown(Canvas* canvas, Point where) override;
    bool handleWheel(Canvas* canvas, Point where, float distance) override;
    bool handleDrop(const char* const* list, int32_t count, int32_t kind, Point where) override;

    int32_t draws = 0;
    int32_t clicks = 0;
    int32_t wheels = 0;
    int32_t trackingSteps = 0;
    std::vector<std::string> dropped;
    // Set to true by the destructor, when given.
    bool* destroyed = nullptr;

private:
    Color color_;
};

class RecordingListener : public ValueListener {
public:
    void valueChanged(Canvas*, ValueWidget* widget) override { changes.push_back(widget->tag()); }
    std::vector<int32_t> changes;
};

}  // namespace plug::test

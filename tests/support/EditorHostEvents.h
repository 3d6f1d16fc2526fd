// What an editor tells its host while a test works it headless: a host
// callback that records parameter changes, edit gestures, I/O changes and
// window sizes, and scripted clicks, drags and typing on the soft backend's
// fake clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "shell/PluginAbi.h"
#include "toolkit/Point.h"
#include "toolkit/platform/soft/NativeServicesDriver.h"
#include "toolkit/platform/soft/TestDriver.h"

namespace plug::test {

struct HostEvent {
    int32_t opcode;
    int32_t index;
    float value;   // the call's float argument: a parameter value
    AbiWord word;  // its integer argument: the height of a window size
};

inline std::vector<HostEvent>& hostEvents() {
    static std::vector<HostEvent> events;
    return events;
}

// What the host does in its idle call (which widgets make while they track the mouse).
inline std::function<void()>& hostIdle() {
    static std::function<void()> idle;
    return idle;
}

// A host that can size the editor's window: it records the request and grants it.
inline AbiWord PLUG_CDECL recordingHost(PluginRecord*, int32_t opcode, int32_t index, AbiWord value, void* ptr,
                                        float option) {
    if (opcode == kHostVersion) return 2400;
    if (opcode == kHostSupports) return ptr && std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0;
    if (opcode == kHostIdle && hostIdle()) hostIdle()();
    if (opcode == kHostParameterChanged || opcode == kHostBeginEdit || opcode == kHostEndEdit ||
        opcode == kHostIoChanged || opcode == kHostResizeWindow) {
        hostEvents().push_back({opcode, index, option, value});
    }
    return opcode == kHostResizeWindow ? 1 : 0;
}

// The indices the host heard with `opcode`, in order.
inline std::vector<int32_t> hostEventIndices(int32_t opcode) {
    std::vector<int32_t> out;
    for (const HostEvent& e : hostEvents()) {
        if (e.opcode == opcode) out.push_back(e.index);
    }
    return out;
}

// A mouse session in the headless window: the steps' times count from now.
inline void playSession(platform::testing::HeadlessHost& host, std::vector<platform::testing::InputStep> steps) {
    const uint32_t now = platform::tickCount();
    for (auto& s : steps) s.atMs += now;
    platform::testing::setInputScript(steps);
    host.window()->press(steps.front().screen);
}

inline void clickAt(platform::testing::HeadlessHost& host, Point p, int32_t modifiers = 0) {
    playSession(host, {{0, p, platform::kPhysicalLeft | modifiers}, {10, p, 0}});
}

inline void dragFrom(platform::testing::HeadlessHost& host, Point from, Point to, int32_t modifiers = 0) {
    playSession(host, {{0, from, platform::kPhysicalLeft | modifiers},
                       {20, to, platform::kPhysicalLeft | modifiers},
                       {40, to, 0}});
}

// Clicks a text field, types into the edit it opens and presses Enter.
inline void typeInto(platform::testing::HeadlessHost& host, Point field, const char* text) {
    clickAt(host, field);
    ASSERT_TRUE(platform::testing::textEditOpen());
    platform::testing::typeText(text);
    platform::testing::pressEnter();
}

}  // namespace plug::test

// Base of every plug-in editor: attaches itself to its effect and answers the
// editor opcodes with neutral defaults.
#pragma once

#include <atomic>
#include <cstdint>

namespace plug {

class EffectBase;

// Four signed 16-bit values in this order; the host reads them by address.
struct ViewRect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};
static_assert(sizeof(ViewRect) == 8, "the host reads four 16-bit values");

// Virtual keys and the modifier bit of the key record that hosts send.
enum VirtualKey : uint8_t {
    kVirtualKeyLeft = 11,
    kVirtualKeyUp = 12,
    kVirtualKeyRight = 13,
    kVirtualKeyDown = 14,
};
constexpr uint8_t kKeyModifierShift = 1;

// Key record built by the dispatcher for opcodes 59 and 60.
struct KeyRecord {
    int32_t character;
    uint8_t virtualKey;
    uint8_t modifiers;
};

class EditorCore {
public:
    // UI thread. Stores itself as the effect's editor and sets the editor flag.
    explicit EditorCore(EffectBase* effect);
    virtual ~EditorCore() = default;

    EditorCore(const EditorCore&) = delete;
    EditorCore& operator=(const EditorCore&) = delete;

    virtual int32_t viewRect(ViewRect** rectOut);
    virtual int32_t openView(void* parentWindow);
    virtual void closeView() {}
    virtual void idleTick();
    virtual void refreshWidgets() {}
    // Any thread.
    virtual void requestRefresh() { refreshRequested_.store(true, std::memory_order_release); }
    virtual int32_t keyPressed(const KeyRecord& key);
    virtual int32_t keyReleased(const KeyRecord& key);
    virtual int32_t chooseKnobMode(int32_t mode);
    virtual bool wheelTurned(float distance);
    // Any thread: a parameter changed outside the editor; only records a refresh.
    virtual void parameterChanged(int32_t index, float value);

    EffectBase* effect() const { return effect_; }
    void* parentWindow() const { return parentWindow_; }
    bool refreshRequested() const { return refreshRequested_.load(std::memory_order_acquire); }
    const ViewRect& rect() const { return rect_; }

protected:
    EffectBase* effect_;
    void* parentWindow_ = nullptr;
    // Set from any thread (host parameter changes), taken by the UI thread's idle.
    std::atomic<bool> refreshRequested_{false};
    ViewRect rect_{0, 0, 0, 0};
};

}  // namespace plug

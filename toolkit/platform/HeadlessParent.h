// The parent a headless host hands to the editor-open call on Linux instead of
// an X window. The host sets the environment variable PLUG_HEADLESS_PARENT to
// the record's address (as printed by "%p") so that the plug-in can tell it
// from a window id; the plug-in then fills in its window and the operations
// below, and clears them when its window goes away. Plain C layout: host and
// plug-in each link their own copy of the toolkit.
#pragma once

#include <cstdint>

namespace plug::platform {

constexpr uint32_t kHeadlessMagic = 0x506C4864;  // 'PlHd'
constexpr uint32_t kHeadlessVersion = 3;
constexpr const char kHeadlessParentVariable[] = "PLUG_HEADLESS_PARENT";

// One point of a scripted mouse gesture: from `atMs` milliseconds after the
// press on, the pointer is at (x, y) in window coordinates with `input`
// (physical button and modifier bits) held.
struct HeadlessStep {
    uint32_t atMs;
    int32_t x;
    int32_t y;
    int32_t input;
};

struct HeadlessParent {
    uint32_t magic;
    uint32_t version;
    // Set by the plug-in while its window exists, else null.
    void* window;
    // Width and height of the window.
    int32_t (*size)(void* window, int32_t* width, int32_t* height);
    // Handles pending paint requests, as a message loop would.
    void (*pump)(void* window);
    // Copies the window's pixels as RGBA rows of `width` x `height`
    // (which must equal the window's size); answers 1 on success.
    int32_t (*capture)(void* window, uint8_t* rgba, int32_t width, int32_t height);
    // Plays a gesture: the button goes down at the first step, the others
    // follow on the tracking loops' clock (a step without a button releases
    // it). Popup menus opened meanwhile answer `menuCommands` in order, then
    // are dismissed.
    void (*gesture)(void* window, const HeadlessStep* steps, int32_t count, const int32_t* menuCommands,
                    int32_t menuCount);
    // The answers of the dialogs the next gesture opens, in order ("yes",
    // "no", "=TEXT" for a text dialog confirmed with TEXT, anything else
    // cancels); a count of 0 clears them.
    void (*answerDialogs)(void* window, const char* const* answers, int32_t count);
};

// True when `parent` is the address announced through kHeadlessParentVariable
// and carries the magic and version above.
bool isHeadlessParent(const void* parent);

}  // namespace plug::platform

// A connection to the X server held for a whole test run: an X server without
// clients resets itself and refuses connections meanwhile, which would make
// later opens fail at random. `display` is null when none can be opened.
#pragma once

// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace plug::test {

class X11DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) return;
        // The server may still be resetting after the previous client's end.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!(display = XOpenDisplay(nullptr)) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
        display = nullptr;
    }
    Display* display = nullptr;
};

// Registers the environment; call once, when the test program starts.
inline X11DisplayEnvironment* registerX11Display() {
    return static_cast<X11DisplayEnvironment*>(::testing::AddGlobalTestEnvironment(new X11DisplayEnvironment));
}

}  // namespace plug::test

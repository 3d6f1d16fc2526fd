// Owner-drawn popup menu items on Windows (run under Wine): the native menu
// asks the item painter for every owner-drawn item's size and has it draw the
// items it shows, with their states.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "toolkit/platform/NativeServices.h"

namespace plug {
namespace {

// Window handler that ignores every event and refuses drops; it exists only so createChildWindow
// can make the window the menu is tracked against.
struct NullHandler : platform::WindowHandler {
    void onPaint(platform::Surface&, const Rect&) override {}
    void onMouseDown(Point, int32_t) override {}
    void onDestroyed() override {}
    bool onDropFiles(const char* const*, int32_t, Point) override { return false; }
    bool onDropText(const char*, size_t, Point) override { return false; }
};

// Painter that records each size and draw request; every item it measures reports 80 by 20, and
// each box it draws is filled green.
struct RecordingPainter : platform::MenuItemPainter {
    Point measureItem(int32_t command) override {
        measured.push_back(command);
        return Point(80, 20);
    }
    void drawItem(int32_t command, int32_t state, platform::Surface& surface, const Rect& box) override {
        drawn.emplace_back(command, state);
        surface.setBrush(Color(30, 160, 60));
        surface.fillRect(box);
        boxes.push_back(box);
    }
    // Commands in the order the menu asked for their sizes; drawn pairs each command with its
    // state flags, and boxes keeps the rectangles drawn into.
    std::vector<int32_t> measured;
    std::vector<std::pair<int32_t, int32_t>> drawn;
    std::vector<Rect> boxes;
};

// Closes the menu from inside its modal loop once it has been shown.
void CALLBACK closeMenu(HWND, UINT, UINT_PTR, DWORD) { EndMenu(); }

TEST(Win32MenuPainter, OwnerDrawnItemsAreMeasuredAndDrawnByThePainter) {
    HWND top = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, 600, 500, 120, 60, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    NullHandler handler;
    std::unique_ptr<platform::NativeWindow> window = platform::createChildWindow(top, 120, 60, &handler);
    ASSERT_TRUE(window);
    SetForegroundWindow(top);

    // Commands 0 and 2 are owner-drawn, one checked and one greyed; the separator and the plain
    // item are left to the native menu.
    const platform::MenuItem items[] = {
        {"first", platform::kMenuOwnerDraw | platform::kMenuChecked, 0},
        {"", platform::kMenuSeparator, 1},
        {"grey", platform::kMenuOwnerDraw | platform::kMenuGreyed, 2},
        {"plain", 0, 3},
    };
    RecordingPainter painter;
    // A thread timer with no window: its callback runs from the menu's modal loop after 500 ms and
    // closes the menu with nothing chosen, so trackPopupMenu returns -1.
    const UINT_PTR timer = SetTimer(nullptr, 0, 500, &closeMenu);
    const int32_t answer = platform::trackPopupMenu(*window, items, 4, Point(600, 520), false, &painter);
    KillTimer(nullptr, timer);
    EXPECT_EQ(answer, -1);

    // Only the two owner-drawn items are measured, once each, in menu order.
    EXPECT_EQ(painter.measured, (std::vector<int32_t>{0, 2}));
    bool sawFirst = false;
    bool sawGrey = false;
    // An item may be drawn more than once; the last drawing of each item decides whether its state
    // flag counts as seen.
    for (const auto& [command, state] : painter.drawn) {
        EXPECT_TRUE(command == 0 || command == 2) << command;
        if (command == 0) sawFirst = (state & platform::kMenuItemChecked) != 0;
        if (command == 2) sawGrey = (state & platform::kMenuItemDisabled) != 0;
    }
    EXPECT_TRUE(sawFirst);
    EXPECT_TRUE(sawGrey);
    // A box may be wider than the measured 80, but its height must be exactly the measured 20.
    for (const Rect& box : painter.boxes) {
        EXPECT_GE(box.width(), 80);
        EXPECT_EQ(box.height(), 20);
    }
    window.reset();
    DestroyWindow(top);
}

}  // namespace
}  // namespace plug

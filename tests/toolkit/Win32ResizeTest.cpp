// The editor window of the win32 backend resized when the host cannot resize
// its own window (run under Wine): the windows around it grow or shrink with
// it, each keeping its border, up to a dialog frame, an MDI client, a window
// much larger than the editor or a window without parent.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "toolkit/platform/NativeWindow.h"

namespace plug {
namespace {

class NoHandler : public platform::WindowHandler {
public:
    void onPaint(platform::Surface&, const Rect&) override {}
    void onMouseDown(Point, int32_t) override {}
    void onDestroyed() override {}
    bool onDropFiles(const char* const*, int32_t, Point) override { return false; }
    bool onDropText(const char*, size_t, Point) override { return false; }
};

SIZE windowSize(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// A window of the given styles whose client area is `client`. Top-level
// windows stay hidden: sizes are all that is looked at, and showing them
// would wait for the display.
HWND makeWindow(const char* className, DWORD style, HWND parent, SIZE client, void* create = nullptr) {
    RECT r{0, 0, client.cx, client.cy};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    if (style & WS_CHILD) style |= WS_VISIBLE;
    return CreateWindowExA(0, className, "", style, 10, 10, r.right - r.left, r.bottom - r.top, parent, nullptr,
                           GetModuleHandleA(nullptr), create);
}

HWND makeMdiClient(HWND parent, SIZE size) {
    CLIENTCREATESTRUCT client{nullptr, 50000};
    return makeWindow("MDICLIENT", WS_CHILD | WS_CLIPCHILDREN, parent, size, &client);
}

TEST(Win32Resize, AncestorsFollowTheEditorUpToTheirStop) {
    const int dialogFrame = 2 * GetSystemMetrics(SM_CXDLGFRAME);
    ASSERT_NE(2 * GetSystemMetrics(SM_CXBORDER), dialogFrame) << "a plain border must differ from a dialog frame";
    constexpr SIZE kEditor{200, 100};
    struct Case {
        const char* what;
        // Builds the windows around the editor, outermost first; the editor's
        // parent is the last.
        std::function<std::vector<HWND>()> build;
        // How many of them, from the editor's parent outwards, are resized.
        size_t resized;
        SIZE to;
    };
    const Case cases[] = {
        {"a dialog frame ends the walk",
         [&] {
             HWND top = makeWindow("STATIC", WS_OVERLAPPEDWINDOW, nullptr, SIZE{500, 400});
             return std::vector<HWND>{top, makeWindow("STATIC", WS_CHILD | WS_DLGFRAME, top, kEditor)};
         },
         1, SIZE{260, 140}},
        {"each window keeps its border up to the dialog frame",
         [&] {
             HWND top = makeWindow("STATIC", WS_OVERLAPPEDWINDOW, nullptr, SIZE{500, 400});
             SIZE inner{kEditor.cx + 2 * GetSystemMetrics(SM_CXBORDER), kEditor.cy + 2 * GetSystemMetrics(SM_CYBORDER)};
             HWND framed = makeWindow("STATIC", WS_CHILD | WS_DLGFRAME, top, inner);
             return std::vector<HWND>{top, framed, makeWindow("STATIC", WS_CHILD | WS_BORDER, framed, kEditor)};
         },
         2, SIZE{150, 80}},
        {"an MDI client is left alone",
         [&] {
             HWND top = makeWindow("STATIC", WS_OVERLAPPEDWINDOW, nullptr, SIZE{500, 400});
             HWND mdi = makeMdiClient(top, SIZE{480, 380});
             return std::vector<HWND>{top, mdi, makeWindow("STATIC", WS_CHILD | WS_BORDER, mdi, kEditor)};
         },
         1, SIZE{260, 140}},
        {"a window far larger than the editor is left alone",
         [&] {
             HWND top = makeWindow("STATIC", WS_OVERLAPPEDWINDOW, nullptr, SIZE{500, 400});
             return std::vector<HWND>{top, makeWindow("STATIC", WS_CHILD, top, SIZE{400, 150})};
         },
         0, SIZE{260, 140}},
        {"the host's top-level window is the last",
         [&] { return std::vector<HWND>{makeWindow("STATIC", WS_OVERLAPPEDWINDOW, nullptr, kEditor)}; }, 1,
         SIZE{150, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<HWND> around = c.build();
        for (HWND w : around) ASSERT_NE(w, nullptr);
        NoHandler handler;
        auto editor = platform::createChildWindow(around.back(), kEditor.cx, kEditor.cy, &handler);
        ASSERT_NE(editor, nullptr);
        HWND own = static_cast<HWND>(editor->nativeHandle());
        // Innermost first: the editor's window, its parent, ...
        std::vector<HWND> chain{own};
        chain.insert(chain.end(), around.rbegin(), around.rend());
        std::vector<SIZE> before;
        for (HWND w : chain) before.push_back(windowSize(w));

        editor->resizeWithAncestors(c.to.cx, c.to.cy);

        const SIZE now = windowSize(own);
        EXPECT_EQ(now.cx, c.to.cx);
        EXPECT_EQ(now.cy, c.to.cy);
        for (size_t i = 1; i < chain.size(); ++i) {
            const SIZE after = windowSize(chain[i]);
            if (i <= c.resized) {
                // Its border around the window inside it is what it was.
                const SIZE inner = windowSize(chain[i - 1]);
                EXPECT_EQ(after.cx - inner.cx, before[i].cx - before[i - 1].cx) << "window " << i;
                EXPECT_EQ(after.cy - inner.cy, before[i].cy - before[i - 1].cy) << "window " << i;
                EXPECT_NE(after.cx, before[i].cx) << "window " << i;
            } else {
                EXPECT_EQ(after.cx, before[i].cx) << "window " << i;
                EXPECT_EQ(after.cy, before[i].cy) << "window " << i;
            }
        }
        editor.reset();
        DestroyWindow(around.front());
    }
}

}  // namespace
}  // namespace plug

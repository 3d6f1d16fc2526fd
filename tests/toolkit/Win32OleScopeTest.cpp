// OLE start-up of the editor windows (run under Wine): shut down only when the
// start-up succeeded, and only on the thread that did it.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <memory>
#include <thread>

#include "toolkit/platform/System.h"

namespace plug {
namespace {

// Whether COM is still started on this thread (a second start-up answers S_FALSE).
bool comStillStarted(DWORD model) {
    const HRESULT again = CoInitializeEx(nullptr, model);
    if (SUCCEEDED(again)) CoUninitialize();
    return again == S_FALSE;
}

TEST(Win32OleScope, ShutsDownOnlyWhatItStarted) {
    std::thread([] {
        // A thread already in the multithreaded apartment: OLE cannot start
        // there, so the scope must not shut down the caller's COM.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        {
            platform::OleScope scope;
            EXPECT_FALSE(scope.active());
        }
        EXPECT_TRUE(comStillStarted(COINIT_MULTITHREADED));
        CoUninitialize();
    }).join();

    std::thread([] {
        // Scopes nest; an inner one leaves the outer one's OLE running.
        platform::OleScope outer;
        ASSERT_TRUE(outer.active());
        { platform::OleScope inner; }
        EXPECT_TRUE(comStillStarted(COINIT_APARTMENTTHREADED));
    }).join();

    std::thread([] {
        // Destroyed on another thread: that thread's own OLE is left alone.
        auto scope = std::make_unique<platform::OleScope>();
        ASSERT_TRUE(scope->active());
        std::thread([&scope] {
            ASSERT_EQ(OleInitialize(nullptr), S_OK);
            scope.reset();
            EXPECT_TRUE(comStillStarted(COINIT_APARTMENTTHREADED));
            OleUninitialize();
        }).join();
        OleUninitialize();  // the starting thread's, which the scope could not end
    }).join();
}

}  // namespace
}  // namespace plug

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef PLUG_HAVE_PNG
#include <png.h>
#endif

#include "shell/PluginAbi.h"
#include "toolkit/Color.h"
#include "toolkit/EditorSnapshot.h"
#include "toolkit/platform/DynamicLibrary.h"

namespace plug {
namespace {

#if defined(PLUG_HAVE_PNG) || defined(PLUG_HAVE_X11)
AbiWord PLUG_CDECL quietHost(PluginRecord*, int32_t opcode, int32_t, AbiWord, void*, float) {
    return opcode == kHostVersion ? 2400 : 0;
}

using MainFunction = PluginRecord* (*)(HostCallback);

std::string pluginPath() {
    const char* dir = std::getenv("PLUG_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/plugins/ToolkitTest.so";
}
#endif

// PNG output exists only where libpng does (not in the 32-bit Linux build).
#ifdef PLUG_HAVE_PNG
TEST(EditorSnapshot, RendersTheTestPluginToAPng) {
    platform::DynamicLibrary library;
    std::string error;
    ASSERT_TRUE(library.open(pluginPath(), error)) << error;
    auto entry = reinterpret_cast<MainFunction>(library.symbol("main"));
    ASSERT_NE(entry, nullptr);
    PluginRecord* record = entry(&quietHost);
    ASSERT_NE(record, nullptr);
    record->dispatchEntry(record, kOpOpen, 0, 0, nullptr, 0.0f);

    const std::string path = ::testing::TempDir() + "toolkit_snapshot.png";
    ASSERT_TRUE(renderEditorToPng(record, path, 3, error)) << error;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(image.width, 240u);
    EXPECT_EQ(image.height, 120u);
    auto at = [&](int x, int y) {
        const unsigned char* p = &pixels[(static_cast<size_t>(y) * image.width + x) * 3];
        return Color(p[0], p[1], p[2]);
    };
    // Bar 1 holds 0.25: its left quarter is green, the rest black.
    EXPECT_EQ(at(25, 42), Color(120, 200, 140));
    EXPECT_EQ(at(150, 42), kBlack);
    // Bar 3 holds 0.75.
    EXPECT_EQ(at(120, 94), Color(240, 150, 60));
    // The background shows around the bars (not the window's own grey).
    EXPECT_NE(at(5, 60), Color(212, 208, 200));
    std::remove(path.c_str());

    // A plug-in without an editor window answers a reason, not a crash.
    record->dispatchEntry(record, kOpClose, 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(renderEditorToPng(nullptr, path, 1, error));
    EXPECT_FALSE(error.empty());
}
#endif

// Live windows exist only where Xlib does (not in the 32-bit Linux build).
#ifdef PLUG_HAVE_X11
// Opens the test editor live in a window of the X server named by DISPLAY
// (run the suite under Xvfb to include it), clicks a bar and checks that the
// click reached the plug-in as a parameter change.
TEST(EditorWindow, OpensLiveUnderAnXServer) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    platform::DynamicLibrary library;
    std::string error;
    ASSERT_TRUE(library.open(pluginPath(), error)) << error;
    auto entry = reinterpret_cast<MainFunction>(library.symbol("main"));
    PluginRecord* record = entry(&quietHost);
    ASSERT_NE(record, nullptr);
    record->dispatchEntry(record, kOpOpen, 0, 0, nullptr, 0.0f);
    EXPECT_TRUE(runEditorWindow(record, 300, error)) << error;
    // A second run opens and closes again cleanly.
    EXPECT_TRUE(runEditorWindow(record, 100, error)) << error;
    record->dispatchEntry(record, kOpClose, 0, 0, nullptr, 0.0f);
}
#endif

}  // namespace
}  // namespace plug

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef PLUG_HAVE_PNG
#include <png.h>
#endif

#include "shell/PluginAbi.h"
#include "toolkit/Color.h"
#include "toolkit/EditorSnapshot.h"
#include "platform/DynamicLibrary.h"
#include "platform/PngFile.h"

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

// The built-in encoder (the Windows builds' PNG writer) read back by libpng.
TEST(PngFile, StoredEncoderGivesThePixelsBack) {
    // 300 x 250 RGB makes more raw bytes than one stored block holds.
    constexpr int32_t kWidth = 300;
    constexpr int32_t kHeight = 250;
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 7919u) >> 3);
    const std::vector<uint8_t> file = platform::encodeStoredPng(kWidth, kHeight, rgb.data());
    ASSERT_FALSE(file.empty());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << image.message;
    EXPECT_EQ(image.width, static_cast<png_uint_32>(kWidth));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(kHeight));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(back, rgb);

    EXPECT_TRUE(platform::encodeStoredPng(0, 5, rgb.data()).empty());
    EXPECT_TRUE(platform::encodeStoredPng(5, 5, nullptr).empty());
    EXPECT_TRUE(platform::encodeStoredPng(platform::kMaxPngSide + 1, 1, rgb.data()).empty());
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

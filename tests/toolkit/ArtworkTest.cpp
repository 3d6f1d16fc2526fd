// The committed editor bitmaps against the way the editors draw them: a
// picture drawn opaquely shows every pixel, so pure white (the transparent
// colour) in it would show as white pixels where the panel should be.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "toolkit/Color.h"
#include "toolkit/platform/soft/SoftImage.h"

namespace plug {
namespace {

namespace fs = std::filesystem;

// Each editor's bitmap folder and the pictures it draws with the transparent
// colour left out: film strips of knobs drawn transparently, slider handles,
// lamps, and text-field backgrounds drawn transparently. Every other picture
// is drawn opaquely.
struct Folder {
    const char* name;
    std::set<int> keyed;
};
const Folder kFolders[] = {
    {"tierpress", {1003}},
    {"ferrotone", {1003, 1004, 1005, 1010, 1013}},
    {"padrack", {231, 252, 253, 262}},
    {"splitcrush", {1011, 1012}},
    {"overdrive", {1002, 1005, 1006}},
    {"testeditor", {101}},
};

fs::path bitmapRoot() { return fs::path(PLUG_SOURCE_DIR) / "resources" / "bitmaps"; }

std::unique_ptr<platform::SoftImage> readBitmap(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return platform::decodeBmp(bytes.data(), bytes.size());
}

TEST(Artwork, PicturesDrawnOpaquelyHoldNoTransparentColour) {
    ASSERT_TRUE(fs::is_directory(bitmapRoot())) << bitmapRoot();
    // Every folder is in the table, so that a new editor's artwork is checked too.
    for (const auto& entry : fs::directory_iterator(bitmapRoot())) {
        if (!entry.is_directory()) continue;
        bool listed = false;
        for (const Folder& f : kFolders) listed = listed || entry.path().filename() == f.name;
        EXPECT_TRUE(listed) << entry.path();
    }
    int opaqueChecked = 0;
    for (const Folder& f : kFolders) {
        const fs::path folder = bitmapRoot() / f.name;
        for (int id : f.keyed) {
            EXPECT_TRUE(fs::exists(folder / (std::to_string(id) + ".bmp"))) << f.name << " " << id;
        }
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".bmp") continue;
            const std::string name = std::string(f.name) + "/" + entry.path().filename().string();
            const auto image = readBitmap(entry.path());
            ASSERT_NE(image, nullptr) << name;
            if (f.keyed.count(std::stoi(entry.path().stem().string())) != 0) continue;
            ++opaqueChecked;
            int white = 0;
            int firstX = -1;
            int firstY = -1;
            for (int32_t y = 0; y < image->height(); ++y) {
                for (int32_t x = 0; x < image->width(); ++x) {
                    if (platform::unpackPixel(image->row(y)[x]) != kTransparentWhite) continue;
                    if (white++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
                }
            }
            EXPECT_EQ(white, 0) << name << ": first at " << firstX << ", " << firstY;
        }
    }
    // The five editors' backgrounds and about pictures at least.
    EXPECT_GE(opaqueChecked, 10);
}

}  // namespace
}  // namespace plug

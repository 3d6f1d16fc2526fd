// Shared by the suites of the compressor's editor widgets: the toolkit's
// headless frame fixture, mouse drags through several points, and the window
// picture written as a PNG for a look at what the user sees.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/PngFile.h"
#include "tests/toolkit/WidgetFixture.h"

namespace plug::test {

class EditorWidgetTest : public WidgetTest {
protected:
    // A press at the first point, a move to each further point 20 ms apart,
    // then the release, all with `modifiers` held.
    void drag(const std::vector<Point>& path, int32_t modifiers = 0) {
        std::vector<platform::testing::InputStep> steps;
        uint32_t at = 0;
        for (const Point& p : path) {
            steps.push_back({at, p, platform::kPhysicalLeft | modifiers});
            at += 20;
        }
        steps.push_back({at, path.back(), modifiers});
        session(steps);
    }

    // Paints what is pending and writes the window to the build's test
    // folder; answers the path, or an empty string when it was not written.
    std::string writeWindowPicture(const char* name) {
        host.pump();
        frame->idle();
        host.pump();
        const char* dir = std::getenv("PLUG_BINARY_DIR");
        const platform::SoftImage& image = host.window()->image();
        std::vector<uint8_t> rgb;
        rgb.reserve(static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()) * 3);
        for (int32_t y = 0; y < image.height(); ++y) {
            for (int32_t x = 0; x < image.width(); ++x) {
                const Color c = platform::unpackPixel(image.row(y)[x]);
                rgb.insert(rgb.end(), {c.red, c.green, c.blue});
            }
        }
        const std::string path = std::string(dir ? dir : ".") + "/tests/" + name;
        std::string error;
        return platform::writePngFile(path, image.width(), image.height(), rgb.data(), error) ? path : std::string();
    }
};

}  // namespace plug::test

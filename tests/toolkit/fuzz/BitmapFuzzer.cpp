// libFuzzer target for the soft backend's bitmap decoder, which reads the
// plug-ins' embedded pictures. A picture it accepts has a size within the
// limits and every pixel opaque.
#include <cstdlib>
#include <memory>

#include "toolkit/platform/soft/SoftImage.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using plug::platform::SoftImage;
    const std::unique_ptr<SoftImage> image = plug::platform::decodeBmp(data, size);
    if (!image) return 0;
    check(image->width() > 0 && image->width() <= SoftImage::kMaxSide);
    check(image->height() > 0 && image->height() <= SoftImage::kMaxSide);
    for (int32_t y = 0; y < image->height(); ++y) {
        const uint32_t* row = image->row(y);
        for (int32_t x = 0; x < image->width(); ++x) check((row[x] >> 24) == 0xFF);
    }
    return 0;
}

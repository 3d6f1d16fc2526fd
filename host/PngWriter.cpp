#include "host/PngWriter.h"

#ifdef PLUG_HAVE_PNG
#include <png.h>

#include <cstring>
#endif

namespace plug::host {

#ifdef PLUG_HAVE_PNG

bool pngAvailable() { return true; }

bool writePng(const std::string& path, const PlotImage& image, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width());
    png.height = static_cast<png_uint_32>(image.height());
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels().data(), 0, nullptr)) {
        error = "cannot write " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

#else

bool pngAvailable() { return false; }

bool writePng(const std::string& path, const PlotImage&, std::string& error) {
    error = "cannot write " + path + ": this build has no PNG support (libpng was not found)";
    return false;
}

#endif

}  // namespace plug::host

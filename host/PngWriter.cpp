/*
 * Hands a PlotImage's width, height and pixel buffer to the platform PNG writer, returning its
 * result and error.
 */
#include "host/PngWriter.h"

#include "platform/PngFile.h"

namespace plug::host {

bool writePng(const std::string& path, const PlotImage& image, std::string& error) {
    return platform::writePngFile(path, image.width(), image.height(), image.pixels().data(), error);
}

}  // namespace plug::host

// Writes a PlotImage as a PNG file through libpng, where the build has it.
#pragma once

#include <string>

#include "host/PlotImage.h"

namespace plug::host {

// Whether this build can write PNG files at all.
bool pngAvailable();

// Answers false with a one-line error when the file cannot be written or
// the build has no PNG support.
bool writePng(const std::string& path, const PlotImage& image, std::string& error);

}  // namespace plug::host

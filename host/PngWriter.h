// Writes a PlotImage as a PNG file.
#pragma once

#include <string>

#include "host/PlotImage.h"

namespace plug::host {

// Answers false with a one-line error when the file cannot be written.
bool writePng(const std::string& path, const PlotImage& image, std::string& error);

}  // namespace plug::host

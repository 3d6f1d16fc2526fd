// What the adapter and UI libraries learn from the bundle they were loaded from.
#pragma once

#include <string>

namespace plug::lv2 {

// The bundle's name without ".lv2" (`<Name>.lv2/` holds `<Name>.so`), from the
// folder this library is in; empty when it cannot be told.
const std::string& bundlePluginName();

// The plug-in library inside the bundle at `bundlePath`.
std::string bundlePluginLibrary(const char* bundlePath);

}  // namespace plug::lv2

// The capability words exchanged with the host.
#pragma once

#include <cstddef>

namespace plug {

// Words a host may ask the plug-in about (opcode 51).
extern const char* const kPluginCapabilities[];
extern const std::size_t kPluginCapabilityCount;

// Words the plug-in may ask the host about (callback 37).
extern const char* const kHostCapabilities[];
extern const std::size_t kHostCapabilityCount;

// Whole-word comparison including the terminator; null never matches.
bool isCapability(const char* word, const char* expected);

}  // namespace plug

// The URIs the adapter and the generator agree on.
#pragma once

#include <string>

namespace plug::lv2 {

// A bundle `<Name>.lv2` holds the plug-in `<Name>` with this URI prefix.
constexpr char kPluginUriPrefix[] = "urn:plugsuite:lv2:";
// State properties: the selected program (atom:Int), the program's state
// block (atom:Chunk) for plug-ins that keep one, and otherwise the parameter
// values (atom:Chunk of little-endian 32-bit floats, each within 0...1).
constexpr char kProgramProperty[] = "urn:plugsuite:lv2:state#program";
constexpr char kChunkProperty[] = "urn:plugsuite:lv2:state#chunk";
constexpr char kParametersProperty[] = "urn:plugsuite:lv2:state#parameters";

inline std::string pluginUri(const std::string& name) { return kPluginUriPrefix + name; }

}  // namespace plug::lv2

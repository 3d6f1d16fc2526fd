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

// Messages between the UI and the plug-in on the control and notify ports:
// patch:Set of kChunkProperty with an atom:Chunk value carries the program's
// state block; patch:Get of it asks the plug-in to send its block.

inline std::string pluginUri(const std::string& name) { return kPluginUriPrefix + name; }
// The X11 user interface of the plug-in `<Name>`.
inline std::string uiUri(const std::string& name) { return pluginUri(name) + "#ui"; }

}  // namespace plug::lv2

// The port numbers of a wrapped plug-in, shared by the adapter, its user
// interface and the bundle generator: audio inputs, audio outputs, one control
// input a parameter, the program input, the latency output, the enabled input
// (the host's bypass), for an instrument
// the MIDI input, and for a plug-in with an editor and a state block the atom
// control input and notify output that carry the block to and from its UI.
#pragma once

#include <algorithm>
#include <cstdint>

#include "shell/PluginAbi.h"

namespace plug::lv2 {

struct Lv2PortLayout {
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    uint32_t parameters = 0;
    bool midi = false;
    bool messages = false;

    uint32_t firstInput() const { return 0; }
    uint32_t firstOutput() const { return inputs; }
    uint32_t firstParameter() const { return inputs + outputs; }
    uint32_t programPort() const { return firstParameter() + parameters; }
    uint32_t latencyPort() const { return programPort() + 1; }
    uint32_t enabledPort() const { return latencyPort() + 1; }
    uint32_t midiPort() const { return enabledPort() + 1; }
    uint32_t controlPort() const { return enabledPort() + 1 + (midi ? 1 : 0); }
    uint32_t notifyPort() const { return controlPort() + 1; }
    uint32_t portCount() const { return enabledPort() + 1 + (midi ? 1 : 0) + (messages ? 2 : 0); }
};

// Whether the record's plug-in gets a UI, and the message ports with it.
inline bool hasUi(int32_t featureFlags) { return (featureFlags & kFlagHasEditor) != 0; }
inline bool hasMessagePorts(int32_t featureFlags) {
    return hasUi(featureFlags) && (featureFlags & kFlagStateChunks) != 0;
}

// The largest state block the message ports carry for a plug-in whose block
// is `blockBytes` now: room for it to grow fourfold, at least 64 KB.
inline uint32_t messageBlockCapacity(uint32_t blockBytes) {
    const uint64_t room = std::max<uint64_t>(uint64_t{blockBytes} * 4, 64u * 1024u);
    return static_cast<uint32_t>(std::min<uint64_t>(room, 16u << 20));
}
// Atom buffer the host must give each message port: the block and the
// sequence, event, object and property headers around it.
inline uint32_t messagePortBytes(uint32_t blockBytes) { return messageBlockCapacity(blockBytes) + 256; }

}  // namespace plug::lv2

// The port numbers of a wrapped plug-in, shared by the adapter and the bundle
// generator: audio inputs, audio outputs, one control input a parameter, the
// program input, the latency output and, for an instrument, the MIDI input last.
#pragma once

#include <cstdint>

namespace plug::lv2 {

struct Lv2PortLayout {
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    uint32_t parameters = 0;
    bool midi = false;

    uint32_t firstInput() const { return 0; }
    uint32_t firstOutput() const { return inputs; }
    uint32_t firstParameter() const { return inputs + outputs; }
    uint32_t programPort() const { return firstParameter() + parameters; }
    uint32_t latencyPort() const { return programPort() + 1; }
    uint32_t midiPort() const { return latencyPort() + 1; }
    uint32_t portCount() const { return latencyPort() + 1 + (midi ? 1 : 0); }
};

}  // namespace plug::lv2

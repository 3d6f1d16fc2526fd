// Parameter numbers of the drum instrument and the source the voices read
// them from at note-on.
#pragma once

#include <cstdint>

namespace plug {

struct PadrackParam {
    enum Index : int32_t {
        kMasterVolume = 0,
        kVelocitySensitivity = 1,
        kPadVolumeFirst = 2,  // pads 1-12: 2...13
        kPadTuneFirst = 14,   // pads 1-12: 14...25
        kPadPanFirst = 26,    // pads 1-12: 26...37
    };
};

constexpr int32_t kPadrackParameterCount = 38;

constexpr int32_t kPadrackPadCount = 12;

inline constexpr int32_t padVolumeParameter(int32_t pad) { return PadrackParam::kPadVolumeFirst + pad; }
inline constexpr int32_t padTuneParameter(int32_t pad) { return PadrackParam::kPadTuneFirst + pad; }
inline constexpr int32_t padPanParameter(int32_t pad) { return PadrackParam::kPadPanFirst + pad; }

// Values 0...1 of the instrument's current program.
class PadParameterSource {
public:
    virtual ~PadParameterSource() = default;
    // Any thread; index 0...37.
    virtual float padParameter(int32_t index) const = 0;
};

}  // namespace plug

// Parameter indices of the tape saturator. The first six are automatable by
// the host; the rest serve the editor and the program images.
#pragma once

namespace plug {

class FerrotoneParameterTable;

struct FerrotoneParam {
    enum Index : int {
        kGainIn = 0,           // dB
        kGainOut = 1,          // dB
        kHighFrequencyAdjust = 2,  // dB
        kCharacteristics = 3,  // 0..100, saturator shape
        kTapeSpeed = 4,        // 15 or 30 ips
        kDrive = 5,            // dB
        kMeterInput = 6,       // meters show the input level
        kMeterOutput = 7,      // meters show the output level
        kMeterTape = 8,        // meters show the level on tape
        kLowFrequencyAdjust = 9,  // dB, stored only
        kMeterLeft = 10,       // dB, written by the audio side
        kMeterRight = 11,      // dB, written by the audio side
    };
};

constexpr int kFerrotoneParameterCount = 12;
constexpr int kFerrotoneHostParameterCount = 6;

// Defines the twelve entries (names, units, ranges, steps, defaults) in a
// table of at least kFerrotoneParameterCount entries.
void defineFerrotoneParameters(FerrotoneParameterTable& table);

}  // namespace plug

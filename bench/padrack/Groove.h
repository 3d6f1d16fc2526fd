// What the drum instrument's benchmarks share: where the bundled kits are,
// and a 100 bpm groove of kick, snare, hi-hats and a crash at 44.1 kHz,
// handed to the instrument a block at a time as a host delivers events.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "padrack/Padrack.h"
#include "platform/ChildProcess.h"

namespace plug::bench {

// The folder of the built plug-ins, where the bundled kits are:
// $PLUG_BINARY_DIR/plugins, else the plugins folder beside the build's bench
// folder this program lies in, whatever folder it is run from.
inline std::string pluginsFolder() {
    if (const char* binary = std::getenv("PLUG_BINARY_DIR")) return std::string(binary) + "/plugins/";
    const std::string self = platform::executablePath();
    const std::size_t slash = self.find_last_of("/\\");
    return slash == std::string::npos ? std::string("plugins/") : self.substr(0, slash) + "/../plugins/";
}

class Groove {
public:
    // Delivers the events of the next `frames` frames to `padrack`.
    void deliverNext(Padrack& padrack, int32_t frames) {
        block_.count = 0;
        const int64_t step = (position_ + kSixteenth - 1) / kSixteenth;
        const int64_t stepFrame = step * kSixteenth;
        if (stepFrame < position_ + frames) {
            const int32_t delta = static_cast<int32_t>(stepFrame - position_);
            const int s = static_cast<int>(step % 16);
            add(s == 14 ? 46 : 42, s % 2 ? 70 : 100, delta);
            if (s % 8 == 0 || s == 10) add(36, 120, delta);
            if (s % 8 == 4) add(38, 115, delta);
            if (s == 0) add(49, 110, delta);
        }
        padrack.receiveEvents(reinterpret_cast<EventBlock*>(&block_));
        position_ += frames;
    }

private:
    static constexpr int32_t kSixteenth = static_cast<int32_t>(44100.0 * 60.0 / 100.0 / 4.0);

    void add(int note, int velocity, int32_t delta) {
        MidiEventRecord& r = records_[block_.count];
        std::memset(&r, 0, sizeof r);
        r.type = kEventTypeMidi;
        r.deltaFrames = delta;
        r.midiData[0] = 0x99;
        r.midiData[1] = static_cast<uint8_t>(note);
        r.midiData[2] = static_cast<uint8_t>(velocity);
        block_.pointers[block_.count++] = &r;
    }

    MidiEventRecord records_[4];
    struct {
        int32_t count;
        AbiWord reserved;
        MidiEventRecord* pointers[4];
    } block_{};
    int64_t position_ = 0;
};

}  // namespace plug::bench

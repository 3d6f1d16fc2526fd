// Standard MIDI File reader (format 0 and 1): channel messages of every track
// merged into one time-ordered list, with tick times turned into seconds
// through the file's tempo map. Malformed files are refused with a one-line
// reason; every length and count is checked against the bytes present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plug::host {

struct MidiMessage {
    double seconds = 0.0;  // from the start of the file
    uint8_t bytes[3] = {0, 0, 0};
    uint8_t size = 0;      // 2 or 3
};

struct MidiFile {
    // Bounds that keep a hostile file from costing unbounded memory.
    static constexpr std::size_t kMaxFileBytes = std::size_t(16) << 20;
    static constexpr std::size_t kMaxMessages = 2000000;

    int format = 0;
    int trackCount = 0;
    int ticksPerQuarter = 0;       // 0 for time-code division
    double secondsPerTick = 0.0;   // time-code division only
    int tempoChanges = 0;
    double initialTempoBpm = 120.0;
    std::vector<MidiMessage> messages;  // channel messages in time order
    double lengthSeconds = 0.0;         // time of the last event of any track

    // Answers false and sets `error` when the bytes are not a usable file.
    static bool parse(const uint8_t* data, std::size_t size, MidiFile& out, std::string& error);
    static bool read(const std::string& path, MidiFile& out, std::string& error);
};

}  // namespace plug::host

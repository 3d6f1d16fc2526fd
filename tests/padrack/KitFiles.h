// Sample files and kit texts for the bank, engine and instrument suites.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/padrack/SoundBytes.h"

namespace plug::test {

// A 16-bit WAVE file of the given interleaved sample values.
inline std::string writeWave16(const ScratchFolder& dir, const std::string& name, const std::vector<int>& samples,
                               uint32_t channels, uint32_t rate) {
    return dir.write(name, waveFile(riffChunk("fmt ", fmtBody(1, channels, rate, 2 * channels, 16)) +
                                    riffChunk("data", pcm16(samples, false))));
}

// A mono DC of `value` (16-bit units) lasting `frames`.
inline std::string writeDc(const ScratchFolder& dir, const std::string& name, int value, int frames,
                           uint32_t rate = 44100) {
    return writeWave16(dir, name, std::vector<int>(static_cast<size_t>(frames), value), 1, rate);
}

inline const char* kitHeading() {
    return "zal samples,Test kit,samples,Pad Start Length Root Name File VelLo VelHi NoteLo NoteHi Left Right "
           "Group Limit,\n";
}

// One record line of fourteen comma-terminated values.
inline std::string kitRecord(int pad, int start, int length, int root, const std::string& name,
                             const std::string& file, int velocityLow = 1, int velocityHigh = 127, int noteLow = 0,
                             int noteHigh = 0, const std::string& left = "1.0", const std::string& right = "1.0",
                             int group = 0, int limit = 0) {
    if (noteLow == 0) noteLow = noteHigh = root;
    return std::to_string(pad) + "," + std::to_string(start) + "," + std::to_string(length) + "," +
           std::to_string(root) + "," + name + "," + file + "," + std::to_string(velocityLow) + "," +
           std::to_string(velocityHigh) + "," + std::to_string(noteLow) + "," + std::to_string(noteHigh) + "," +
           left + "," + right + "," + std::to_string(group) + "," + std::to_string(limit) + ",\n";
}

// A scratch folder laid out like the instrument's own: kits at the top and
// their samples in "samples".
class KitFolder {
public:
    KitFolder() { std::filesystem::create_directories(std::filesystem::path(dir_.folder()) / "samples"); }

    std::string folder() const { return dir_.folder() + std::string(1, FilePathSeparator()); }
    const ScratchFolder& scratch() const { return dir_; }

    std::string dc(const std::string& name, int value, int frames, uint32_t rate = 44100) const {
        return writeDc(dir_, "samples/" + name, value, frames, rate);
    }
    std::string wave(const std::string& name, const std::vector<int>& samples, uint32_t channels,
                     uint32_t rate) const {
        return writeWave16(dir_, "samples/" + name, samples, channels, rate);
    }
    std::string sampleFile(const std::string& name, const Bytes& bytes) const {
        return dir_.write("samples/" + name, bytes);
    }
    std::string kit(const std::string& name, const std::string& text) const { return dir_.write(name, text); }

    static char FilePathSeparator() {
#if defined(_WIN32)
        return '\\';
#else
        return '/';
#endif
    }

private:
    ScratchFolder dir_;
};

}  // namespace plug::test

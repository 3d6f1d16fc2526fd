// One record of a kit: a sample held in memory at the bank's rate, the pad it
// belongs to and the notes and velocities that play it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plug {

struct KitSample {
    static constexpr std::size_t kMaxNameLength = 30;
    static constexpr std::size_t kMaxFileNameLength = 64;

    double levelLeft = 1.0;
    double levelRight = 1.0;
    int32_t pad = 0;         // 0-based
    int32_t start = 0;       // first frame taken from the sound file
    int32_t length = 0;      // frames held in `data`
    int32_t group = 0;       // voice group 0...31
    int32_t groupLimit = 0;  // 0: no group
    // `length` frames, interleaved left/right when stereo; read-only and
    // shared with every record and instance that loaded the same sample.
    std::shared_ptr<const float[]> data;
    std::string name;
    std::string fileName;
    int32_t rootNote = 0;
    int32_t velocityLow = 1;
    int32_t velocityHigh = 127;
    int32_t noteLow = 0;
    int32_t noteHigh = 0;
    bool stereo = false;
};

}  // namespace plug

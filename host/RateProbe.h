// The sample rates an effect runs at, found by playing it a tone: the
// binary interface has no way for a plug-in to say which rates it supports,
// and one that cannot run at a rate answers with digital silence.
#pragma once

#include <string>

namespace plug::host {

struct RateRange {
    double lowest = 0.0;
    double highest = 0.0;
};

class RateProbe {
public:
    static constexpr double kLowest = 1.0;
    static constexpr double kHighest = 768000.0;

    // `path` is the effect's library; each probe loads a fresh instance.
    explicit RateProbe(std::string path) : path_(std::move(path)) {}

    // False only when the effect sounds at 44 100 Hz and is silent at `rate`;
    // an effect silent at 44 100 Hz too (a muting program) cannot be judged.
    bool runsAt(double rate);
    // The whole rates from kLowest to kHighest it runs at, taking the rates it
    // runs at as one range around 44 100 Hz; false when it cannot be judged.
    bool range(RateRange& out);

private:
    // Whether a fresh instance at `rate` answers a tone with sound.
    bool sounds(double rate);

    std::string path_;
    int reference_ = -1;  // whether it sounds at 44 100 Hz: -1 not yet tried
};

}  // namespace plug::host

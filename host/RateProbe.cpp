/*
 * Works out which sample rates an effect works at. For each rate it loads a fresh instance, plays
 * it a short sine burst followed by silence long enough to cover its latency, and checks whether
 * any output sample is audible. runsAt and range share one cached verdict at 44 100 Hz in
 * reference_. Starting from that reference, range bisects downward and upward over whole rates.
 */
#include "host/RateProbe.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/HostedPlugin.h"

namespace plug::host {

namespace {

constexpr double kReferenceRate = 44100.0;
constexpr int32_t kBlock = 512;
constexpr std::size_t kToneFrames = 4096;
// A latency longer than this is not waited for (the validator refuses it).
constexpr double kLongestLatencySeconds = 10.0;

}  // namespace

bool RateProbe::sounds(double rate) {
    std::string error;
    auto plugin = HostedPlugin::load(path_, error);
    if (!plugin || plugin->outputCount() < 1) return false;
    plugin->start(rate, kBlock);
    const double latency = std::max(0, plugin->latency());
    // The tone is followed by the latency, capped at 10 s. With a latency of 1000 at 48 kHz that
    // is 5096 frames, which the loop rounds up to 10 blocks of 512.
    const std::size_t frames = kToneFrames + static_cast<std::size_t>(std::min(latency, kLongestLatencySeconds * rate));
    // At least one input buffer is made, so an effect reporting no inputs still receives a valid
    // pointer.
    const int inputs = std::max(1, plugin->inputCount());
    std::vector<std::vector<float>> in(inputs, std::vector<float>(kBlock)), out(plugin->outputCount(), std::vector<float>(kBlock));
    std::vector<float*> inPtrs, outPtrs;
    for (auto& b : in) inPtrs.push_back(b.data());
    for (auto& b : out) outPtrs.push_back(b.data());
    // A tone well inside the band at any rate.
    const double hertz = std::min(440.0, rate / 8.0);
    constexpr double kTwoPi = 6.283185307179586;
    for (std::size_t pos = 0; pos < frames; pos += kBlock) {
        for (int32_t i = 0; i < kBlock; ++i) {
            const float v = static_cast<float>(0.25 * std::sin(kTwoPi * hertz * static_cast<double>(pos + i) / rate));
            // Every input gets the same sample, and frames past kToneFrames are zero, so only the
            // latency part plays silence.
            for (auto& b : in) b[i] = pos + i < kToneFrames ? v : 0.0f;
        }
        // Outputs are cleared before each call, so an effect that writes nothing reads as silent.
        for (auto& b : out) std::fill(b.begin(), b.end(), 0.0f);
        plugin->process(inPtrs.data(), outPtrs.data(), kBlock);
        for (const auto& b : out) {
            for (const float v : b) {
                // NaN and infinite samples do not count as sound, and neither do magnitudes at or
                // below 1e-9.
                if (std::isfinite(v) && std::fabs(v) > 1.0e-9f) return true;
            }
        }
    }
    return false;
}

bool RateProbe::runsAt(double rate) {
    // The reference is probed once and then reused by both runsAt and range.
    if (reference_ < 0) reference_ = sounds(kReferenceRate) ? 1 : 0;
    if (reference_ == 0) return true;
    // The reference rate is not probed a second time.
    return rate == kReferenceRate || sounds(rate);
}

bool RateProbe::range(RateRange& out) {
    if (reference_ < 0) reference_ = sounds(kReferenceRate) ? 1 : 0;
    if (reference_ == 0) return false;
    // Lowest: the first whole rate that sounds, between kLowest and 44 100.
    double low = kLowest, high = kReferenceRate;
    if (sounds(low)) {
        out.lowest = low;
    } else {
        // The loop keeps `low` silent and `high` sounding until they are 1 apart. Starting from 1
        // and 44100, the first middle is floor(22050.5) = 22050.
        while (high - low > 1.0) {
            const double middle = std::floor((low + high) / 2.0);
            (sounds(middle) ? high : low) = middle;
        }
        out.lowest = high;
    }
    low = kReferenceRate;
    high = kHighest;
    if (sounds(high)) {
        out.highest = high;
    } else {
        while (high - low > 1.0) {
            const double middle = std::floor((low + high) / 2.0);
            (sounds(middle) ? low : high) = middle;
        }
        out.highest = low;
    }
    return true;
}

}  // namespace plug::host

/*
 * Scales a dry signal and turns a second input into second-, third- and fourth-order terms, with
 * coefficients gliding toward values set by a peak envelope. Each channel keeps lookAhead past
 * samples of both inputs; the envelope reads the newest samples while the outputs come from
 * samples lookAhead older, so the coefficients have moved before a peak is output.
 */
#include "ferrotone/HarmonicSaturator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace plug {

HarmonicSaturator::HarmonicSaturator(int channels, int workingRate, int blockLength, int lookAheadSamples)
    : channels_(channels),
      blockLength_(blockLength),
      lookAhead_(lookAheadSamples),
      state_(static_cast<std::size_t>(channels > 0 ? channels : 0)),
      dryHistory_(channels, lookAheadSamples + blockLength),
      harmonicsHistory_(channels, lookAheadSamples + blockLength) {
    const double rate = workingRate;
    // One-pole coefficients e = exp(-1 / samples) for a 0.07 ms attack and a 20 ms release: at
    // 48000 Hz the attack spans 3.36 samples (e ≈ 0.74) and the release 960 samples.
    attack_ = static_cast<float>(std::exp(-1.0 / (rate * 0.07 * 0.001)));
    release_ = static_cast<float>(std::exp(-1.0 / (rate * 20.0 * 0.001)));
    attackRest_ = 1.0f - attack_;
    releaseRest_ = 1.0f - release_;
    reset();
}

void HarmonicSaturator::reset() {
    for (ChannelState& s : state_) {
        s = ChannelState{};
        s.current = s.target = coefficientsFor(1.0f);
        s.holdCounter = lookAhead_;
    }
    dryHistory_.clear();
    harmonicsHistory_.clear();
}

void HarmonicSaturator::setShape(float k3) {
    k3_ = k3;
    k2_ = (1.0f - 2.0f * k3) / 2.0f;
}

HarmonicSaturator::Coefficients HarmonicSaturator::coefficientsFor(float envelope) const {
    const float d = 1.0f / envelope;
    const float d2 = d * d;
    // The envelope never falls below 1 because holdMaximum restarts at 1, so d is at most 1 and
    // stays finite; at envelope 1 this gives c0 = 1 + k3, c1 = -k3, c2 = -k2, c3 = k2.
    return {(1.0f + k3_) * d, -k3_ * d2 * d, -k2_ * d2, k2_ * d2 * d2};
}

void HarmonicSaturator::process(float* const* dry, float* const* harmonics, int count) {
    count = std::min(count, blockLength_);
    if (count <= 0) return;
    const std::size_t keptBytes = sizeof(float) * static_cast<std::size_t>(lookAhead_);
    for (int c = 0; c < channels_; ++c) {
        ChannelState& s = state_[static_cast<std::size_t>(c)];
        float* xh = dryHistory_.channel(c);
        float* zh = harmonicsHistory_.channel(c);
        std::memcpy(xh + lookAhead_, dry[c], sizeof(float) * static_cast<std::size_t>(count));
        std::memcpy(zh + lookAhead_, harmonics[c], sizeof(float) * static_cast<std::size_t>(count));
        float* yOut = dry[c];
        float* uOut = harmonics[c];
        Coefficients cur = s.current;
        for (int i = 0; i < count; ++i) {
            // The envelope follows the newest inputs; the outputs are taken
            // lookAhead samples later, so the polynomial is ready in time.
            const float x = xh[lookAhead_ + i];
            const float z = zh[lookAhead_ + i];
            // Largest magnitude of the two inputs: x = 0.3 and z = -0.8 give max(0.8, 0.3) = 0.8.
            float v = std::max(-std::min(x, z), std::max(x, z));
            // When a hold ends, holdValue carries the held maximum into this one sample, so it
            // takes the rise branch and renews the target for the lower envelope.
            v = std::max(v, s.holdValue);
            s.holdValue = 0.0f;
            if (v >= s.envelope) {
                s.holdCounter = lookAhead_;
                s.holdMaximum = 1.0f;
                s.envelope = v;
                s.target = coefficientsFor(v);
            } else {
                --s.holdCounter;
                s.holdMaximum = std::max(s.holdMaximum, v);
                if (s.holdCounter <= 0) s.holdValue = s.envelope = s.holdMaximum;
            }
            const bool rising = s.target.c1 > cur.c1;
            const float e = rising ? attack_ : release_;
            const float rest = rising ? attackRest_ : releaseRest_;
            cur.c0 = s.target.c0 * rest + cur.c0 * e;
            cur.c1 = s.target.c1 * rest + cur.c1 * e;
            cur.c2 = s.target.c2 * rest + cur.c2 * e;
            cur.c3 = s.target.c3 * rest + cur.c3 * e;
            const float u = zh[i];
            const float u2 = u * u;
            yOut[i] = xh[i] * cur.c0;
            uOut[i] = cur.c2 * u2 + cur.c1 * u2 * u + cur.c3 * u2 * u2;
        }
        s.current = cur;
        // Keeps the last lookAhead inputs at the front; memmove because the ranges overlap when
        // count < lookAhead.
        std::memmove(xh, xh + count, keptBytes);
        std::memmove(zh, zh + count, keptBytes);
    }
}

}  // namespace plug

// The tape saturator: scales a dry signal and makes second, third and fourth
// order products of a band-limited copy, both normalised to a look-ahead
// envelope so that signals below full scale see one fixed polynomial.
#pragma once

#include <vector>

#include "ferrotone/ChannelBuffers.h"

namespace plug {

class HarmonicSaturator {
public:
    HarmonicSaturator(int channels, int workingRate, int blockLength, int lookAheadSamples);

    // Sets k3 and k2 = (1 - 2 k3) / 2; they reach the polynomial the next time
    // the envelope is renewed.
    void setShape(float k3);
    float k3() const { return k3_; }
    float k2() const { return k2_; }

    int lookAhead() const { return lookAhead_; }

    // audio thread: back to the state at creation (empty histories, the
    // envelope at full scale), keeping the shape.
    void reset();

    // audio thread: `dry` becomes the scaled dry signal and `harmonics` the
    // products, both delayed by the look-ahead; count <= blockLength.
    void process(float* const* dry, float* const* harmonics, int count);

private:
    struct Coefficients {
        float c0, c1, c2, c3;
    };
    struct ChannelState {
        Coefficients current;
        Coefficients target;
        float envelope = 1.0f;
        float holdValue = 1.0f;
        float holdMaximum = 1.0f;
        int holdCounter = 0;
    };

    Coefficients coefficientsFor(float envelope) const;

    int channels_;
    int blockLength_;
    int lookAhead_;
    float k3_ = 0.25f;
    float k2_ = 0.25f;
    float attack_, attackRest_, release_, releaseRest_;
    std::vector<ChannelState> state_;
    ChannelBuffers dryHistory_;        // lookAhead past inputs, then room for a block
    ChannelBuffers harmonicsHistory_;  // the same for the harmonics input
};

}  // namespace plug

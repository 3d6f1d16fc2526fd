// Elliptic (Cauer) lowpass design: order estimate from the band edges,
// analog prototype from Jacobi elliptic functions, bilinear transform with
// prewarped edges, result as a gain and second-order sections.
#pragma once

#include "dsp/BiquadCascade.h"

namespace plug {

class FilterDesigner {
public:
    enum Status {
        kDesigned = 0,
        kPassThrough = 1,      // passband edge at or near half the rate: the design is the identity
        kEstimateFailed = 2,   // the order estimate has no solution; the design is the identity
        kInvalidArguments = 3  // non-finite or non-positive rate or edges; the design is the identity
    };

    // Passband edges at or above this share of the rate make the lowpass the
    // identity: nothing is left above them to split off.
    static constexpr double kPassThroughShare = 0.49;
    // The stopband edge is kept below this share of the rate so prewarping
    // stays finite and monotonic.
    static constexpr double kStopbandShare = 0.499;
    static constexpr int kMaxWidenings = 200;

    // rippleDb and attenuationDb are given as negative numbers (-0.03, -30);
    // their magnitudes are used. Answers a Status and fills `result`.
    int design(double rate, double rippleDb, double attenuationDb, double passHz, double stopHz,
               int maxOrder, FilterDesign& result);

    int order() const { return order_; }
    // Stopband edge after widening (Hz).
    double stopHz() const { return stopHz_; }
    // Stopband attenuation the designed prototype reaches (dB, positive).
    double attenuationDb() const { return attenuationDb_; }

    // Complete elliptic integral of the first kind, modulus k.
    static double completeIntegral(double k);
    // Order estimate for the edges and the ripple ratio k1; answers 0 when
    // it fails.
    static double orderEstimate(double k, double k1);

private:
    int order_ = 0;
    double stopHz_ = 0.0;
    double attenuationDb_ = 0.0;
};

}  // namespace plug

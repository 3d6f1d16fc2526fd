// The emphasis, band-limit, post and high-band filters of the tape path for
// one working rate. Every list is symmetric and of odd length.
#pragma once

#include <vector>

namespace plug {

enum class TapeFilter {
    kPreEmphasis15,  // unity at DC rising to about +15 dB near 20 kHz
    kPreEmphasis30,  // +1.6 dB rising to about +9.3 dB
    kDeEmphasis15,   // matches kPreEmphasis15
    kDeEmphasis30,   // matches kPreEmphasis30
    kBandLimit,      // lowpass flat to 12 kHz, about -11 dB at 20 kHz
    kPostFilter,     // the band limit 10 dB down
    kHighBand,       // highpass, about -30 dB low and 0 dB above 10 kHz
};

class TapeFilterSet {
public:
    // Picks the band that covers `workingRate`; rates above the highest band
    // use the highest band's lists.
    explicit TapeFilterSet(int workingRate);

    const std::vector<float>& taps(TapeFilter filter) const;

    // Lengths of the emphasis lists (nA), the band-limit and post lists (nC)
    // and the high band (nE).
    int emphasisLength() const { return static_cast<int>(preEmphasis15_.size()); }
    int bandLimitLength() const { return static_cast<int>(bandLimit_.size()); }
    int highBandLength() const { return static_cast<int>(highBand_.size()); }

private:
    std::vector<float> preEmphasis15_, preEmphasis30_, deEmphasis15_, deEmphasis30_;
    std::vector<float> bandLimit_, postFilter_, highBand_;
};

}  // namespace plug

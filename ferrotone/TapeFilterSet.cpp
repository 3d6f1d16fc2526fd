/*
 * Builds the tap lists of the tape path for one working rate from a table of half filters. The
 * constructor picks the first band whose maxRate covers the rate, mirrors each stored half around
 * its centre tap into a full symmetric list, and derives the post filter from the band limit
 * scaled by -10 dB. taps() then hands the lists out by TapeFilter. Since every list of one set
 * comes from the same band, the emphasis lists for both speeds share a length, and the post filter
 * shares the band limit's length, which the delay sums in the tape path rely on.
 */
#include "ferrotone/TapeFilterSet.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>

namespace plug {

namespace {

// First half of each symmetric list, ending with the centre tap.
struct BandHalves {
    // Inclusive upper bound; bands are listed in ascending order and searched from the first, so a
    // rate takes the lowest band that covers it.
    int maxRate;
    // A half of h values gives a full list of 2h - 1 taps: the four emphasis values of the 44.1
    // kHz band become seven taps.
    std::initializer_list<float> preEmphasis15, preEmphasis30, deEmphasis15, deEmphasis30;
    std::initializer_list<float> bandLimit, highBand;
};

// The 176.4 kHz and 192 kHz bands were fitted by weighted least squares to the
// zero-phase responses of the 88.2 kHz and 96 kHz bands (error below 0.4 dB up
// to 22 kHz); above the lower band's Nyquist frequency they hold its edge value.
const BandHalves kBands[] = {
    {44100,
     {-0.238415f, 0.479459f, -1.09076f, 2.70059f},
     {-0.00344157f, 0.0383806f, -0.43121f, 1.99481f},
     {-0.00170195f, 0.0545768f, 0.200681f, 0.478289f},
     {-0.000207782f, 0.0102953f, 0.121719f, 0.568151f},
     {0.000524745f, -0.0179818f, 0.0551034f, -0.108318f, 0.156872f, 0.848359f},
     {-0.0285112f, -0.111889f, -0.221657f, 0.750792f}},
    {48000,
     {-0.0231123f, 0.0367038f, 0.115162f, -1.25277f, 3.24919f},
     {-0.00802365f, 0.0127485f, 0.0112191f, -0.455642f, 2.08166f},
     {-0.00046822f, 0.00254429f, 0.0677734f, 0.19566f, 0.454937f},
     {0.000245867f, -0.00117396f, 0.0184175f, 0.1234f, 0.549986f},
     {0.00886288f, -0.0208326f, 0.016871f, 0.0280746f, -0.114959f, 0.205346f, 0.78081f},
     {-0.0107994f, -0.0501035f, -0.122737f, -0.200009f, 0.791175f}},
    {88200,
     {0.0571062f, 0.0867632f, -0.098186f, -0.557106f, -1.07972f, 4.18344f},
     {0.0168767f, 0.0182183f, -0.0542023f, -0.215267f, -0.392998f, 2.45701f},
     {0.00574626f, 0.0262624f, 0.060238f, 0.100232f, 0.132956f, 0.333992f},
     {-0.00116038f, 0.0046013f, 0.0252483f, 0.0608271f, 0.0967517f, 0.459228f},
     {0.00348815f, -0.00374456f, -0.0109247f, -0.0046152f, 0.0168239f, 0.024686f, -0.00850239f,
      -0.0556178f, -0.039044f, 0.0846067f, 0.250659f, 0.503449f},
     {-0.0233203f, -0.0480709f, -0.0827178f, -0.117674f, -0.143751f, 0.871595f}},
    {96000,
     {0.0169131f, 0.0778057f, 0.0547996f, -0.171166f, -0.593307f, -1.0232f, 4.27747f},
     {0.0057066f, 0.0209885f, 0.00463737f, -0.0796249f, -0.226222f, -0.37179f, 2.49487f},
     {0.00058251f, 0.0113712f, 0.0331068f, 0.0641262f, 0.0976165f, 0.123678f, 0.321903f},
     {-0.00105796f, -0.000117229f, 0.00868697f, 0.0302653f, 0.0617822f, 0.0909519f, 0.450741f},
     {0.00347445f, -0.00263811f, -0.00932917f, -0.00762372f, 0.00816215f, 0.0234088f, 0.0125453f,
      -0.0274479f, -0.0560904f, -0.0168015f, 0.102858f, 0.240668f, 0.476759f},
     {-0.0148143f, -0.0312683f, -0.0559961f, -0.0842668f, -0.110778f, -0.129729f, 0.888386f}},
    {176400,
     {0.0395519f, 0.0409635f, 0.0414015f, 0.0161053f, -0.0489169f, -0.150424f, -0.278376f,
      -0.416664f, -0.539808f, -0.622256f, 4.83366f},
     {0.0118509f, 0.0109081f, 0.00848382f, -0.00280814f, -0.0270326f, -0.063081f, -0.107592f,
      -0.154935f, -0.196473f, -0.223948f, 2.6902f},
     {0.00366267f, 0.006731f, 0.0130072f, 0.021103f, 0.0301086f, 0.0399669f, 0.0501511f,
      0.0593642f, 0.0664651f, 0.070917f, 0.261542f},
     {-0.000933588f, 0.00016333f, 0.00237268f, 0.00640373f, 0.0126079f, 0.0208206f, 0.0304182f,
      0.0401633f, 0.0483665f, 0.053642f, 0.403831f},
     {0.000868503f, -0.00624003f, -0.00544319f, -0.00419613f, -0.00290675f, 0.00198767f,
      0.00912606f, 0.0132256f, 0.0118416f, 0.00594269f, -0.00395002f, -0.0169323f, -0.0281572f,
      -0.0303326f, -0.0190091f, 0.00582572f, 0.0417697f, 0.0843613f, 0.125708f, 0.155876f,
      0.335985f},
     {-0.0164236f, -0.0169746f, -0.0231277f, -0.031946f, -0.0414972f, -0.0510393f, -0.0588537f,
      -0.064913f, -0.0719442f, -0.0800232f, 0.955781f}},
    {192000,
     {0.00992117f, 0.0224995f, 0.0388207f, 0.0442108f, 0.0272501f, -0.0157511f, -0.0854709f,
      -0.181482f, -0.296723f, -0.413868f, -0.511469f, -0.573973f, 4.87225f},
     {0.00348869f, 0.00665342f, 0.0104306f, 0.0101705f, 0.00228514f, -0.0143433f, -0.039789f,
      -0.0735853f, -0.113122f, -0.152786f, -0.185859f, -0.207271f, 2.70936f},
     {0.000152783f, 0.00217072f, 0.00572912f, 0.010554f, 0.0165275f, 0.0237593f, 0.0320847f,
      0.0407322f, 0.0487901f, 0.0558587f, 0.0618533f, 0.0662114f, 0.254021f},
     {-0.00075413f, -0.00054387f, -0.0000189914f, 0.00143391f, 0.00433628f, 0.00891106f,
      0.0151397f, 0.0226976f, 0.0308831f, 0.0387819f, 0.045476f, 0.0500521f, 0.399058f},
     {0.00278411f, 0.000604053f, -0.00155844f, -0.0032774f, -0.00456976f, -0.00503873f,
      -0.00388807f, -0.000644541f, 0.0041437f, 0.00889242f, 0.0116765f, 0.0110506f, 0.00627678f,
      -0.00253456f, -0.0137361f, -0.0237014f, -0.0280278f, -0.023442f, -0.00840374f, 0.0172484f,
      0.0514186f, 0.0884188f, 0.120334f, 0.14098f, 0.328823f},
     {-0.0103519f, -0.0109233f, -0.0151056f, -0.0213043f, -0.0281034f, -0.035168f, -0.0420326f,
      -0.048637f, -0.0555014f, -0.0617402f, -0.0648556f, -0.0644565f, 0.952132f}},
};

// Appends the scaled half, then walks back from the tap before the centre to the first, so {a, b,
// c} becomes {a, b, c, b, a}.
std::vector<float> mirrored(std::initializer_list<float> half, float scale) {
    std::vector<float> taps;
    // The final length is known in advance, so the vector allocates once.
    taps.reserve(2 * half.size() - 1);
    for (float h : half) taps.push_back(h * scale);
    // k starts at size - 1 and is decremented before use, so the centre tap is not repeated; the
    // copies read taps already scaled, so the scale is applied once.
    for (std::size_t k = half.size() - 1; k-- > 0;) taps.push_back(taps[k]);
    return taps;
}

// A rate between bands takes the next higher band: 44100 and below use the first band, 50000 uses
// the 88.2 kHz band, 96000 its own.
const BandHalves& bandFor(int workingRate) {
    for (const BandHalves& band : kBands)
        if (workingRate <= band.maxRate) return band;
    // Rates above 192000 fall through to the last band.
    return kBands[sizeof kBands / sizeof kBands[0] - 1];
}

}  // namespace

// Both speeds' emphasis lists are built here, so switching speed later only swaps lists and builds
// nothing.
TapeFilterSet::TapeFilterSet(int workingRate) {
    const BandHalves& band = bandFor(workingRate);
    preEmphasis15_ = mirrored(band.preEmphasis15, 1.0f);
    preEmphasis30_ = mirrored(band.preEmphasis30, 1.0f);
    deEmphasis15_ = mirrored(band.deEmphasis15, 1.0f);
    deEmphasis30_ = mirrored(band.deEmphasis30, 1.0f);
    bandLimit_ = mirrored(band.bandLimit, 1.0f);
    // 10^(-10/20) is about 0.316, a -10 dB gain on every tap of the band limit; the list keeps the
    // band limit's length and so its delay.
    postFilter_ = mirrored(band.bandLimit, static_cast<float>(std::pow(10.0, -10.0 / 20.0)));
    highBand_ = mirrored(band.highBand, 1.0f);
}

// The returned reference stays valid for the life of this set.
const std::vector<float>& TapeFilterSet::taps(TapeFilter filter) const {
    switch (filter) {
        case TapeFilter::kPreEmphasis15: return preEmphasis15_;
        case TapeFilter::kPreEmphasis30: return preEmphasis30_;
        case TapeFilter::kDeEmphasis15: return deEmphasis15_;
        case TapeFilter::kDeEmphasis30: return deEmphasis30_;
        case TapeFilter::kBandLimit: return bandLimit_;
        case TapeFilter::kPostFilter: return postFilter_;
        // kHighBand leaves the switch and takes the return below, so every enum value gets a list
        // and every path returns.
        case TapeFilter::kHighBand: break;
    }
    return highBand_;
}

}  // namespace plug

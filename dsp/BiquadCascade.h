// A gain followed by up to kMaxSections second-order sections, each channel
// with its own history. Built from a filter design.
#pragma once

#include <vector>

#include "dsp/BiquadSection.h"

namespace plug {

// A designed filter: `sectionCount` sections, an overall gain, and per section
// {b1, b2, a1, a2} (b0 of every section is 1).
struct FilterDesign {
    static constexpr int kMaxSections = 4;
    int sectionCount = 0;
    double gain = 1.0;
    double coefficients[kMaxSections][4] = {};
};

class BiquadCascade {
public:
    explicit BiquadCascade(const FilterDesign& design, int channels = 1);

    // Replaces the coefficients and keeps the histories. Storage for
    // kMaxSections sections exists from construction, so a design with another
    // section count allocates nothing; sections it adds start silent.
    void reload(const FilterDesign& design);
    void reset();

    // destination = gain * source, then every section in order, in place.
    // `source` may equal `destination`.
    void process(const float* source, float* destination, int count, int channel = 0);
    // The same for channels 0 and 1 at once (two independent recursions in one
    // loop); needs at least two channels.
    void processPair(const float* source0, float* destination0, const float* source1,
                     float* destination1, int count);
    // The same running backwards in time: source[count - 1] is filtered first
    // and source[0] last, each output landing at its input's index. `source`
    // must not be `destination`.
    void processBackward(const float* source, float* destination, int count, int channel = 0);
    void processPairBackward(const float* source0, float* destination0, const float* source1,
                             float* destination1, int count);

    int sectionCount() const { return active_; }
    int channelCount() const { return channels_; }
    double gain() const { return gain_; }
    const BiquadSection& section(int i) const { return sections_[static_cast<std::size_t>(i)]; }

private:
    void runTwoSections(const float* source, float* destination, int count, int stride, int channel);
    // The stereo pair's two-section fast path; false when it does not apply.
    bool runPair(const float* source0, float* destination0, const float* source1, float* destination1, int count,
                 int stride);

    int channels_;
    int active_ = 0;
    double gain_ = 1.0;
    std::vector<BiquadSection> sections_;  // kMaxSections, the first active_ in use
};

}  // namespace plug

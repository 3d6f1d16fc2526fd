// Butterworth bandpass of even order N built from N/2 fourth-order sections,
// run in direct form I in double precision over several channels.
#pragma once

#include <vector>

namespace plug {

class BandpassFilter {
public:
    // UI thread: sizes the filter for `channels` and designs it. An order of 0
    // or less is taken as 2; an odd order is raised by one.
    BandpassFilter(int channels, double sampleRate, double lowerHz, double upperHz, int order);

    // Redesigns for new corners without touching the state; allocates nothing.
    void design(double lowerHz, double upperHz);
    // Clears the input and output histories of every section and channel.
    void clear();
    // Takes the design and histories of a filter of the same order and
    // channels (anything else is ignored); allocates nothing.
    void copyFrom(const BandpassFilter& other);
    // audio thread: filters channel c of `inputs` into channel c of `outputs`
    // for every channel of the filter. Inputs and outputs may be the same buffers.
    void process(const float* const* inputs, float* const* outputs, int frames);

    int order() const { return order_; }
    int channels() const { return channels_; }
    double sampleRate() const { return sampleRate_; }

    // Coefficients of one section; a0 is 1 and b1, b3 are always 0.
    struct Section {
        double b0, b1, b2, b3, b4;
        double a1, a2, a3, a4;
    };
    const Section& section(int k) const { return sections_[k]; }
    int sectionCount() const { return static_cast<int>(sections_.size()); }

private:
    struct History {
        double x[4];  // x[n-1] .. x[n-4]
        double y[4];  // y[n-1] .. y[n-4]
    };

    void runSection(const Section& s, History& h, const float* in, float* out, int frames);
    void runTwoSectionPair(const float* const* inputs, float* const* outputs, int frames, int channel);
    // After a block: drops a tail below the denormal range, or a non-finite state.
    static void guardTail(History& h);

    double sampleRate_;
    int channels_;
    int order_;
    std::vector<Section> sections_;
    std::vector<History> histories_;  // channel-major: channel * sections + section
};

}  // namespace plug

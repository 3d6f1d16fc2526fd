/*
 * Converts interleaved frames between rates through a chain of linear-interpolation steps, none
 * wider than kMaxFactor. plan works out each step's increment, start position and frame counts
 * ahead of time. push then feeds the input in pieces of kPieceFrames: each step writes into its
 * own block and hands that block to the next step, and the last step writes straight into the
 * caller's output. Each step keeps its next output frame, its input base and the frame before that
 * base, so pieces join without a seam.
 */
#include "padrack/RateConverter.h"

#include <cmath>

#include "padrack/LinearResampler.h"

namespace plug {

namespace {

// Input frames a step takes at a time: the output of one piece (at most four
// times as many frames, plus the two at its edges) fits the step's block.
constexpr int64_t kPieceFrames = 1024;
constexpr int64_t kBlockFrames = 4 * kPieceFrames + 4;

// Frames LinearResampler::convert writes for `inputFrames`: positions
// origin + k x step below the last input frame, within the capacity the
// one-pass conversion gives itself.
int64_t stepOutputFrames(double step, double origin, int64_t inputFrames, double fromRate, double toRate) {
    if (inputFrames <= 0) return 0;
    const double last = static_cast<double>(inputFrames - 1);
    // Starts from the count the ratio suggests, and the two loops settle on the least k whose
    // position is not below the last frame. For example, origin -1, step 0.5 and 5 input frames
    // give last 4 and k = 10 (positions -1 ... 3.5).
    int64_t k = static_cast<int64_t>(std::ceil((last - origin) / step));
    if (k < 0) k = 0;
    while (k > 0 && !(origin + static_cast<double>(k - 1) * step < last)) --k;
    while (origin + static_cast<double>(k) * step < last) ++k;
    // Caps the count at the output-to-input ratio times the input, truncated, plus 1024.
    const int64_t capacity = static_cast<int64_t>(toRate / fromRate * static_cast<double>(inputFrames)) + 1024;
    return k < capacity ? k : capacity;
}

}  // namespace

bool RateConverter::plan(double fromRate, double toRate, int64_t frames, int32_t channels) {
    steps_.clear();
    outputFrames_ = 0;
    written_ = 0;
    channels_ = channels;
    // Equal rates, no channels, no frames, or a rate that is not positive (NaN included) plan
    // nothing.
    if (channels < 1 || frames <= 0 || !(fromRate > 0.0) || !(toRate > 0.0) || fromRate == toRate) return false;
    double rate = fromRate;
    int64_t length = frames;
    // Each pass moves the rate toward toRate by at most kMaxFactor. For example, 44100 to 192000
    // goes to 176400 and then to 192000, two steps.
    for (int count = 0; rate != toRate; ++count) {
        if (count == kMaxSteps) return false;
        double next = toRate;
        if (next > rate * kMaxFactor) {
            next = rate * kMaxFactor;
        } else if (next < rate / kMaxFactor) {
            next = rate / kMaxFactor;
        }
        LinearResampler check;
        check.configure(rate, next);
        // The increment comes from a throwaway LinearResampler, so both use the same step.
        if (check.step() <= 0.0) return false;
        Step s;
        s.step = check.step();
        // Raising the rate starts one input frame early, between silence and x[0].
        s.origin = s.step < 1.0 ? -1.0 : 0.0;
        s.inputFrames = length;
        s.outputFrames = stepOutputFrames(s.step, s.origin, length, rate, next);
        if (s.outputFrames <= 0) return false;
        steps_.push_back(std::move(s));
        // The next step's input count is this step's output count.
        length = steps_.back().outputFrames;
        rate = next;
    }
    outputFrames_ = length;
    return true;
}

int64_t RateConverter::scratchFloats() const {
    // Each step holds one block of kBlockFrames frames plus its previous frame, for each channel.
    return static_cast<int64_t>(steps_.size()) * (kBlockFrames + 1) * channels_;
}

bool RateConverter::push(const float* input, int64_t frames, float* output) {
    if (steps_.empty() || !input || !output || frames <= 0) return false;
    for (Step& s : steps_) {
        // The blocks and previous frames are made on the first push and kept after that; the
        // previous frame starts as silence.
        if (s.block.empty()) {
            s.block.assign(static_cast<std::size_t>(kBlockFrames * channels_), 0.0f);
            s.previous.assign(static_cast<std::size_t>(channels_), 0.0f);
        }
    }
    return pushStep(0, input, frames, output);
}

bool RateConverter::pushStep(std::size_t index, const float* input, int64_t frames, float* output) {
    Step& s = steps_[index];
    const bool last = index + 1 == steps_.size();
    const int32_t channels = channels_;
    for (int64_t offset = 0; offset < frames; offset += kPieceFrames) {
        const int64_t m = frames - offset < kPieceFrames ? frames - offset : kPieceFrames;
        const float* in = input + offset * channels;
        // The last step writes after the frames already written; every other step fills its own
        // block.
        float* out = last ? output + written_ * channels : s.block.data();
        int64_t produced = 0;
        // The same arithmetic as LinearResampler::convert, so the frames are equal.
        while (s.next < s.outputFrames) {
            const double position = s.origin + static_cast<double>(s.next) * s.step;
            const double floorPosition = std::floor(position);
            const int64_t i = static_cast<int64_t>(floorPosition);
            // Stops when the right neighbour i + 1 is not in this piece (frames base ... base + m
            // - 1); that position waits for the next push.
            if (i + 1 > s.base + m - 1) break;
            const double f = position - floorPosition;
            for (int32_t c = 0; c < channels; ++c) {
                // An index just below base reads the frame kept from the previous piece, or
                // silence before the first. With origin -1 the first output sits at -1 and equals
                // that silence.
                const long double a = i < s.base ? s.previous[static_cast<std::size_t>(c)] : in[(i - s.base) * channels + c];
                const long double b = in[(i + 1 - s.base) * channels + c];
                out[produced * channels + c] = static_cast<float>((1.0L - f) * a + f * b);
            }
            ++produced;
            ++s.next;
            // A full block ends the push with false, since writing on would pass its end.
            if (!last && produced == kBlockFrames) return false;
        }
        // Keeps this piece's last frame as the left neighbour for the next piece.
        for (int32_t c = 0; c < channels; ++c) s.previous[static_cast<std::size_t>(c)] = in[(m - 1) * channels + c];
        s.base += m;
        if (last) {
            written_ += produced;
        } else if (produced > 0 && !pushStep(index + 1, s.block.data(), produced, output)) {
            return false;
        }
    }
    return true;
}

}  // namespace plug

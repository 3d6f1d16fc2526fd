// What a listener hears when a setting changes under a steady tone: the
// largest sample step around the change against the steady signal's, the
// energy above 10 kHz while it changes, and dips in the level (a gap). Also
// the sub-audio part of a signal (below 20 Hz) and its short-window means.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace plug::test {

// Largest |y[i] - y[i - 1]| for i in [begin, end).
inline double largestStep(const std::vector<float>& y, int begin, int end) {
    double largest = 0.0;
    for (int i = std::max(begin, 1); i < end && i < static_cast<int>(y.size()); ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        largest = std::max(largest, std::fabs(static_cast<double>(y[k]) - y[k - 1]));
    }
    return largest;
}

// A second-order section in double precision, designed by the bilinear
// transform from the analogue low- or high-pass with quality factor q.
struct MeasureSection {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    static MeasureSection pass(bool highPass, double cornerHz, double q, double rate) {
        const double w = 2.0 * 3.14159265358979323846 * cornerHz / rate;
        const double c = std::cos(w), alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha;
        MeasureSection s;
        const double edge = highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
        s.b0 = edge / a0;
        s.b1 = (highPass ? -2.0 : 2.0) * edge / a0;
        s.b2 = s.b0;
        s.a1 = -2.0 * c / a0;
        s.a2 = (1.0 - alpha) / a0;
        return s;
    }
    double run(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Fourth-order Butterworth low- or high-pass over a whole signal, run forwards
// and then backwards, so the part it keeps is not delayed (eighth order in all).
inline std::vector<double> zeroPhaseButterworth(const std::vector<float>& y, bool highPass, double cornerHz,
                                                double rate) {
    std::vector<double> v(y.begin(), y.end());
    for (int pass = 0; pass < 2; ++pass) {
        MeasureSection a = MeasureSection::pass(highPass, cornerHz, 0.54119610014619698, rate);
        MeasureSection b = MeasureSection::pass(highPass, cornerHz, 1.3065629648763766, rate);
        for (double& s : v) s = b.run(a.run(s));
        std::reverse(v.begin(), v.end());
    }
    return v;
}

// RMS level in dBFS of what lies above 10 kHz in y[begin, end).
inline double levelAbove10kHzDb(const std::vector<float>& y, int begin, int end, double rate) {
    const std::vector<double> high = zeroPhaseButterworth(y, true, 10000.0, rate);
    double sum = 0.0;
    for (int i = begin; i < end; ++i) sum += high[static_cast<std::size_t>(i)] * high[static_cast<std::size_t>(i)];
    return 10.0 * std::log10(sum / std::max(1, end - begin) + 1e-30);
}

// Peak of what lies below 20 Hz in y (a signal that starts and ends in
// silence, or the filter's ringing at its ends counts).
inline double subAudioPeak(const std::vector<float>& y, double rate) {
    double peak = 0.0;
    for (double v : zeroPhaseButterworth(y, false, 20.0, rate)) peak = std::max(peak, std::fabs(v));
    return peak;
}

// Means of consecutive windows of `window` frames from `begin` to `end`.
inline std::vector<double> windowMeans(const std::vector<float>& y, int begin, int end, int window) {
    std::vector<double> means;
    for (int from = begin; from + window <= end; from += window) {
        double sum = 0.0;
        for (int i = from; i < from + window; ++i) sum += y[static_cast<std::size_t>(i)];
        means.push_back(sum / window);
    }
    return means;
}

// RMS level in dB of each consecutive window of `window` frames in [begin, end).
inline std::vector<double> windowLevelsDb(const std::vector<float>& y, int begin, int end, int window) {
    std::vector<double> levels;
    for (int from = begin; from + window <= end; from += window) {
        double sum = 0.0;
        for (int i = from; i < from + window; ++i) sum += static_cast<double>(y[static_cast<std::size_t>(i)]) * y[static_cast<std::size_t>(i)];
        levels.push_back(10.0 * std::log10(sum / window + 1e-30));
    }
    return levels;
}

// How far the quietest window of `window` frames in [begin, end) lies below
// the quieter of two reference spans, in dB: a gap shows as a window far
// below both the sound before and the sound after, while a setting that is
// simply quieter is its own reference.
inline double deepestDipDb(const std::vector<float>& y, int begin, int end, int window, double referenceDb) {
    double quietest = referenceDb;
    for (double level : windowLevelsDb(y, begin, end, window)) quietest = std::min(quietest, level);
    return referenceDb - quietest;
}

// A change made at frame `at` of a steady tone's output y: the largest step
// in the 50 ms after it against the larger of the steady signal's before
// (the 200 ms before) and after (200 ms from 0.4 s after it), the level above
// 10 kHz in the 20 ms after it and in the two steady spans (the louder), and
// how far the quietest 10 ms window in the 400 ms from the change lies below
// the quieter of the two steady spans.
struct ChangeReport {
    double stepRatio = 0.0;
    double highDuringDb = 0.0;
    double highSteadyDb = 0.0;
    double dipDb = 0.0;
};

inline ChangeReport measureChange(const std::vector<float>& y, int at, double rate) {
    const int ms = static_cast<int>(rate / 1000.0);
    ChangeReport r;
    const double steady = std::max(largestStep(y, at - 200 * ms, at), largestStep(y, at + 400 * ms, at + 600 * ms));
    r.stepRatio = largestStep(y, at, at + 50 * ms) / steady;
    r.highDuringDb = levelAbove10kHzDb(y, at, at + 20 * ms, rate);
    // The steady span before stops short of the change: the zero-phase
    // filter spreads a click's ringing a little before it.
    r.highSteadyDb = std::max(levelAbove10kHzDb(y, at - 200 * ms, at - 5 * ms, rate),
                              levelAbove10kHzDb(y, at + 400 * ms, at + 600 * ms, rate));
    const auto levelDb = [&](int from, int to) {
        double sum = 0.0;
        for (int i = from; i < to; ++i) sum += static_cast<double>(y[static_cast<std::size_t>(i)]) * y[static_cast<std::size_t>(i)];
        return 10.0 * std::log10(sum / (to - from) + 1e-30);
    };
    const double quieterDb = std::min(levelDb(at - 200 * ms, at), levelDb(at + 400 * ms, at + 600 * ms));
    r.dipDb = deepestDipDb(y, at, at + 400 * ms, 10 * ms, quieterDb);
    return r;
}

}  // namespace plug::test

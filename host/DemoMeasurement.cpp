/*
 * Measures a hosted plug-in with sine tones. playSine renders one mono tone through plugin_ with a
 * RenderEngine and returns the frames at the end of the tone, after settling and latency.
 * magnitudeResponse correlates those frames with a sine and a cosine to find the gain at each
 * frequency. transferCurve reads their RMS at each input level of one frequency. The oscillator
 * phase and the plug-in's state both carry over from one tone to the next, which is why
 * transferCurve plays a warm-up tone first. The last three functions only compute points or lists.
 */
#include "host/DemoMeasurement.h"

#include <algorithm>
#include <cmath>

#include "host/RenderEngine.h"

namespace plug::host {

namespace {
constexpr double kTwoPi = 6.283185307179586476925286766559;
// Analysis windows are at least this long, rounded up to whole periods.
constexpr double kWindowSeconds = 0.1;
constexpr double kResponseSettleSeconds = 0.1;
constexpr double kWarmUpSeconds = 1.0;
}  // namespace

std::vector<float> DemoMeasurement::playSine(double hz, double amplitude, std::size_t settleFrames,
                                             std::size_t measureFrames) {
    const double rate = plugin_.sampleRate();
    // Negative latency counts as none. The extra frames keep the measured frames after the
    // plug-in's delay.
    const std::size_t latency = static_cast<std::size_t>(std::max(0, plugin_.latency()));
    const std::size_t frames = settleFrames + latency + measureFrames;
    AudioData tone;
    tone.sampleRate = rate;
    tone.channels.assign(1, std::vector<float>(frames));
    const double step = kTwoPi * hz / rate;
    for (std::size_t i = 0; i < frames; ++i) {
        tone.channels[0][i] = static_cast<float>(amplitude * std::sin(phase_));
        // The phase wraps to keep precision over long tones, and the next call continues from it.
        phase_ = std::fmod(phase_ + step, kTwoPi);
    }
    AudioData out;
    RenderStats stats;
    std::string error;
    RenderEngine engine(plugin_);
    // On a failed or short render the tone reads as silence: zeros of the requested length.
    if (!engine.processAudio(tone, false, 0.0, out, stats, error) || out.frameCount() < frames ||
        out.channelCount() < 1) {
        return std::vector<float>(measureFrames, 0.0f);
    }
    // The last frames while the tone still plays (the render goes on past it
    // by the latency).
    const auto end = out.channels[0].begin() + static_cast<std::ptrdiff_t>(frames);
    // With measureFrames at 0, as in the warm-up, this is empty.
    return std::vector<float>(end - static_cast<std::ptrdiff_t>(measureFrames), end);
}

std::vector<DemoMeasurement::Point> DemoMeasurement::magnitudeResponse(const std::vector<double>& frequenciesHz,
                                                                       double levelDbfs) {
    const double rate = plugin_.sampleRate();
    const double amplitude = std::pow(10.0, levelDbfs / 20.0);
    std::vector<Point> points;
    for (double hz : frequenciesHz) {
        // Non-positive, NaN and at-or-above-Nyquist frequencies are skipped, so there can be fewer
        // points than frequencies.
        if (!(hz > 0.0) || hz >= rate / 2.0) continue;
        // Whole periods of the tone make the correlation free of leakage.
        const double periods = std::ceil(kWindowSeconds * hz);
        const std::size_t window = static_cast<std::size_t>(std::llround(periods * rate / hz));
        const std::vector<float> y =
            playSine(hz, amplitude, static_cast<std::size_t>(kResponseSettleSeconds * rate), window);
        double in = 0.0, quad = 0.0;
        const double step = kTwoPi * hz / rate;
        for (std::size_t n = 0; n < y.size(); ++n) {
            in += y[n] * std::sin(step * n);
            quad += y[n] * std::cos(step * n);
        }
        // The factor 2 / N turns the correlation into the sine's amplitude.
        const double found = 2.0 * std::sqrt(in * in + quad * quad) / static_cast<double>(y.size());
        points.push_back({hz, levelDb(found / amplitude)});
    }
    return points;
}

std::vector<DemoMeasurement::Point> DemoMeasurement::transferCurve(const std::vector<double>& levelsDbfs,
                                                                   double frequencyHz, double settleSeconds) {
    const double rate = plugin_.sampleRate();
    const std::size_t window = static_cast<std::size_t>(std::llround(std::ceil(kWindowSeconds * frequencyHz) *
                                                                     rate / frequencyHz));
    // A negative settle time counts as none.
    const std::size_t settle = static_cast<std::size_t>(std::max(0.0, settleSeconds) * rate);
    std::vector<Point> points;
    if (!levelsDbfs.empty()) {
        // Start-up transients (filter and DC-blocker states, parameter ramps)
        // die away before the first level is measured.
        playSine(frequencyHz, std::pow(10.0, levelsDbfs.front() / 20.0),
                 static_cast<std::size_t>(kWarmUpSeconds * rate), 0);
    }
    for (double level : levelsDbfs) {
        const std::vector<float> y = playSine(frequencyHz, std::pow(10.0, level / 20.0), settle, window);
        double sum = 0.0;
        for (float v : y) sum += static_cast<double>(v) * v;
        const double rms = y.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(y.size()));
        // RMS times √2 is the peak of an equal sine, so output is in the same terms as the input
        // level. A unity-gain plug-in gives y = x.
        points.push_back({level, levelDb(rms * std::sqrt(2.0))});
    }
    return points;
}

double DemoMeasurement::linearRegionLevel(const std::vector<Point>& transfer, double toleranceDb, double marginDb,
                                          double ceilingDb) {
    // With no points, the result is the ceiling minus the margin.
    if (transfer.empty()) return ceilingDb - marginDb;
    // The quietest point's gain is the reference. The walk stops at the first point outside the
    // tolerance, and a NaN stops it too through the negated test.
    const double gain = transfer.front().y - transfer.front().x;
    double level = transfer.front().x;
    for (const Point& p : transfer) {
        if (!(std::fabs(p.y - p.x - gain) <= toleranceDb)) break;
        level = p.x;
    }
    return std::min(level, ceilingDb) - marginDb;
}

std::vector<double> DemoMeasurement::logFrequencies(double lowHz, double highHz, int perOctave) {
    std::vector<double> out;
    if (!(lowHz > 0.0) || !(highHz >= lowHz) || perOctave < 1) return out;
    // For 20 Hz to 20 kHz at 3 per octave, 9.97 × 3 = 29.9 gives 29 steps, so 30 points, the last
    // about 16.3 kHz. The 1e-9 keeps exact octaves.
    const int steps = static_cast<int>(std::floor(std::log2(highHz / lowHz) * perOctave + 1e-9));
    for (int i = 0; i <= steps; ++i) out.push_back(lowHz * std::pow(2.0, static_cast<double>(i) / perOctave));
    return out;
}

std::vector<double> DemoMeasurement::levelSteps(double fromDb, double toDb, double stepDb) {
    std::vector<double> out;
    if (!(stepDb > 0.0) || !(toDb >= fromDb)) return out;
    // For example, (-60, 0, 2) gives 31 levels. The 1e-9 keeps the end level despite rounding.
    for (double v = fromDb; v <= toDb + 1e-9; v += stepDb) out.push_back(v);
    return out;
}

}  // namespace plug::host

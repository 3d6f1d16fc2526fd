#include "host/DemoPhrase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace plug::host {

namespace {

// A note of the riff in eighth notes from the start of its two-bar pattern.
struct RiffNote {
    int startEighth;
    int lengthEighths;
    int midiNote;
    bool muted;  // palm-muted: darker and short
};

// Two bars, played four times over eight bars; the last pattern turns round.
const RiffNote kBass[] = {
    {0, 1, 28, false},  {1, 1, 28, false},  {2, 1, 28, false},  {3, 1, 28, false},
    {4, 1, 28, false},  {5, 1, 28, false},  {6, 1, 40, false},  {7, 1, 28, false},
    {8, 1, 31, false},  {9, 1, 31, false},  {10, 1, 31, false}, {11, 1, 31, false},
    {12, 1, 33, false}, {13, 1, 33, false}, {14, 1, 35, false}, {15, 1, 38, false},
};
const RiffNote kBassTurnaround[] = {
    {8, 2, 33, false}, {10, 2, 33, false}, {12, 2, 35, false}, {14, 2, 35, false},
};
const RiffNote kGuitar[] = {
    {0, 1, 40, true},  {1, 1, 40, true},  {2, 1, 40, true},  {3, 1, 40, true},
    {4, 1, 40, true},  {5, 1, 40, true},  {6, 1, 40, false}, {7, 1, 40, true},
    {8, 3, 43, false}, {11, 1, 43, true}, {12, 4, 45, false},
};
const RiffNote kGuitarTurnaround[] = {
    {8, 2, 45, false}, {10, 2, 45, false}, {12, 4, 47, false},
};

// A fixed-seed linear congruential generator: the same noise everywhere.
class NoiseSource {
public:
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
    }

private:
    uint32_t state_ = 0x2545F491u;
};

double midiToHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Adds one plucked string into `out` from `start` for `frames`, ending with
// a 10 ms fade. `brightness` 0..1 shapes the excitation; `sustain` is the
// level the loop gain alone leaves after one second, at any pitch.
void pluck(std::vector<float>& out, std::size_t start, std::size_t frames, double hz, double rate,
           double amplitude, double brightness, double sustain, NoiseSource& noise) {
    const double period = rate / hz;
    const std::size_t size = static_cast<std::size_t>(std::ceil(period)) + 4;
    std::vector<double> loop(size, 0.0);
    double smoothed = 0.0;
    for (std::size_t i = 0; i < size; ++i) {
        smoothed += brightness * (noise.next() - smoothed);
        loop[i] = smoothed;
    }
    double mean = 0.0;
    for (double v : loop) mean += v;
    mean /= static_cast<double>(size);
    for (double& v : loop) v -= mean;

    // The two-point average in the loop delays by half a sample; the read
    // position makes up the rest of the period with linear interpolation.
    const double delay = period - 0.5;
    const double loss = std::pow(sustain, 1.0 / std::max(1.0, hz));
    const std::size_t fade = static_cast<std::size_t>(0.01 * rate);
    std::size_t write = 0;
    double previous = 0.0;
    for (std::size_t n = 0; n < frames && start + n < out.size(); ++n) {
        double readPos = static_cast<double>(write) - delay;
        while (readPos < 0.0) readPos += static_cast<double>(size);
        const std::size_t i0 = static_cast<std::size_t>(readPos) % size;
        const std::size_t i1 = (i0 + 1) % size;
        const double frac = readPos - std::floor(readPos);
        const double delayed = loop[i0] + (loop[i1] - loop[i0]) * frac;
        const double y = loss * 0.5 * (delayed + previous);
        previous = delayed;
        loop[write] = y;
        write = (write + 1) % size;
        double gain = amplitude;
        if (frames > fade && n >= frames - fade) gain *= static_cast<double>(frames - n) / static_cast<double>(fade);
        out[start + n] += static_cast<float>(y * gain);
    }
}

void normalise(std::vector<float>& samples, double peak) {
    float largest = 0.0f;
    for (float v : samples) largest = std::max(largest, std::fabs(v));
    if (largest <= 0.0f) return;
    const float g = static_cast<float>(peak / largest);
    for (float& v : samples) v *= g;
}

}  // namespace

DemoPhrase DemoPhrase::synthesize(double sampleRate, double tempoBpm, int bars) {
    DemoPhrase phrase;
    const double eighth = 30.0 / std::clamp(tempoBpm, 30.0, 300.0);
    bars = std::clamp(bars, 1, 64);
    // Room for the closing chord on the downbeat after the last bar.
    const std::size_t frames = static_cast<std::size_t>(std::ceil((bars * 8 * eighth + 2.5) * sampleRate));
    std::vector<float> bass(frames, 0.0f), guitar(frames, 0.0f);
    NoiseSource noise;
    auto place = [&](const RiffNote& n, int offsetEighths, bool isBass) {
        const std::size_t start = static_cast<std::size_t>(std::llround((offsetEighths + n.startEighth) * eighth * sampleRate));
        // Muted notes are cut short; ringing ones sound to the next note.
        const double seconds = n.lengthEighths * eighth * (n.muted ? 0.6 : 1.0);
        const std::size_t length = static_cast<std::size_t>(seconds * sampleRate);
        if (isBass) {
            pluck(bass, start, length, midiToHz(n.midiNote), sampleRate, 1.0, 0.35, 0.2, noise);
            return;
        }
        // A power chord: root, fifth and octave, each string a little apart.
        const int intervals[] = {0, 7, 12};
        const double brightness = n.muted ? 0.3 : 0.8;
        const double sustain = n.muted ? 0.001 : 0.3;
        for (int k = 0; k < 3; ++k) {
            const double hz = midiToHz(n.midiNote + intervals[k]) * (1.0 + 0.0007 * (k - 1));
            pluck(guitar, start + static_cast<std::size_t>(k * 0.004 * sampleRate), length, hz, sampleRate,
                  k == 0 ? 1.0 : 0.8, brightness, sustain, noise);
        }
    };
    for (int bar = 0; bar < bars; bar += 2) {
        const int offset = bar * 8;
        const bool last = bar + 2 >= bars && bars >= 4;
        for (const RiffNote& n : kBass) {
            if (offset + n.startEighth >= bars * 8) continue;
            if (last && n.startEighth >= 8) continue;
            place(n, offset, true);
        }
        for (const RiffNote& n : kGuitar) {
            if (offset + n.startEighth >= bars * 8) continue;
            if (last && n.startEighth >= 8) continue;
            place(n, offset, false);
        }
        if (last) {
            for (const RiffNote& n : kBassTurnaround) place(n, offset, true);
            for (const RiffNote& n : kGuitarTurnaround) place(n, offset, false);
        }
    }
    if (bars >= 4) {
        place({0, 4, 28, false}, bars * 8, true);
        place({0, 4, 40, false}, bars * 8, false);
    }
    normalise(bass, 0.6);
    normalise(guitar, 0.5);
    phrase.bass.sampleRate = phrase.guitar.sampleRate = sampleRate;
    phrase.bass.channels.push_back(std::move(bass));
    phrase.guitar.channels.push_back(std::move(guitar));
    return phrase;
}

}  // namespace plug::host

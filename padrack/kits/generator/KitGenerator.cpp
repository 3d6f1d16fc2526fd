// Synthesises the bundled drum kits: every sound is made here from
// oscillators, noise, filters and envelopes, then written as 16-bit AIFF or
// WAVE files together with the kit files that map them to pads and notes,
// and a short demo groove as a Standard MIDI File.
//
//   padrack_kit_generator OUTPUT_FOLDER
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Mono = std::vector<double>;
// A sound is mono when right is empty; samples16 indexes right with left's indices, so a stereo
// right channel must be at least as long as left.
struct Sound {
    Mono left;
    Mono right;  // empty for mono sounds
};

// Deterministic white noise, so every run writes the same files.
class Noise {
public:
    // A zero seed is replaced by 1 because xorshift state zero would stay zero and yield a
    // constant output.
    explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
    double next() {
        // Xorshift with shifts 13, 17 and 5 on 32 bits; the same seed always gives the same
        // sequence.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // Dividing the 32-bit state by 2^31 gives 0 to just under 2, so the result lies in about
        // -1 to +1; state is never 0, so exactly -1 never occurs.
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    uint32_t state_;
};

// Second-order filter sections after the usual cookbook formulas.
class Biquad {
public:
    static Biquad lowpass(double rate, double hz, double q) { return make(rate, hz, q, 0); }
    static Biquad highpass(double rate, double hz, double q) { return make(rate, hz, q, 1); }
    static Biquad bandpass(double rate, double hz, double q) { return make(rate, hz, q, 2); }

    double process(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    // kind 0 builds a lowpass, 1 a highpass and any other value the constant 0 dB peak gain
    // bandpass (b0 = alpha, b2 = -alpha); all three share the same denominator.
    static Biquad make(double rate, double hz, double q, int kind) {
        // Clamping the frequency to 0.45 of the rate keeps w below pi, so sin(w) and alpha stay
        // positive for any requested hz; at 44100 Hz the cap is 19845 Hz.
        const double w = kTwoPi * std::min(hz, rate * 0.45) / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w);
        Biquad f;
        double b0 = 0, b1 = 0, b2 = 0;
        if (kind == 0) {
            b0 = (1 - c) / 2;
            b1 = 1 - c;
            b2 = (1 - c) / 2;
        } else if (kind == 1) {
            b0 = (1 + c) / 2;
            b1 = -(1 + c);
            b2 = (1 + c) / 2;
        } else {
            b0 = alpha;
            b1 = 0;
            b2 = -alpha;
        }
        const double a0 = 1 + alpha;
        f.b0_ = b0 / a0;
        f.b1_ = b1 / a0;
        f.b2_ = b2 / a0;
        f.a1_ = -2 * c / a0;
        f.a2_ = (1 - alpha) / a0;
        return f;
    }

    // The defaults form a pass-through (b0 = 1) with empty history, which make then overwrites.
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Exponential fall with time constant tau: at t = tau the level is about 0.368, at 3·tau about
// 0.05.
double decay(double t, double tau) { return std::exp(-t / tau); }
// Linear ramp from 0 to 1 over the given seconds; e.g. attack(0.00075, 0.0015) = 0.5.
double attack(double t, double seconds) { return t >= seconds ? 1.0 : t / seconds; }
// Phase is counted in cycles; fmod keeps its fraction, so the first half of each cycle is +1 and
// the second -1.
double square(double phase) { return std::fmod(phase, 1.0) < 0.5 ? 1.0 : -1.0; }

// Truncates to whole frames, e.g. 44100 × 0.7 = 30870.
int frames(double rate, double seconds) { return static_cast<int>(rate * seconds); }

// A metallic cluster of detuned square waves, the classic way to make cymbals.
double metal(double t, double scale) {
    // Six square oscillators at fixed frequencies, all multiplied by scale; averaging six ±1
    // values keeps the result within -1 to 1.
    static const double kHz[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double s = 0.0;
    for (double hz : kHz) s += square(t * hz * scale);
    return s / 6.0;
}

// Pitch glides exponentially from startHz down to endHz while the body decays with bodyTau, plus a
// short click of filtered noise, then optional saturation.
Mono kick(double rate, double startHz, double endHz, double sweepTau, double bodyTau, double seconds, double drive,
          double clickLevel) {
    Mono out(static_cast<size_t>(frames(rate, seconds)));
    Noise noise(11);
    Biquad clickFilter = Biquad::lowpass(rate, 4000.0, 0.7);
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = i / rate;
        // Example with the 909 kick (260 to 52 Hz, sweepTau 0.025): at t = 0.025 s the pitch is 52
        // + 208 × 0.368 ≈ 128.5 Hz.
        const double hz = endHz + (startHz - endHz) * decay(t, sweepTau);
        // Phase is accumulated per sample rather than taken as hz × t, so the changing pitch never
        // makes the waveform jump.
        phase += hz / rate;
        double s = std::sin(kTwoPi * phase) * decay(t, bodyTau) * attack(t, 0.0015);
        // The click uses the fixed seed 11, so every kick gets the same noise, lowpassed at 4 kHz
        // and gone within a few 4 ms time constants.
        s += clickLevel * clickFilter.process(noise.next()) * decay(t, 0.004);
        // Dividing by tanh(drive) maps a full-scale 1 back to 1; e.g. drive 2.5 turns s = 0.5 into
        // tanh(1.25)/tanh(2.5) ≈ 0.848/0.987 ≈ 0.86. Drive 0 or below leaves s unshaped.
        out[i] = drive > 0.0 ? std::tanh(drive * s) / std::tanh(drive) : s;
    }
    return out;
}

Mono snare(double rate, double toneHz, double toneTau, double noiseTau, double noiseLevel, double brightHz,
           double seconds, double drive, uint32_t seed) {
    Mono out(static_cast<size_t>(frames(rate, seconds)));
    Noise noise(seed);
    Biquad high = Biquad::highpass(rate, 900.0, 0.7);
    Biquad low = Biquad::lowpass(rate, brightHz, 0.7);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = i / rate;
        // Both tone partials start 30% sharp and settle to pitch with a 10 ms time constant.
        const double bend = 1.0 + 0.3 * decay(t, 0.01);
        double tone = 0.65 * std::sin(kTwoPi * toneHz * bend * t) + 0.35 * std::sin(kTwoPi * toneHz * 1.62 * bend * t);
        tone *= decay(t, toneTau);
        // Noise is band-limited between a fixed 900 Hz highpass and a brightHz lowpass before its
        // own decay.
        const double rattle = low.process(high.process(noise.next())) * decay(t, noiseTau);
        double s = (tone + noiseLevel * rattle) * attack(t, 0.001);
        out[i] = drive > 0.0 ? std::tanh(drive * s) / std::tanh(drive) : s;
    }
    return out;
}

Mono hat(double rate, double tau, double seconds, double scale, uint32_t seed) {
    Mono out(static_cast<size_t>(frames(rate, seconds)));
    Noise noise(seed);
    Biquad band = Biquad::bandpass(rate, 10000.0, 0.9);
    Biquad high = Biquad::highpass(rate, 7000.0, 0.7);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = i / rate;
        // The metal cluster, pitched by scale, is mixed with noise, then bandpassed around 10 kHz
        // and highpassed at 7 kHz.
        const double s = 0.7 * metal(t, scale) + 0.5 * noise.next();
        out[i] = high.process(band.process(s)) * decay(t, tau) * attack(t, 0.0008);
    }
    return out;
}

Mono tom(double rate, double hz, double seconds, double tau, uint32_t seed) {
    Mono out(static_cast<size_t>(frames(rate, seconds)));
    Noise noise(seed);
    Biquad low = Biquad::lowpass(rate, hz * 6.0, 0.7);
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = i / rate;
        // Pitch starts 60% above hz and settles with a 40 ms time constant; e.g. the 92 Hz tom
        // begins at 147.2 Hz.
        phase += hz * (1.0 + 0.6 * decay(t, 0.04)) / rate;
        const double body = std::sin(kTwoPi * phase) + 0.2 * std::sin(kTwoPi * 1.5 * phase);
        // A partial at 1.5 × the phase adds body, and noise lowpassed at 6 × hz with a 20 ms decay
        // adds the stick hit.
        out[i] = (body * decay(t, tau) + 0.3 * low.process(noise.next()) * decay(t, 0.02)) * attack(t, 0.001);
    }
    return out;
}

Sound cymbal(double rate, double tau, double seconds, double scale, double highHz, double bellLevel, uint32_t seed) {
    Sound out;
    for (int channel = 0; channel < 2; ++channel) {
        Mono m(static_cast<size_t>(frames(rate, seconds)));
        // The right channel uses seed + 101 and a metal cluster 1.3% higher, so the two channels
        // differ and the cymbal sounds wide.
        Noise noise(seed + channel * 101);
        Biquad high = Biquad::highpass(rate, highHz, 0.7);
        Biquad band = Biquad::bandpass(rate, 8000.0, 0.6);
        const double spread = 1.0 + 0.013 * channel;
        for (size_t i = 0; i < m.size(); ++i) {
            const double t = i / rate;
            double s = high.process(0.5 * metal(t, scale * spread) + 0.6 * noise.next());
            // Blends 60% of the highpassed signal with 40% of it bandpassed around 8 kHz.
            s = 0.6 * s + 0.4 * band.process(s);
            // Three fixed partials form the bell, decaying faster than the wash (0.7 × tau);
            // bellLevel 0 leaves it out.
            const double bell = bellLevel * (std::sin(kTwoPi * 620.0 * spread * t) + 0.6 * std::sin(kTwoPi * 1480.0 * t) +
                                             0.4 * std::sin(kTwoPi * 2350.0 * t)) * decay(t, tau * 0.7);
            m[i] = (s * decay(t, tau) + bell) * attack(t, 0.002);
        }
        (channel == 0 ? out.left : out.right) = std::move(m);
    }
    return out;
}

Mono clap(double rate, double centreHz, double tailTau, double seconds, uint32_t seed) {
    Mono out(static_cast<size_t>(frames(rate, seconds)));
    Noise noise(seed);
    Biquad band = Biquad::bandpass(rate, centreHz, 1.6);
    const double bursts[4] = {0.0, 0.011, 0.022, 0.031};
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = i / rate;
        double env = 0.0;
        // The first three bursts decay in 4 ms and the envelope takes the loudest; e.g. at t =
        // 0.012 s burst two gives exp(-0.25) ≈ 0.78 while burst one has fallen to exp(-3) ≈ 0.05.
        for (int b = 0; b < 3; ++b) {
            if (t >= bursts[b]) env = std::max(env, decay(t - bursts[b], 0.004));
        }
        // The fourth burst at 31 ms carries the long tail set by tailTau.
        if (t >= bursts[3]) env = std::max(env, decay(t - bursts[3], tailTau));
        out[i] = band.process(noise.next()) * env;
    }
    return out;
}

Mono bell(double rate, double lowHz, double highHz, double tau, double seconds, double centreHz) {
    Mono out(static_cast<size_t>(frames(rate, seconds)));
    Biquad band = Biquad::bandpass(rate, centreHz, 2.5);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = i / rate;
        const double s = 0.5 * square(t * lowHz) + 0.5 * square(t * highHz);
        // Envelope is 70% of a slow decay plus 30% of one at 0.15 × tau, giving a sharp strike
        // over a longer ring.
        out[i] = band.process(s) * (0.7 * decay(t, tau) + 0.3 * decay(t, tau * 0.15)) * attack(t, 0.0007);
    }
    return out;
}

// A struck resonance: a few inharmonic partials with an optional noise slap.
Mono struck(double rate, double hz, const std::vector<double>& ratios, double tau, double seconds, double slap,
            double bend, uint32_t seed) {
    Mono out(static_cast<size_t>(frames(rate, seconds)));
    Noise noise(seed);
    Biquad high = Biquad::highpass(rate, 2000.0, 0.7);
    std::vector<double> phases(ratios.size(), 0.0);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = i / rate;
        // bend raises the pitch at the strike by that fraction, settling with a 30 ms time
        // constant.
        const double f = hz * (1.0 + bend * decay(t, 0.03));
        double s = 0.0;
        for (size_t p = 0; p < ratios.size(); ++p) {
            phases[p] += f * ratios[p] / rate;
            // Partial p is scaled by 1/(1+p) and decays with tau/(1+p): with ratios {1.0, 3.3,
            // 6.1} the third partial starts at 1/3 level and fades three times faster.
            s += std::sin(kTwoPi * phases[p]) * decay(t, tau / (1.0 + p)) / (1.0 + p);
        }
        s += slap * high.process(noise.next()) * decay(t, 0.006);
        out[i] = s * attack(t, 0.0008);
    }
    return out;
}

Mono shaker(double rate, double attackSeconds, double tau, double seconds, double highHz, uint32_t seed) {
    Mono out(static_cast<size_t>(frames(rate, seconds)));
    Noise noise(seed);
    Biquad high = Biquad::highpass(rate, highHz, 0.7);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = i / rate;
        // Decay is timed from the end of the linear rise, so the envelope is continuous at 1
        // there.
        const double env = t < attackSeconds ? t / attackSeconds : decay(t - attackSeconds, tau);
        out[i] = high.process(noise.next()) * env;
    }
    return out;
}

Mono tambourine(double rate, double seconds, uint32_t seed) {
    Mono out(static_cast<size_t>(frames(rate, seconds)));
    Noise noise(seed);
    Biquad high = Biquad::highpass(rate, 6000.0, 0.7);
    Biquad band = Biquad::bandpass(rate, 9500.0, 3.0);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = i / rate;
        // Jingles rattle against each other: a fast flutter on the decay.
        const double flutter = 0.6 + 0.4 * std::sin(kTwoPi * 23.0 * t);
        const double n = noise.next();
        out[i] = (0.6 * high.process(n) + 0.8 * band.process(n)) * decay(t, 0.16) * flutter * attack(t, 0.002);
    }
    return out;
}

// Finishing: peak at -1 dBFS and a 20 ms fade so no file ends in a click.
void finish(Mono& m, double rate, double peak) {
    const size_t fade = std::min(m.size(), static_cast<size_t>(rate * 0.02));
    // The last sample is multiplied by 0 and earlier ones by rising fractions; at 44100 Hz the
    // fade spans 882 samples.
    for (size_t i = 0; i < fade; ++i) m[m.size() - 1 - i] *= static_cast<double>(i) / fade;
    double top = 0.0;
    for (double v : m) top = std::max(top, std::fabs(v));
    // Normalising after the fade makes peak the true peak of the written file.
    if (top > 0.0) {
        for (double& v : m) v *= peak / top;
    }
}

// Mono sounds go straight to the single-channel finish; stereo ones are faded and normalised to
// full scale one channel at a time, then both are scaled to the peak.
void finish(Sound& s, double rate) {
    // 10^(-1/20) ≈ 0.891.
    const double peak = 0.891;  // -1 dBFS
    if (s.right.empty()) {
        finish(s.left, rate, peak);
        return;
    }
    double top = 0.0;
    for (const Mono* m : {&s.left, &s.right}) {
        for (double v : *m) top = std::max(top, std::fabs(v));
    }
    for (Mono* m : {&s.left, &s.right}) {
        finish(*m, rate, 1.0);
        // top only decides whether the peak scaling happens; each channel already reached full
        // scale on its own.
        for (double& v : *m) v *= top > 0.0 ? peak : 1.0;
    }
}

int16_t toInt16(double v) {
    // Clipping to ±1 and scaling by 32767 gives a range of -32767 to 32767; e.g. 0.891 becomes
    // 29195.
    const double scaled = std::round(std::max(-1.0, std::min(1.0, v)) * 32767.0);
    return static_cast<int16_t>(scaled);
}

// Appends the low 16 bits of v, high byte first when big; e.g. 0x0927 big gives bytes 0x09, 0x27.
void put16(std::string& b, uint32_t v, bool big) {
    if (big) {
        b += static_cast<char>((v >> 8) & 0xFF);
        b += static_cast<char>(v & 0xFF);
    } else {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>((v >> 8) & 0xFF);
    }
}
void put32(std::string& b, uint32_t v, bool big) {
    if (big) {
        put16(b, v >> 16, true);
        put16(b, v & 0xFFFF, true);
    } else {
        put16(b, v & 0xFFFF, false);
        put16(b, v >> 16, false);
    }
}

// Interleaves one left and, for stereo, one right sample per frame, as both AIFF and WAVE expect.
std::string samples16(const Sound& s, bool big) {
    std::string b;
    for (size_t i = 0; i < s.left.size(); ++i) {
        put16(b, static_cast<uint16_t>(toInt16(s.left[i])), big);
        if (!s.right.empty()) put16(b, static_cast<uint16_t>(toInt16(s.right[i])), big);
    }
    return b;
}

std::string waveBytes(const Sound& s, uint32_t rate) {
    const uint32_t channels = s.right.empty() ? 1 : 2;
    const std::string data = samples16(s, false);
    std::string b = "RIFF";
    // RIFF size counts "WAVE", the 8-byte fmt header, 16 bytes of fmt body, the 8-byte data header
    // and the data; a 0.7 s mono kick at 44100 Hz has 61740 data bytes, so 61776 here and a
    // 61784-byte file.
    put32(b, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()), false);
    b += "WAVEfmt ";
    put32(b, 16, false);
    // Format 1 is integer PCM, followed by channels, rate, bytes per second, bytes per frame and
    // bits per sample.
    put16(b, 1, false);
    put16(b, channels, false);
    put32(b, rate, false);
    put32(b, rate * channels * 2, false);
    put16(b, channels * 2, false);
    put16(b, 16, false);
    b += "data";
    put32(b, static_cast<uint32_t>(data.size()), false);
    return b + data;
}

std::string aiffBytes(const Sound& s, uint32_t rate) {
    const uint32_t channels = s.right.empty() ? 1 : 2;
    const std::string data = samples16(s, true);
    std::string comm;
    put16(comm, channels, true);
    // COMM body: channels, frame count, sample size, then the 10-byte rate, 18 bytes in all.
    put32(comm, static_cast<uint32_t>(s.left.size()), true);
    put16(comm, 16, true);
    // The rate as an 80-bit extended number.
    int e = 0;
    // frexp gives rate = m × 2^e with m in [0.5, 1); the extended format stores an explicit
    // integer bit, so the mantissa is m × 2^64 and the exponent e - 1 biased by 16383. For 44100,
    // e = 16, giving 0x400E and a mantissa beginning 0xAC440000.
    const double m = std::frexp(static_cast<double>(rate), &e);
    const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
    put16(comm, static_cast<uint32_t>(e - 1 + 16383), true);
    put32(comm, static_cast<uint32_t>(mantissa >> 32), true);
    put32(comm, static_cast<uint32_t>(mantissa & 0xFFFFFFFFu), true);
    std::string b = "FORM";
    // FORM size counts "AIFF", the COMM header and body, the SSND header, its 8 bytes of offset
    // and block size, and the samples.
    put32(b, static_cast<uint32_t>(4 + 8 + comm.size() + 8 + 8 + data.size()), true);
    b += "AIFFCOMM";
    put32(b, static_cast<uint32_t>(comm.size()), true);
    b += comm;
    b += "SSND";
    put32(b, static_cast<uint32_t>(8 + data.size()), true);
    // SSND offset and block size are both zero, so samples start right after them.
    put32(b, 0, true);
    put32(b, 0, true);
    return b + data;
}

// Files that could not be written; the generator then ends with a failure.
int gWriteFailures = 0;

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::error_code error;
    // A failure to create the folder is not reported here; it shows up when the stream below
    // cannot be written.
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check lets a failed final flush count as a failure; each failure is
    // counted so main can return 1.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        ++gWriteFailures;
    }
}

// One line of a kit file: a pad, its sample file, root note, note and velocity ranges, left and
// right levels, and a voice group with its limit.
struct Pad {
    int pad;
    const char* name;
    const char* file;
    int root;
    int noteLow;
    int noteHigh;
    int velocityLow;
    int velocityHigh;
    double left;
    double right;
    int group;
    int limit;
};

struct Kit {
    std::string fileName;
    std::string title;
    std::string folder;  // inside the instrument's folder, written with backslashes
    std::vector<Pad> records;
};

// Writes the header lines, then one comma-terminated line per record; Start and Length are always
// 0. The arguments follow the column header, not the field order, so velocities come before notes.
std::string kitText(const Kit& kit) {
    std::string t = "zal samples,\n" + kit.title + ",\n" + kit.folder + ",\n";
    t += "Pad Start Length Root Name File VelLow VelHigh NoteLow NoteHigh Left Right Group Limit,\n";
    char line[256];
    for (const Pad& p : kit.records) {
        // E.g. one(1, "Kick", "kick.wav", 36) gives
        // "1,0,0,36,Kick,kick.wav,1,127,36,36,1.00,1.00,0,0,". snprintf cuts any line longer than
        // 255 characters.
        std::snprintf(line, sizeof line, "%d,0,0,%d,%s,%s,%d,%d,%d,%d,%.2f,%.2f,%d,%d,\n", p.pad, p.root, p.name,
                      p.file, p.velocityLow, p.velocityHigh, p.noteLow, p.noteHigh, p.left, p.right, p.group,
                      p.limit);
        t += line;
    }
    return t;
}

Pad one(int pad, const char* name, const char* file, int note, int group = 0, int limit = 0) {
    // One note as root, low and high, every velocity from 1 to 127, both levels 1.0.
    return Pad{pad, name, file, note, note, note, 1, 127, 1.0, 1.0, group, limit};
}

// Hi-hats share voice group 1 with a limit of one, so each cuts the last off.
constexpr int kHatGroup = 1;

// Takes the sound by value so finish can fade and scale its own copy before encoding.
void writeSound(const std::filesystem::path& folder, const std::string& name, Sound sound, double rate, bool aiff) {
    finish(sound, rate);
    writeFile(folder / name, aiff ? aiffBytes(sound, static_cast<uint32_t>(rate)) : waveBytes(sound, static_cast<uint32_t>(rate)));
}

void makeCompressorKit(const std::filesystem::path& root) {
    const double r = 44100.0;
    const auto dir = root / "PadrackSamples" / "Compressor";
    // A dense, driven kit: long low kick, fat snare in two velocity layers.
    writeSound(dir, "kick.wav", {kick(r, 160, 48, 0.045, 0.28, 0.7, 2.5, 0.5), {}}, r, false);
    writeSound(dir, "snare.wav", {snare(r, 185, 0.07, 0.16, 1.1, 9000, 0.45, 2.2, 21), {}}, r, false);
    writeSound(dir, "snaresoft.wav", {snare(r, 185, 0.05, 0.11, 0.8, 6000, 0.35, 0.8, 22), {}}, r, false);
    writeSound(dir, "hatclosed.wav", {hat(r, 0.035, 0.18, 1.0, 31), {}}, r, false);
    writeSound(dir, "hatopen.wav", {hat(r, 0.32, 0.9, 1.0, 32), {}}, r, false);
    writeSound(dir, "hatpedal.wav", {hat(r, 0.02, 0.12, 0.9, 33), {}}, r, false);
    writeSound(dir, "tomlow.wav", {tom(r, 92, 0.8, 0.3, 41), {}}, r, false);
    writeSound(dir, "tommid.wav", {tom(r, 128, 0.7, 0.26, 42), {}}, r, false);
    writeSound(dir, "tomhigh.wav", {tom(r, 172, 0.6, 0.22, 43), {}}, r, false);
    writeSound(dir, "crash.wav", cymbal(r, 0.55, 2.2, 1.3, 3500, 0.0, 51), r, false);
    writeSound(dir, "ride.wav", cymbal(r, 0.7, 2.0, 2.1, 5000, 0.12, 52), r, false);
    writeSound(dir, "clap.wav", {clap(r, 1300, 0.09, 0.4, 61), {}}, r, false);
    writeSound(dir, "cowbell.wav", {bell(r, 562, 845, 0.09, 0.45, 800), {}}, r, false);
    writeSound(dir, "sidestick.wav", {struck(r, 520, {1.0, 3.3, 6.1}, 0.03, 0.15, 0.8, 0.0, 71), {}}, r, false);
    Kit kit{"Compressor.txt", "Compressor", "PadrackSamples\\Compressor", {}};
    // A pad number may repeat to add notes or velocity layers: pad 2's two records split at 70/71
    // between the soft and hard snare.
    kit.records = {
        one(1, "Kick", "kick.wav", 36),
        Pad{2, "Snare", "snaresoft.wav", 38, 38, 38, 1, 70, 1.0, 1.0, 0, 0},
        Pad{2, "Snare", "snare.wav", 38, 38, 38, 71, 127, 1.0, 1.0, 0, 0},
        one(3, "Closed Hat", "hatclosed.wav", 42, kHatGroup, 1),
        one(4, "Open Hat", "hatopen.wav", 46, kHatGroup, 1),
        one(5, "Low Tom", "tomlow.wav", 45),
        one(6, "Mid Tom", "tommid.wav", 47),
        one(7, "High Tom", "tomhigh.wav", 50),
        Pad{8, "Crash", "crash.wav", 49, 49, 49, 1, 127, 1.0, 0.9, 0, 0},
        Pad{9, "Ride", "ride.wav", 51, 51, 51, 1, 127, 0.9, 1.0, 0, 0},
        one(10, "Clap", "clap.wav", 39),
        one(11, "Cowbell", "cowbell.wav", 56),
        one(12, "Side Stick", "sidestick.wav", 37),
        // Further notes on the same pads: pedal hat, second toms, second cymbals.
        one(3, "Pedal Hat", "hatpedal.wav", 44, kHatGroup, 1),
        one(5, "Low Tom", "tomlow.wav", 41),
        one(5, "Low Tom", "tomlow.wav", 43),
        one(6, "Mid Tom", "tommid.wav", 48),
        one(8, "Crash", "crash.wav", 57),
        one(9, "Ride", "ride.wav", 59),
    };
    writeFile(root / kit.fileName, kitText(kit));
}

void make909Kit(const std::filesystem::path& root) {
    const double r = 44100.0;
    const auto dir = root / "PadrackSamples" / "909";
    // The analogue drum machine sound: swept sine kick, tuned snare, square-wave metal.
    writeSound(dir, "kick.aif", {kick(r, 260, 52, 0.025, 0.22, 0.55, 1.2, 0.8), {}}, r, true);
    writeSound(dir, "snare.aif", {snare(r, 195, 0.04, 0.12, 1.3, 12000, 0.35, 0.0, 121), {}}, r, true);
    writeSound(dir, "hatclosed.aif", {hat(r, 0.025, 0.15, 1.15, 131), {}}, r, true);
    writeSound(dir, "hatopen.aif", {hat(r, 0.22, 0.7, 1.15, 132), {}}, r, true);
    writeSound(dir, "tomlow.aif", {tom(r, 105, 0.55, 0.2, 141), {}}, r, true);
    writeSound(dir, "tommid.aif", {tom(r, 150, 0.5, 0.17, 142), {}}, r, true);
    writeSound(dir, "tomhigh.aif", {tom(r, 205, 0.45, 0.15, 143), {}}, r, true);
    writeSound(dir, "crash.aif", cymbal(r, 0.45, 1.8, 1.6, 4500, 0.0, 151), r, true);
    writeSound(dir, "ride.aif", cymbal(r, 0.6, 1.7, 2.4, 6000, 0.08, 152), r, true);
    writeSound(dir, "clap.aif", {clap(r, 1100, 0.07, 0.35, 161), {}}, r, true);
    writeSound(dir, "cowbell.aif", {bell(r, 540, 800, 0.07, 0.35, 760), {}}, r, true);
    writeSound(dir, "rim.aif", {struck(r, 480, {1.0, 3.6}, 0.012, 0.08, 0.4, 0.0, 171), {}}, r, true);
    Kit kit{"909.txt", "909", "PadrackSamples\\909", {}};
    // Mid Tom covers notes 47 and 48 in one record; Pedal Hat reuses the closed hat sample.
    kit.records = {
        one(1, "Kick", "kick.aif", 36),
        one(2, "Snare", "snare.aif", 38),
        one(3, "Closed Hat", "hatclosed.aif", 42, kHatGroup, 1),
        one(4, "Open Hat", "hatopen.aif", 46, kHatGroup, 1),
        one(5, "Low Tom", "tomlow.aif", 45),
        Pad{6, "Mid Tom", "tommid.aif", 47, 47, 48, 1, 127, 1.0, 1.0, 0, 0},
        one(7, "High Tom", "tomhigh.aif", 50),
        one(8, "Crash", "crash.aif", 49),
        one(9, "Ride", "ride.aif", 51),
        one(10, "Clap", "clap.aif", 39),
        one(11, "Cowbell", "cowbell.aif", 56),
        one(12, "Rim Shot", "rim.aif", 37),
        one(3, "Pedal Hat", "hatclosed.aif", 44, kHatGroup, 1),
        one(5, "Low Tom", "tomlow.aif", 41),
        one(5, "Low Tom", "tomlow.aif", 43),
        one(8, "Crash", "crash.aif", 57),
        one(9, "Ride", "ride.aif", 59),
    };
    writeFile(root / kit.fileName, kitText(kit));
    // The fallback kit, used when a program's own kit cannot be loaded.
    Kit fallback = kit;
    fallback.fileName = "Drums.smps";
    fallback.title = "Drums";
    writeFile(root / fallback.fileName, kitText(fallback));
}

void makePercussionKit(const std::filesystem::path& root) {
    // Recorded at 48 kHz: the instrument converts them to the host's rate when it loads them.
    const double r = 48000.0;
    const auto dir = root / "PadrackSamples" / "Percussion";
    writeSound(dir, "congalow.wav", {struck(r, 196, {1.0, 1.52, 2.3}, 0.22, 0.6, 0.5, 0.08, 201), {}}, r, false);
    writeSound(dir, "congahigh.wav", {struck(r, 290, {1.0, 1.5, 2.25}, 0.17, 0.5, 0.5, 0.08, 202), {}}, r, false);
    writeSound(dir, "congamute.wav", {struck(r, 300, {1.0, 1.6}, 0.04, 0.2, 0.9, 0.05, 203), {}}, r, false);
    writeSound(dir, "bongohigh.wav", {struck(r, 520, {1.0, 1.48, 2.1}, 0.09, 0.3, 0.6, 0.1, 204), {}}, r, false);
    writeSound(dir, "bongolow.wav", {struck(r, 390, {1.0, 1.5, 2.2}, 0.11, 0.35, 0.6, 0.1, 205), {}}, r, false);
    writeSound(dir, "claves.wav", {struck(r, 2500, {1.0, 2.7}, 0.035, 0.2, 0.1, 0.0, 206), {}}, r, false);
    writeSound(dir, "shaker.wav", {shaker(r, 0.018, 0.05, 0.2, 5000, 207), {}}, r, false);
    writeSound(dir, "tambourine.wav", {tambourine(r, 0.6, 208), {}}, r, false);
    writeSound(dir, "cowbell.wav", {bell(r, 587, 880, 0.11, 0.5, 840), {}}, r, false);
    writeSound(dir, "timbale.wav", {struck(r, 430, {1.0, 1.58, 2.1, 2.9}, 0.3, 0.8, 0.7, 0.02, 209), {}}, r, false);
    writeSound(dir, "woodblock.wav", {struck(r, 820, {1.0, 2.7, 4.1}, 0.03, 0.18, 0.3, 0.0, 210), {}}, r, false);
    writeSound(dir, "triangle.wav", {struck(r, 1850, {1.0, 2.76, 5.4, 8.9}, 1.2, 2.0, 0.05, 0.0, 211), {}}, r, false);
    Kit kit{"Percussion.txt", "Percussion", "PadrackSamples\\Percussion", {}};
    // Shaker and Tambourine share the hat voice group with a limit of one, so each cuts the other
    // off.
    kit.records = {
        one(1, "Low Conga", "congalow.wav", 64),
        one(2, "Claves", "claves.wav", 75),
        one(3, "Shaker", "shaker.wav", 70, kHatGroup, 1),
        one(4, "Tambourine", "tambourine.wav", 54, kHatGroup, 1),
        one(5, "High Conga", "congahigh.wav", 63),
        one(6, "Mute Conga", "congamute.wav", 62),
        one(7, "High Bongo", "bongohigh.wav", 60),
        one(8, "Low Bongo", "bongolow.wav", 61),
        one(9, "Cowbell", "cowbell.wav", 56),
        one(10, "Timbale", "timbale.wav", 65),
        one(11, "Wood Block", "woodblock.wav", 76),
        one(12, "Triangle", "triangle.wav", 81),
        // The drum-kit notes play the nearest percussion, so any groove sounds.
        one(1, "Low Conga", "congalow.wav", 36),
        one(2, "Claves", "claves.wav", 38),
        one(3, "Shaker", "shaker.wav", 42, kHatGroup, 1),
        one(4, "Tambourine", "tambourine.wav", 46, kHatGroup, 1),
        one(5, "High Conga", "congahigh.wav", 45),
        one(6, "Mute Conga", "congamute.wav", 47),
        one(7, "High Bongo", "bongohigh.wav", 50),
        one(11, "Wood Block", "woodblock.wav", 77),
        one(10, "Timbale", "timbale.wav", 49),
        one(12, "Triangle", "triangle.wav", 51),
        one(6, "Mute Conga", "congamute.wav", 39),
        one(2, "Claves", "claves.wav", 37),
    };
    writeFile(root / kit.fileName, kitText(kit));
}

// A two-bar groove on channel 10 as a type 1 Standard MIDI File, with a tempo
// change in the second bar.
void makeGroove(const std::filesystem::path& path) {
    // At 96 ticks per quarter a 4/4 bar is 384 ticks and an eighth 48.
    const int ppq = 96;
    struct Event {
        int tick;
        int note;
        int velocity;
    };
    std::vector<Event> notes;
    for (int bar = 0; bar < 2; ++bar) {
        const int b = bar * 4 * ppq;
        for (int eighth = 0; eighth < 8; ++eighth) {
            const bool open = bar == 1 && eighth == 7;
            // Eighths alternate accents of 100 and 70; the last eighth of bar two is an open hat
            // (46) instead of closed (42).
            notes.push_back({b + eighth * ppq / 2, open ? 46 : 42, eighth % 2 == 0 ? 100 : 70});
        }
        // Kick on beat one, beat three and the off-beat after it (ticks b, b+192, b+240); snare on
        // beats two and four (b+96, b+288).
        notes.push_back({b, 36, 120});
        notes.push_back({b + 2 * ppq, 36, 110});
        notes.push_back({b + 2 * ppq + ppq / 2, 36, 90});
        notes.push_back({b + ppq, 38, 115});
        notes.push_back({b + 3 * ppq, 38, 120});
    }
    notes.push_back({0, 49, 110});
    // A three-tom fill in the last beat of bar two, at ticks 696, 720 and 744.
    notes.push_back({4 * ppq + 3 * ppq + ppq / 4, 50, 90});
    notes.push_back({4 * ppq + 3 * ppq + ppq / 2, 47, 95});
    notes.push_back({4 * ppq + 3 * ppq + 3 * ppq / 4, 45, 100});
    std::sort(notes.begin(), notes.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });

    // MIDI variable-length quantity: 7 bits per byte, most significant group first, 0x80 set on
    // every byte but the last; e.g. 384 becomes 0x83 0x00.
    auto varLen = [](std::string& b, uint32_t v) {
        uint8_t bytes[4];
        int n = 0;
        do {
            bytes[n++] = static_cast<uint8_t>(v & 0x7F);
            v >>= 7;
        } while (v);
        while (n--) b += static_cast<char>(bytes[n] | (n ? 0x80 : 0));
    };
    auto track = [](const std::string& body) {
        std::string t = "MTrk";
        put32(t, static_cast<uint32_t>(body.size()), true);
        return t + body;
    };
    std::string tempo;
    varLen(tempo, 0);
    // A Set Tempo event carries three bytes of microseconds per quarter: put16 writes the top two
    // and the next character appends the low byte.
    tempo += "\xFF\x51\x03";
    put16(tempo, 0x0927, true);  // 600000 us per quarter: 100 bpm
    tempo += '\xC0';
    // The second tempo comes 384 ticks later, at the start of bar two.
    varLen(tempo, 4 * ppq);
    tempo += "\xFF\x51\x03";
    put16(tempo, 0x0876, true);  // 554531 us per quarter: 108.2 bpm
    tempo += '\x23';
    varLen(tempo, 0);
    // End of Track meta event, which every track chunk must close with.
    tempo += "\xFF\x2F";
    tempo += '\0';

    struct Message {
        int tick;
        uint8_t status;
        int note;
        int velocity;
    };
    std::vector<Message> messages;
    for (const Event& e : notes) {
        // 0x99 is note-on on channel 10 (index 9); each note gets a 0x89 note-off 12 ticks later
        // (ppq/8) with release velocity 64.
        messages.push_back({e.tick, 0x99, e.note, e.velocity});
        messages.push_back({e.tick + ppq / 8, 0x89, e.note, 64});
    }
    // Ticks end up in ascending order, so every delta below is non-negative; stable_sort keeps
    // same-tick messages in insertion order.
    std::stable_sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) { return a.tick < b.tick; });
    std::string drums;
    int last = 0;
    for (const Message& m : messages) {
        varLen(drums, static_cast<uint32_t>(m.tick - last));
        last = m.tick;
        drums += static_cast<char>(m.status);
        drums += static_cast<char>(m.note);
        drums += static_cast<char>(m.velocity);
    }
    // Places End of Track at tick 768, the end of bar two; the last note-off is at 756, so the
    // delta is 12.
    varLen(drums, static_cast<uint32_t>(8 * ppq - last));
    drums += "\xFF\x2F";
    drums += '\0';

    std::string file = "MThd";
    // Header length 6, format 1, two tracks (tempo and drums), and ticks per quarter as the
    // division.
    put32(file, 6, true);
    put16(file, 1, true);
    put16(file, 2, true);
    put16(file, ppq, true);
    writeFile(path, file + track(tempo) + track(drums));
}

}  // namespace

// Returns 2 on wrong usage, otherwise writes all kits and the groove and returns 1 if any file
// failed, 0 if none did.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    makeCompressorKit(root);
    make909Kit(root);
    makePercussionKit(root);
    makeGroove(root / "demo" / "Groove.mid");
    return gWriteFailures == 0 ? 0 : 1;
}

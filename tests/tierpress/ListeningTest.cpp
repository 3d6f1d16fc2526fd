// What a listener hears from the whole plug-in, driven the way a host drives
// it: the output must not depend on the host's block size, a change of
// compressor type or band count must not drop out, gain automation must not
// step, and an active band beyond the last is ignored. Each test prints the
// figure it checks ("[ measure ]" lines), so a run shows how far from the
// limit the plug-in is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/PluginAbi.h"
#include "tests/support/ChangeMeasures.h"
#include "tests/support/Signals.h"
#include "tierpress/TierpressEffect.h"
#include "tierpress/TierpressEngine.h"
#include "tierpress/TierpressParameterTable.h"

namespace plug {
namespace {

using P = TierpressParam;

AbiWord PLUG_CDECL listeningHost(PluginRecord*, int32_t opcode, int32_t, AbiWord, void*, float) {
    return opcode == kHostVersion ? 2400 : 0;
}

constexpr double kPi = 3.14159265358979323846;

// A sine at `dbfs` peak level.
std::vector<float> sine(double hz, double dbfs, double rate, std::size_t frames) {
    std::vector<float> x(frames);
    const double a = std::pow(10.0, dbfs / 20.0);
    for (std::size_t i = 0; i < frames; ++i) x[i] = static_cast<float>(a * std::sin(2.0 * kPi * hz * i / rate));
    return x;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(to - from, 1)));
}

// The level of y - reference relative to the reference over [from, to), in dB
// (-999 when they are equal).
double differenceDb(const std::vector<float>& y, const std::vector<float>& reference, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const double d = static_cast<double>(y[i]) - reference[i];
        sum += d * d;
    }
    const double level = rms(reference, from, to);
    if (sum == 0.0) return -999.0;
    return 20.0 * std::log10(std::sqrt(sum / static_cast<double>(to - from)) / level);
}

std::size_t longestZeroRun(const std::vector<float>& x, std::size_t from, std::size_t to) {
    std::size_t longest = 0, run = 0;
    for (std::size_t i = from; i < to; ++i) {
        run = x[i] == 0.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

double largestStep(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double largest = 0.0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i)
        largest = std::max(largest, std::fabs(static_cast<double>(x[i]) - x[i - 1]));
    return largest;
}

// The largest second difference: a steady low tone has a tiny one, and a
// click or the edge of a gap a large one.
double largestBend(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double largest = 0.0;
    for (std::size_t i = std::max<std::size_t>(from, 2); i < to; ++i)
        largest = std::max(largest, std::fabs(static_cast<double>(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
    return largest;
}

double peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double largest = 0.0;
    for (std::size_t i = from; i < to; ++i) largest = std::max(largest, std::fabs(static_cast<double>(x[i])));
    return largest;
}

double toDb(double ratio) { return ratio > 0.0 ? 20.0 * std::log10(ratio) : -999.0; }

// The plug-in as a host sets it up: rate, announced block size, resume, then
// the program (the order plughost uses).
struct HostedTierpress {
    std::unique_ptr<TierpressEffect> effect;

    HostedTierpress(float rate, int32_t announced, int32_t program) : effect(new TierpressEffect(listeningHost)) {
        EXPECT_TRUE(effect->initialize());
        effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, rate);
        effect->dispatch(kOpSetBlockSize, 0, announced, nullptr, 0.0f);
        effect->dispatch(kOpSwitchProcessing, 0, 1, nullptr, 0.0f);
        effect->selectProgram(program);
    }

    int32_t latency() const { return effect->record()->latencySamples; }

    // Plays a mono signal on both inputs in calls of the sizes given (in
    // turn), then enough silence to flush the latency; answers output
    // channel 0 with the reported latency removed, as long as the input.
    // `beforeCall` runs before every call with the call's first frame.
    std::vector<float> play(const std::vector<float>& x, const std::vector<int>& calls,
                            const std::function<void(std::size_t)>& beforeCall = {}) {
        const std::size_t lag = static_cast<std::size_t>(latency());
        const std::size_t total = x.size() + lag;
        std::vector<float> out;
        out.reserve(total);
        for (std::size_t done = 0, k = 0; done < total; ++k) {
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(calls[k % calls.size()]), total - done);
            std::vector<float> l(n), r(n), ol(n + 1, 7.0f), orr(n + 1, 7.0f);
            for (std::size_t i = 0; i < n; ++i) l[i] = r[i] = done + i < x.size() ? x[done + i] : 0.0f;
            if (beforeCall) beforeCall(done);
            float* in[2] = {l.data(), r.data()};
            float* o[2] = {ol.data(), orr.data()};
            effect->processReplace(in, o, static_cast<int32_t>(n));
            EXPECT_EQ(ol[n], 7.0f);  // guard sample
            EXPECT_EQ(orr[n], 7.0f);
            out.insert(out.end(), ol.begin(), ol.end() - 1);
            done += n;
        }
        return std::vector<float>(out.begin() + static_cast<std::ptrdiff_t>(lag), out.end());
    }
};

int32_t programIndex(const char* name) {
    const char* names[] = {"Default", "FM Radio", "Electric Bass", "Electric Guitar", "Acoustic Guitar",
                           "Bass Drum", "Snare Drum", "Drumset", "Vocals", "De-Essing"};
    for (int32_t k = 0; k < 10; ++k)
        if (std::string(names[k]) == name) return k;
    return -1;
}

// --- The host's block size -------------------------------------------------

// A 100 Hz sine at -10.5 dBFS through compressing programs, played with host
// blocks from 32 to 4096 frames, with calls shorter than announced and longer
// than announced: every way gives the output of 512-frame blocks, sample for
// sample, and the same reported latency.
TEST(TierpressListening, OutputDoesNotDependOnTheHostBlockSize) {
    struct Way {
        int32_t announced;
        std::vector<int> calls;
    };
    const Way ways[] = {{4096, {4096}}, {256, {256}}, {128, {128}}, {64, {64}}, {32, {32}},
                        {256, {100, 256, 17, 1}},  // shorter than announced
                        {64, {1000, 64, 3000}}};   // longer than announced
    struct Case {
        float rate;
        const char* program;
        double seconds;
    };
    const Case cases[] = {{44100.0f, "Drumset", 1.0},  {44100.0f, "Vocals", 1.0},    {44100.0f, "FM Radio", 1.0},
                          {44100.0f, "Default", 0.5},  {48000.0f, "Drumset", 0.5},   {96000.0f, "Electric Bass", 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.program << " at " << c.rate << " Hz");
        const std::vector<float> x =
            sine(100.0, -10.5, c.rate, static_cast<std::size_t>(c.seconds * c.rate));
        HostedTierpress reference(c.rate, 512, programIndex(c.program));
        const std::vector<float> expected = reference.play(x, {512});
        std::string line;
        char figure[96];
        std::snprintf(figure, sizeof figure, "[ measure ] %s at %.0f Hz, output RMS (difference from 512): 512 %.3f",
                      c.program, c.rate, rms(expected, 0, expected.size()));
        line += figure;
        for (const Way& w : ways) {
            HostedTierpress host(c.rate, w.announced, programIndex(c.program));
            const std::vector<float> y = host.play(x, w.calls);
            std::snprintf(figure, sizeof figure, ", %d%s %.3f (%.0f dB)", w.announced, w.calls.size() > 1 ? "*" : "",
                          rms(y, 0, y.size()), differenceDb(y, expected, 0, y.size()));
            line += figure;
            EXPECT_EQ(host.latency(), reference.latency()) << w.announced;
            EXPECT_TRUE(y == expected) << "announced " << w.announced << ", calls of " << w.calls[0];
        }
        std::printf("%s\n", line.c_str());
    }
}

// --- Latency and the neutral path -----------------------------------------

// The worst 10 ms window of y - reference, relative to the reference's level
// over the whole signal, in dB.
double worstWindowDb(const std::vector<float>& y, const std::vector<float>& reference, std::size_t window) {
    const double level = rms(reference, 0, reference.size());
    double worst = 0.0;
    for (std::size_t from = 0; from + window <= y.size(); from += window) {
        double sum = 0.0;
        for (std::size_t i = from; i < from + window; ++i) {
            const double d = static_cast<double>(y[i]) - reference[i];
            sum += d * d;
        }
        worst = std::max(worst, std::sqrt(sum / static_cast<double>(window)));
    }
    return toDb(worst / level);
}

// Every factory program's borders with straight curves, 0 dB gains and the
// limiter off, both types, one to five bands, host blocks from 32 to 4096
// frames: the output is the input delayed by the reported latency within
// -90 dB in every 10 ms, since the bands sum back to the input however the
// borders lie.
TEST(TierpressListening, NeutralSettingsGiveTheInputDelayedForEveryBorderSet) {
    const int blocks[] = {32, 64, 100, 256, 512, 1024, 4096};
    uint8_t straight[TierpressCurveLayout::kBlockBytes];
    TierpressParameterTable::writeDefaultCurves(straight);
    for (int rate : {44100, 48000, 96000}) {
        test::NoiseSource noise;
        std::vector<float> x(static_cast<std::size_t>(rate / 4));
        for (float& v : x) v = noise.next(0.3);
        double worst = -999.0;
        for (int32_t k = 0; k < 10; ++k) {
            for (int bands = 1; bands <= 5; ++bands) {
                for (int type = 0; type <= 1; ++type) {
                    const int block = blocks[(k + 3 * bands + type + rate / 1000) % 7];
                    SCOPED_TRACE(testing::Message() << "program " << k << " at " << rate << " Hz, " << bands
                                                    << " bands, type " << type << ", blocks of " << block);
                    HostedTierpress host(static_cast<float>(rate), block, k);
                    host.effect->applyParameter(P::kGain, 0.5f);
                    for (int b = 0; b < P::kMaxBands; ++b) host.effect->applyParameter(P::kBandGain1 + b, 0.5f);
                    host.effect->applyParameter(P::kLimiter, 0.0f);
                    host.effect->applyParameter(P::kSolo, 0.0f);
                    host.effect->table()->setData(P::kCurves, straight, sizeof straight, 0);
                    // Host parameters (0..6) take normalised values, the others real ones.
                    host.effect->applyParameter(P::kBands, static_cast<float>(bands));
                    host.effect->applyParameter(P::kType, static_cast<float>(type));
                    const std::vector<float> y = host.play(x, {block});
                    const double residual = worstWindowDb(y, x, static_cast<std::size_t>(rate / 100));
                    ASSERT_EQ(host.effect->engine()->bank().bandCount(), bands);
                    ASSERT_EQ(host.effect->engine()->bank().compressor(0).type(), type);
                    worst = std::max(worst, residual);
                    EXPECT_LT(residual, -90.0);
                }
            }
        }
        std::printf("[ measure ] %d Hz: neutral output against the delayed input, worst 10 ms %.1f dB\n", rate, worst);
    }
}

// The latency the plug-in reports is where an impulse comes out, at the
// usual rates, and it is constant for a rate: the same for every program
// and band count, within 2600 samples at 44.1 kHz and 60 ms at any rate.
TEST(TierpressListening, ReportedLatencyIsWhereAnImpulseComesOut) {
    for (int rate : {44100, 48000, 96000}) {
        std::vector<float> x(static_cast<std::size_t>(rate / 2), 0.0f);
        const std::size_t at = static_cast<std::size_t>(rate / 10);
        x[at] = 0.5f;
        int32_t reported = -1;
        for (int32_t k : {0, 2, 7, 9}) {
            SCOPED_TRACE(testing::Message() << "program " << k << " at " << rate << " Hz");
            HostedTierpress host(static_cast<float>(rate), 256, k);
            if (reported < 0) reported = host.latency();
            EXPECT_EQ(host.latency(), reported);
            // Raw output: play() takes the reported latency off, so the
            // impulse's peak should land where it went in.
            const std::vector<float> y = host.play(x, {256});
            std::size_t loudest = 0;
            for (std::size_t i = 0; i < y.size(); ++i)
                if (std::fabs(y[i]) > std::fabs(y[loudest])) loudest = i;
            EXPECT_EQ(loudest, at);
            EXPECT_GT(std::fabs(y[loudest]), 0.1f);
        }
        std::printf("[ measure ] %d Hz: latency %d samples (%.1f ms), measured with an impulse\n", rate, reported,
                    1000.0 * reported / rate);
        EXPECT_LE(1000.0 * reported / rate, 60.0);
        if (rate == 44100) {
            EXPECT_LE(reported, 2600);
        }
    }
}

// --- Block edges of the crossover -----------------------------------------

// The engine's output against one endless block: an engine whose block holds
// the whole signal, with the same settings (taken from the plug-in's table)
// and the same split tail, so its compressors are timed alike. Its latency
// is compensated; answers channel 0, as long as the input.
std::vector<float> singleBlockReference(TierpressParameterTable& table, int rate, const std::vector<float>& x) {
    int n = 1;
    while (static_cast<std::size_t>(n) < x.size()) n *= 2;
    TierpressEngine engine(n, 2, rate, 2);
    engine.resume();
    table.markAllTracked();
    engine.apply(table);
    const std::size_t lag = static_cast<std::size_t>(engine.latency());
    std::vector<float> l(x.size() + lag, 0.0f), r(l.size()), ol(l.size()), orr(l.size());
    std::copy(x.begin(), x.end(), l.begin());
    std::copy(x.begin(), x.end(), r.begin());
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    engine.process(in, out, static_cast<int>(l.size()), false);
    return std::vector<float>(ol.begin() + static_cast<std::ptrdiff_t>(lag), ol.end());
}

// Every factory program, a 100 Hz sine at -10.5 dBFS (near the lowest
// borders, where the splits ring longest) and host blocks from 32 to 4096
// frames: the output differs from the single-block reference by less than
// -80 dB once the compressors have settled.
TEST(TierpressListening, BlockEdgesLeaveNoResidual) {
    const int blocks[] = {32, 64, 256, 512, 4096};
    for (int rate : {44100, 48000, 96000}) {
        const std::vector<float> x = sine(100.0, -10.5, rate, static_cast<std::size_t>(rate));
        double worst = -999.0;
        for (int32_t k = 0; k < 10; ++k) {
            const int block = blocks[(k + rate / 1000) % 5];
            SCOPED_TRACE(testing::Message() << "program " << k << " at " << rate << " Hz, blocks of " << block);
            HostedTierpress host(static_cast<float>(rate), block, k);
            const std::vector<float> y = host.play(x, {block});
            const std::vector<float> reference = singleBlockReference(*host.effect->table(), rate, x);
            const double residual = differenceDb(y, reference, x.size() * 3 / 10, x.size());
            worst = std::max(worst, residual);
            EXPECT_LT(residual, -80.0);
        }
        std::printf("[ measure ] %d Hz: largest residual against a single block %.1f dB\n", rate, worst);
    }
}

// --- Type and band-count changes ------------------------------------------

// A steady 100 Hz sine; at 1 s the editor changes the compressor type or the
// band count. The output must go on without a gap (no run of zero samples),
// without a step larger than the steady tone makes, and without a click: the
// largest second difference around the change may exceed the steady one
// (before and after) by no more than -60 dB of the output's peak.
TEST(TierpressListening, TypeAndBandChangesHandOverWithoutAGap) {
    struct Case {
        const char* program;
        int32_t index;  // kType or kBands
        float before, after;
    };
    const Case cases[] = {
        {"Default", P::kType, 0.0f, 1.0f}, {"Default", P::kType, 1.0f, 0.0f}, {"Default", P::kBands, 3.0f, 4.0f},
        {"Default", P::kBands, 3.0f, 1.0f}, {"Default", P::kBands, 2.0f, 5.0f}, {"Drumset", P::kType, 1.0f, 0.0f},
        {"Drumset", P::kBands, 4.0f, 3.0f}, {"Vocals", P::kBands, 4.0f, 5.0f},  {"FM Radio", P::kType, 1.0f, 0.0f},
    };
    const float rate = 44100.0f;
    // The output is latency-compensated, so a change made at input time t is
    // heard from about t - latency on: the window starts well before it.
    const std::size_t change = 44100, from = change - 11025, settled = change + 22050, end = 3 * 44100;
    const std::vector<float> x = sine(100.0, -10.5, rate, end);
    for (const Case& c : cases) {
        const char* what = c.index == P::kType ? "Type" : "Bands";
        SCOPED_TRACE(testing::Message() << c.program << ", " << what << " " << c.before << " -> " << c.after);
        HostedTierpress host(rate, 256, programIndex(c.program));
        host.effect->applyParameter(c.index, c.before);
        bool changed = false;
        const std::vector<float> y = host.play(x, {256}, [&](std::size_t at) {
            if (at >= change && !changed) host.effect->applyParameter(c.index, c.after);
            changed = at >= change;
        });
        const double level = peak(y, 11025, end);
        const double steadyStep = std::max(largestStep(y, 11025, from), largestStep(y, settled, end));
        const double steadyBend = std::max(largestBend(y, 11025, from), largestBend(y, settled, end));
        const std::size_t zeros = longestZeroRun(y, from, settled);
        const double step = largestStep(y, from, settled);
        const double click = largestBend(y, from, settled) - steadyBend;
        std::printf("[ measure ] %s, %s %.0f -> %.0f: longest zero run %zu, largest step %.4f (steady %.4f), "
                    "click %.1f dB re peak\n",
                    c.program, what, c.before, c.after, zeros, step, steadyStep, toDb(click / level));
        // The change took effect: the bank heard at the end has the new layout.
        const CompressorBank& bank = host.effect->engine()->bank();
        if (c.index == P::kBands)
            EXPECT_EQ(bank.bandCount(), static_cast<int>(c.after));
        else
            EXPECT_EQ(bank.compressor(0).type(), static_cast<int>(c.after));
        EXPECT_LE(zeros, 1u);
        // 2 %: the crossfade's own slope between two slightly different tones.
        EXPECT_LE(step, 1.02 * steadyStep);
        EXPECT_LT(toDb(click / level), -60.0);
    }
}

// --- Gain automation --------------------------------------------------------

// A 100 Hz sine through "Default" while the master gain or a band gain is
// swept from -12 to +12 dB in 0.2 dB steps, one step every 256-frame host
// call. A steady sine of peak a changes by at most a * 2 sin(pi f / fs) from
// one sample to the next; a gain that jumps at a block edge adds a step of
// up to a times the jump. Every step must stay within the steady change of
// the local peak (plus 5 % for the ramp's own slope).
TEST(TierpressListening, GainAutomationRampsWithoutSteps) {
    struct Case {
        int32_t index;
        const char* name;
        float bands;
    };
    // The band gain alone on one band, and on the lowest of three, where
    // gains that differ between bands would also uncover any block-edge
    // residual of the crossover.
    const Case cases[] = {{P::kGain, "Gain", 3.0f}, {P::kBandGain1, "BandGain1", 1.0f}, {P::kBandGain1, "BandGain1", 3.0f}};
    const double rate = 44100.0, hz = 100.0;
    const int call = 256, steps = 120;
    const std::size_t sweepStart = 22050;
    const std::size_t frames = sweepStart + static_cast<std::size_t>(steps + 40) * call;
    const std::vector<float> x = sine(hz, -10.5, rate, frames);
    const double steadyPerPeak = 2.0 * std::sin(kPi * hz / rate);
    const std::size_t period = static_cast<std::size_t>(rate / hz);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostedTierpress host(static_cast<float>(rate), call, programIndex("Default"));
        host.effect->applyParameter(P::kBands, c.bands);
        host.effect->applyParameter(c.index, 0.0f);  // -12 dB
        const std::vector<float> y = host.play(x, {call}, [&](std::size_t at) {
            if (at < sweepStart) return;
            const std::size_t k = (at - sweepStart) / call;
            if (k <= steps) host.effect->applyParameter(c.index, static_cast<float>(k) * 0.2f / 24.0f);
        });
        double worst = 0.0;
        for (std::size_t i = sweepStart / 2; i + period < y.size(); ++i) {
            const double local = peak(y, i - period, i + period);
            worst = std::max(worst, std::fabs(static_cast<double>(y[i]) - y[i - 1]) / (local * steadyPerPeak));
        }
        std::printf("[ measure ] %s swept -12 to +12 dB (%.0f bands): largest step %.2f times the steady tone's\n",
                    c.name, c.bands, worst);
        EXPECT_LE(worst, 1.05);
    }
}

// Solo switched on and off under a 220 Hz tone at -12 dBFS, soloing the band
// that holds the tone and one that does not: the bands' weights move over
// 10 ms, so the largest step stays within 1.5 times the steady tone's, the
// level above 10 kHz while it moves within -60 dBFS (or the steady sound's),
// and no 10 ms window drops 6 dB below its neighbours unless the new
// setting is quieter.
TEST(TierpressListening, SoloMovesWithoutAClick) {
    const double rate = 44100.0;
    const std::size_t frames = 4 * 44100;
    const std::vector<float> x = sine(220.0, -12.0, rate, frames);
    // The calls at which Solo goes on and off (multiples of the 512-frame call).
    const std::size_t on = 86 * 512, off = 215 * 512;
    const auto play = [&](float activeBand, bool switching) {
        HostedTierpress host(static_cast<float>(rate), 512, programIndex("Default"));  // 3 bands
        host.effect->applyParameter(P::kActiveBand, activeBand);
        return host.play(x, {512}, [&](std::size_t at) {
            if (switching && at == on) host.effect->applyParameter(P::kSolo, 1.0f);
            if (switching && at == off) host.effect->applyParameter(P::kSolo, 0.0f);
        });
    };
    // Where each change is heard: the first sample that differs from the
    // output with Solo left alone (on) and with Solo kept on (off).
    const auto firstDifference = [](const std::vector<float>& a, const std::vector<float>& b, std::size_t from) {
        std::size_t i = from;
        while (i < a.size() && a[i] == b[i]) ++i;
        return i;
    };
    for (float activeBand : {0.0f, 2.0f}) {
        const std::vector<float> y = play(activeBand, true);
        const std::vector<float> unchanged = play(activeBand, false);
        const std::size_t heardOn = firstDifference(y, unchanged, 0);
        ASSERT_LT(heardOn, static_cast<std::size_t>(off - on)) << activeBand;
        for (std::size_t at : {heardOn, heardOn + (off - on)}) {
            const test::ChangeReport r = test::measureChange(y, static_cast<int>(at), rate);
            std::printf("[ measure ] Solo %s on band %.0f: step %.2f times the steady one's, above 10 kHz %.1f dBFS "
                        "(steady %.1f), deepest dip %.1f dB\n",
                        at == heardOn ? "on" : "off", activeBand, r.stepRatio, r.highDuringDb, r.highSteadyDb,
                        r.dipDb);
            EXPECT_LE(r.stepRatio, 1.5) << activeBand;
            EXPECT_LE(r.highDuringDb, std::max(-60.0, r.highSteadyDb + 1.0)) << activeBand;
            EXPECT_LE(r.dipDb, 6.0) << activeBand;
        }
    }
}

// A program change from "Default" to every other program under a 220 Hz tone
// at -12 dBFS, through the record as a host makes it: new borders and curves
// are built beside the running ones and crossfaded to, and the limiter is
// crossfaded in or out, so the largest step stays within 1.5 times the
// steady tone's and nothing above 10 kHz rises beyond -60 dBFS (or the steady
// sound's own).
TEST(TierpressListening, ProgramChangesDoNotClick) {
    const double rate = 44100.0;
    const std::size_t frames = 3 * 44100;
    const std::vector<float> x = sine(220.0, -12.0, rate, frames);
    const std::size_t at = 86 * 512;
    const auto play = [&](int32_t program) {
        HostedTierpress host(static_cast<float>(rate), 512, programIndex("Default"));
        return host.play(x, {512}, [&](std::size_t call) {
            if (program >= 0 && call == at) host.effect->selectProgram(program);
        });
    };
    const std::vector<float> unchanged = play(-1);
    for (int32_t program = 1; program < 10; ++program) {
        const std::vector<float> y = play(program);
        std::size_t heard = 0;
        while (heard < y.size() && y[heard] == unchanged[heard]) ++heard;
        if (heard == y.size()) continue;
        const test::ChangeReport r = test::measureChange(y, static_cast<int>(heard), rate);
        std::printf("[ measure ] program %d (heard from frame %zu): step %.2f times the steady one's, above 10 kHz "
                    "%.1f dBFS (steady %.1f)\n",
                    program, heard, r.stepRatio, r.highDuringDb, r.highSteadyDb);
        EXPECT_LE(r.stepRatio, 1.5) << program;
        EXPECT_LE(r.highDuringDb, std::max(-60.0, r.highSteadyDb + 1.0)) << program;
    }
}

// --- The active band --------------------------------------------------------

// With Solo on, an active band of 5 or more is ignored: the soloed band goes
// on sounding alone, rather than every band summed while Solo reads "on".
TEST(TierpressListening, ActiveBandBeyondTheLastIsIgnored) {
    const float rate = 44100.0f;
    const std::vector<float> x = sine(100.0, -10.5, rate, 44100);
    const float values[] = {5.0f, 7.5f, 1e30f, -1.0f};
    for (float value : values) {
        SCOPED_TRACE(value);
        HostedTierpress host(rate, 512, programIndex("Default"));  // 3 bands, 100 Hz in band 0
        host.effect->applyParameter(P::kSolo, 1.0f);
        host.effect->applyParameter(P::kActiveBand, 2.0f);
        host.effect->applyParameter(P::kActiveBand, value);
        EXPECT_EQ(host.effect->table()->getReal(P::kActiveBand), 2.0f);
        const std::vector<float> y = host.play(x, {512});
        const double level = rms(y, 22050, y.size()) / rms(x, 22050, x.size());
        std::printf("[ measure ] Solo on band 2, active band set to %g: the 100 Hz tone at %.1f dB\n",
                    static_cast<double>(value), toDb(level));
        EXPECT_LT(toDb(level), -20.0);  // band 2 starts at 2048 Hz
    }
}

}  // namespace
}  // namespace plug

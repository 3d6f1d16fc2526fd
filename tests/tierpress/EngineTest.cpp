#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/support/GuardedBuffer.h"
#include "tests/support/Signals.h"
#include "tierpress/TierpressEngine.h"
#include "tierpress/TierpressParameterTable.h"

namespace plug {
namespace {

using P = TierpressParam;

constexpr uint32_t kNoiseSeed = 987654321u;

// Feeds a stereo signal through the engine in calls of the given sizes and
// records input and output.
struct Runner {
    TierpressEngine& engine;
    int inputs, outputs;
    std::vector<std::vector<float>> in, out;
    test::NoiseSource noise{kNoiseSeed};
    Runner(TierpressEngine& e, int ins, int outs) : engine(e), inputs(ins), outputs(outs), in(ins), out(outs) {}

    void run(int frames, const std::vector<int>& calls, float amplitude = 0.5f, bool accumulate = false) {
        for (int done = 0, k = 0; done < frames; ++k) {
            const int count = std::min(calls[static_cast<std::size_t>(k) % calls.size()], frames - done);
            test::GuardedBuffer ib(inputs, count), ob(outputs, count, accumulate ? 1.0f : -3.0f);
            for (int c = 0; c < inputs; ++c) {
                for (int i = 0; i < count; ++i) ib.channel(c)[i] = noise.next(amplitude) * (c == 0 ? 1.0f : 0.7f);
            }
            engine.process(ib.pointers(), ob.pointers(), count, accumulate);
            EXPECT_EQ(ib.damagedGuard(), "");
            EXPECT_EQ(ob.damagedGuard(), "");
            for (int c = 0; c < inputs; ++c) in[c].insert(in[c].end(), ib.channel(c), ib.channel(c) + count);
            for (int c = 0; c < outputs; ++c) out[c].insert(out[c].end(), ob.channel(c), ob.channel(c) + count);
            done += count;
        }
    }

    // Largest deviation of output channel c from input channel `source`
    // delayed by `latency`, over frames [from, end).
    double deviation(int c, int source, int latency, std::size_t from, float offset = 0.0f) const {
        double worst = 0.0;
        for (std::size_t i = from; i < out[c].size(); ++i) {
            const float expected = i >= static_cast<std::size_t>(latency) ? in[source][i - latency] : 0.0f;
            worst = std::max(worst, std::fabs(static_cast<double>(out[c][i]) - offset - expected));
        }
        return worst;
    }
};

// Processes one engine block of silence: an offered path is taken, at once
// while nothing has been heard since the last resume.
void playSilentBlock(TierpressEngine& engine) {
    std::vector<float> l(static_cast<std::size_t>(engine.blockSize())), r(l.size());
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {l.data(), r.data()};
    engine.process(in, out, engine.blockSize(), false);
}

void setBandsAndType(TierpressParameterTable& table, TierpressEngine& engine, int bands, int type) {
    table.setReal(P::kType, static_cast<float>(type));
    table.setReal(P::kBands, static_cast<float>(bands));
    engine.apply(table);
}

TEST(TierpressEngine, ReportedLatency) {
    struct Case {
        int n, rate, latency;
    };
    // L = floor(rate * 0.0021), T = round(rate * 0.041); latency = 2 (L - 1) + T + N.
    const Case cases[] = {{512, 44100, 182 + 1808 + 512},  {511, 44100, 182 + 1808 + 511},
                          {256, 48000, 198 + 1968 + 256},  {1024, 96000, 400 + 3936 + 1024},
                          {8192, 44100, 182 + 1808 + 8192}};
    for (const Case& c : cases) {
        TierpressEngine engine(c.n, 2, c.rate, 2);
        EXPECT_EQ(engine.latency(), c.latency) << c.n << " " << c.rate;
    }
}

// With the block the effect uses, the latency stays within 60 ms at every
// rate from 22.05 to 192 kHz (the rates between the usual ones included,
// where the block is rounded), and within 2600 samples at 44.1 kHz.
TEST(TierpressEngine, LatencyStaysWithinSixtyMilliseconds) {
    std::vector<int> rates = {22050, 32000, 44100, 48000, 64000, 88200, 96000, 176400, 192000};
    for (int rate = 22050; rate <= 192000; rate += 977) rates.push_back(rate);
    double worst = 0.0;
    for (int rate : rates) {
        TierpressEngine engine(TierpressEngine::internalBlockSize(rate), 1, rate, 1);
        const double ms = 1000.0 * engine.latency() / rate;
        worst = std::max(worst, ms);
        EXPECT_LE(ms, 60.0) << rate;
    }
    EXPECT_LE(TierpressEngine(TierpressEngine::internalBlockSize(44100), 2, 44100, 2).latency(), 2600);
    std::printf("[ measure ] longest latency from 22.05 to 192 kHz: %.1f ms\n", worst);
}

TEST(TierpressEngine, InternalBlockFollowsTheRate) {
    struct Case {
        int rate, frames;
    };
    // The power of two nearest 512 * rate / 44100, but no more than 14.5 ms
    // (down to a multiple of 16).
    const Case cases[] = {{44100, 512}, {48000, 512}, {32000, 464}, {22050, 256}, {8000, 112},  {88200, 1024},
                          {64000, 928}, {16000, 224}, {24000, 256},
                          {96000, 1024}, {176400, 2048}, {192000, 2048}, {44101, 512}, {1, 16}, {10000000, 16384}};
    for (const Case& c : cases) EXPECT_EQ(TierpressEngine::internalBlockSize(c.rate), c.frames) << c.rate;
}

TEST(TierpressEngine, NeutralSettingsReturnTheInputDelayedByTheLatency) {
    for (int n : {512, 511}) {
        for (int type : {0, 1}) {
            for (int bands = 1; bands <= 5; ++bands) {
                SCOPED_TRACE(testing::Message() << "N " << n << ", type " << type << ", bands " << bands);
                TierpressParameterTable table;
                TierpressEngine engine(n, 2, 44100, 2);
                engine.resume();
                const int latency = engine.latency();
                setBandsAndType(table, engine, bands, type);
                EXPECT_EQ(engine.bandCount(), bands);
                EXPECT_EQ(engine.type(), type);
                EXPECT_EQ(engine.latency(), latency);
                Runner run(engine, 2, 2);
                run.run(12 * n, {n, 100, 777});
                // Straight curves give unit gain up to float rounding of the
                // tables and band sums.
                EXPECT_LT(run.deviation(0, 0, latency, 0), 1e-5);
                EXPECT_LT(run.deviation(1, 1, latency, 0), 1e-5);
            }
        }
    }
}

TEST(TierpressEngine, TypeAndBandChangesKeepLatencyAndAlignment) {
    const int n = 512;
    TierpressParameterTable table;
    TierpressEngine engine(n, 2, 44100, 2);
    engine.resume();
    engine.apply(table);
    const int latency = engine.latency();
    EXPECT_EQ(latency, 182 + 1808 + 512);
    Runner run(engine, 2, 2);
    const int steps[][2] = {{3, 0}, {5, 1}, {2, 1}, {1, 0}, {4, 0}};
    for (const auto& s : steps) {
        setBandsAndType(table, engine, s[0], s[1]);
        EXPECT_EQ(engine.latency(), latency);
        const std::size_t start = run.out[0].size();
        run.run(16 * n, {300});
        // Once the rebuilt bank has filled its delays the output is aligned again.
        EXPECT_LT(run.deviation(0, 0, latency, start + 2 * latency), 1e-5) << s[0] << " " << s[1];
    }
}

// Quiet material keeps its shape: the soloed lowest band of a -80 dBFS tone
// is the loud tone's band scaled down. Filter history cut off far above the
// denormal range (the low bands' first sections run at a hundredth of the
// signal level) would add a block-rate buzz of the quiet tone's own size.
std::vector<float> lowBandOutput(float amplitude) {
    const int n = 512;
    TierpressParameterTable table;
    table.setReal(P::kBands, 5.0f);
    table.setReal(P::kBorder1, 6.0f);  // 64 Hz
    table.setReal(P::kBorder2, 7.0f);
    table.setReal(P::kSolo, 1.0f);
    table.setReal(P::kActiveBand, 0.0f);
    TierpressEngine engine(n, 1, 44100, 1);
    engine.resume();
    engine.apply(table);
    const std::vector<float> x = test::sine(40 * n, 40.0, 44100.0, amplitude);
    test::GuardedBuffer y(1, 40 * n);
    for (int b = 0; b < 40; ++b) {
        const float* in[1] = {x.data() + b * n};
        float* out[1] = {y.channel(0) + b * n};
        engine.process(in, out, n, false);
    }
    EXPECT_EQ(y.damagedGuard(), "");
    return y.samples(0);
}

TEST(TierpressEngine, QuietMaterialPassesUndistorted) {
    const std::vector<float> loud = lowBandOutput(0.5f);
    for (float amplitude : {0.5e-3f, 0.5e-4f, 0.5e-6f}) {
        const std::vector<float> quiet = lowBandOutput(amplitude);
        const float scale = amplitude / 0.5f;
        double worst = 0.0;
        for (std::size_t i = 0; i < quiet.size(); ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(quiet[i]) - scale * loud[i]));
        // Float rounding: about 1e-6 of the tone's level.
        EXPECT_LT(worst, 1e-5 * amplitude) << amplitude;
    }
}

TEST(TierpressEngine, ChannelLayoutsWriteOnlyExistingOutputs) {
    const int n = 128;
    {
        TierpressParameterTable table;
        TierpressEngine engine(n, 1, 44100, 2);
        engine.resume();
        engine.apply(table);
        Runner run(engine, 1, 2);
        run.run(10 * n, {n});
        EXPECT_LT(run.deviation(0, 0, engine.latency(), 0), 1e-5);
        for (float v : run.out[1]) ASSERT_EQ(v, 0.0f);
    }
    {
        TierpressParameterTable table;
        TierpressEngine engine(n, 2, 44100, 1);
        engine.resume();
        engine.apply(table);
        Runner run(engine, 2, 1);  // a single output pointer is all the engine gets
        run.run(10 * n, {n, 50});
        EXPECT_LT(run.deviation(0, 0, engine.latency(), 0), 1e-5);
    }
}

TEST(TierpressEngine, LongCallsGoInPiecesAndAccumulateAdds) {
    const int n = 256;
    TierpressParameterTable table;
    TierpressEngine engine(n, 2, 44100, 2);
    engine.resume();
    engine.apply(table);
    Runner run(engine, 2, 2);
    run.run(20 * n, {5 * n + 3, 17}, 0.5f, true);
    EXPECT_LT(run.deviation(0, 0, engine.latency(), 0, 1.0f), 1e-5);
    EXPECT_LT(run.deviation(1, 1, engine.latency(), 0, 1.0f), 1e-5);
}

TEST(TierpressEngine, NonFiniteInputDoesNotPoisonTheState) {
    const int n = 256;
    TierpressParameterTable table;
    TierpressEngine engine(n, 2, 44100, 2);
    engine.resume();
    engine.apply(table);
    std::vector<float> l(n), r(n);
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {l.data(), r.data()};
    for (int i = 0; i < n; ++i) {
        l[i] = i % 3 ? std::nanf("") : INFINITY;
        r[i] = -INFINITY;
    }
    engine.process(in, out, n, false);
    Runner run(engine, 2, 2);
    run.run(30 * n, {n});
    for (float v : run.out[0]) ASSERT_TRUE(std::isfinite(v));
    EXPECT_LT(run.deviation(0, 0, engine.latency(), engine.latency() + n), 1e-5);
}

TEST(TierpressEngine, ActiveBandSoloAndBordersBeyondTheBandCount) {
    TierpressParameterTable table;
    TierpressEngine engine(256, 2, 44100, 2);
    engine.resume();
    engine.apply(table);
    EXPECT_EQ(engine.activeBand(), 1);
    table.setReal(P::kSolo, 1.0f);
    table.setReal(P::kActiveBand, 2.0f);
    engine.applyFromAudio(table);
    EXPECT_TRUE(engine.soloOn());
    EXPECT_EQ(engine.activeBand(), 2);
    EXPECT_TRUE(engine.bank().soloActive());
    table.setReal(P::kActiveBand, 5.0f);  // ignored
    engine.applyFromAudio(table);
    EXPECT_EQ(engine.activeBand(), 2);
    // A border beyond the band count waits for more bands.
    table.setReal(P::kBorder4, 12.0f);
    engine.applyFromAudio(table);
    table.setReal(P::kBands, 5.0f);
    EXPECT_TRUE(engine.rebuildIfBandsChanged(table, P::kBands));
    EXPECT_EQ(engine.bandCount(), 5);
    EXPECT_TRUE(engine.handOverPending());
    playSilentBlock(engine);  // nothing heard since the resume: taken at once
    EXPECT_FALSE(engine.handOverPending());
    ASSERT_EQ(engine.bank().bandCount(), 5);
    EXPECT_DOUBLE_EQ(engine.bank().upperEdge(3), 4096.0);
    EXPECT_DOUBLE_EQ(engine.bank().upperEdge(0), 256.0);
    EXPECT_TRUE(engine.bank().soloActive());
    // The audio side leaves a band-count change to the parameter thread.
    table.setReal(P::kBands, 2.0f);
    engine.applyFromAudio(table);
    EXPECT_EQ(engine.bandCount(), 5);
    EXPECT_TRUE(table.isChanged(P::kBands));
    EXPECT_FALSE(engine.rebuildIfBandsChanged(table, P::kGain));
    EXPECT_TRUE(engine.rebuildIfBandsChanged(table, P::kBands));
    EXPECT_EQ(engine.bandCount(), 2);
    table.setReal(P::kBands, 0.0f);
    EXPECT_FALSE(engine.rebuildIfBandsChanged(table, P::kBands));
    EXPECT_EQ(engine.bandCount(), 2);
}

TEST(TierpressEngine, MeterReadsMinusOneWhileSuspended) {
    TierpressParameterTable table;
    TierpressEngine engine(256, 2, 44100, 2);
    engine.apply(table);
    engine.updateMeter(table);
    EXPECT_EQ(table.getReal(P::kPeak), -1.0f);
    engine.resume();
    table.setReal(P::kActiveBand, 0.0f);
    engine.applyFromAudio(table);
    Runner run(engine, 2, 2);
    float peak = 0.0f;
    for (int i = 0; i < 20; ++i) {
        run.run(256, {256}, 0.9f);
        engine.updateMeter(table);
        peak = table.getReal(P::kPeak);
        EXPECT_GE(peak, 0.0f);
    }
    EXPECT_GT(peak, 0.05f);
    engine.suspend();
    engine.updateMeter(table);
    EXPECT_EQ(table.getReal(P::kPeak), -1.0f);
}

// One thread changes the band count and the type while another processes:
// no crash, every output finite, the latency constant, and no bypass left
// behind: afterwards the output is the delayed input again.
// A table on which an editor starts writing the curve block while the audio
// thread copies it out: the copy may hold half of each block.
class CurveWriteStartsMidRead : public TierpressParameterTable {
public:
    bool startWrite = false;

    int32_t getData(int32_t index, void* destination, int32_t byteCount, int32_t offset) override {
        const int32_t copied = TierpressParameterTable::getData(index, destination, byteCount, offset);
        if (index == P::kCurves && startWrite) {
            startWrite = false;
            beginUpdate();
        }
        return copied;
    }
};

// Every band's curve: two points, the loudest input giving `top`.
std::vector<uint8_t> curveBlock(float top) {
    using L = TierpressCurveLayout;
    std::vector<uint8_t> block(L::kBlockBytes, 0);
    for (int band = 0; band < P::kMaxBands; ++band) {
        uint8_t* curve = block.data() + band * L::kBandBytes;
        const float one = 1.0f;
        const int32_t count = 2;
        std::memcpy(curve + L::kXOffset + 4, &one, 4);
        std::memcpy(curve + L::kYOffset + 4, &top, 4);
        std::memcpy(curve + L::kCountOffset, &count, 4);
    }
    return block;
}

TEST(TierpressEngine, CurvesCopiedWhileAnEditorWritesThemWaitForTheWholeBlock) {
    const int n = 512;
    CurveWriteStartsMidRead table;
    TierpressEngine engine(n, 2, 44100, 2);
    engine.resume();
    const int latency = engine.latency();
    engine.apply(table);
    // Each block as the effect plays it: the table is read first unless a
    // write is under way.
    const auto play = [&](Runner& runner) {
        for (int done = 0; done < latency + 8 * n; done += n) {
            if (!table.isUpdating()) engine.applyFromAudio(table);
            runner.run(n, {n});
        }
    };
    // Curves at half level arrive, and a new write starts while they are copied.
    const std::vector<uint8_t> half = curveBlock(0.5f);
    table.setData(P::kCurves, half.data(), static_cast<int32_t>(half.size()), 0);
    table.startWrite = true;
    Runner during(engine, 2, 2);
    play(during);
    // The copy that may be torn is not used: the straight curves still play.
    EXPECT_LT(during.deviation(0, 0, latency, static_cast<std::size_t>(latency)), 1e-5);
    // The write ends with curves at a quarter: the next block takes them whole.
    const std::vector<uint8_t> quarter = curveBlock(0.25f);
    table.setData(P::kCurves, quarter.data(), static_cast<int32_t>(quarter.size()), 0);
    table.endUpdate();
    Runner after(engine, 2, 2);
    play(after);
    const std::size_t settled = after.out[0].size() - static_cast<std::size_t>(n);
    double worst = 0.0;
    for (std::size_t i = settled; i < after.out[0].size(); ++i) {
        worst = std::max(worst, std::fabs(after.out[0][i] - 0.25 * after.in[0][i - latency]));
    }
    EXPECT_LT(worst, 1e-3);
}

TEST(TierpressEngine, BandRebuildsRacingTheAudioThread) {
    const int n = 64;
    TierpressParameterTable table;
    TierpressEngine engine(n, 2, 44100, 2);
    engine.resume();
    engine.apply(table);
    const int latency = engine.latency();
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        test::NoiseSource noise(kNoiseSeed);
        std::vector<float> l(n), r(n);
        const float* in[2] = {l.data(), r.data()};
        float* out[2] = {l.data(), r.data()};
        while (!stop.load(std::memory_order_acquire)) {
            for (int i = 0; i < n; ++i) l[i] = r[i] = noise.next(0.9f);
            if (!table.isUpdating()) engine.applyFromAudio(table);
            engine.process(in, out, n, blocks.load(std::memory_order_relaxed) % 2 == 0);
            for (int i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
            engine.updateMeter(table);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    test::NoiseSource choice(kNoiseSeed);
    for (int i = 0; i < 3000; ++i) {
        table.setReal(P::kType, choice.next(1.0f) > 0.0f ? 1.0f : 0.0f);
        table.setReal(P::kBands, 1.0f + std::floor((choice.next(1.0f) + 1.0f) * 2.5f));
        engine.rebuildIfBandsChanged(table, P::kBands);
        EXPECT_EQ(engine.latency(), latency);
        if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    while (blocks.load() < 200) std::this_thread::yield();
    stop.store(true, std::memory_order_release);
    audio.join();
    EXPECT_FALSE(engine.isRebuilding());
    EXPECT_FALSE(table.isUpdating());
    engine.applyFromAudio(table);
    Runner run(engine, 2, 2);
    run.run(60 * n, {n});
    EXPECT_LT(run.deviation(0, 0, latency, 3 * latency), 1e-5);
}

}  // namespace
}  // namespace plug

#include "overdrive/OverdriveEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "overdrive/OverdriveParameters.h"

namespace plug {
namespace {

constexpr float kSentinel = -777.0f;
constexpr int kGuard = 16;

// Stereo buffers with guard samples after the frames that must stay untouched.
struct Buffers {
    explicit Buffers(int frames, float fill = 0.0f)
        : frames(frames),
          left(static_cast<std::size_t>(frames + kGuard), kSentinel),
          right(static_cast<std::size_t>(frames + kGuard), kSentinel) {
        std::fill(left.begin(), left.begin() + frames, fill);
        std::fill(right.begin(), right.begin() + frames, fill);
    }
    float* const* channels() {
        pointers[0] = left.data();
        pointers[1] = right.data();
        return pointers;
    }
    bool guardsIntact() const {
        for (int i = frames; i < frames + kGuard; ++i) {
            if (left[static_cast<std::size_t>(i)] != kSentinel || right[static_cast<std::size_t>(i)] != kSentinel) return false;
        }
        return true;
    }
    int frames;
    std::vector<float> left, right;
    float* pointers[2];
};

Buffers signal(int frames, unsigned seed) {
    Buffers b(frames);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.6f, 0.6f);
    for (int i = 0; i < frames; ++i) {
        b.left[static_cast<std::size_t>(i)] = dist(rng);
        b.right[static_cast<std::size_t>(i)] = dist(rng);
    }
    return b;
}

std::unique_ptr<OverdriveEngine> makeEngine(int chunk) {
    auto engine = std::make_unique<OverdriveEngine>(2, 2, chunk, 44100.7);
    OverdriveProcessor& p = engine->processor();
    p.setDrive(80.0f);
    p.setStyle(5.0f);
    p.setSpeaker(1.0f);
    p.setMid(4.0f);
    return engine;
}

std::vector<float> tail(const std::vector<float>& v, int from, int frames) {
    return std::vector<float>(v.begin() + from, v.begin() + from + frames);
}

TEST(OverdriveEngine, TruncatesTheRateAndKeepsItsChunkLength) {
    OverdriveEngine engine(2, 0, 1024, 44100.7);
    EXPECT_EQ(engine.processor().sampleRateHz(), 44100);
    EXPECT_EQ(engine.processor().layout(), OverdriveProcessor::Layout::Stereo);
    EXPECT_EQ(engine.maxChunkFrames(), 1024);
    EXPECT_EQ(engine.latency(), 0);
}

// Once the input has been silent for the rest length the chain rests without
// advancing any state, so how much longer the silence lasts changes nothing:
// A, silence, B gives the same B part for any silence past the rest length,
// and the rested frames are exact zeros.
TEST(OverdriveEngine, RestingThroughSilenceLeavesEveryStateAlone) {
    const int chunk = 256;
    Buffers a = signal(chunk * 3 + 17, 11), b = signal(chunk * 2, 12);

    auto render = [&](int silenceFrames, Buffers& outSilence, Buffers& outLater) {
        auto engine = makeEngine(chunk);
        Buffers outA(a.frames), silence(silenceFrames);
        engine->process(a.channels(), outA.channels(), a.frames, false);
        engine->process(silence.channels(), outSilence.channels(), silence.frames, false);
        EXPECT_TRUE(engine->isResting());
        // Accumulating over rested silence leaves the outputs as they were.
        Buffers more(chunk), kept(chunk, 0.5f);
        engine->process(more.channels(), kept.channels(), chunk, true);
        EXPECT_EQ(tail(kept.left, 0, chunk), std::vector<float>(static_cast<std::size_t>(chunk), 0.5f));
        engine->process(b.channels(), outLater.channels(), b.frames, false);
        EXPECT_FALSE(engine->isResting());
    };
    const int restFrames = makeEngine(chunk)->restAfterFrames();
    Buffers shortSilence(restFrames + chunk + 5, 0.5f), longSilence(restFrames + chunk * 9 + 100, 0.5f);
    Buffers outB(b.frames), outB2(b.frames);
    render(shortSilence.frames, shortSilence, outB);
    render(longSilence.frames, longSilence, outB2);

    EXPECT_EQ(outB2.left, outB.left);
    EXPECT_EQ(outB2.right, outB.right);
    const int rested = longSilence.frames - restFrames;
    EXPECT_EQ(tail(longSilence.left, restFrames, rested), std::vector<float>(static_cast<std::size_t>(rested), 0.0f));
    EXPECT_EQ(tail(longSilence.right, restFrames, rested), std::vector<float>(static_cast<std::size_t>(rested), 0.0f));
    EXPECT_TRUE(longSilence.guardsIntact());
}

// 10000 frames with a chunk of 1024 are nine chunks of 1024 and one of 784:
// with signal only in the last 784 frames, the first nine chunks are skipped
// whole, and the result equals a fresh engine fed those 784 frames alone.
TEST(OverdriveEngine, CutsLongBlocksIntoChunksOfItsLength) {
    Buffers block(10000);
    Buffers last = signal(784, 21);
    std::copy(last.left.begin(), last.left.begin() + 784, block.left.begin() + 9216);
    std::copy(last.right.begin(), last.right.begin() + 784, block.right.begin() + 9216);

    auto chunked = makeEngine(1024);
    Buffers out(10000);
    chunked->process(block.channels(), out.channels(), 10000, false);

    auto fresh = makeEngine(1024);
    Buffers expected(784);
    fresh->process(last.channels(), expected.channels(), 784, false);

    EXPECT_EQ(tail(out.left, 9216, 784), tail(expected.left, 0, 784));
    EXPECT_EQ(tail(out.right, 9216, 784), tail(expected.right, 0, 784));
    EXPECT_EQ(tail(out.left, 0, 9216), std::vector<float>(9216, 0.0f));
    EXPECT_TRUE(out.guardsIntact());
}

TEST(OverdriveEngine, OneLongCallEqualsManyShortCalls) {
    const int frames = 10000;
    Buffers in = signal(frames, 31);

    auto whole = makeEngine(1024);
    Buffers outWhole(frames);
    whole->process(in.channels(), outWhole.channels(), frames, false);

    auto pieces = makeEngine(1024);
    Buffers outPieces(frames);
    const int sizes[] = {1, 7, 100, 1023, 1024, 1025, 3000, 33};
    int offset = 0;
    for (int i = 0; offset < frames; ++i) {
        const int n = std::min(sizes[i % 8], frames - offset);
        float* inPtr[2] = {in.left.data() + offset, in.right.data() + offset};
        float* outPtr[2] = {outPieces.left.data() + offset, outPieces.right.data() + offset};
        pieces->process(inPtr, outPtr, n, false);
        offset += n;
    }
    EXPECT_EQ(outPieces.left, outWhole.left);
    EXPECT_EQ(outPieces.right, outWhole.right);
}

TEST(OverdriveEngine, MonoInputGivesTwoIdenticalOutputs) {
    OverdriveEngine engine(1, 2, 512, 48000.0);
    engine.processor().setDrive(100.0f);
    engine.processor().setStyle(3.0f);
    Buffers in = signal(2000, 41);
    Buffers out(2000);
    float* inputs[1] = {in.left.data()};
    engine.process(inputs, out.channels(), 2000, false);
    EXPECT_EQ(out.left, out.right);
    EXPECT_NE(out.left[100], 0.0f);
}

TEST(OverdriveEngine, MissingChannelPointersProcessNothing) {
    OverdriveEngine engine(2, 2, 512, 44100.0);
    Buffers in = signal(64, 51);
    Buffers out(64, 0.25f);
    float* inputs[2] = {in.left.data(), nullptr};
    engine.process(inputs, out.channels(), 64, false);
    EXPECT_EQ(tail(out.left, 0, 64), std::vector<float>(64, 0.25f));
    engine.process(nullptr, out.channels(), 64, false);
    engine.process(in.channels(), nullptr, 64, false);
    EXPECT_EQ(tail(out.left, 0, 64), std::vector<float>(64, 0.25f));
}

TEST(OverdriveEngine, AppliesOnlyMarkedParametersAndTakesTheirMarks) {
    OverdriveParameters store(kOverdriveParameterCount);
    for (int32_t i = 0; i < kOverdriveParameterCount; ++i) {
        const OverdriveParameterInfo& p = kOverdriveParameterInfo[i];
        store.define(i, p.defaultValue, p.min, p.max, p.step, p.unit, p.name, 1, true, 4);
    }
    OverdriveEngine engine(2, 2, 256, 44100.0);
    store.setReal(OverdriveParam::kStyle, 4.0f);
    store.setReal(OverdriveParam::kOutput, -6.0f);
    engine.applyPendingChanges(store);
    EXPECT_EQ(store.changedCount(), 0);
    EXPECT_EQ(engine.processor().style(), 4);
    EXPECT_NEAR(engine.processor().outputGain(), 0.501187f, 1e-6f);

    engine.processor().setStyle(1.0f);
    engine.applyPendingChanges(store);  // nothing marked: nothing handed over
    EXPECT_EQ(engine.processor().style(), 1);
    store.setReal(OverdriveParam::kSpeaker, 1.0f);
    engine.applyPendingChanges(store);
    EXPECT_TRUE(engine.processor().speakerOn());
    EXPECT_EQ(engine.processor().style(), 1);
}

}  // namespace
}  // namespace plug

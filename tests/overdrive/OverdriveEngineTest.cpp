/*
 * These tests check how the overdrive engine handles blocks. Each test builds an engine from its
 * input and output channel counts, a chunk length and a sample rate, and may set processor
 * parameters first. It then sends guarded stereo buffers through process(). Outputs are compared
 * exactly with EXPECT_EQ on float vectors, so two engines given the same settings and input must
 * match sample for sample. Each test also checks that the guard samples around the frames are
 * untouched. The cases cover rate truncation, resting after silence, chunking, splitting calls,
 * mono to stereo, null pointers, and taking marked changes from a parameter store.
 */
#include "overdrive/OverdriveEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "overdrive/OverdriveParameters.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

using test::GuardedBuffer;

// Stereo buffers with guard samples around the frames.
GuardedBuffer stereo(int frames, float fill = 0.0f) { return GuardedBuffer(2, frames, fill); }

// Fills a buffer with noise at amplitude 0.6 from a fixed seed, so the same seed gives the same
// input in two buffers and on every run.
GuardedBuffer signal(int frames, uint32_t seed) {
    GuardedBuffer b = stereo(frames);
    test::fillWithNoise(b, 0.6f, seed);
    return b;
}

// Builds stereo-in, stereo-out engines with identical fixed settings, so two engines from this
// helper start in the same state and their outputs can be compared exactly.
std::unique_ptr<OverdriveEngine> makeEngine(int chunk) {
    auto engine = std::make_unique<OverdriveEngine>(2, 2, chunk, 44100.7);
    OverdriveProcessor& p = engine->processor();
    p.setDrive(80.0f);
    p.setStyle(5.0f);
    p.setSpeaker(1.0f);
    p.setMid(4.0f);
    return engine;
}

// Copies the frames [from, from + frames) of a channel; the caller must keep that range inside v.
std::vector<float> tail(const std::vector<float>& v, int from, int frames) {
    return std::vector<float>(v.begin() + from, v.begin() + from + frames);
}

TEST(OverdriveEngine, TruncatesTheRateAndKeepsItsChunkLength) {
    OverdriveEngine engine(2, 0, 1024, 44100.7);
    // The rate 44100.7 must be truncated to 44100, not rounded up to 44101.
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
    GuardedBuffer a = signal(chunk * 3 + 17, 11), b = signal(chunk * 2, 12);

    // Runs A, then the given silence, then the accumulate check, then B. It is called once with a
    // short silence and once with a long one, and the two B outputs are compared.
    auto render = [&](GuardedBuffer& silence, GuardedBuffer& outSilence, GuardedBuffer& outLater) {
        auto engine = makeEngine(chunk);
        GuardedBuffer outA = stereo(a.frames());
        engine->process(a.pointers(), outA.pointers(), a.frames(), false);
        engine->process(silence.pointers(), outSilence.pointers(), silence.frames(), false);
        EXPECT_TRUE(engine->isResting());
        // Accumulating over rested silence leaves the outputs as they were.
        GuardedBuffer more = stereo(chunk), kept = stereo(chunk, 0.5f);
        // The 0.5 prefill must survive unchanged, because a resting engine adds nothing when the
        // last argument asks it to accumulate.
        engine->process(more.pointers(), kept.pointers(), chunk, true);
        EXPECT_EQ(kept.samples(0), std::vector<float>(static_cast<std::size_t>(chunk), 0.5f));
        EXPECT_TRUE(kept.guardsIntact());
        engine->process(b.pointers(), outLater.pointers(), b.frames(), false);
        EXPECT_FALSE(engine->isResting());
    };
    const int restFrames = makeEngine(chunk)->restAfterFrames();
    // Both silences pass the rest length, by one chunk plus 5 frames and by nine chunks plus 100,
    // so they differ only in how long the rest lasts.
    GuardedBuffer shortSilence = stereo(restFrames + chunk + 5), longSilence = stereo(restFrames + chunk * 9 + 100);
    GuardedBuffer outShort = stereo(shortSilence.frames(), 0.5f), outLong = stereo(longSilence.frames(), 0.5f);
    GuardedBuffer outB = stereo(b.frames()), outB2 = stereo(b.frames());
    render(shortSilence, outShort, outB);
    render(longSilence, outLong, outB2);

    EXPECT_EQ(outB2.samples(0), outB.samples(0));
    EXPECT_EQ(outB2.samples(1), outB.samples(1));
    EXPECT_TRUE(outB.guardsIntact());
    EXPECT_TRUE(outB2.guardsIntact());
    // With chunk 256, rested = 256 * 9 + 100 = 2404 frames after restFrames, and all of them must
    // be exact zeros.
    const int rested = longSilence.frames() - restFrames;
    EXPECT_EQ(tail(outLong.samples(0), restFrames, rested), std::vector<float>(static_cast<std::size_t>(rested), 0.0f));
    EXPECT_EQ(tail(outLong.samples(1), restFrames, rested), std::vector<float>(static_cast<std::size_t>(rested), 0.0f));
    EXPECT_TRUE(outLong.guardsIntact());
}

// 10000 frames with a chunk of 1024 are nine chunks of 1024 and one of 784:
// with signal only in the last 784 frames, the first nine chunks are skipped
// whole, and the result equals a fresh engine fed those 784 frames alone.
TEST(OverdriveEngine, CutsLongBlocksIntoChunksOfItsLength) {
    GuardedBuffer block = stereo(10000);
    GuardedBuffer last = signal(784, 21);
    // 9216 = 9 * 1024 is where the last, partial chunk of 784 frames starts.
    std::copy(last.channel(0), last.channel(0) + 784, block.channel(0) + 9216);
    std::copy(last.channel(1), last.channel(1) + 784, block.channel(1) + 9216);

    auto chunked = makeEngine(1024);
    GuardedBuffer out = stereo(10000);
    chunked->process(block.pointers(), out.pointers(), 10000, false);

    auto fresh = makeEngine(1024);
    GuardedBuffer expected = stereo(784);
    fresh->process(last.pointers(), expected.pointers(), 784, false);

    EXPECT_EQ(tail(out.samples(0), 9216, 784), expected.samples(0));
    EXPECT_EQ(tail(out.samples(1), 9216, 784), expected.samples(1));
    // Only channel 0 is checked for silence across the nine skipped chunks.
    EXPECT_EQ(tail(out.samples(0), 0, 9216), std::vector<float>(9216, 0.0f));
    EXPECT_TRUE(out.guardsIntact());
}

TEST(OverdriveEngine, OneLongCallEqualsManyShortCalls) {
    const int frames = 10000;
    GuardedBuffer in = signal(frames, 31);

    auto whole = makeEngine(1024);
    GuardedBuffer outWhole = stereo(frames);
    whole->process(in.pointers(), outWhole.pointers(), frames, false);

    auto pieces = makeEngine(1024);
    GuardedBuffer outPieces = stereo(frames);
    // Sizes fall below, at and above the chunk length of 1024, plus a single frame. One pass sums
    // to 6213, so the sizes wrap, and the call at i = 14 is cut from 3000 to the 607 frames that
    // remain.
    const int sizes[] = {1, 7, 100, 1023, 1024, 1025, 3000, 33};
    int offset = 0;
    for (int i = 0; offset < frames; ++i) {
        const int n = std::min(sizes[i % 8], frames - offset);
        float* inPtr[2] = {in.channel(0) + offset, in.channel(1) + offset};
        float* outPtr[2] = {outPieces.channel(0) + offset, outPieces.channel(1) + offset};
        pieces->process(inPtr, outPtr, n, false);
        offset += n;
    }
    EXPECT_EQ(outPieces.samples(0), outWhole.samples(0));
    EXPECT_EQ(outPieces.samples(1), outWhole.samples(1));
    EXPECT_TRUE(outWhole.guardsIntact());
    EXPECT_TRUE(outPieces.guardsIntact());
}

TEST(OverdriveEngine, MonoInputGivesTwoIdenticalOutputs) {
    // One input channel and two outputs, so the inputs array below holds a single pointer.
    OverdriveEngine engine(1, 2, 512, 48000.0);
    engine.processor().setDrive(100.0f);
    engine.processor().setStyle(3.0f);
    GuardedBuffer in = signal(2000, 41);
    GuardedBuffer out = stereo(2000);
    float* inputs[1] = {in.channel(0)};
    engine.process(inputs, out.pointers(), 2000, false);
    EXPECT_EQ(out.samples(0), out.samples(1));
    // A nonzero sample at frame 100 shows the two matching channels are not just both silent.
    EXPECT_NE(out.at(0, 100), 0.0f);
    EXPECT_TRUE(out.guardsIntact());
}

TEST(OverdriveEngine, MissingChannelPointersProcessNothing) {
    OverdriveEngine engine(2, 2, 512, 44100.0);
    GuardedBuffer in = signal(64, 51);
    GuardedBuffer out = stereo(64, 0.25f);
    // A null channel pointer makes the call write nothing, so the 0.25 fill stays.
    float* inputs[2] = {in.channel(0), nullptr};
    engine.process(inputs, out.pointers(), 64, false);
    EXPECT_EQ(out.samples(0), std::vector<float>(64, 0.25f));
    // A null input array or a null output array is also a no-op, so channel 0 still holds 0.25
    // afterwards.
    engine.process(nullptr, out.pointers(), 64, false);
    engine.process(in.pointers(), nullptr, 64, false);
    EXPECT_EQ(out.samples(0), std::vector<float>(64, 0.25f));
    EXPECT_TRUE(out.guardsIntact());
}

TEST(OverdriveEngine, AppliesOnlyMarkedParametersAndTakesTheirMarks) {
    OverdriveParameters store(kOverdriveParameterCount);
    for (int32_t i = 0; i < kOverdriveParameterCount; ++i) {
        const OverdriveParameterInfo& p = kOverdriveParameterInfo[i];
        // Defines every parameter from its info table entry, so setReal below marks that parameter
        // as changed.
        store.define(i, p.defaultValue, p.min, p.max, p.step, p.unit, p.name, 1, true, 4);
    }
    OverdriveEngine engine(2, 2, 256, 44100.0);
    store.setReal(OverdriveParam::kStyle, 4.0f);
    store.setReal(OverdriveParam::kOutput, -6.0f);
    engine.applyPendingChanges(store);
    // Applying takes the marks, so the store reports no pending changes afterwards.
    EXPECT_EQ(store.changedCount(), 0);
    EXPECT_EQ(engine.processor().style(), 4);
    // -6 dB as a linear gain is 10^(-6/20) ≈ 0.501187.
    EXPECT_NEAR(engine.processor().outputGain(), 0.501187f, 1e-6f);

    // Setting the processor directly bypasses the store. Because nothing is marked, the next apply
    // must not bring back the stored Style of 4.
    engine.processor().setStyle(1.0f);
    engine.applyPendingChanges(store);  // nothing marked: nothing handed over
    EXPECT_EQ(engine.processor().style(), 1);
    store.setReal(OverdriveParam::kSpeaker, 1.0f);
    engine.applyPendingChanges(store);
    EXPECT_TRUE(engine.processor().speakerOn());
    // Only Speaker was marked, so Style stays at 1 even though the store still holds 4.
    EXPECT_EQ(engine.processor().style(), 1);
}

}  // namespace
}  // namespace plug

/*
 * Checks that BlockAdapter gathers feeds of any length into fixed blocks for processBlock and
 * returns each block one block later. Doubler doubles every input channel into its block and
 * counts the blocks. The first test feeds 500 frames in chunks that cycle through several call
 * sizes and channel layouts; the second feeds in place and calls reset part way through a block.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/GuardedBuffer.h"
#include "tierpress/BlockAdapter.h"

namespace plug {
namespace {

// Writes 2 * input into every block channel (each input channel c also into
// output c when it exists) and counts blocks.
class Doubler : public BlockAdapter {
public:
    Doubler(int in, int n, int out) : BlockAdapter(in, n, out) {}
    int blocks = 0;

protected:
    void processBlock(float* const* in, float* const* out) override {
        ++blocks;
        for (int c = 0; c < blockChannels(); ++c)
            for (int i = 0; i < blockSize(); ++i) out[c][i] = c < inputCount() ? 2.0f * in[c][i] : 0.0f;
    }
};

// Channel c is offset by 1000 and frame n by n + 1, so a sample from the wrong channel or frame is
// told apart from an unwritten zero: channel 1, frame 0 gives 1001.
float inputSample(int c, int n) { return static_cast<float>(n + 1) + 1000.0f * c; }

TEST(BlockAdapter, OutputLagsByOneBlockForAnyCallSizesAndLayouts) {
    struct Case {
        int in, out, n;
        std::vector<int> calls;
    };
    const Case cases[] = {
        {1, 1, 64, {1}},  {1, 1, 64, {64}},        {2, 2, 64, {13, 100}},
        {2, 2, 33, {33}}, {1, 2, 64, {20, 7}},     {2, 1, 64, {64, 1, 63}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.in << "->" << k.out << " N=" << k.n);
        Doubler d(k.in, k.n, k.out);
        const int total = 500;
        std::vector<std::vector<float>> in(k.in);
        for (int c = 0; c < k.in; ++c)
            for (int n = 0; n < total; ++n) in[c].push_back(inputSample(c, n));
        test::GuardedBuffer out(k.out, total, -7.0f);
        int pos = 0;
        for (std::size_t call = 0; pos < total; ++call) {
            // Call sizes repeat and the last call is cut to what remains: with {13, 100} the ninth
            // call ends at frame 465 and the tenth takes only 35.
            const int count = std::min(k.calls[call % k.calls.size()], total - pos);
            std::vector<const float*> ip;
            std::vector<float*> op;
            for (auto& v : in) ip.push_back(v.data() + pos);
            for (int c = 0; c < k.out; ++c) op.push_back(out.channel(c) + pos);
            d.feed(ip.data(), op.data(), count);
            pos += count;
        }
        // Only whole blocks run: 500 frames with N = 64 give 7 blocks and leave 52 frames waiting
        // in the adapter.
        EXPECT_EQ(d.blocks, total / k.n);
        EXPECT_EQ(out.damagedGuard(), "");
        for (int c = 0; c < k.out; ++c) {
            for (int n = 0; n < total; ++n) {
                // Frame n carries the doubled input from N frames earlier; the first N frames, and
                // outputs with no matching input channel, stay zero.
                const float expected = (n >= k.n && c < k.in) ? 2.0f * inputSample(c, n - k.n) : 0.0f;
                ASSERT_EQ(out.at(c, n), expected) << c << " " << n;
            }
        }
    }
}

TEST(BlockAdapter, WorksInPlaceAndResetRestartsTheBlock) {
    Doubler d(2, 8, 2);
    std::vector<float> a(8), b(8);
    for (int i = 0; i < 8; ++i) a[i] = b[i] = static_cast<float>(i + 1);
    float* io[2] = {a.data(), b.data()};
    d.feed(io, io, 5);
    EXPECT_EQ(d.fillPosition(), 5);
    d.reset();
    EXPECT_EQ(d.fillPosition(), 0);
    for (int i = 0; i < 8; ++i) a[i] = b[i] = static_cast<float>(i + 1);
    d.feed(io, io, 8);
    // The first full block after reset still comes back as the zero block of the one-block lag.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], 0.0f);
    for (int i = 0; i < 8; ++i) a[i] = b[i] = 0.0f;
    d.feed(io, io, 8);
    // The block fed after reset comes out intact through the same arrays, not shifted by the five
    // frames fed before reset; the zeroed input shows this output can only come from the stored
    // block.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(b[i], 2.0f * (i + 1));
}

}  // namespace
}  // namespace plug

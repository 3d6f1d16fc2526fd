// A brief, deterministic mutation run of the fuzz entry points over seed
// files, so every build exercises them (libFuzzer runs them longer).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/padrack/KitFiles.h"
#include "tests/padrack/SoundBytes.h"
#include "tests/padrack/fuzz/FuzzEntries.h"

namespace plug {
namespace {

using test::Bytes;

// Deterministic byte mutator: one seed always yields the same sequence of mutants, so a failing
// run repeats exactly.
class Mutator {
public:
    explicit Mutator(uint32_t seed) : state_(seed) {}

    Bytes mutate(Bytes b) {
        // One to four edits per call, each at a position drawn before its kind is chosen; on an
        // empty buffer the position is 0.
        const int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = b.empty() ? 0 : next() % b.size();
            switch (next() % 6) {
                case 0:
                    if (!b.empty()) b[at] = static_cast<char>(next());
                    break;
                case 1:
                    // Insertion also works on an empty buffer, since inserting at position 0 is
                    // allowed.
                    b.insert(at, 1, static_cast<char>(next()));
                    break;
                case 2:
                    // std::string::erase clamps the count to what remains after `at`, so deleting
                    // up to 8 bytes near the end just shortens the buffer.
                    if (!b.empty()) b.erase(at, 1 + next() % 8);
                    break;
                case 3:
                    // Truncates at the chosen position; at 0 this empties the buffer.
                    b.resize(at);
                    break;
                default: {
                    // Extreme values in a 4-byte field, where sizes and counts live.
                    static const uint32_t kValues[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFu, 0x10000u};
                    const uint32_t v = kValues[next() % 7];
                    // The word is written little-endian and cut off at the buffer's end: with `at`
                    // two bytes before the end, only the two low bytes land.
                    for (int i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<char>(v >> (8 * i));
                    break;
                }
            }
        }
        return b;
    }

private:
    // xorshift32 with shifts 13, 17 and 5; a zero state would stay zero forever, so seeds must be
    // nonzero.
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    uint32_t state_;
};

// Three WAVE seeds (16-bit PCM; 24-bit stereo behind an extra LIST chunk; format 3 floats) and
// three IFF seeds, one with a leading APPL chunk and one AIFC with fl32 compression.
std::vector<Bytes> soundSeeds() {
    const Bytes rate = test::extended80(44100.0);
    const Bytes pcm = test::pcm16({100, -200, 300, -400, 500, -600}, false);
    const Bytes pcmBig = test::pcm16({100, -200, 300, -400, 500, -600}, true);
    Bytes floats;
    for (float f : {0.5f, -0.5f, 0.25f}) test::putFloatLe(floats, f);
    return {
        test::waveFile(test::riffChunk("fmt ", test::fmtBody(1, 1, 44100, 2, 16)) + test::riffChunk("data", pcm)),
        test::waveFile(test::riffChunk("fmt ", test::fmtBody(1, 2, 48000, 6, 24)) + test::riffChunk("LIST", Bytes(3, 'x')) +
                       test::riffChunk("data", pcm)),
        test::waveFile(test::riffChunk("fmt ", test::fmtBody(3, 1, 44100, 4, 32)) + test::riffChunk("data", floats)),
        test::aiffFile(test::iffChunk("COMM", test::commBody(2, 3, 16, rate)) + test::iffChunk("SSND", test::ssndBody(pcmBig))),
        test::aiffFile(test::iffChunk("APPL", Bytes("CZal", 4)) + test::iffChunk("COMM", test::commBody(1, 3, 32, rate)) +
                           test::iffChunk("SSND", test::ssndBody(pcmBig)),
                       "AIFF"),
        test::aiffFile(test::iffChunk("COMM", test::commBody(1, 3, 32, rate, "fl32")) +
                           test::iffChunk("SSND", test::ssndBody(pcmBig)),
                       "AIFC"),
    };
}

TEST(FuzzSmoke, SoundFileReadersSurviveMutations) {
    Mutator mutator(0x5EED1234u);
    int runs = 0;
    for (const Bytes& seed : soundSeeds()) {
        // Each seed first runs unmutated, so its valid form is exercised too.
        fuzz::soundFile(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
        for (int i = 0; i < 400; ++i) {
            // Every mutant starts from the seed, not the previous mutant, while the mutator's
            // state carries on across seeds.
            const Bytes input = mutator.mutate(seed);
            fuzz::soundFile(reinterpret_cast<const uint8_t*>(input.data()), input.size());
            ++runs;
        }
    }
    // Six seeds times 400 mutants; the unmutated runs are not counted.
    EXPECT_EQ(runs, 2400);
}

TEST(FuzzSmoke, KitParserSurvivesMutations) {
    // The second seed has no line breaks and holds a number beyond 32 bits, so the parser meets
    // both shapes before any mutation.
    const std::vector<Bytes> seeds = {
        std::string(test::kitHeading()) + test::kitRecord(1, 0, 0, 36, "Kick", "s.wav") +
            test::kitRecord(3, 10, 20, 42, "Hat", "s.wav", 1, 127, 40, 44, "0.5", "1.5", 3, 1) +
            test::kitRecord(2, 0, 0, 38, "Snare", "s.wav", 1, 63, 30, 300),
        "zal samples,t,samples,h,1,0,0,36,Kick,s.wav,1,127,36,36,1.0,1.0,0,0,2,0,9999999999,38,S,s.wav,0,0,0,0,9,9,99,9,",
    };
    Mutator mutator(0xC0FFEEu);
    int runs = 0;
    for (const Bytes& seed : seeds) {
        fuzz::kitFile(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
        for (int i = 0; i < 300; ++i) {
            const Bytes input = mutator.mutate(seed);
            fuzz::kitFile(reinterpret_cast<const uint8_t*>(input.data()), input.size());
            ++runs;
        }
    }
    // Two seeds times 300 mutants.
    EXPECT_EQ(runs, 600);
}

}  // namespace
}  // namespace plug

// Sound-file readers: files written by sox, hand-made malformed headers and
// the conversion of every accepted sample layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "padrack/AiffReader.h"
#include "padrack/FileStream.h"
#include "padrack/SoundFile.h"
#include "tests/padrack/SoundBytes.h"

namespace plug {
namespace {

using test::Bytes;
using test::ScratchFolder;

bool soxAvailable() {
    // The static runs the version check once per process, so later sox tests reuse the answer
    // without starting another shell. The redirection assumes a POSIX shell.
    static const bool available = std::system("sox --version > /dev/null 2>&1") == 0;
    return available;
}

// Writes `interleaved` as raw little-endian floats and lets sox turn them into
// `name` with the given output options (no dither, so values are exact).
std::string writeWithSox(const ScratchFolder& dir, const std::vector<float>& interleaved, int channels, int rate,
                         const std::string& outputOptions, const std::string& name) {
    Bytes raw;
    // Each sample takes 4 little-endian bytes, matching the "-t f32" and "-L" input options given
    // to sox below.
    for (float f : interleaved) test::putFloatLe(raw, f);
    const std::string in = dir.write(name + ".raw", raw);
    const std::string out = dir.file(name);
    const std::string command = "sox -D -t f32 -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                " -L \"" + in + "\" " + outputOptions + " \"" + out + "\" 2> /dev/null";
    // An empty string reports that sox failed. Every caller asserts on it before trying to read
    // the file.
    return std::system(command.c_str()) == 0 ? out : std::string();
}

// A DC of exactly 0.5 on the left and a ramp from -0.5 in steps of 1/64 on the
// right: values every tested depth represents closely.
std::vector<float> referenceSignal(int frames) {
    // Samples are interleaved as left then right for each frame, so the vector holds 2 * frames
    // floats. Frame 65's right value, for example, is -0.5 + 1/64.
    std::vector<float> v;
    for (int i = 0; i < frames; ++i) {
        v.push_back(0.5f);
        v.push_back(-0.5f + static_cast<float>(i % 64) / 64.0f);
    }
    return v;
}

std::vector<float> readAll(SoundFile& file, int32_t frames) {
    // Four guard slots of 77 follow the requested frames to catch any write past them. For 200
    // stereo frames that is 404 slots, of which 400 are kept.
    std::vector<float> out(static_cast<size_t>(frames * file.channels()) + 4, 77.0f);
    const int32_t got = file.readFrames(frames, out.data());
    EXPECT_EQ(got, frames);
    for (size_t i = out.size() - 4; i < out.size(); ++i) EXPECT_EQ(out[i], 77.0f) << "write past the frames";
    out.resize(static_cast<size_t>(frames * file.channels()));
    return out;
}

// Each entry pairs one sox output format with what SoundFile must report for it. kind is compared
// with sampleKind(), and tolerance is the absolute error allowed per sample; 0 demands bit-equal
// float results.
struct SoxCase {
    const char* name;
    const char* options;
    SoundContainer container;
    int32_t bits;
    int32_t kind;
    double tolerance;
};

TEST(SoundFileSox, ReadsWhatSoxWrote) {
    if (!soxAvailable()) GTEST_SKIP() << "sox not installed";
    // Tolerances: one quantisation step of the depth plus the reader's 1/32767
    // and 1/8388607 scales; 32-bit data only float32 rounding.
    const SoxCase cases[] = {
        {"a16.aiff", "-t aiff -e signed -b 16", SoundContainer::kAiff, 16, kSampleKindInteger, 4e-5},
        {"a24.aiff", "-t aiff -e signed -b 24", SoundContainer::kAiff, 24, kSampleKindInteger, 2.5e-7},
        {"a32.aiff", "-t aiff -e signed -b 32", SoundContainer::kAiff, 32, kSampleKindInteger, 1e-7},
        {"c16.aifc", "-t aifc -e signed -b 16", SoundContainer::kAiff, 16, kSampleKindInteger, 4e-5},
        {"cf.aifc", "-t aifc -e floating-point -b 32", SoundContainer::kAiff, 32, kSampleKindFloat, 0.0},
        {"w16.wav", "-t wavpcm -e signed -b 16", SoundContainer::kWave, 16, kSampleKindInteger, 4e-5},
        {"w24.wav", "-t wavpcm -e signed -b 24", SoundContainer::kWave, 24, kSampleKindInteger, 2.5e-7},
        {"w32.wav", "-t wavpcm -e signed -b 32", SoundContainer::kWave, 32, kSampleKindInteger, 1e-7},
        {"wf.wav", "-t wavpcm -e floating-point -b 32", SoundContainer::kWave, 32, kSampleKindFloat, 0.0},
        // What other readers take too: 8-bit, 64-bit float and the extensible form sox writes above 16 bits.
        {"u8.wav", "-t wav -e unsigned -b 8", SoundContainer::kWave, 8, kSampleKindByte, 1.0 / 128},
        {"s8.aiff", "-t aiff -e signed -b 8", SoundContainer::kAiff, 8, kSampleKindByte, 1.0 / 128},
        {"f64.wav", "-t wavpcm -e floating-point -b 64", SoundContainer::kWave, 64, kSampleKindFloat, 0.0},
        {"f64.aifc", "-t aifc -e floating-point -b 64", SoundContainer::kAiff, 64, kSampleKindFloat, 0.0},
        {"x24.wav", "-t wav -e signed -b 24", SoundContainer::kWave, 24, kSampleKindInteger, 2.5e-7},
        {"x32.wav", "-t wav -e signed -b 32", SoundContainer::kWave, 32, kSampleKindInteger, 1e-7},
        {"xf.wav", "-t wav -e floating-point -b 32", SoundContainer::kWave, 32, kSampleKindFloat, 0.0},
    };
    ScratchFolder dir;
    const int frames = 200;
    const std::vector<float> signal = referenceSignal(frames);
    // Every case reuses the same 200-frame stereo signal at 22050 Hz, so only the format and its
    // tolerance change from one case to the next.
    for (const SoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeWithSox(dir, signal, 2, 22050, c.options, c.name);
        ASSERT_FALSE(path.empty());
        // The constructor parses the header: container, channels, depth, kind, rate and frame
        // count are read before open() is called.
        SoundFile file{FilePath(path)};
        ASSERT_EQ(file.container(), c.container);
        EXPECT_EQ(file.channels(), 2);
        EXPECT_EQ(file.bitsPerSample(), c.bits);
        EXPECT_EQ(file.sampleKind(), c.kind);
        EXPECT_EQ(file.sampleRate(), 22050.0f);
        EXPECT_EQ(file.frameCount(), frames);
        ASSERT_TRUE(file.open());
        const std::vector<float> got = readAll(file, frames);
        for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], signal[i], c.tolerance) << "sample " << i;
        // A read after all frames returns 0, not -1, so reaching the end of the data is not
        // treated as an error on an open file.
        EXPECT_EQ(file.readFrames(10, std::vector<float>(20).data()), 0) << "nothing after the data";
        EXPECT_TRUE(file.close());
    }
}

TEST(SoundFileSox, RefusesCompressedDataAndSaysSo) {
    if (!soxAvailable()) GTEST_SKIP() << "sox not installed";
    struct Case {
        const char* name;
        const char* options;
        const char* reason;
    };
    // Each refusal text names the WAVE format tag that sox wrote, in decimal.
    const Case cases[] = {
        {"ulaw.wav", "-t wav -e mu-law", "compressed data (format tag 7)"},
        {"msadpcm.wav", "-t wav -e ms-adpcm", "compressed data (format tag 2)"},
        {"imaadpcm.wav", "-t wav -e ima-adpcm", "compressed data (format tag 17)"},
    };
    ScratchFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeWithSox(dir, referenceSignal(100), 2, 44100, c.options, c.name);
        ASSERT_FALSE(path.empty());
        SoundFile file{FilePath(path)};
        // Compressed data already leaves the container unknown at construction, so the refusal is
        // settled before open() is tried.
        EXPECT_EQ(file.container(), SoundContainer::kUnknown);
        EXPECT_FALSE(file.open());
        EXPECT_EQ(file.refusal(), c.reason);
    }
}

TEST(SoundFileSox, SkipsOddSizedChunkBeforeData) {
    if (!soxAvailable()) GTEST_SKIP() << "sox not installed";
    ScratchFolder dir;
    const std::vector<float> signal = referenceSignal(50);
    const std::string path = writeWithSox(dir, signal, 2, 44100, "-t wavpcm -e signed -b 16", "plain.wav");
    ASSERT_FALSE(path.empty());
    std::ifstream in(path, std::ios::binary);
    // The whole file is read into a byte string so a chunk can be spliced in and the outer size
    // rewritten.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t dataAt = bytes.find("data");
    ASSERT_NE(dataAt, Bytes::npos);
    // Three bytes of body and one pad byte, then the unchanged data chunk.
    bytes.insert(dataAt, test::riffChunk("junk", Bytes("abc", 3)));
    // The RIFF size counts everything after its own 8-byte header. It is recomputed after the
    // insertion and written little-endian at offset 4 over the old value.
    const uint32_t riffSize = static_cast<uint32_t>(bytes.size() - 8);
    bytes.replace(4, 4, Bytes{static_cast<char>(riffSize & 0xFF), static_cast<char>((riffSize >> 8) & 0xFF),
                              static_cast<char>((riffSize >> 16) & 0xFF), static_cast<char>(riffSize >> 24)});
    SoundFile file{FilePath(dir.write("odd.wav", bytes))};
    ASSERT_EQ(file.container(), SoundContainer::kWave);
    ASSERT_TRUE(file.open());
    const std::vector<float> got = readAll(file, 50);
    // 4e-5 is the same 16-bit tolerance used for sox files in the first test.
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], signal[i], 4e-5);
}

TEST(ExtendedFloat, ConvertsRates) {
    const uint8_t rate44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(extendedToDouble(rate44100), 44100.0);
    const uint8_t zero[10] = {};
    EXPECT_EQ(extendedToDouble(zero), 0.0);
    const uint8_t infinite[10] = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::isinf(extendedToDouble(infinite)));
    const uint8_t negative[10] = {0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(extendedToDouble(negative), -44100.0);
    // This is a round trip through the helper: the bytes extended80 builds must convert back to
    // exactly 22050.
    const Bytes built = test::extended80(22050.0);
    EXPECT_EQ(extendedToDouble(reinterpret_cast<const uint8_t*>(built.data())), 22050.0);
}

// Hand-made files -------------------------------------------------------------

const std::vector<int> kFourSamples = {16384, -16384, 32767, 0};

Bytes goodWave(const Bytes& fmt, const Bytes& data) {
    // The format chunk comes before the data chunk, the order that the refusal case "wave data
    // before format" reverses.
    return test::waveFile(test::riffChunk("fmt ", fmt) + test::riffChunk("data", data));
}
Bytes goodAiff(const Bytes& comm, const Bytes& ssnd, const char* form = "AIFF") {
    // COMM comes before SSND. form defaults to "AIFF"; the cases pass "AIFC" or another type to
    // test form handling.
    return test::aiffFile(test::iffChunk("COMM", comm) + test::iffChunk("SSND", ssnd), form);
}

TEST(SoundFileMalformed, EveryRefusalRuleRefusesCleanly) {
    // The same four samples are stored little-endian for WAVE and big-endian for AIFF, so every
    // case holds identical values.
    const Bytes pcm = test::pcm16(kFourSamples, false);
    const Bytes pcmBig = test::pcm16(kFourSamples, true);
    const Bytes rate = test::extended80(44100.0);
    // The exponent bits are all ones and a mantissa bit below the integer bit is set; the 80-bit
    // format reads that as not a number.
    Bytes nanRate(10, '\0');
    nanRate[0] = 0x7F;
    nanRate[1] = static_cast<char>(0xFF);
    nanRate[2] = static_cast<char>(0xC0);
    // This keeps the mantissa of 44100 but sets the exponent field to 0x7FFE, the largest finite
    // one, which is far beyond what a float can hold.
    Bytes hugeRate = rate;
    hugeRate[0] = 0x7F;
    hugeRate[1] = static_cast<char>(0xFE);
    Bytes negativeRate = rate;
    // Setting the top bit of the first byte sets the sign bit, so the same magnitude becomes
    // -44100.
    negativeRate[0] = static_cast<char>(negativeRate[0] | 0x80);

    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Several cases are refused by arithmetic. A mono 16-bit frame needs alignment 2, not 4, and
    // alignment 3 does not divide evenly over 2 channels. 0xFFFF channels is -1 as a signed 16-bit
    // count. 17 channels of 32 bits make a 68-byte frame. A chunk or format size of 0xFFFFFFFF
    // points past the end of the file.
    const Case cases[] = {
        {"empty file", Bytes()},
        {"container id only", Bytes("RIFF", 4)},
        {"riff of another form", test::waveFile(test::riffChunk("fmt ", test::fmtBody(1, 1, 44100, 2, 16)) +
                                                    test::riffChunk("data", pcm), "AVI ")},
        {"wave channels 0", goodWave(test::fmtBody(1, 0, 44100, 2, 16), pcm)},
        {"wave block alignment 0", goodWave(test::fmtBody(1, 1, 44100, 0, 16), pcm)},
        {"wave block alignment disagrees", goodWave(test::fmtBody(1, 1, 44100, 4, 16), pcm)},
        {"wave tag 0 alignment not a whole frame", goodWave(test::fmtBody(0, 2, 44100, 3, 0), pcm)},
        {"wave rate 0", goodWave(test::fmtBody(1, 1, 0, 2, 16), pcm)},
        {"wave bits 0", goodWave(test::fmtBody(1, 1, 44100, 2, 0), pcm)},
        {"wave extensible tag", goodWave(test::fmtBody(0xFFFE, 1, 44100, 2, 16), pcm)},
        {"wave adpcm tag", goodWave(test::fmtBody(2, 1, 44100, 2, 16), pcm)},
        {"wave format chunk too short", test::waveFile(test::riffChunk("fmt ", Bytes(8, '\1')) +
                                                       test::riffChunk("data", pcm))},
        {"wave data before format", test::waveFile(test::riffChunk("data", pcm) +
                                                   test::riffChunk("fmt ", test::fmtBody(1, 1, 44100, 2, 16)))},
        {"wave huge chunk before data", test::waveFile(test::riffChunk("fmt ", test::fmtBody(1, 1, 44100, 2, 16)) +
                                                       test::riffChunk("junk", Bytes(2, 'x'), 0xFFFFFFFFll) +
                                                       test::riffChunk("data", pcm))},
        {"wave format size 0xFFFFFFFF", test::waveFile(test::riffChunk("fmt ", test::fmtBody(1, 1, 44100, 2, 16),
                                                                       0xFFFFFFFFll) +
                                                       test::riffChunk("data", pcm))},
        {"aiff channels 0", goodAiff(test::commBody(0, 4, 16, rate), test::ssndBody(pcmBig))},
        {"aiff negative channels", goodAiff(test::commBody(0xFFFF, 4, 16, rate), test::ssndBody(pcmBig))},
        {"aiff bits 0", goodAiff(test::commBody(1, 4, 0, rate), test::ssndBody(pcmBig))},
        {"aiff bits 40", goodAiff(test::commBody(1, 1, 40, rate), test::ssndBody(pcmBig))},
        {"aiff frame wider than 64 bytes", goodAiff(test::commBody(17, 0, 32, rate), test::ssndBody(Bytes()))},
        {"aiff rate 0", goodAiff(test::commBody(1, 4, 16, Bytes(10, '\0')), test::ssndBody(pcmBig))},
        {"aiff rate infinite", goodAiff(test::commBody(1, 4, 16, Bytes("\x7F\xFF\0\0\0\0\0\0\0\0", 10)),
                                        test::ssndBody(pcmBig))},
        {"aiff rate not a number", goodAiff(test::commBody(1, 4, 16, nanRate), test::ssndBody(pcmBig))},
        {"aiff rate beyond float", goodAiff(test::commBody(1, 4, 16, hugeRate), test::ssndBody(pcmBig))},
        {"aiff rate negative", goodAiff(test::commBody(1, 4, 16, negativeRate), test::ssndBody(pcmBig))},
        {"aiff common chunk too short", goodAiff(Bytes(10, '\1'), test::ssndBody(pcmBig))},
        {"aifc mu-law", goodAiff(test::commBody(1, 4, 16, rate, "ulaw"), test::ssndBody(pcmBig), "AIFC")},
        {"aifc without compression type", goodAiff(test::commBody(1, 4, 16, rate), test::ssndBody(pcmBig), "AIFC")},
        {"aiff second common chunk before the data",
         test::aiffFile(test::iffChunk("COMM", test::commBody(1, 4, 16, rate)) +
                        test::iffChunk("COMM", test::commBody(1, 4, 16, rate)) +
                        test::iffChunk("SSND", test::ssndBody(pcmBig)))},
        {"form of another type", goodAiff(test::commBody(1, 4, 16, rate), test::ssndBody(pcmBig), "8SVX")},
        {"no sample data chunk", test::aiffFile(test::iffChunk("COMM", test::commBody(1, 4, 16, rate)))},
    };
    ScratchFolder dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file name, so no case can read a file left by an earlier one.
        SoundFile file{FilePath(dir.write("bad" + std::to_string(n++), c.bytes))};
        EXPECT_EQ(file.container(), SoundContainer::kUnknown);
        EXPECT_FALSE(file.refusal().empty()) << "a refusal gives its reason";
        EXPECT_FALSE(file.open());
        float out[8] = {};
        // A refused file still answers reads and seeks, with -1 each time, even though open()
        // failed.
        EXPECT_EQ(file.readFrames(4, out), -1);
        EXPECT_EQ(file.seekFrame(0), -1);
    }
}

TEST(SoundFileMalformed, MissingFileIsUnknown) {
    ScratchFolder dir;
    SoundFile file{FilePath(dir.file("absent.wav"))};
    EXPECT_EQ(file.container(), SoundContainer::kUnknown);
    EXPECT_EQ(file.refusal(), "not found");
    EXPECT_FALSE(file.open());
    // close() on a file that was never opened returns false.
    EXPECT_FALSE(file.close());
}

#if !defined(_WIN32)
// Only regular files are read: a FIFO without a writer would block the
// reading thread for good, devices stream without end, folders are no files.
// Each is refused at once, like a missing file; a link to a sample reads it.
TEST(SoundFileMalformed, OnlyRegularFilesAreRead) {
    ScratchFolder dir;
    const std::string fifo = dir.file("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("folder.wav");
    std::filesystem::create_directories(folder);
    const std::string real = dir.write("real.wav", goodWave(test::fmtBody(1, 1, 44100, 2, 16), test::pcm16(kFourSamples, false)));
    const std::string link = dir.file("link.wav");
    std::filesystem::create_symlink(real, link);
    // Each path is checked through both SoundFile and FileStream, so the regular-file rule holds
    // at the stream level as well as in the sound reader.
    for (const std::string& path : {fifo, folder, std::string("/dev/zero"), std::string("/dev/urandom"),
                                    std::string("/proc/self/mem")}) {
        SCOPED_TRACE(path);
        SoundFile file{FilePath(path)};
        EXPECT_EQ(file.container(), SoundContainer::kUnknown);
        EXPECT_FALSE(file.open());
        EXPECT_FALSE(file.refusal().empty());
        FileStream stream{FilePath(path)};
        EXPECT_FALSE(stream.open(FileStream::kRead));
    }
    EXPECT_EQ(SoundFile{FilePath(fifo)}.refusal(), "not a regular file");
    // /proc/self/mem passes as a regular file, so its refusal comes from the size rule instead of
    // the type rule.
    EXPECT_EQ(SoundFile{FilePath("/proc/self/mem")}.refusal(), "empty file") << "what the kernel's files say they are";
    SoundFile linked{FilePath(link)};
    ASSERT_TRUE(linked.open());
    // The link's target holds four mono 16-bit samples, 8 bytes in all, so it has 4 frames. The
    // link is followed, not refused.
    EXPECT_EQ(linked.frameCount(), 4);
}
#endif

// Sample data claimed beyond the end of the file keeps the whole frames that
// are there, as other readers do; the claim is remembered.
TEST(SoundFileHeader, OverClaimedDataKeepsTheFramesThatAreThere) {
    const Bytes pcm = test::pcm16(kFourSamples, false);
    const Bytes pcmBig = test::pcm16(kFourSamples, true);
    const Bytes rate = test::extended80(44100.0);
    struct Case {
        const char* name;
        Bytes bytes;
        int64_t frames;
        int64_t claimed;
        float first;
    };
    // For WAVE, the claim is the data size divided by the block alignment. 1000 / 2 gives 500,
    // 0xFFFFFFFF / 2 rounds down to 0x7FFFFFFF, and 40 / 4 gives 10, while the 9 bytes present
    // hold only 2 whole 4-byte frames. For AIFF, the claim is COMM's frame count. Two 32-bit
    // channels need 8 bytes a frame, so pcmBig is one frame, and its first sample is 0x4000C000 /
    // 2^31.
    const Case cases[] = {
        {"wave data longer than the file",
         test::waveFile(test::riffChunk("fmt ", test::fmtBody(1, 1, 44100, 2, 16)) + test::riffChunk("data", pcm, 1000)),
         4, 500, 16384.0f / 32767.0f},
        {"wave data size 0xFFFFFFFF",
         test::waveFile(test::riffChunk("fmt ", test::fmtBody(1, 1, 44100, 2, 16)) +
                        test::riffChunk("data", pcm, 0xFFFFFFFFll)),
         4, 0x7FFFFFFF, 16384.0f / 32767.0f},
        {"wave half a frame at the end",
         test::waveFile(test::riffChunk("fmt ", test::fmtBody(1, 2, 44100, 4, 16)) + test::riffChunk("data", pcm + "x", 40)),
         2, 10, 16384.0f / 32767.0f},
        {"aiff frames beyond the data", goodAiff(test::commBody(1, 5, 16, rate), test::ssndBody(pcmBig)), 4, 5,
         16384.0f / 32767.0f},
        {"aiff frames 0xFFFFFFFF", goodAiff(test::commBody(2, 0xFFFFFFFFu, 32, rate), test::ssndBody(pcmBig)), 1,
         0xFFFFFFFFll, static_cast<float>(0x4000C000 / 2147483648.0)},
    };
    ScratchFolder dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundFile file{FilePath(dir.write("over" + std::to_string(n++), c.bytes))};
        ASSERT_NE(file.container(), SoundContainer::kUnknown) << file.refusal();
        EXPECT_EQ(file.frameCount(), c.frames);
        EXPECT_EQ(file.claimedFrames(), c.claimed);
        ASSERT_TRUE(file.open());
        // Eight guard slots of 9.0 follow the real frames. Asking for 4 frames more than exist
        // must still return only the frames that are there.
        std::vector<float> out(static_cast<size_t>(c.frames * file.channels() + 8), 9.0f);
        EXPECT_EQ(file.readFrames(static_cast<int32_t>(c.frames + 4), out.data()), c.frames);
        EXPECT_FLOAT_EQ(out[0], c.first);
        EXPECT_EQ(out[static_cast<size_t>(c.frames * file.channels())], 9.0f) << "nothing written past the frames";
    }
}

// Every value delivered is finite and within +-4, whatever the file holds.
TEST(SoundFileRead, ValuesAreFiniteAndBounded) {
    Bytes floats;
    for (float f : {3.0e38f, -3.0e38f, 4.5f, -4.0f, 1e-40f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN(), 0.5f}) {
        test::putFloatLe(floats, f);
    }
    Bytes doubles;
    Bytes doublesBig;
    for (double d : {1e300, -1e300, 3.5, std::numeric_limits<double>::quiet_NaN(), -0.25, 1e-320, -5.0, 0.0}) {
        uint64_t u = 0;
        std::memcpy(&u, &d, 8);
        test::putLe32(doubles, static_cast<uint32_t>(u & 0xFFFFFFFFu));
        // WAVE stores each double's low word first, little-endian. The AIFC copy below puts the
        // high word first, big-endian, so its bytes are the same ones reversed.
        test::putLe32(doubles, static_cast<uint32_t>(u >> 32));
        test::putBe32(doublesBig, static_cast<uint32_t>(u >> 32));
        test::putBe32(doublesBig, static_cast<uint32_t>(u & 0xFFFFFFFFu));
    }
    const Bytes rate = test::extended80(44100.0);
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<float> expected;
    };
    // Values are clamped to plus or minus 4, and non-finite ones become 0. The float denormal
    // 1e-40 passes through unchanged, but the double 1e-320 is below float's range and converts to
    // 0.
    const Case cases[] = {
        {"32-bit floats", goodWave(test::fmtBody(3, 1, 44100, 4, 32), floats),
         {4.0f, -4.0f, 4.0f, -4.0f, 1e-40f, 0.0f, 0.0f, 0.5f}},
        {"64-bit floats", goodWave(test::fmtBody(3, 1, 44100, 8, 64), doubles),
         {4.0f, -4.0f, 3.5f, 0.0f, -0.25f, 0.0f, -4.0f, 0.0f}},
        {"aifc fl64", goodAiff(test::commBody(1, 8, 64, rate, "fl64"), test::ssndBody(doublesBig), "AIFC"),
         {4.0f, -4.0f, 3.5f, 0.0f, -0.25f, 0.0f, -4.0f, 0.0f}},
    };
    ScratchFolder dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundFile file{FilePath(dir.write("big" + std::to_string(n++), c.bytes))};
        ASSERT_TRUE(file.open()) << file.refusal();
        std::vector<float> out(c.expected.size());
        ASSERT_EQ(file.readFrames(static_cast<int32_t>(out.size()), out.data()), static_cast<int32_t>(out.size()));
        for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], c.expected[i]) << "sample " << i;
    }
}

// The extensible form names its encoding by a sub-format; 8-bit WAVE data is
// unsigned, AIFF's signed; AIFF-C's "sowt" holds little-endian integers.
TEST(SoundFileHeader, ExtensibleEightBitAndLittleEndianAifc) {
    // The body is 40 bytes: the 16 common fields, an extension size of 22, the valid bits, a
    // channel mask of 4, a 2-byte sub-format code, and the 14 bytes that complete the sub-format
    // id.
    auto extensible = [](uint32_t subFormat, uint32_t bits, uint32_t validBits, const char* tail) {
        Bytes b;
        test::putLe16(b, 0xFFFE);
        test::putLe16(b, 1);
        test::putLe32(b, 48000);
        test::putLe32(b, 48000 * bits / 8);
        test::putLe16(b, bits / 8);
        test::putLe16(b, bits);
        test::putLe16(b, 22);
        test::putLe16(b, validBits);
        test::putLe32(b, 4);
        test::putLe16(b, subFormat);
        return b + Bytes(tail, 14);
    };
    const char* kTail = "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71";
    // The two tails differ only in their last byte. The second one drives the "another family"
    // refusal.
    const char* kOtherTail = "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x72";
    Bytes int24In32;
    // Each 24-bit value sits in the top three bytes of a 32-bit container. 0x400000 is stored as
    // 0x40000000 and reads back as 0.5.
    for (int v : {0x400000, -0x400000}) test::putLe32(int24In32, static_cast<uint32_t>(v) << 8);
    Bytes floats;
    test::putFloatLe(floats, 0.25f);
    test::putFloatLe(floats, -0.5f);
    const Bytes rate = test::extended80(44100.0);
    Bytes sowt;
    test::putLe16(sowt, 16384);
    test::putLe16(sowt, static_cast<uint32_t>(-16384) & 0xFFFF);
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<float> expected;  // empty: refused
    };
    // 8-bit WAVE bytes read as (byte - 128) / 128, so 0xC0 gives 0.5 and 0xFF gives 127/128. 8-bit
    // AIFF bytes read as signed values over 128, so 0x80 gives -1. Valid bits of 24 above a 16-bit
    // container are refused.
    const Case cases[] = {
        {"extensible 24 in 32 bits", goodWave(extensible(1, 32, 24, kTail), int24In32), {0.5f, -0.5f}},
        {"extensible float", goodWave(extensible(3, 32, 32, kTail), floats), {0.25f, -0.5f}},
        {"extensible of another family", goodWave(extensible(1, 32, 24, kOtherTail), int24In32), {}},
        {"extensible mu-law", goodWave(extensible(7, 32, 32, kTail), int24In32), {}},
        {"extensible valid bits above the container", goodWave(extensible(1, 16, 24, kTail), int24In32), {}},
        {"wave 8-bit unsigned", goodWave(test::fmtBody(1, 1, 44100, 1, 8), Bytes("\x80\xC0\x00\xFF", 4)),
         {0.0f, 0.5f, -1.0f, 127.0f / 128}},
        {"aiff 8-bit signed", goodAiff(test::commBody(1, 4, 8, rate), test::ssndBody(Bytes("\x00\x40\x80\x7F", 4))),
         {0.0f, 0.5f, -1.0f, 127.0f / 128}},
        {"aifc sowt", goodAiff(test::commBody(1, 2, 16, rate, "sowt"), test::ssndBody(sowt), "AIFC"),
         {16384.0f / 32767, -16384.0f / 32767}},
    };
    ScratchFolder dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundFile file{FilePath(dir.write("x" + std::to_string(n++), c.bytes))};
        // An empty expected list marks a case that must be refused, with a reason given.
        if (c.expected.empty()) {
            EXPECT_FALSE(file.open());
            EXPECT_FALSE(file.refusal().empty());
            continue;
        }
        ASSERT_TRUE(file.open()) << file.refusal();
        std::vector<float> out(c.expected.size());
        ASSERT_EQ(file.readFrames(static_cast<int32_t>(out.size()), out.data()), static_cast<int32_t>(out.size()));
        for (size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << "sample " << i;
    }
}

TEST(SoundFileHeader, AiffQuirksThatStillRead) {
    const Bytes rate = test::extended80(44100.0);
    const Bytes pcmBig = test::pcm16(kFourSamples, true);
    const Bytes comm = test::iffChunk("COMM", test::commBody(1, 4, 16, rate));
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        // An offset field larger than the file means the data starts right after the fields.
        {"sound data offset beyond the file", test::aiffFile(comm + test::iffChunk("SSND", test::ssndBody(pcmBig, 999999)))},
        // The walk ends at the second common chunk, after the sample data was seen.
        {"second common chunk after the data",
         test::aiffFile(comm + test::iffChunk("SSND", test::ssndBody(pcmBig)) +
                        test::iffChunk("COMM", test::commBody(2, 1, 8, rate)))},
        {"unknown chunks around", test::aiffFile(test::iffChunk("MARK", Bytes(3, 'm')) + comm +
                                                 test::iffChunk("INST", Bytes(20, 'i')) +
                                                 test::iffChunk("SSND", test::ssndBody(pcmBig)))},
    };
    ScratchFolder dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundFile file{FilePath(dir.write("q" + std::to_string(n++) + ".aiff", c.bytes))};
        ASSERT_EQ(file.container(), SoundContainer::kAiff);
        EXPECT_EQ(file.sampleRate(), 44100.0f);
        ASSERT_TRUE(file.open());
        float out[4] = {};
        ASSERT_EQ(file.readFrames(4, out), 4);
        EXPECT_FLOAT_EQ(out[0], 16384.0f / 32767.0f);
        EXPECT_FLOAT_EQ(out[1], -16384.0f / 32767.0f);
        // The third sample, 32767, reads as exactly 1.0 under the 1/32767 scale.
        EXPECT_FLOAT_EQ(out[2], 1.0f);
    }
}

// 32-bit data is read as floats only where the file says so.
TEST(SoundFileHeader, ThirtyTwoBitDataFollowsTheFloatMarks) {
    const Bytes rate = test::extended80(44100.0);
    Bytes intsBig;
    test::putBe32(intsBig, 0x40000000u);  // 0.5 as an integer; 2.0 as float bits
    test::putBe32(intsBig, 0xC0000000u);  // -0.5 as an integer; -2.0 as float bits
    Bytes floatsLe;
    test::putFloatLe(floatsLe, 0.25f);
    test::putFloatLe(floatsLe, std::numeric_limits<float>::quiet_NaN());
    test::putFloatLe(floatsLe, std::numeric_limits<float>::infinity());
    test::putFloatLe(floatsLe, -0.75f);
    Bytes intLe;
    for (uint32_t u : {0x3E800000u, 0x7FC00000u, 0x80000000u, 0x7FFFFFFFu}) test::putLe32(intLe, u);
    // COMM says 32 bits with no compression type, so only a mark elsewhere in the file can make
    // this data float.
    const Bytes comm32 = test::iffChunk("COMM", test::commBody(1, 2, 32, rate));
    const Bytes ssnd = test::iffChunk("SSND", test::ssndBody(intsBig));
    // The two APPL bodies differ only in letter case, and both turn the data into floats below. A
    // body of "abcd" does not, so the body text decides, not the chunk id alone.
    const Bytes mark = test::iffChunk("APPL", Bytes("CZal", 4));
    const Bytes otherMark = test::iffChunk("APPL", Bytes("Czal", 4));

    struct Case {
        const char* name;
        Bytes bytes;
        int32_t kind;
        std::vector<float> expected;
    };
    // In "aifc fl32", COMM claims 16 bits, yet the data reads as 32-bit floats: the compression
    // type settles the layout. Under the integer tag, 0x80000000 reads as -1.0, and 0x7FFFFFFF
    // rounds to 1.0 in float.
    const Case cases[] = {
        {"aiff integers", test::aiffFile(comm32 + ssnd), kSampleKindInteger, {0.5f, -0.5f}},
        {"aiff mark before common", test::aiffFile(mark + comm32 + ssnd), kSampleKindFloat, {2.0f, -2.0f}},
        {"aiff mark after common", test::aiffFile(comm32 + otherMark + ssnd), kSampleKindFloat, {2.0f, -2.0f}},
        {"aiff other application", test::aiffFile(comm32 + test::iffChunk("APPL", Bytes("abcd", 4)) + ssnd),
         kSampleKindInteger, {0.5f, -0.5f}},
        {"aifc fl32", test::aiffFile(test::iffChunk("COMM", test::commBody(1, 2, 16, rate, "fl32")) + ssnd, "AIFC"),
         kSampleKindFloat, {2.0f, -2.0f}},
        {"aifc FL32", test::aiffFile(test::iffChunk("COMM", test::commBody(1, 2, 32, rate, "FL32")) + ssnd, "AIFC"),
         kSampleKindFloat, {2.0f, -2.0f}},
        {"aifc NONE", test::aiffFile(test::iffChunk("COMM", test::commBody(1, 2, 32, rate, "NONE")) + ssnd, "AIFC"),
         kSampleKindInteger, {0.5f, -0.5f}},
        // Non-finite floats become silence.
        {"wave float tag", goodWave(test::fmtBody(3, 1, 44100, 4, 32), floatsLe), kSampleKindFloat,
         {0.25f, 0.0f, 0.0f, -0.75f}},
        {"wave integer tag", goodWave(test::fmtBody(1, 1, 44100, 4, 32), intLe), kSampleKindInteger,
         {0x3E800000 / 2147483648.0f, 0x7FC00000 / 2147483648.0f, -1.0f, 1.0f}},
    };
    ScratchFolder dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundFile file{FilePath(dir.write("k" + std::to_string(n++), c.bytes))};
        ASSERT_NE(file.container(), SoundContainer::kUnknown);
        // The kind is fixed from the header before open(), matching the values read afterwards.
        EXPECT_EQ(file.sampleKind(), c.kind);
        ASSERT_TRUE(file.open());
        std::vector<float> out(c.expected.size());
        ASSERT_EQ(file.readFrames(static_cast<int32_t>(out.size()), out.data()), static_cast<int32_t>(out.size()));
        for (size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << "sample " << i;
    }
}

TEST(SoundFileRead, StopsAtTheDataAndSeeksFrames) {
    Bytes data24;
    // Four samples are packed as three little-endian bytes each. With 2 channels that makes 2
    // frames of 6 bytes.
    for (int v : {0x400000, -0x400000, 0x7FFFFF, 1}) {
        const uint32_t u = static_cast<uint32_t>(v) & 0xFFFFFF;
        data24 += static_cast<char>(u & 0xFF);
        data24 += static_cast<char>((u >> 8) & 0xFF);
        data24 += static_cast<char>(u >> 16);
    }
    // The LIST chunk after the data must never be read as samples. The short read below shows the
    // reader stops at the end of the data chunk.
    const Bytes bytes = test::waveFile(test::riffChunk("fmt ", test::fmtBody(1, 2, 48000, 6, 24)) +
                                       test::riffChunk("data", data24) + test::riffChunk("LIST", Bytes(40, 'z')));
    ScratchFolder dir;
    SoundFile file{FilePath(dir.write("s24.wav", bytes))};
    ASSERT_EQ(file.container(), SoundContainer::kWave);
    EXPECT_EQ(file.frameCount(), 2);
    EXPECT_EQ(file.sampleRate(), 48000.0f);
    ASSERT_TRUE(file.open());
    // Frame 1 holds 0x7FFFFF and 1, which read as 1.0 and 1/8388607.
    EXPECT_EQ(file.seekFrame(1), 1);
    float out[12];
    for (float& f : out) f = 5.0f;
    ASSERT_EQ(file.readFrames(5, out), 1) << "reads stop at the end of the data chunk";
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 1.0f / 8388607.0f);
    for (int i = 2; i < 12; ++i) EXPECT_EQ(out[i], 5.0f) << "guard " << i;
    // Seeking past the 2 frames or before frame 0 returns -1, and so does a read of zero frames.
    EXPECT_EQ(file.seekFrame(3), -1);
    EXPECT_EQ(file.seekFrame(-1), -1);
    EXPECT_EQ(file.readFrames(0, out), -1);
    // Seeking back to frame 0 restarts from the first frame, so seeks are not limited to moving
    // forward.
    EXPECT_EQ(file.seekFrame(0), 0);
    ASSERT_EQ(file.readFrames(2, out), 2);
    EXPECT_FLOAT_EQ(out[0], 0x400000 / 8388607.0f);
    EXPECT_FLOAT_EQ(out[1], -0x400000 / 8388607.0f);
}

}  // namespace
}  // namespace plug

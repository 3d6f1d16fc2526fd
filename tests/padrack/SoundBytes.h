// Byte-string builders for hand-made AIFF and WAVE files, and a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace plug::test {

using Bytes = std::string;

// Each put helper appends only the low bytes of the value, in the byte order its name gives.
// Higher bits are dropped, so putBe16(b, 0x12345) appends 0x23 and then 0x45.
inline void putBe16(Bytes& b, uint32_t v) {
    b += static_cast<char>((v >> 8) & 0xFF);
    b += static_cast<char>(v & 0xFF);
}
inline void putBe32(Bytes& b, uint32_t v) {
    // This writes the high 16-bit half first and the low half second, so 0x11223344 appends 11 22
    // 33 44.
    putBe16(b, v >> 16);
    putBe16(b, v & 0xFFFF);
}
inline void putLe16(Bytes& b, uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
inline void putLe32(Bytes& b, uint32_t v) {
    // This writes the low half first, so 0x11223344 appends 44 33 22 11, the byte order RIFF sizes
    // and WAVE samples use.
    putLe16(b, v & 0xFFFF);
    putLe16(b, v >> 16);
}
inline void putFloatLe(Bytes& b, float f) {
    // memcpy copies the float's bit pattern without converting its value. NaN and infinity
    // therefore keep their exact bits in the output.
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    putLe32(b, u);
}

// A chunk: id, size (the body's unless overridden) and body with its pad byte.
inline Bytes chunk(const char* id, const Bytes& body, bool bigEndian, int64_t sizeOverride = -1) {
    Bytes b(id, 4);
    // A non-negative sizeOverride goes into the size field in place of the real length. This lets
    // a test claim more data than the body has, while the body itself is written unchanged.
    const uint32_t size = sizeOverride >= 0 ? static_cast<uint32_t>(sizeOverride) : static_cast<uint32_t>(body.size());
    if (bigEndian) {
        putBe32(b, size);
    } else {
        putLe32(b, size);
    }
    b += body;
    // The pad byte keeps the next chunk at an even offset and is not counted in the size field. A
    // body of "abc" gives 12 bytes: id, size 3, the body and one zero.
    if (body.size() & 1) b += '\0';
    return b;
}
inline Bytes riffChunk(const char* id, const Bytes& body, int64_t sizeOverride = -1) {
    // RIFF chunks carry little-endian sizes.
    return chunk(id, body, false, sizeOverride);
}
inline Bytes iffChunk(const char* id, const Bytes& body, int64_t sizeOverride = -1) {
    // IFF chunks, as AIFF uses them, carry big-endian sizes.
    return chunk(id, body, true, sizeOverride);
}

inline Bytes waveFile(const Bytes& chunks, const char* formType = "WAVE") {
    // The form type is the first four bytes inside the outer chunk, so the outer size is 4 plus
    // all inner chunks with their pads. formType must point at four readable characters.
    return riffChunk("RIFF", Bytes(formType, 4) + chunks);
}
inline Bytes aiffFile(const Bytes& chunks, const char* formType = "AIFF") {
    return iffChunk("FORM", Bytes(formType, 4) + chunks);
}

// The byte rate is derived as rate * blockAlign, so a test can make it disagree only through those
// two values. Any tag above 1 also gets a zero extension size, which makes the body 18 bytes
// instead of 16.
inline Bytes fmtBody(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t blockAlign, uint32_t bits) {
    Bytes b;
    putLe16(b, tag);
    putLe16(b, channels);
    putLe32(b, rate);
    putLe32(b, rate * blockAlign);
    putLe16(b, blockAlign);
    putLe16(b, bits);
    if (tag > 1) putLe16(b, 0);
    return b;
}

// The 80-bit extended number of a positive, finite rate.
inline Bytes extended80(double rate) {
    Bytes b;
    // Zero has no normalised form, so the result is ten zero bytes rather than a computed
    // exponent.
    if (rate == 0.0) return Bytes(10, '\0');
    int e = 0;
    const double m = std::frexp(rate, &e);  // rate = m * 2^e, 0.5 <= m < 1
    // Scaling m by 2^64 puts its leading one in the top bit, which is the explicit integer bit of
    // the 80-bit format. Because m is below 1, the result stays under 2^64 and fits.
    const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
    // frexp returns m below 1, but the format stores a 1.x mantissa, hence e - 1. For 22050, e is
    // 15, so the biased exponent field is 16397.
    putBe16(b, static_cast<uint32_t>(e - 1 + 16383));
    putBe32(b, static_cast<uint32_t>(mantissa >> 32));
    putBe32(b, static_cast<uint32_t>(mantissa & 0xFFFFFFFFu));
    return b;
}

// Without a compression id the body is 18 bytes. With one it becomes 24: the four-character id, a
// zero length byte and a zero pad that keeps the string even.
inline Bytes commBody(uint32_t channels, uint32_t frames, uint32_t bits, const Bytes& rate80,
                      const char* compression = nullptr) {
    Bytes b;
    putBe16(b, channels);
    putBe32(b, frames);
    putBe16(b, bits);
    b += rate80;
    if (compression) {
        b += Bytes(compression, 4);
        b += '\0';  // empty Pascal string naming it
        b += '\0';
    }
    return b;
}

// The offset and the block size (here 0) come before the samples. Passing an offset lets a test
// move where the reader should find the data.
inline Bytes ssndBody(const Bytes& data, uint32_t offset = 0) {
    Bytes b;
    putBe32(b, offset);
    putBe32(b, 0);
    return b + data;
}

// Masking to 16 bits stores negatives as two's complement, so -16384 is written as 0xC000.
inline Bytes pcm16(const std::vector<int>& samples, bool bigEndian) {
    Bytes b;
    for (int s : samples) {
        if (bigEndian) {
            putBe16(b, static_cast<uint32_t>(s) & 0xFFFF);
        } else {
            putLe16(b, static_cast<uint32_t>(s) & 0xFFFF);
        }
    }
    return b;
}

// A folder of its own for each test, removed afterwards.
class ScratchFolder {
public:
    // The path is "padrack" plus the current suite and test names, under gtest's temp directory.
    // Outside a running test, "suite" and "test" are used instead. Leftovers from an earlier run
    // are removed first, and errors are swallowed through the error_code, so the constructor never
    // throws over them.
    ScratchFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Letters and digits only, so the folder can be written into a kit file.
        std::string name = "padrack";
        for (const char* part : {info ? info->test_suite_name() : "suite", info ? info->name() : "test"}) {
            for (const char* c = part; *c; ++c) {
                if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) name += *c;
            }
        }
        path_ = std::filesystem::path(::testing::TempDir()) / name;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        std::filesystem::create_directories(path_, ec);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Copying is deleted because every copy's destructor would remove the same folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string folder() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    std::string write(const std::string& name, const Bytes& bytes) const {
        // The returned full path lets a caller pass the written file straight to a reader.
        const std::string p = file(name);
        std::error_code ec;
        std::filesystem::remove(p, ec);  // rewriting in place makes some file systems flush
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

private:
    std::filesystem::path path_;
};

}  // namespace plug::test

#include "tests/padrack/fuzz/FuzzEntries.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "padrack/SampleBank.h"
#include "padrack/SoundFile.h"
#include "tests/support/GuardedBuffer.h"

namespace plug::fuzz {

namespace {

void writeFile(const std::filesystem::path& path, const uint8_t* data, std::size_t size) {
    // A fresh file each time: rewriting one in place makes some file systems flush it to disk.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    writeFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void check(bool condition) {
    if (!condition) std::abort();
}

void put(std::string& b, uint32_t v, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        b += static_cast<char>((v >> shift) & 0xFF);
    }
}

constexpr int kSampleFrames = 64;

// A valid 16-bit mono WAVE file of 64 frames.
std::string waveSample() {
    std::string b = "RIFF";
    put(b, 36 + 2 * kSampleFrames, 4, false);
    b += "WAVEfmt ";
    put(b, 16, 4, false);
    put(b, 1, 2, false);
    put(b, 1, 2, false);
    put(b, 44100, 4, false);
    put(b, 88200, 4, false);
    put(b, 2, 2, false);
    put(b, 16, 2, false);
    b += "data";
    put(b, 2 * kSampleFrames, 4, false);
    for (int i = 0; i < kSampleFrames; ++i) put(b, static_cast<uint32_t>(i * 300), 2, false);
    return b;
}

// The same frames as a 16-bit mono AIFF file at 44 100 Hz.
std::string aiffSample() {
    std::string body = "AIFFCOMM";
    put(body, 18, 4, true);
    put(body, 1, 2, true);
    put(body, kSampleFrames, 4, true);
    put(body, 16, 2, true);
    body += std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);  // 44 100 as an 80-bit extended number
    body += "SSND";
    put(body, 8 + 2 * kSampleFrames, 4, true);
    put(body, 0, 4, true);  // data offset
    put(body, 0, 4, true);  // block size
    for (int i = 0; i < kSampleFrames; ++i) put(body, static_cast<uint32_t>(i * 300), 2, true);
    std::string b = "FORM";
    put(b, static_cast<uint32_t>(body.size()), 4, true);
    return b + body;
}

// A folder of this process's own (processes running at once must not share
// files) holding samples for kit records to load: samples/s.wav, and a small
// file under every name of the bundled kits' sample folders, so that records
// of the bundled kits (the kit fuzzer's seeds) load too. Removed when the
// process ends.
class Scratch {
public:
    Scratch() {
        std::error_code ec;
        folder_ = std::filesystem::temp_directory_path(ec) / ("padrackfuzz-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_ / "samples", ec);
        writeFile(folder_ / "samples" / "s.wav", waveSample());
        const std::filesystem::path bundled = std::filesystem::path(PLUG_SOURCE_DIR) / "padrack" / "kits";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(bundled / "PadrackSamples", ec)) {
            if (!entry.is_regular_file()) continue;
            const std::filesystem::path target = folder_ / std::filesystem::relative(entry.path(), bundled);
            std::filesystem::create_directories(target.parent_path(), ec);
            const std::string ext = target.extension().string();
            writeFile(target, ext == ".aif" || ext == ".aiff" ? aiffSample() : waveSample());
        }
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

const std::filesystem::path& scratchFolder() {
    static const Scratch scratch;
    return scratch.folder();
}

}  // namespace

int soundFile(const uint8_t* data, std::size_t size) {
    const std::filesystem::path path = scratchFolder() / "sound.bin";
    writeFile(path, data, size);
    SoundFile file{FilePath(path.string())};
    if (!file.open()) {
        // A refused file says why.
        check(!file.refusal().empty());
        return 0;
    }
    check(file.channels() >= 1 && file.frameCount() >= 0 && file.frameCount() <= SoundFile::kMaxFrames);
    const int32_t block = 256;
    // Interleaved frames: one guarded channel of block x channels samples.
    test::GuardedBuffer buffer(1, block * file.channels());
    int64_t total = 0;
    for (int i = 0; i < 64; ++i) {
        const int32_t n = file.readFrames(block, buffer.channel(0));
        if (n <= 0) break;
        check(n <= block);
        // Whatever the file holds, every value delivered is finite and bounded.
        const float* values = buffer.channel(0);
        for (int32_t k = 0; k < n * file.channels(); ++k) {
            check(std::isfinite(values[k]) && std::fabs(values[k]) <= SoundFile::kMaxMagnitude);
        }
        total += n;
    }
    check(buffer.guardsIntact());
    check(total <= file.frameCount());
    file.seekFrame(file.frameCount() / 2);
    file.readFrames(1, buffer.channel(0));
    return 0;
}

int kitFile(const uint8_t* data, std::size_t size) {
    const std::filesystem::path folder = scratchFolder();
    writeFile(folder / "kit.txt", data, size);
    SampleBank bank;
    const int32_t count = bank.loadKit(folder.string() + "/", "kit.txt");
    check(count >= 0 && bank.ownedSampleCount() <= count);
    for (int32_t pad = 0; pad < SampleBank::kPadCount; ++pad) {
        const KitSample* s = bank.padSample(pad);
        if (s) check(s->length > 0 && s->pad == pad);
    }
    for (int32_t note = 0; note < 128; ++note) {
        const KitSample* s = bank.sampleFor(note, 64);
        if (s) check(s->noteLow <= note && note <= s->noteHigh && s->noteHigh <= 127 && s->data);
    }
    return 0;
}

}  // namespace plug::fuzz

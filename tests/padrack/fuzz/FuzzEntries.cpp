#include "tests/padrack/fuzz/FuzzEntries.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "padrack/SampleBank.h"
#include "padrack/SoundFile.h"
#include "tests/support/GuardedBuffer.h"

namespace plug::fuzz {

namespace {

std::filesystem::path scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::temp_directory_path(ec) / "padrackfuzz";
        std::filesystem::create_directories(p, ec);
        return p;
    }();
    return folder;
}

void writeFile(const std::filesystem::path& path, const uint8_t* data, std::size_t size) {
    // A fresh file each time: rewriting one in place makes some file systems flush it to disk.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void check(bool condition) {
    if (!condition) std::abort();
}

// A valid 16-bit mono WAVE file of 64 frames, for kit records to load.
void writeSampleOnce(const std::filesystem::path& path) {
    static bool written = false;
    if (written) return;
    std::string b = "RIFF";
    auto le = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    le(36 + 128, 4);
    b += "WAVEfmt ";
    le(16, 4);
    le(1, 2);
    le(1, 2);
    le(44100, 4);
    le(88200, 4);
    le(2, 2);
    le(16, 2);
    b += "data";
    le(128, 4);
    for (int i = 0; i < 64; ++i) le(static_cast<uint32_t>(i * 300), 2);
    writeFile(path, reinterpret_cast<const uint8_t*>(b.data()), b.size());
    written = true;
}

}  // namespace

int soundFile(const uint8_t* data, std::size_t size) {
    const std::filesystem::path path = scratchFolder() / "sound.bin";
    writeFile(path, data, size);
    SoundFile file{FilePath(path.string())};
    if (!file.open()) return 0;
    check(file.channels() >= 1 && file.frameCount() >= 0 && file.frameCount() <= SoundFile::kMaxFrames);
    const int32_t block = 256;
    // Interleaved frames: one guarded channel of block x channels samples.
    test::GuardedBuffer buffer(1, block * file.channels());
    int64_t total = 0;
    for (int i = 0; i < 64; ++i) {
        const int32_t n = file.readFrames(block, buffer.channel(0));
        if (n <= 0) break;
        check(n <= block);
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
    std::error_code ec;
    std::filesystem::create_directories(folder / "samples", ec);
    writeSampleOnce(folder / "samples" / "s.wav");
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

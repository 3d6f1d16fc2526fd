#include "padrack/SoundFile.h"

#include <cmath>
#include <cstring>
#include <new>

#include "padrack/AiffReader.h"
#include "padrack/WaveReader.h"

namespace plug {

namespace {

constexpr double kScale16 = 1.0 / 32767.0;
constexpr double kScale24 = 1.0 / 8388607.0;
constexpr double kScale32 = 1.0 / 2147483648.0;

// Largest number of bytes handed to one read call.
constexpr int64_t kReadChunkBytes = int64_t{1} << 24;

}  // namespace

SoundFile::SoundFile(const FilePath& path) : path_(path) {
    if (!path_.exists()) return;
    std::unique_ptr<SoundFileHandler> reader(new (std::nothrow) AiffReader(*this));
    if (reader && reader->openForReading(FileStream::kRead)) {
        container_ = SoundContainer::kAiff;
    } else {
        header_ = SoundHeader();
        reader.reset(new (std::nothrow) WaveReader(*this));
        if (reader && reader->openForReading(FileStream::kRead)) {
            container_ = SoundContainer::kWave;
        } else {
            header_ = SoundHeader();
            reader.reset();
        }
    }
    if (reader) reader->close();
    reader_ = std::move(reader);
}

SoundFile::~SoundFile() { close(); }

bool SoundFile::open() {
    if (!reader_) return false;
    reader_->close();
    isOpen_ = reader_->openForReading(FileStream::kRead);
    framePosition_ = 0;
    if (isOpen_ && reader_->stream()->seek(header_.dataOffset, 0) != header_.dataOffset) isOpen_ = false;
    return isOpen_;
}

bool SoundFile::close() {
    if (!isOpen_) return false;
    reader_->close();
    isOpen_ = false;
    return true;
}

int64_t SoundFile::seekFrame(int64_t frame) {
    if (!isOpen_ || frame < 0 || frame > header_.frameCount) return -1;
    const int64_t offset = header_.dataOffset + frame * header_.bytesPerFrame;
    if (reader_->stream()->seek(offset, 0) != offset) return -1;
    framePosition_ = frame;
    return frame;
}

int32_t SoundFile::readFrames(int32_t count, float* out) {
    if (!isOpen_ || count <= 0 || !out) return -1;
    const int32_t bytesPerFrame = header_.bytesPerFrame;
    if (bytesPerFrame < 2 || bytesPerFrame > kMaxBytesPerFrame || header_.channels < 1) return -1;
    const int32_t bytesPerSample = bytesPerFrame / header_.channels;
    if (bytesPerSample < 2 || bytesPerSample > 4 || bytesPerSample * header_.channels != bytesPerFrame) return -1;

    // Never read past the sample data into whatever chunk follows it.
    const int64_t left = header_.frameCount - framePosition_;
    if (left <= 0) return 0;
    const int64_t wanted = count < left ? count : left;

    // The raw bytes go to the start of `out` and are expanded from the end backwards.
    auto* raw = reinterpret_cast<uint8_t*>(out);
    const int64_t bytesWanted = wanted * bytesPerFrame;
    int64_t bytesRead = 0;
    FileStream& stream = *reader_->stream();
    while (bytesRead < bytesWanted) {
        const int64_t step = bytesWanted - bytesRead < kReadChunkBytes ? bytesWanted - bytesRead : kReadChunkBytes;
        const int32_t n = stream.read(raw + bytesRead, static_cast<int32_t>(step));
        if (n <= 0) break;
        bytesRead += n;
    }
    const int64_t frames = bytesRead / bytesPerFrame;
    framePosition_ += frames;
    if (frames * bytesPerFrame != bytesRead) seekFrame(framePosition_);
    convertInPlace(out, frames * header_.channels, bytesPerSample);
    return static_cast<int32_t>(frames);
}

void SoundFile::convertInPlace(float* out, int64_t sampleCount, int32_t bytesPerSample) const {
    const auto* raw = reinterpret_cast<const uint8_t*>(out);
    const bool big = header_.bigEndianData;
    const bool isFloat = header_.sampleKind == kSampleKindFloat;
    // From the last sample backwards: sample j's bytes lie at or before its float slot,
    // so no unread bytes are overwritten.
    for (int64_t j = sampleCount - 1; j >= 0; --j) {
        const uint8_t* p = raw + j * bytesPerSample;
        double value = 0.0;
        if (bytesPerSample == 2) {
            const uint16_t u = big ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>((p[1] << 8) | p[0]);
            value = static_cast<int16_t>(u) * kScale16;
        } else if (bytesPerSample == 3) {
            const uint32_t u = big ? (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]
                                   : (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            const int32_t s = (u & 0x800000u) ? static_cast<int32_t>(u) - 0x1000000 : static_cast<int32_t>(u);
            value = s * kScale24;
        } else {
            const uint32_t u = big ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
                                   : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            if (isFloat) {
                float f = 0.0f;
                std::memcpy(&f, &u, sizeof f);
                value = std::isfinite(f) ? f : 0.0;
            } else {
                value = static_cast<int32_t>(u) * kScale32;
            }
        }
        out[j] = static_cast<float>(value);
    }
}

}  // namespace plug

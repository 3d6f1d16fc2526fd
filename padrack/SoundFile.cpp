/*
 * Recognises a sound file by its first four bytes and hands header parsing to the AIFF or WAVE
 * reader. Its frames are then read as bounded floats. The constructor opens the reader once to
 * fill the header and closes it again. open must be called before seekFrame or readFrames: it
 * reopens the stream and seeks to the sample data. readFrames pulls raw bytes in 64 KiB steps, and
 * convert turns each sample into a float according to its width, byte order and kind.
 */
#include "padrack/SoundFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "padrack/AiffReader.h"
#include "padrack/WaveReader.h"

namespace plug {

namespace {

// Each scale maps its integer width onto about -1..+1. For example, a 16-bit 32767 becomes 1.0,
// and a 32-bit -2147483648 becomes -1.0.
constexpr double kScale8 = 1.0 / 128.0;
constexpr double kScale16 = 1.0 / 32767.0;
constexpr double kScale24 = 1.0 / 8388607.0;
constexpr double kScale32 = 1.0 / 2147483648.0;

// Raw bytes read from the file in one step.
constexpr int32_t kScratchBytes = 1 << 16;

// NaN and the infinities become 0. Other values are clamped in double before the cast, so a value
// too large for a float is never converted. For example, 7.5 becomes 4.0 and -1e30 becomes -4.0.
float bounded(double value) {
    if (!std::isfinite(value)) return 0.0f;
    if (value > SoundFile::kMaxMagnitude) return SoundFile::kMaxMagnitude;
    if (value < -SoundFile::kMaxMagnitude) return -SoundFile::kMaxMagnitude;
    return static_cast<float>(value);
}

// Assembles `bytes` bytes into the low end of a 64-bit value. When big-endian, the first byte is
// the most significant; otherwise the last is. For example, bytes 12 34 read as 0x1234 big-endian
// and 0x3412 little-endian.
uint64_t readUnsigned(const uint8_t* p, int32_t bytes, bool bigEndian) {
    uint64_t u = 0;
    for (int32_t i = 0; i < bytes; ++i) u = (u << 8) | p[bigEndian ? i : bytes - 1 - i];
    return u;
}

}  // namespace

SoundFile::SoundFile(const FilePath& path) : path_(path) {
    // The first four bytes pick the reader, so a refusal names the right cause.
    FileStream probe(path_);
    if (!probe.open(FileStream::kRead)) {
        // Each listed error code from the stream becomes a short reason for the user, and any
        // other code becomes "cannot be opened".
        const int error = probe.lastError();
        refuse(error == ENOENT || error == ENOTDIR ? "not found"
               : error == EINVAL                   ? "not a regular file"
               : error == ENODATA                  ? "empty file"
                                                   : "cannot be opened");
        return;
    }
    uint32_t id = 0;
    // The id is compared with chunkId, which puts the first character in the top byte, so it is
    // read with byte swapping to match that order.
    probe.setByteSwap(true);
    const bool haveId = probe.readUInt32(id);
    probe.close();
    std::unique_ptr<SoundFileHandler> reader;
    SoundContainer container = SoundContainer::kUnknown;
    if (haveId && id == SoundFileHandler::chunkId("FORM")) {
        // With nothrow, a failed allocation leaves reader null, and the test below then treats it
        // like an unreadable header.
        reader.reset(new (std::nothrow) AiffReader(*this));
        container = SoundContainer::kAiff;
    } else if (haveId && id == SoundFileHandler::chunkId("RIFF")) {
        reader.reset(new (std::nothrow) WaveReader(*this));
        container = SoundContainer::kWave;
    } else {
        refuse("not a WAVE or AIFF file");
        return;
    }
    // Opening parses the header into header_ through mutableHeader. The stream is closed again
    // straight away, so nothing is held open until open(). A reason the reader gave while still
    // succeeding is cleared, so refusal() is empty for a file that opened.
    if (reader && reader->openForReading(FileStream::kRead)) {
        container_ = container;
        refusal_.clear();
        reader->close();
        reader_ = std::move(reader);
        return;
    }
    // refuse keeps only the first reason, so a specific cause the reader already gave (such as "no
    // channels") stays and this generic one is dropped.
    refuse(container == SoundContainer::kAiff ? "damaged AIFF header" : "damaged WAVE header");
    // Resets the header so the accessors report defaults instead of a half-parsed header.
    header_ = SoundHeader();
}

SoundFile::~SoundFile() { close(); }

// Reopens through the reader, which parses the header again, and rewinds the position to frame 0.
// The scratch buffer is allocated at the first successful open and kept across later reopens.
bool SoundFile::open() {
    if (!reader_) return false;
    reader_->close();
    isOpen_ = reader_->openForReading(FileStream::kRead);
    framePosition_ = 0;
    // The seek must land exactly on dataOffset; otherwise the file counts as not open.
    if (isOpen_ && reader_->stream()->seek(header_.dataOffset, 0) != header_.dataOffset) isOpen_ = false;
    if (isOpen_ && scratch_.empty()) {
        scratch_.resize(static_cast<std::size_t>(kScratchBytes));
    }
    return isOpen_;
}

// The destructor also calls this, and a second call only answers false.
bool SoundFile::close() {
    if (!isOpen_) return false;
    reader_->close();
    isOpen_ = false;
    return true;
}

// frameCount itself is accepted, so a following readFrames answers 0. For example, with dataOffset
// 44, 4-byte frames and frame 100, the offset is 444.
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
    // The layout is checked again on each call. Six bytes per frame over 2 channels gives 3-byte
    // samples. Six over 4 channels gives 1 byte per sample, and 1 × 4 ≠ 6, so the call answers -1.
    // Widths above 4 bytes pass only as 8-byte floats.
    if (bytesPerFrame < 1 || bytesPerFrame > kMaxBytesPerFrame || header_.channels < 1) return -1;
    const int32_t bytesPerSample = bytesPerFrame / header_.channels;
    if (bytesPerSample < 1 || bytesPerSample * header_.channels != bytesPerFrame) return -1;
    if (bytesPerSample > 4 && !(bytesPerSample == 8 && header_.sampleKind == kSampleKindFloat)) return -1;

    // Never read past the sample data into whatever chunk follows it.
    const int64_t left = header_.frameCount - framePosition_;
    if (left <= 0) return 0;
    const int64_t wanted = count < left ? count : left;

    FileStream& stream = *reader_->stream();
    // Whole frames that fit the scratch buffer. For example, 65536 / 6 = 10922 frames for 24-bit
    // stereo.
    const int64_t framesPerStep = kScratchBytes / bytesPerFrame;
    int64_t done = 0;
    while (done < wanted) {
        const int64_t step = wanted - done < framesPerStep ? wanted - done : framesPerStep;
        const int32_t bytes = static_cast<int32_t>(step * bytesPerFrame);
        int32_t got = 0;
        // stream.read may deliver fewer bytes than asked, so reading repeats until the step is
        // full or a read gives nothing.
        while (got < bytes) {
            const int32_t n = stream.read(scratch_.data() + got, bytes - got);
            if (n <= 0) break;
            got += n;
        }
        // Only whole frames are converted. For example, 65530 bytes at 6 per frame give 10921
        // frames, and the last 4 bytes are dropped.
        const int64_t frames = got / bytesPerFrame;
        convert(scratch_.data(), out + done * header_.channels, frames * header_.channels, bytesPerSample);
        done += frames;
        framePosition_ += frames;
        // A short step ends the read, and the frames already converted are still delivered.
        if (frames != step) {
            // A short read: the stream is put back on a frame boundary.
            seekFrame(framePosition_);
            break;
        }
    }
    // done never exceeds count, an int32_t, so the cast keeps its value.
    return static_cast<int32_t>(done);
}

void SoundFile::convert(const uint8_t* raw, float* out, int64_t sampleCount, int32_t bytesPerSample) const {
    const bool big = header_.bigEndianData;
    const bool isFloat = header_.sampleKind == kSampleKindFloat;
    // Each sample is first read as an unsigned value in the file's byte order and then interpreted
    // by its width and kind.
    for (int64_t j = 0; j < sampleCount; ++j) {
        const uint8_t* p = raw + j * bytesPerSample;
        const uint64_t u = readUnsigned(p, bytesPerSample, big);
        double value = 0.0;
        if (bytesPerSample == 1) {
            // WAVE keeps 8-bit samples unsigned around 128, AIFF signed.
            value = (header_.unsignedBytes ? static_cast<int32_t>(u) - 128 : static_cast<int8_t>(u)) * kScale8;
        } else if (bytesPerSample == 2) {
            value = static_cast<int16_t>(u) * kScale16;
        } else if (bytesPerSample == 3) {
            // Sign-extends 24 bits: 0xFFFFFF becomes -1 and 0x800000 becomes -8388608, which
            // scales to just below -1.0.
            const int32_t s = (u & 0x800000u) ? static_cast<int32_t>(u) - 0x1000000 : static_cast<int32_t>(u);
            value = s * kScale24;
        } else if (bytesPerSample == 4 && isFloat) {
            const uint32_t bits = static_cast<uint32_t>(u);
            float f = 0.0f;
            // memcpy reinterprets the bits as an IEEE float without converting their value.
            std::memcpy(&f, &bits, sizeof f);
            value = f;
        } else if (bytesPerSample == 4) {
            value = static_cast<int32_t>(static_cast<uint32_t>(u)) * kScale32;
        } else {
            // Only 8-byte floats reach here, since readFrames admits no other width above 4. The
            // 64 bits are reinterpreted as a double.
            double d = 0.0;
            std::memcpy(&d, &u, sizeof d);
            value = d;
        }
        out[j] = bounded(value);
    }
}

}  // namespace plug

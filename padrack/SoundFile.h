// An audio file (AIFF, AIFF-C or RIFF WAVE) whose container is recognised when
// it is constructed and whose frames are delivered as 32-bit floats.
// Load-time only: never used on the audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "padrack/FilePath.h"

namespace plug {

class SoundFileHandler;

enum class SoundContainer { kUnknown, kAiff, kWave };

enum SampleKind : int {
    kSampleKindByte = 0,     // 8 bits or fewer: unsigned in WAVE, signed in AIFF
    kSampleKindInteger = 1,  // integer PCM of 2, 3 or 4 bytes
    kSampleKindFloat = 2,    // 32- or 64-bit IEEE 754
};

// What a container reader learns from a header.
struct SoundHeader {
    int64_t frameCount = 0;
    int64_t dataOffset = 0;
    bool bigEndianData = false;
    // 8-bit samples are unsigned around 128 (WAVE) rather than signed (AIFF).
    bool unsignedBytes = false;
    float sampleRate = 44100.0f;
    int32_t bitsPerSample = 16;
    int32_t bytesPerFrame = 2;
    int32_t channels = 1;
    int32_t sampleKind = kSampleKindInteger;
    // The header claimed more frames than the file holds: frameCount is what is there.
    int64_t claimedFrames = 0;
};

class SoundFile {
public:
    // Largest sample accepted, in frames: bounds the memory one hostile header
    // can make a loader ask for (2^28 frames, about 100 minutes at 44.1 kHz).
    static constexpr int64_t kMaxFrames = int64_t{1} << 28;
    // Widest frame read: 8 channels of 64-bit samples.
    static constexpr int32_t kMaxBytesPerFrame = 64;
    // Every value delivered lies within +-4.0 (12 dB over full scale): float
    // data may hold anything, and a huge finite value would make the voices
    // sum to infinity. Non-finite values are delivered as 0.
    static constexpr float kMaxMagnitude = 4.0f;

    explicit SoundFile(const FilePath& path);
    ~SoundFile();

    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    bool open();
    bool close();

    // Positions reading at `frame` (0 ... frameCount); answers the frame or -1.
    int64_t seekFrame(int64_t frame);

    // Reads up to `count` frames into `out` (room for count x channels floats)
    // as interleaved floats, finite and within +-kMaxMagnitude. Answers the
    // frames read, 0 at the end of the sample data, -1 when the file is not
    // open or `count` is not positive.
    int32_t readFrames(int32_t count, float* out);

    // Why the file is not read, in a few words for a user ("not found", "not
    // a regular file", "compressed data (format tag 2)", ...); empty while
    // the file is readable.
    const std::string& refusal() const { return refusal_; }
    // Kept when no earlier reason was given (the first cause is the telling one).
    void refuse(const std::string& reason) {
        if (refusal_.empty()) refusal_ = reason;
    }

    SoundContainer container() const { return container_; }
    bool isOpen() const { return isOpen_; }
    const FilePath& path() const { return path_; }

    int32_t channels() const { return header_.channels; }
    int32_t bytesPerFrame() const { return header_.bytesPerFrame; }
    float sampleRate() const { return header_.sampleRate; }
    int64_t frameCount() const { return header_.frameCount; }
    int32_t bitsPerSample() const { return header_.bitsPerSample; }
    int32_t sampleKind() const { return header_.sampleKind; }
    int64_t dataOffset() const { return header_.dataOffset; }
    bool bigEndianData() const { return header_.bigEndianData; }
    // Frames the header claimed where the file holds fewer (0 when it holds them all).
    int64_t claimedFrames() const { return header_.claimedFrames; }

    // Written by the container readers while they parse a header.
    SoundHeader& mutableHeader() { return header_; }

private:
    void convert(const uint8_t* raw, float* out, int64_t sampleCount, int32_t bytesPerSample) const;

    FilePath path_;
    std::string refusal_;
    // Raw bytes of one read step; sized at open.
    std::vector<uint8_t> scratch_;
    SoundContainer container_ = SoundContainer::kUnknown;
    SoundHeader header_;
    std::unique_ptr<SoundFileHandler> reader_;
    bool isOpen_ = false;
    int64_t framePosition_ = 0;
};

}  // namespace plug

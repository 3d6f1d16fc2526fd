// Reading and writing audio files for the host tool, a block at a time.
// WAV (and RF64) through the built-in codec everywhere, on standard input and
// output too; AIFF, FLAC and the other formats libsndfile reads through
// libsndfile where it is available.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/AudioStream.h"

namespace plug::platform {
class OutputFile;
}

namespace plug::host {

struct AudioData {
    double sampleRate = 44100.0;
    std::vector<std::vector<float>> channels;  // one buffer a channel, equal lengths

    int channelCount() const { return static_cast<int>(channels.size()); }
    std::size_t frameCount() const { return channels.empty() ? 0 : channels[0].size(); }
};

enum class SampleFormat { Pcm8, Pcm16, Pcm24, Pcm32, Float32, Float64 };
enum class Container { Wav, Aiff, Flac };

struct AudioFormat {
    Container container = Container::Wav;
    SampleFormat sample = SampleFormat::Float32;
    double sampleRate = 44100.0;
    int channels = 2;
};

// "pcm8", "pcm16", "pcm24", "pcm32", "float", "double".
const char* sampleFormatName(SampleFormat format);
bool parseSampleFormat(const std::string& name, SampleFormat& out);
const char* containerName(Container container);
// The container an output's extension names (.wav, .aif/.aiff, .flac); false
// for any other extension or none, or one this build cannot write.
bool containerForName(const std::string& path, Container& out);
// The sample formats a container holds: FLAC has no float samples and no
// 32-bit integers, so those are written as 24-bit.
SampleFormat storableFormat(Container container, SampleFormat wanted);

// An audio file read in blocks; "-" reads a WAV stream from standard input.
class AudioReader : public AudioSource {
public:
    AudioReader();
    ~AudioReader() override;

    // Reads the header; false with a one-line reason for a file that cannot
    // be read. `builtInOnly` keeps to the built-in WAV codec.
    bool open(const std::string& path, std::string& error, bool builtInOnly = false);
    const AudioFormat& format() const { return format_; }
    // The frames the header announces, or -1 when the stream does not tell.
    int64_t announcedFrames() const { return announced_; }
    // After the end: what went wrong on the way (a file shorter than its
    // header says, a read error), else empty. The frames before it were read.
    const std::string& warning() const { return warning_; }

    int channelCount() const override { return format_.channels; }
    std::size_t read(float* const* channels, std::size_t frames) override;
    // Lets go of the file (Windows replaces no file that is open).
    void close();

    class Codec;

private:
    std::unique_ptr<Codec> codec_;
    AudioFormat format_;
    int64_t announced_ = -1;
    std::string warning_;
    std::vector<float> interleaved_;
};

// An audio file written in blocks into an OutputFile. Integer samples beyond
// full scale are clipped and counted; non-finite ones are written as 0.
class AudioWriter : public AudioSink {
public:
    static constexpr uint64_t kFourGiB = 0xFFFFFFFFull;

    // `sizeLimit` is the most bytes a 32-bit RIFF or AIFF size field counts.
    explicit AudioWriter(uint64_t sizeLimit = kFourGiB);
    ~AudioWriter() override;

    // Starts the file. `mostFrames` is the most frames that will be written,
    // or -1 when not known: a WAV file that may pass the size limit is
    // prepared to become RF64, and an AIFF file that would is refused here,
    // before any processing. With `exact` the frame count is known, and a
    // stream that cannot seek gets its true sizes.
    bool open(platform::OutputFile& output, const AudioFormat& format, int64_t mostFrames, bool exact,
              std::string& error);
    // Completes the header; the output still has to be committed.
    bool finish(std::string& error);

    int channelCount() const override { return format_.channels; }
    bool write(const float* const* channels, std::size_t frames, std::string& error) override;

    uint64_t clippedSamples() const { return clipped_; }
    uint64_t framesWritten() const { return frames_; }

    class Codec;

private:
    uint64_t sizeLimit_;
    std::unique_ptr<Codec> codec_;
    AudioFormat format_;
    uint64_t clipped_ = 0;
    uint64_t frames_ = 0;
    std::vector<int32_t> ints_;  // one chunk of samples, encoded
    std::vector<float> floats_;
};

// Whole files, for tests and the demo.
bool readAudioFile(const std::string& path, AudioData& out, std::string& error);
bool writeAudioFile(const std::string& path, const AudioData& data, SampleFormat format, std::string& error);
// The built-in WAV codec alone.
bool readWav(const std::string& path, AudioData& out, std::string& error);
bool writeWav(const std::string& path, const AudioData& data, SampleFormat format, std::string& error);

}  // namespace plug::host

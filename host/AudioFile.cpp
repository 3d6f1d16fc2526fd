/*
 * Reads and writes audio files: a built-in forward-only WAV and RF64 decoder, a built-in WAV
 * encoder, and libsndfile codecs for AIFF and FLAC when PLUG_HAVE_SNDFILE is defined.
 * AudioReader::open picks a decoder from the first four bytes, or reads WAV from standard input
 * for "-". read() then pulls interleaved float frames chunk by chunk and spreads them over
 * per-channel buffers, keeping the codec's problem text as a warning once a short read ends the
 * stream. AudioWriter::open fits the sample format to the container and starts an encoder; write()
 * turns floats into clipped integers or finite floats, and finish() lets the encoder settle its
 * header. readWhole and writeWhole run these over whole AudioData buffers.
 */
#include "host/AudioFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "platform/OutputFile.h"

#ifdef PLUG_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace plug::host {

namespace {

// Both decoders reject files with more channels than this.
constexpr int kMaxChannels = 64;
// Used here both for a size field that says it is unknown and for the value written when a size
// does not fit 32 bits.
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
// A data size at or above this, read from a stream whose position cannot be told, is taken as
// unknown.
constexpr uint32_t kStreamedSize = 0x7FFFF000u;
// Frames per chunk for reading, decoding and writing; it also sizes the raw and interleaved
// buffers.
constexpr std::size_t kChunkFrames = 4096;

// Little-endian: bytes 01 02 03 04 give 0x04030201. The top byte is widened first so the shift by
// 24 stays unsigned.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Two little-endian halves, low word first.
uint64_t le64(const uint8_t* p) { return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32); }

// Appends x little-endian, low byte first, the mirror of le32.
void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void put64(std::vector<uint8_t>& v, uint64_t x) {
    put32(v, static_cast<uint32_t>(x));
    put32(v, static_cast<uint32_t>(x >> 32));
}
// Appends exactly four characters with no terminator.
void putTag(std::vector<uint8_t>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

// Drops one leading dot and lowercases, so an extension returned as ".WAV" becomes "wav" and
// matches the names below.
std::string extensionOf(const std::string& path) {
    std::string e = platform::fileExtension(path);
    if (!e.empty() && e[0] == '.') e.erase(0, 1);
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// Bytes per sample are these bits divided by 8; a value outside the enum is treated as 32 bits.
int bitsOf(SampleFormat f) {
    switch (f) {
        case SampleFormat::Pcm8: return 8;
        case SampleFormat::Pcm16: return 16;
        case SampleFormat::Pcm24: return 24;
        case SampleFormat::Pcm32: return 32;
        case SampleFormat::Float32: return 32;
        case SampleFormat::Float64: return 64;
    }
    return 32;
}

bool isFloat(SampleFormat f) { return f == SampleFormat::Float32 || f == SampleFormat::Float64; }

// The WAV GUID tail shared by the PCM and float subformats.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace

const char* sampleFormatName(SampleFormat format) {
    switch (format) {
        case SampleFormat::Pcm8: return "pcm8";
        case SampleFormat::Pcm16: return "pcm16";
        case SampleFormat::Pcm24: return "pcm24";
        case SampleFormat::Pcm32: return "pcm32";
        case SampleFormat::Float32: return "float";
        case SampleFormat::Float64: return "double";
    }
    return "float";
}

// Matches only the exact, lowercase names sampleFormatName gives; out is left untouched when
// nothing matches.
bool parseSampleFormat(const std::string& name, SampleFormat& out) {
    for (const SampleFormat f : {SampleFormat::Pcm8, SampleFormat::Pcm16, SampleFormat::Pcm24, SampleFormat::Pcm32,
                                 SampleFormat::Float32, SampleFormat::Float64}) {
        if (name == sampleFormatName(f)) {
            out = f;
            return true;
        }
    }
    return false;
}

const char* containerName(Container container) {
    switch (container) {
        case Container::Wav: return "WAV";
        case Container::Aiff: return "AIFF";
        case Container::Flac: return "FLAC";
    }
    return "WAV";
}

// AIFF and FLAC names are recognised only in builds with libsndfile; otherwise they answer false
// like any unknown extension.
bool containerForName(const std::string& path, Container& out) {
    const std::string ext = extensionOf(path);
    if (ext == "wav" || ext == "wave") {
        out = Container::Wav;
        return true;
    }
#ifdef PLUG_HAVE_SNDFILE
    if (ext == "aif" || ext == "aiff") {
        out = Container::Aiff;
        return true;
    }
    if (ext == "flac") {
        out = Container::Flac;
        return true;
    }
#endif
    return false;
}

// FLAC gets 24-bit PCM instead of float or 32-bit samples: (Flac, Float32) gives Pcm24, while
// (Wav, Float32) and (Flac, Pcm16) stay as asked.
SampleFormat storableFormat(Container container, SampleFormat wanted) {
    if (container == Container::Flac && (isFloat(wanted) || wanted == SampleFormat::Pcm32)) return SampleFormat::Pcm24;
    return wanted;
}

// ---------------------------------------------------------------------------
// Reading

class AudioReader::Codec {
public:
    // A read that returns fewer frames than asked marks the end of the stream; AudioReader::read
    // then asks problem() whether that end was clean.
    virtual ~Codec() = default;
    // Reads up to `frames` interleaved frames; answers how many.
    virtual std::size_t read(float* interleaved, std::size_t frames) = 0;
    // Set once the end is reached: what went wrong, if anything.
    virtual std::string problem() const = 0;
};

namespace {

// The built-in WAV and RF64 reader. It only reads forward, so standard input
// works like a file.
class WavDecoder : public AudioReader::Codec {
public:
    // owned decides whether the destructor closes the stream, so standard input is read but left
    // open.
    WavDecoder(std::FILE* file, bool owned, std::string name) : file_(file), owned_(owned), name_(std::move(name)) {}
    ~WavDecoder() override {
        if (owned_ && file_) std::fclose(file_);
    }

    // Reads up to the data chunk.
    bool begin(AudioFormat& format, int64_t& announced, std::string& error) {
        // Only a RIFF or RF64 header followed by WAVE is accepted; anything shorter than 12 bytes
        // fails here too.
        uint8_t header[12];
        if (!readExactly(header, 12) || (std::memcmp(header, "RIFF", 4) != 0 && std::memcmp(header, "RF64", 4) != 0) ||
            std::memcmp(header + 8, "WAVE", 4) != 0) {
            error = name_ + " is not a WAV file";
            return false;
        }
        const bool rf64 = std::memcmp(header, "RF64", 4) == 0;
        uint64_t dataSize64 = 0;
        bool haveFormat = false;
        // Walks the chunks in file order, remembering ds64 and fmt, skipping all others, and stops
        // at the first data chunk; chunk bodies are padded to an even length, hence the size & 1
        // in each skip.
        for (;;) {
            uint8_t chunk[8];
            if (!readExactly(chunk, 8)) break;
            const uint32_t size = le32(chunk + 4);
            // The 64-bit data size sits at offset 8 of the ds64 body; the rest of the chunk is
            // skipped unread.
            if (std::memcmp(chunk, "ds64", 4) == 0 && size >= 16) {
                uint8_t body[16];
                if (!readExactly(body, 16) || !skip(size - 16 + (size & 1))) break;
                dataSize64 = le64(body + 8);
                continue;
            }
            // The fmt body is read into a zeroed buffer of 1024 bytes; an fmt chunk outside
            // 16..1024 bytes is skipped like an unknown chunk.
            if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && size <= 1024) {
                uint8_t fmt[1024] = {};
                if (!readExactly(fmt, size) || !skip(size & 1)) break;
                // Offsets within fmt: format tag 0, channels 2, sample rate 4, block align 12,
                // bits per sample 14.
                tag_ = le16(fmt);
                channels_ = le16(fmt + 2);
                rate_ = le32(fmt + 4);
                align_ = le16(fmt + 12);
                bits_ = le16(fmt + 14);
                // An extensible fmt whose subformat GUID ends in kGuidTail takes its real tag from
                // the first two bytes of that GUID at offset 24.
                if (tag_ == 0xFFFE && size >= 40 && std::memcmp(fmt + 26, kGuidTail, 14) == 0) tag_ = le16(fmt + 24);
                haveFormat = true;
                continue;
            }
            if (std::memcmp(chunk, "data", 4) != 0) {
                if (!skip(static_cast<uint64_t>(size) + (size & 1))) break;
                continue;
            }
            // A data chunk met before any fmt chunk ends the walk with the error below.
            if (!haveFormat) break;
            const int bytes = bits_ / 8;
            // Accepted formats: integer PCM of 8, 16, 24 or 32 bits, and float of 32 or 64 bits;
            // block align must equal channels × bytes, so stereo 24-bit needs 6.
            const bool pcm = tag_ == 1 && (bits_ == 8 || bits_ == 16 || bits_ == 24 || bits_ == 32);
            const bool floating = tag_ == 3 && (bits_ == 32 || bits_ == 64);
            if (channels_ < 1 || channels_ > kMaxChannels || rate_ == 0 || (!pcm && !floating) ||
                align_ != static_cast<uint32_t>(channels_ * bytes)) {
                error = name_ + ": a WAV format this tool does not read (format " + std::to_string(tag_) + ", " +
                        std::to_string(bits_) + " bits, " + std::to_string(channels_) + " channels)";
                // This flag lets AudioReader::open hand the file on to libsndfile instead of
                // failing.
                unsupported_ = true;
                return false;
            }
            uint64_t dataBytes = size;
            // RF64 keeps 0xFFFFFFFF in the data chunk and the real size in ds64.
            if (rf64 && size == kUnknownSize) dataBytes = dataSize64;
            // A streamed file that could not tell its length says 0xFFFFFFFF
            // or 0 (sox writes 0x7FFFF000 to a pipe): its data runs to the end.
            const bool streamed = std::ftell(file_) < 0;
            const bool unknown = (!rf64 && size == kUnknownSize) || size == 0 || (streamed && size >= kStreamedSize);
            // UINT64_MAX means reading goes on until fread comes up short.
            remaining_ = unknown ? UINT64_MAX : dataBytes;
            // Frames are whole blocks of data: 705600 data bytes at a block align of 4 announce
            // 176400 frames; an unknown length announces -1.
            announced = unknown ? -1 : static_cast<int64_t>(dataBytes / align_);
            announced_ = announced;
            format.container = Container::Wav;
            format.channels = channels_;
            format.sampleRate = rate_;
            format.sample = floating ? (bits_ == 64 ? SampleFormat::Float64 : SampleFormat::Float32)
                            : bits_ == 8  ? SampleFormat::Pcm8
                            : bits_ == 16 ? SampleFormat::Pcm16
                            : bits_ == 24 ? SampleFormat::Pcm24
                                          : SampleFormat::Pcm32;
            raw_.resize(kChunkFrames * align_);
            return true;
        }
        // Reached when a chunk cannot be read or skipped, or the file ends before a data chunk
        // with fmt ahead of it.
        error = name_ + ": WAV file without audio data";
        return false;
    }

    bool unsupported() const { return unsupported_; }

    std::size_t read(float* out, std::size_t frames) override {
        std::size_t done = 0;
        // Stops once the frames are filled or less than one whole frame of data remains.
        while (done < frames && remaining_ >= align_) {
            // Each pass reads at most one chunk and no more frames than the data chunk still
            // holds.
            const std::size_t want = static_cast<std::size_t>(
                std::min<uint64_t>(std::min(frames - done, kChunkFrames), remaining_ / align_));
            const std::size_t bytes = std::fread(raw_.data(), 1, want * align_, file_);
            // A trailing partial frame is dropped: 7 bytes at an align of 4 give one frame.
            const std::size_t got = bytes / align_;
            // An unknown length is never counted down.
            if (remaining_ != UINT64_MAX) remaining_ -= got * align_;
            decode(raw_.data(), got, out + done * channels_);
            done += got;
            framesRead_ += got;
            // A short read ends the stream: ferror tells a failed read from a plain end, and
            // remaining_ = 0 makes later calls return 0.
            if (got < want) {
                if (std::ferror(file_)) readError_ = true;
                remaining_ = 0;
                break;
            }
        }
        return done;
    }

    // A read error is reported before truncation; an empty answer means the data ended where the
    // header said, or no length was announced.
    std::string problem() const override {
        if (readError_) return name_ + ": a read failed after " + std::to_string(framesRead_) + " frames";
        if (announced_ >= 0 && framesRead_ < static_cast<uint64_t>(announced_)) {
            return name_ + " is truncated: its header announces " + std::to_string(announced_) +
                   " frames, it holds " + std::to_string(framesRead_);
        }
        return {};
    }

private:
    bool readExactly(uint8_t* to, std::size_t n) { return std::fread(to, 1, n, file_) == n; }

    // Seeks when the distance is under 1 GiB and the stream allows it, otherwise reads and
    // discards in 4096-byte pieces, which is how standard input skips; running out of data answers
    // false.
    bool skip(uint64_t n) {
        if (n == 0) return true;
        if (n < (1u << 30) && std::fseek(file_, static_cast<long>(n), SEEK_CUR) == 0) return true;
        uint8_t scratch[4096];
        while (n > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(n, sizeof scratch));
            if (std::fread(scratch, 1, want, file_) != want) return false;
            n -= want;
        }
        return true;
    }

    // Integer samples become floats in -1..1: 8-bit is unsigned around 128, so byte 0 gives -1.0
    // and 255 gives 0.992; 16-bit divides by 32768; 24- and 32-bit are scaled by 2^31.
    void decode(const uint8_t* p, std::size_t frames, float* out) const {
        const std::size_t samples = frames * channels_;
        for (std::size_t i = 0; i < samples; ++i, p += bits_ / 8) {
            float v = 0.0f;
            if (tag_ == 3 && bits_ == 32) {
                const uint32_t u = le32(p);
                std::memcpy(&v, &u, 4);
            } else if (tag_ == 3) {
                const uint64_t u = le64(p);
                double d;
                std::memcpy(&d, &u, 8);
                v = static_cast<float>(d);
            } else if (bits_ == 8) {
                v = (static_cast<int>(p[0]) - 128) / 128.0f;
            } else if (bits_ == 16) {
                v = static_cast<int16_t>(le16(p)) / 32768.0f;
            } else if (bits_ == 24) {
                // The three bytes fill the top 24 bits of an int32 so the sign carries; bytes 00
                // 00 80 give 0x80000000 and so -1.0.
                const int32_t s = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) |
                                                       (static_cast<uint32_t>(p[1]) << 16) |
                                                       (static_cast<uint32_t>(p[2]) << 24));
                v = static_cast<float>(s / 2147483648.0);
            } else {
                v = static_cast<float>(static_cast<int32_t>(le32(p)) / 2147483648.0);
            }
            out[i] = v;
        }
    }

    std::FILE* file_;
    bool owned_;
    std::string name_;
    int tag_ = 0, channels_ = 0, bits_ = 0;
    // align_ starts at 1 so frame arithmetic has a nonzero divisor before begin has read a format.
    uint32_t rate_ = 0, align_ = 1;
    // Data bytes still to read, or UINT64_MAX when the length is unknown.
    uint64_t remaining_ = 0;
    uint64_t framesRead_ = 0;
    // Announced frame count for the truncation check; -1 when unknown.
    int64_t announced_ = -1;
    bool readError_ = false;
    bool unsupported_ = false;
    std::vector<uint8_t> raw_;
};

#ifdef PLUG_HAVE_SNDFILE
// Opens by name through libsndfile and reads float frames, reporting libsndfile's own read failure
// or the truncation its log records.
class SndfileDecoder : public AudioReader::Codec {
public:
    explicit SndfileDecoder(std::string name) : name_(std::move(name)) {}
    ~SndfileDecoder() override {
        if (file_) sf_close(file_);
    }

    bool begin(AudioFormat& format, int64_t& announced, std::string& error) {
        SF_INFO info{};
        file_ = sf_open(name_.c_str(), SFM_READ, &info);
        if (!file_) {
            error = "cannot read " + name_ + ": " + sf_strerror(nullptr);
            return false;
        }
        // The same channel limit as the WAV decoder, plus a positive sample rate and a frame count
        // that is not negative.
        if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate <= 0 || info.frames < 0) {
            error = name_ + ": unsupported audio layout";
            return false;
        }
        const int major = info.format & SF_FORMAT_TYPEMASK;
        // A container type other than AIFF or FLAC is reported as WAV.
        format.container = major == SF_FORMAT_AIFF ? Container::Aiff
                           : major == SF_FORMAT_FLAC ? Container::Flac
                                                     : Container::Wav;
        switch (info.format & SF_FORMAT_SUBMASK) {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8: format.sample = SampleFormat::Pcm8; break;
            case SF_FORMAT_PCM_16: format.sample = SampleFormat::Pcm16; break;
            case SF_FORMAT_PCM_24: format.sample = SampleFormat::Pcm24; break;
            case SF_FORMAT_PCM_32: format.sample = SampleFormat::Pcm32; break;
            case SF_FORMAT_DOUBLE: format.sample = SampleFormat::Float64; break;
            // Subformats not listed, such as other float or compressed encodings, are reported as
            // Float32.
            default: format.sample = SampleFormat::Float32; break;
        }
        format.channels = info.channels;
        format.sampleRate = info.samplerate;
        announced = info.frames;
        // libsndfile reads a file shorter than its header says up to its end,
        // and notes the difference in its log.
        char log[4096] = {};
        // The log is copied into a zeroed buffer, so the search below finds a terminated string.
        sf_command(file_, SFC_GET_LOG_INFO, log, sizeof log);
        const char* shorter = std::strstr(log, "should be");
        if (shorter) {
            const char* line = shorter;
            while (line > log && line[-1] != '\n') --line;
            std::string text(line, std::strcspn(line, "\n"));
            truncated_ = name_ + " is truncated or damaged (" + text + ")";
        }
        return true;
    }

    std::size_t read(float* out, std::size_t frames) override {
        const sf_count_t got = sf_readf_float(file_, out, static_cast<sf_count_t>(frames));
        // A failure is recorded only when a read returns no frames and libsndfile reports an
        // error.
        if (got <= 0 && sf_error(file_) != SF_ERR_NO_ERROR) failure_ = name_ + ": " + sf_strerror(file_);
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }

    // A read failure takes precedence over the truncation note; both empty means a clean end.
    std::string problem() const override { return failure_.empty() ? truncated_ : failure_; }

private:
    std::string name_;
    SNDFILE* file_ = nullptr;
    std::string truncated_, failure_;
};
#endif

}  // namespace

AudioReader::AudioReader() = default;
AudioReader::~AudioReader() = default;

// Any earlier codec and warning are dropped first, so a failed open leaves the reader closed.
bool AudioReader::open(const std::string& path, std::string& error, bool builtInOnly) {
    codec_.reset();
    warning_.clear();
    if (path == "-") {
        auto wav = std::make_unique<WavDecoder>(stdin, false, "standard input");
        if (!wav->begin(format_, announced_, error)) return false;
        codec_ = std::move(wav);
        return true;
    }
    if (platform::isFolder(path)) {
        error = path + " is a folder, not an audio file";
        return false;
    }
    std::FILE* file = platform::openFile(path, "rb");
    if (!file) {
        error = "cannot open " + path + ": " + platform::lastErrorText();
        return false;
    }
    // Peeks at four bytes and rewinds, so the chosen decoder sees the whole header; a file shorter
    // than four bytes counts as not RIFF.
    uint8_t magic[4] = {};
    const bool riff = std::fread(magic, 1, 4, file) == 4 &&
                      (std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "RF64", 4) == 0);
    std::rewind(file);
    // With builtInOnly every file goes to the WAV decoder. If it fails on a format it cannot read
    // and builtInOnly is not set, the decoder and its file are released and libsndfile gets a
    // turn; any other failure ends here.
    if (riff || builtInOnly) {
        auto wav = std::make_unique<WavDecoder>(file, true, path);
        if (wav->begin(format_, announced_, error)) {
            codec_ = std::move(wav);
            return true;
        }
        if (builtInOnly || !wav->unsupported()) return false;
    } else {
        // libsndfile opens the file again by name, so this handle is closed.
        std::fclose(file);
    }
#ifdef PLUG_HAVE_SNDFILE
    auto other = std::make_unique<SndfileDecoder>(path);
    // libsndfile's message replaces the WAV decoder's.
    error.clear();
    if (!other->begin(format_, announced_, error)) return false;
    codec_ = std::move(other);
    return true;
#else
    // An earlier message from the WAV decoder, such as an unreadable format, is kept.
    if (error.empty()) error = path + " is not a WAV file (this build reads WAV files only)";
    return false;
#endif
}

void AudioReader::close() { codec_.reset(); }

// Each channel pointer must have room for frames samples; a short read ends the loop and stores
// the codec's problem text, which may be empty, as the warning.
std::size_t AudioReader::read(float* const* channels, std::size_t frames) {
    if (!codec_) return 0;
    const std::size_t count = static_cast<std::size_t>(format_.channels);
    std::size_t done = 0;
    // Sized for one chunk per call, since each codec read asks for at most kChunkFrames.
    interleaved_.resize(kChunkFrames * count);
    while (done < frames) {
        const std::size_t want = std::min(frames - done, kChunkFrames);
        const std::size_t got = codec_->read(interleaved_.data(), want);
        for (std::size_t i = 0; i < got; ++i) {
            for (std::size_t c = 0; c < count; ++c) channels[c][done + i] = interleaved_[i * count + c];
        }
        done += got;
        if (got < want) {
            warning_ = codec_->problem();
            break;
        }
    }
    return done;
}

// ---------------------------------------------------------------------------
// Writing

class AudioWriter::Codec {
public:
    // put receives both arrays; the encoder uses only the one that matches its sample format.
    virtual ~Codec() = default;
    // Interleaved samples: integers in the format's own range, or floats.
    virtual bool put(const int32_t* ints, const float* floats, std::size_t frames, std::string& error) = 0;
    // Gets the total frame count written so far, for encoders that put it in a header.
    virtual bool end(uint64_t frames, std::string& error) = 0;
};

namespace {

std::string writeFailure(const platform::OutputFile& output) {
    return "cannot write " + output.target() + ": " + platform::lastErrorText();
}

// WAV: a plain fmt chunk for one or two channels (with cbSize and a fact
// chunk for float samples), the extensible one for more. A file that may
// pass the size limit starts with a JUNK chunk the size of a ds64 chunk, which
// becomes one when the file is made RF64 at its end.
class WavEncoder : public AudioWriter::Codec {
public:
    WavEncoder(platform::OutputFile& output, const AudioFormat& format, uint64_t sizeLimit)
        : output_(output), format_(format), sizeLimit_(sizeLimit) {}

    // Chooses the header layout. A seekable output writes Plain, or Reserved when the file may
    // pass the size limit. A non-seekable output with an exact count writes final sizes now, RF64
    // when needed. Any other stream writes Unknown sizes.
    bool begin(int64_t mostFrames, bool exact, std::string& error) {
        frameBytes_ = static_cast<uint64_t>(format_.channels) * (bitsOf(format_.sample) / 8);
        const uint64_t headerBytes = header(0, 0, Layout::Plain).size();
        // An unknown frame count always may pass; the extra byte allows for the pad byte end() may
        // add.
        const bool mayPass = mostFrames < 0 || headerBytes + static_cast<uint64_t>(mostFrames) * frameBytes_ + 1 >
                                                   sizeLimit_;
        Layout layout = Layout::Plain;
        if (output_.seekable()) {
            layout = mayPass ? Layout::Reserved : Layout::Plain;
        } else if (exact && mostFrames >= 0) {
            layout = mayPass ? Layout::Rf64 : Layout::Plain;
        } else {
            layout = Layout::Unknown;
        }
        layout_ = layout;
        std::FILE* f = output_.stream();
        // end() seeks back here to rewrite the header, so the header may start anywhere in the
        // output.
        start_ = output_.seekable() ? std::ftell(f) : 0;
        // The count goes into the first header only when it is exact; otherwise zeros stand until
        // end() rewrites a seekable file.
        const uint64_t frames = exact && mostFrames >= 0 ? static_cast<uint64_t>(mostFrames) : 0;
        const std::vector<uint8_t> bytes = header(frames * frameBytes_, frames, layout);
        if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            error = writeFailure(output_);
            return false;
        }
        return true;
    }

    bool put(const int32_t* ints, const float* floats, std::size_t frames, std::string& error) override {
        const std::size_t samples = frames * format_.channels;
        // Size of a plain file once this block is added, checked below against the limit.
        const uint64_t after = header(0, 0, Layout::Plain).size() + dataBytes_ + samples * (bitsOf(format_.sample) / 8);
        // Only a Plain header on a seekable output is refused here; a Reserved one can still
        // become RF64 at the end.
        if (layout_ == Layout::Plain && output_.seekable() && after + 1 > sizeLimit_) {
            error = "cannot write " + output_.target() + ": it would pass the 4 GiB a WAV file holds";
            return false;
        }
        const std::size_t width = static_cast<std::size_t>(bitsOf(format_.sample) / 8);
        bytes_.resize(samples * width);
        uint8_t* p = bytes_.data();
        // Each sample is laid out little-endian in width bytes: Pcm8 adds 128 to make it unsigned,
        // and Pcm24 -1 becomes 0xFFFFFFFF, whose low bytes FF FF FF are written.
        for (std::size_t i = 0; i < samples; ++i, p += width) {
            uint64_t bits = 0;
            switch (format_.sample) {
                case SampleFormat::Pcm8: bits = static_cast<uint8_t>(ints[i] + 128); break;
                case SampleFormat::Pcm16:
                case SampleFormat::Pcm24:
                case SampleFormat::Pcm32: bits = static_cast<uint32_t>(ints[i]); break;
                case SampleFormat::Float32: {
                    uint32_t u;
                    std::memcpy(&u, &floats[i], 4);
                    bits = u;
                    break;
                }
                case SampleFormat::Float64: {
                    // The float is widened to double before its bits are taken.
                    const double d = floats[i];
                    std::memcpy(&bits, &d, 8);
                    break;
                }
            }
            for (std::size_t b = 0; b < width; ++b) p[b] = static_cast<uint8_t>(bits >> (8 * b));
        }
        if (std::fwrite(bytes_.data(), 1, bytes_.size(), output_.stream()) != bytes_.size()) {
            error = writeFailure(output_);
            return false;
        }
        dataBytes_ += bytes_.size();
        return true;
    }

    bool end(uint64_t frames, std::string& error) override {
        std::FILE* f = output_.stream();
        // An odd data length gets one zero pad byte, as the chunk rules require.
        if (dataBytes_ & 1) {
            if (std::fputc(0, f) == EOF) {
                error = writeFailure(output_);
                return false;
            }
        }
        // A non-seekable output already carries its final or unknown sizes, so only the pad is
        // written.
        if (!output_.seekable()) return true;
        const uint64_t plainSize = header(0, 0, Layout::Plain).size() + dataBytes_ + (dataBytes_ & 1);
        Layout final = layout_;
        // A Reserved header becomes RF64 only if the finished file is too big for a plain one;
        // otherwise the JUNK chunk stays.
        if (layout_ == Layout::Reserved) final = plainSize > sizeLimit_ ? Layout::Rf64 : Layout::Reserved;
        const std::vector<uint8_t> bytes = header(dataBytes_, frames, final);
        // Reserved and RF64 headers have the same length, so the rewrite covers the old header
        // exactly; seeking to the end leaves the stream where writing stopped.
        if (std::fseek(f, start_, SEEK_SET) != 0 || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
            std::fseek(f, 0, SEEK_END) != 0) {
            error = writeFailure(output_);
            return false;
        }
        return true;
    }

private:
    // Plain has 32-bit sizes, Reserved a JUNK placeholder for ds64, Rf64 a ds64 with 64-bit sizes,
    // Unknown 0xFFFFFFFF sizes for a stream.
    enum class Layout { Plain, Reserved, Rf64, Unknown };

    std::vector<uint8_t> header(uint64_t dataBytes, uint64_t frames, Layout layout) const {
        const int bits = bitsOf(format_.sample);
        const bool floating = isFloat(format_.sample);
        // More than two channels take the extensible fmt with its subformat GUID.
        const bool extensible = format_.channels > 2;
        const uint16_t tag = floating ? 3 : 1;
        std::vector<uint8_t> fmt;
        put16(fmt, extensible ? 0xFFFE : tag);
        put16(fmt, static_cast<uint16_t>(format_.channels));
        put32(fmt, static_cast<uint32_t>(format_.sampleRate));
        // Bytes per second: 48000 Hz × 2 channels × 3 bytes gives 288000.
        put32(fmt, static_cast<uint32_t>(format_.sampleRate * format_.channels * (bits / 8)));
        put16(fmt, static_cast<uint16_t>(format_.channels * (bits / 8)));
        put16(fmt, static_cast<uint16_t>(bits));
        if (extensible) {
            // cbSize 22, then valid bits, a channel mask of zero and the subformat GUID, which
            // starts with the plain format tag.
            put16(fmt, 22);
            put16(fmt, static_cast<uint16_t>(bits));
            put32(fmt, 0);  // no speaker positions
            put16(fmt, tag);
            fmt.insert(fmt.end(), kGuidTail, kGuidTail + 14);
        } else if (floating) {
            // A plain float fmt carries a cbSize of zero.
            put16(fmt, 0);
        }
        const bool rf64 = layout == Layout::Rf64;
        const bool unknown = layout == Layout::Unknown;
        const bool big = rf64 || unknown;
        std::vector<uint8_t> out;
        putTag(out, rf64 ? "RF64" : "RIFF");
        const std::size_t riffSizeAt = out.size();
        put32(out, 0);
        putTag(out, "WAVE");
        // Both layouts reserve a 28-byte body, so switching from Reserved to RF64 in end() keeps
        // every later offset in place.
        if (layout == Layout::Reserved || rf64) {
            putTag(out, rf64 ? "ds64" : "JUNK");
            put32(out, 28);
            const std::size_t at = out.size();
            out.resize(at + 28, 0);
            if (rf64) {
                std::vector<uint8_t> ds;
                // The 64-bit RIFF size, written at offset 20 below once the header length is
                // known: 4 + 4 + 4 for RIFF, size and WAVE, 4 + 4 for the ds64 id and size.
                put64(ds, 0);  // the RIFF size, filled in below
                put64(ds, dataBytes);
                put64(ds, frames);
                put32(ds, 0);
                std::copy(ds.begin(), ds.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        putTag(out, "fmt ");
        put32(out, static_cast<uint32_t>(fmt.size()));
        out.insert(out.end(), fmt.begin(), fmt.end());
        if (floating) {
            putTag(out, "fact");
            put32(out, 4);
            // Frames go in the fact chunk, or 0xFFFFFFFF when the real count lives in ds64 or does
            // not fit 32 bits.
            put32(out, big || frames > kUnknownSize ? kUnknownSize : static_cast<uint32_t>(frames));
        }
        putTag(out, "data");
        put32(out, big ? kUnknownSize : static_cast<uint32_t>(dataBytes));
        // Everything after the first eight bytes, pad byte included: a plain stereo 16-bit header
        // is 44 bytes, so its RIFF size is 36 + data bytes.
        const uint64_t riffSize = out.size() - 8 + dataBytes + (dataBytes & 1);
        const uint32_t riff32 = big ? kUnknownSize : static_cast<uint32_t>(riffSize);
        for (int i = 0; i < 4; ++i) out[riffSizeAt + i] = static_cast<uint8_t>(riff32 >> (8 * i));
        if (rf64) {
            for (int i = 0; i < 8; ++i) out[20 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
        }
        return out;
    }

    platform::OutputFile& output_;
    AudioFormat format_;
    uint64_t sizeLimit_;
    uint64_t frameBytes_ = 0;
    uint64_t dataBytes_ = 0;
    long start_ = 0;
    Layout layout_ = Layout::Plain;
    std::vector<uint8_t> bytes_;
};

#ifdef PLUG_HAVE_SNDFILE
// AIFF and FLAC through libsndfile, writing to the output's descriptor.
class SndfileEncoder : public AudioWriter::Codec {
public:
    explicit SndfileEncoder(platform::OutputFile& output) : output_(output) {}
    ~SndfileEncoder() override {
        if (file_) sf_close(file_);
    }

    // Maps the sample format to a libsndfile subtype, with Pcm8 written as signed, and refuses
    // combinations libsndfile rejects.
    bool begin(const AudioFormat& format, std::string& error) {
        format_ = format;
        SF_INFO info{};
        info.samplerate = static_cast<int>(format.sampleRate);
        info.channels = format.channels;
        int sub = SF_FORMAT_FLOAT;
        switch (format.sample) {
            case SampleFormat::Pcm8: sub = SF_FORMAT_PCM_S8; break;
            case SampleFormat::Pcm16: sub = SF_FORMAT_PCM_16; break;
            case SampleFormat::Pcm24: sub = SF_FORMAT_PCM_24; break;
            case SampleFormat::Pcm32: sub = SF_FORMAT_PCM_32; break;
            case SampleFormat::Float32: sub = SF_FORMAT_FLOAT; break;
            case SampleFormat::Float64: sub = SF_FORMAT_DOUBLE; break;
        }
        info.format = (format.container == Container::Flac ? SF_FORMAT_FLAC : SF_FORMAT_AIFF) | sub;
        if (!sf_format_check(&info)) {
            error = "cannot write " + output_.target() + ": " + containerName(format.container) + " holds no " +
                    sampleFormatName(format.sample) + " samples";
            return false;
        }
        // Buffered bytes in the stream must reach the descriptor before libsndfile writes to it;
        // SF_FALSE leaves the descriptor open for the output to finish.
        std::fflush(output_.stream());
        file_ = sf_open_fd(fileno(output_.stream()), SFM_WRITE, &info, SF_FALSE);
        if (!file_) {
            error = "cannot write " + output_.target() + ": " + sf_strerror(nullptr);
            return false;
        }
        // No PEAK chunk: it carries a time stamp, and identical runs give identical bytes.
        sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        return true;
    }

    bool put(const int32_t* ints, const float* floats, std::size_t frames, std::string& error) override {
        sf_count_t written = 0;
        if (isFloat(format_.sample)) {
            written = sf_writef_float(file_, floats, static_cast<sf_count_t>(frames));
        } else {
            // libsndfile takes integers left-aligned in 32 bits.
            const int shift = 32 - bitsOf(format_.sample);
            aligned_.resize(frames * format_.channels);
            for (std::size_t i = 0; i < aligned_.size(); ++i) {
                aligned_[i] = static_cast<int32_t>(static_cast<uint32_t>(ints[i]) << shift);
            }
            written = sf_writef_int(file_, aligned_.data(), static_cast<sf_count_t>(frames));
        }
        if (written != static_cast<sf_count_t>(frames)) {
            error = "cannot write " + output_.target() + ": " + sf_strerror(file_);
            return false;
        }
        return true;
    }

    bool end(uint64_t, std::string& error) override {
        // Closing makes libsndfile finish the file; file_ is cleared so the destructor does not
        // close it again.
        const int closed = sf_close(file_);
        file_ = nullptr;
        if (closed != 0) {
            error = "cannot write " + output_.target() + ": " + sf_error_number(closed);
            return false;
        }
        // libsndfile wrote through the descriptor; the stream's position follows it.
        std::fseek(output_.stream(), 0, SEEK_END);
        return true;
    }

private:
    platform::OutputFile& output_;
    AudioFormat format_;
    SNDFILE* file_ = nullptr;
    std::vector<int32_t> aligned_;
};
#endif

}  // namespace

// The limit is handed to the WAV encoder and used for the AIFF size check.
AudioWriter::AudioWriter(uint64_t sizeLimit) : sizeLimit_(sizeLimit) {}
AudioWriter::~AudioWriter() = default;

bool AudioWriter::open(platform::OutputFile& output, const AudioFormat& format, int64_t mostFrames, bool exact,
                       std::string& error) {
    format_ = format;
    // The stored format may differ from the one asked for; see storableFormat.
    format_.sample = storableFormat(format.container, format.sample);
    clipped_ = frames_ = 0;
    // The negated comparison also rejects a NaN sample rate; channels must fit the 16-bit field in
    // a WAV header.
    if (format_.channels < 1 || format_.channels > UINT16_MAX || !(format_.sampleRate >= 1.0) ||
        format_.sampleRate > 4.0e9) {
        error = "cannot write " + output.target() + ": no audio layout to write";
        return false;
    }
    const uint64_t frameBytes = static_cast<uint64_t>(format_.channels) * (bitsOf(format_.sample) / 8);
    if (format_.container == Container::Wav) {
        auto wav = std::make_unique<WavEncoder>(output, format_, sizeLimit_);
        if (!wav->begin(mostFrames, exact, error)) return false;
        codec_ = std::move(wav);
        return true;
    }
#ifdef PLUG_HAVE_SNDFILE
    // Refused before anything is written when the whole audio plus a 1024-byte header allowance
    // passes the limit.
    if (format_.container == Container::Aiff && mostFrames >= 0 &&
        static_cast<uint64_t>(mostFrames) * frameBytes + 1024 > sizeLimit_) {
        error = "cannot write " + output.target() + ": up to " +
                std::to_string(static_cast<uint64_t>(mostFrames) * frameBytes / 1000000) +
                " MB of audio, and an AIFF file holds at most 4 GiB (write .wav, which becomes RF64, or .flac)";
        return false;
    }
    // libsndfile writes headers after the data, so AIFF and FLAC need a seekable output.
    if (!output.seekable()) {
        error = "cannot write " + output.target() + ": " + containerName(format_.container) +
                " needs a file it can seek in (write WAV to a pipe or a device)";
        return false;
    }
    auto other = std::make_unique<SndfileEncoder>(output);
    if (!other->begin(format_, error)) return false;
    codec_ = std::move(other);
    return true;
#else
    (void)frameBytes;
    error = "this build writes WAV files only";
    return false;
#endif
}

// Integers are scaled by 2^(bits - 1) and rounded to nearest in the default rounding mode: at 16
// bits 1.0 gives 32768, which is clipped to 32767 and counted, while -1.0 gives -32768 and fits.
// NaN and infinities become zero in every format.
bool AudioWriter::write(const float* const* channels, std::size_t frames, std::string& error) {
    if (!codec_) {
        error = "the audio file is not open";
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(format_.channels);
    const bool floating = isFloat(format_.sample);
    const int bits = bitsOf(format_.sample);
    const double scale = std::ldexp(1.0, bits - 1);
    const double top = scale - 1.0;
    for (std::size_t start = 0; start < frames; start += kChunkFrames) {
        const std::size_t n = std::min(kChunkFrames, frames - start);
        // Member buffers are reused, so steady writing does not allocate per chunk.
        std::vector<int32_t>& ints = ints_;
        std::vector<float>& floats = floats_;
        if (floating) floats.resize(n * count);
        else ints.resize(n * count);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t c = 0; c < count; ++c) {
                const float v = channels[c][start + i];
                const float finite = std::isfinite(v) ? v : 0.0f;
                if (floating) {
                    floats[i * count + c] = finite;
                    continue;
                }
                double q = std::nearbyint(static_cast<double>(finite) * scale);
                if (q > top || q < -scale) {
                    ++clipped_;
                    q = q > top ? top : -scale;
                }
                ints[i * count + c] = static_cast<int32_t>(q);
            }
        }
        // Only the array matching the format was filled this chunk; the other is left as it was
        // and goes unused.
        if (!codec_->put(ints.data(), floats.data(), n, error)) return false;
        frames_ += n;
    }
    return true;
}

// The codec is released even on failure, so a second finish or a later write reports that the file
// is not open.
bool AudioWriter::finish(std::string& error) {
    if (!codec_) {
        error = "the audio file is not open";
        return false;
    }
    const bool ok = codec_->end(frames_, error);
    codec_.reset();
    return ok;
}

// ---------------------------------------------------------------------------
// Whole files

namespace {

// Appends chunk after chunk until a read comes up short, keeping the frames of that last short
// chunk; the reader's warning is not passed on.
bool readWhole(const std::string& path, AudioData& out, std::string& error, bool builtInOnly) {
    AudioReader reader;
    if (!reader.open(path, error, builtInOnly)) return false;
    out.sampleRate = reader.format().sampleRate;
    out.channels.assign(reader.channelCount(), {});
    std::vector<std::vector<float>> block(reader.channelCount(), std::vector<float>(kChunkFrames));
    std::vector<float*> pointers;
    for (auto& b : block) pointers.push_back(b.data());
    for (;;) {
        const std::size_t got = reader.read(pointers.data(), kChunkFrames);
        for (int c = 0; c < reader.channelCount(); ++c) {
            out.channels[c].insert(out.channels[c].end(), block[c].begin(), block[c].begin() + got);
        }
        if (got < kChunkFrames) break;
    }
    return true;
}

// The exact frame count lets the WAV encoder choose its layout up front; the output is committed
// only after open, write and finish all succeed.
bool writeWhole(const std::string& path, const AudioData& data, Container container, SampleFormat format,
                std::string& error) {
    if (data.channelCount() < 1) {
        error = "no audio to write";
        return false;
    }
    platform::OutputFile output;
    if (!output.open(path, false, error)) return false;
    AudioWriter writer;
    AudioFormat f;
    f.container = container;
    f.sample = format;
    f.sampleRate = data.sampleRate;
    f.channels = data.channelCount();
    std::vector<const float*> pointers;
    for (const auto& c : data.channels) pointers.push_back(c.data());
    if (!writer.open(output, f, static_cast<int64_t>(data.frameCount()), true, error) ||
        !writer.write(pointers.data(), data.frameCount(), error) || !writer.finish(error)) {
        return false;
    }
    return output.commit(error);
}

}  // namespace

bool readAudioFile(const std::string& path, AudioData& out, std::string& error) {
    // Other formats are handed to libsndfile where the build has it.
    return readWhole(path, out, error, false);
}

bool readWav(const std::string& path, AudioData& out, std::string& error) {
    // Built-in WAV decoder only, even for files it cannot read.
    return readWhole(path, out, error, true);
}

bool writeAudioFile(const std::string& path, const AudioData& data, SampleFormat format, std::string& error) {
    Container container = Container::Wav;
    // The container follows the file's extension; an unknown one is refused before anything is
    // opened.
    if (!containerForName(path, container)) {
        error = "cannot tell the format of " + path + " from its name (use .wav, .aiff or .flac)";
        return false;
    }
    return writeWhole(path, data, container, format, error);
}

bool writeWav(const std::string& path, const AudioData& data, SampleFormat format, std::string& error) {
    return writeWhole(path, data, Container::Wav, format, error);
}

}  // namespace plug::host

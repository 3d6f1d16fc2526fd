#include "host/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/FileReplace.h"
#include "platform/FileSystem.h"

#ifdef PLUG_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace plug::host {

namespace {

constexpr int kMaxChannels = 64;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Sets the error for a folder given where an audio file is expected.
bool isFolder(const std::string& path, std::string& error) {
    if (!platform::isFolder(path)) return false;
    error = path + " is a folder, not an audio file";
    return true;
}

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

std::string extensionOf(const std::string& path) {
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos) return {};
    std::string e = path.substr(dot + 1);
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// One little-endian sample of a WAV data chunk as a float.
float decodeSample(const uint8_t* p, int format, int bits) {
    if (format == 3 && bits == 32) {
        const uint32_t u = le32(p);
        float v;
        std::memcpy(&v, &u, 4);
        return v;
    }
    if (format == 3) {
        const uint64_t u = le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32);
        double d;
        std::memcpy(&d, &u, 8);
        return static_cast<float>(d);
    }
    switch (bits) {
        case 8:
            return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 16:
            return static_cast<int16_t>(le16(p)) / 32768.0f;
        case 24: {
            const int32_t s = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) |
                                                   (static_cast<uint32_t>(p[1]) << 16) |
                                                   (static_cast<uint32_t>(p[2]) << 24));
            return static_cast<float>(s / 2147483648.0);
        }
        default:
            return static_cast<float>(static_cast<int32_t>(le32(p)) / 2147483648.0);
    }
}

float clampSample(float v) { return std::isfinite(v) ? std::max(-1.0f, std::min(1.0f, v)) : 0.0f; }

}  // namespace

bool readWav(const std::string& path, AudioData& out, std::string& error) {
    if (isFolder(path, error)) return false;
    File f(platform::openFile(path, "rb"));
    if (!f) {
        error = "cannot open " + path + ": " + platform::lastErrorText();
        return false;
    }
    std::fseek(f.get(), 0, SEEK_END);
    const long fileSize = std::ftell(f.get());
    std::fseek(f.get(), 0, SEEK_SET);
    uint8_t header[12];
    if (fileSize < 12 || std::fread(header, 1, 12, f.get()) != 12 || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        error = path + " is not a WAV file";
        return false;
    }
    int format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    for (;;) {
        uint8_t chunk[8];
        if (std::fread(chunk, 1, 8, f.get()) != 8) break;
        const uint32_t size = le32(chunk + 4);
        const long here = std::ftell(f.get());
        if (size > static_cast<uint32_t>(fileSize - here)) {
            // A data chunk that claims more than the file holds is read up to the end of the file.
            if (std::memcmp(chunk, "data", 4) != 0) break;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            uint8_t fmt[40] = {};
            const uint32_t want = std::min<uint32_t>(size, sizeof fmt);
            if (std::fread(fmt, 1, want, f.get()) != want) break;
            format = le16(fmt);
            channels = le16(fmt + 2);
            rate = le32(fmt + 4);
            bits = le16(fmt + 14);
            if (format == 0xFFFE && size >= 40) format = le16(fmt + 24);
            haveFormat = true;
            if (std::fseek(f.get(), static_cast<long>(size - want + (size & 1)), SEEK_CUR) != 0) break;
            continue;
        }
        if (std::memcmp(chunk, "data", 4) != 0) {
            if (std::fseek(f.get(), static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) break;
            continue;
        }
        if (!haveFormat) break;
        if (channels < 1 || channels > kMaxChannels || rate == 0 ||
            !((format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
              (format == 3 && (bits == 32 || bits == 64)))) {
            error = path + ": unsupported WAV format";
            return false;
        }
        const std::size_t bytesPerSample = static_cast<std::size_t>(bits / 8);
        const std::size_t bytesPerFrame = static_cast<std::size_t>(channels) * bytesPerSample;
        const std::size_t available =
            static_cast<std::size_t>(std::min<long>(static_cast<long>(size), fileSize - here));
        const std::size_t frames = available / bytesPerFrame;
        std::vector<uint8_t> raw(frames * bytesPerFrame);
        if (std::fread(raw.data(), 1, raw.size(), f.get()) != raw.size()) {
            error = path + ": truncated WAV data";
            return false;
        }
        out.sampleRate = rate;
        out.channels.assign(channels, std::vector<float>(frames));
        const uint8_t* p = raw.data();
        for (std::size_t i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c, p += bytesPerSample) {
                out.channels[c][i] = decodeSample(p, format, bits);
            }
        }
        return true;
    }
    error = path + ": WAV file without audio data";
    return false;
}

bool writeWav(const std::string& path, const AudioData& data, SampleFormat format, std::string& error) {
    const int channels = data.channelCount();
    if (channels < 1) {
        error = "no audio to write";
        return false;
    }
    const int bits = format == SampleFormat::Pcm16 ? 16 : format == SampleFormat::Pcm24 ? 24 : 32;
    const std::size_t frames = data.frameCount();
    if (channels > UINT16_MAX) {
        error = "cannot write " + path + ": a WAV file holds at most 65535 channels";
        return false;
    }
    // RIFF sizes are 32 bits: a larger file would wrap them and read back
    // short. The whole file, header included, stays within 4 GiB.
    constexpr uint64_t kHeaderBytes = 44;
    const uint64_t frameBytes = static_cast<uint64_t>(channels) * static_cast<uint64_t>(bits / 8);
    if (static_cast<uint64_t>(frames) > (UINT32_MAX - kHeaderBytes) / frameBytes) {
        error = "cannot write " + path + ": " + std::to_string(frames) + " frames of " + std::to_string(channels) +
                " channels exceed the 4 GiB a WAV file holds";
        return false;
    }
    const std::size_t dataBytes = frames * static_cast<std::size_t>(frameBytes);
    std::vector<uint8_t> bytes;
    bytes.reserve(44 + dataBytes);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    put32(bytes, static_cast<uint32_t>(36 + dataBytes));
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(bytes, 16);
    put16(bytes, format == SampleFormat::Float32 ? 3 : 1);
    put16(bytes, static_cast<uint16_t>(channels));
    put32(bytes, static_cast<uint32_t>(data.sampleRate));
    put32(bytes, static_cast<uint32_t>(data.sampleRate * channels * (bits / 8)));
    put16(bytes, static_cast<uint16_t>(channels * (bits / 8)));
    put16(bytes, static_cast<uint16_t>(bits));
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(bytes, static_cast<uint32_t>(dataBytes));
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const float v = data.channels[c][i];
            if (format == SampleFormat::Float32) {
                uint32_t u;
                const float finite = std::isfinite(v) ? v : 0.0f;
                std::memcpy(&u, &finite, 4);
                put32(bytes, u);
            } else if (format == SampleFormat::Pcm16) {
                put16(bytes, static_cast<uint16_t>(static_cast<int16_t>(std::lrint(clampSample(v) * 32767.0f))));
            } else {
                const int32_t s = static_cast<int32_t>(std::lrint(clampSample(v) * 8388607.0f));
                bytes.push_back(static_cast<uint8_t>(s));
                bytes.push_back(static_cast<uint8_t>(s >> 8));
                bytes.push_back(static_cast<uint8_t>(s >> 16));
            }
        }
    }
    return platform::writeReplacing(path, [&](const std::string& temporary, std::string& failure) {
        File f(platform::openFile(temporary, "wb"));
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() ||
            std::fclose(f.release()) != 0) {
            failure = "cannot write " + path + ": " + platform::lastErrorText();
            return false;
        }
        return true;
    }, error);
}

#ifdef PLUG_HAVE_SNDFILE

bool readAudioFile(const std::string& path, AudioData& out, std::string& error) {
    if (isFolder(path, error)) return false;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate <= 0 || info.frames < 0) {
        sf_close(file);
        error = path + ": unsupported audio layout";
        return false;
    }
    // The interleaved buffer must be addressable (32-bit builds) before it is sized.
    if (static_cast<uint64_t>(info.frames) > SIZE_MAX / sizeof(float) / static_cast<uint64_t>(info.channels)) {
        sf_close(file);
        error = path + ": too long to read into memory";
        return false;
    }
    const std::size_t frames = static_cast<std::size_t>(info.frames);
    std::vector<float> interleaved(frames * static_cast<std::size_t>(info.channels));
    const sf_count_t got = sf_readf_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    out.sampleRate = info.samplerate;
    out.channels.assign(info.channels, std::vector<float>(static_cast<std::size_t>(got)));
    for (sf_count_t i = 0; i < got; ++i) {
        for (int c = 0; c < info.channels; ++c) out.channels[c][i] = interleaved[i * info.channels + c];
    }
    return true;
}

bool writeAudioFile(const std::string& path, const AudioData& data, SampleFormat format, std::string& error) {
    if (isFolder(path, error)) return false;
    const std::string ext = extensionOf(path);
    int major = SF_FORMAT_WAV;
    if (ext == "aif" || ext == "aiff") major = SF_FORMAT_AIFF;
    else if (ext == "flac") major = SF_FORMAT_FLAC;
    else if (ext != "wav") {
        error = "unknown output format ." + ext + " (use .wav, .aiff or .flac)";
        return false;
    }
    int sub = format == SampleFormat::Pcm16 ? SF_FORMAT_PCM_16 : format == SampleFormat::Pcm24 ? SF_FORMAT_PCM_24
                                                                                              : SF_FORMAT_FLOAT;
    if (major == SF_FORMAT_FLAC && sub == SF_FORMAT_FLOAT) sub = SF_FORMAT_PCM_24;
    SF_INFO info{};
    info.samplerate = static_cast<int>(data.sampleRate);
    info.channels = data.channelCount();
    info.format = major | sub;
    const std::size_t frames = data.frameCount();
    std::vector<float> interleaved(frames * info.channels);
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < info.channels; ++c) {
            const float v = data.channels[c][i];
            interleaved[i * info.channels + c] = std::isfinite(v) ? v : 0.0f;
        }
    }
    return platform::writeReplacing(path, [&](const std::string& temporary, std::string& failure) {
        SNDFILE* file = sf_open(temporary.c_str(), SFM_WRITE, &info);
        if (!file) {
            failure = "cannot write " + path + ": " + sf_strerror(nullptr);
            return false;
        }
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
        const int closed = sf_close(file);
        if (written != static_cast<sf_count_t>(frames) || closed != 0) {
            failure = "cannot write " + path + ": " + platform::lastErrorText();
            return false;
        }
        return true;
    }, error);
}

#else

bool readAudioFile(const std::string& path, AudioData& out, std::string& error) {
    return readWav(path, out, error);
}

bool writeAudioFile(const std::string& path, const AudioData& data, SampleFormat format, std::string& error) {
    if (isFolder(path, error)) return false;
    if (extensionOf(path) != "wav") {
        error = "this build writes WAV files only";
        return false;
    }
    return writeWav(path, data, format, error);
}

#endif

}  // namespace plug::host

// Reading and writing audio files for the host tool: WAV, AIFF and FLAC
// through libsndfile where it is available, WAV through the built-in codec
// everywhere.
#pragma once

#include <string>
#include <vector>

namespace plug::host {

struct AudioData {
    double sampleRate = 44100.0;
    std::vector<std::vector<float>> channels;  // one buffer a channel, equal lengths

    int channelCount() const { return static_cast<int>(channels.size()); }
    std::size_t frameCount() const { return channels.empty() ? 0 : channels[0].size(); }
};

enum class SampleFormat { Pcm16, Pcm24, Float32 };

bool readAudioFile(const std::string& path, AudioData& out, std::string& error);
bool writeAudioFile(const std::string& path, const AudioData& data, SampleFormat format, std::string& error);

// The built-in WAV codec (also used where libsndfile is missing).
bool readWav(const std::string& path, AudioData& out, std::string& error);
bool writeWav(const std::string& path, const AudioData& data, SampleFormat format, std::string& error);

}  // namespace plug::host

// Offline rendering through a loaded plug-in: a MIDI file through an
// instrument (events placed sample-accurately inside each block) and audio
// through an effect, timing only the plug-in's own entries.
#pragma once

#include <functional>
#include <string>

#include "host/AudioFile.h"
#include "host/HostedPlugin.h"
#include "host/MidiFile.h"

namespace plug::host {

struct RenderStats {
    double processSeconds = 0.0;  // wall time spent inside opcode 25 and the processing entry
    double audioSeconds = 0.0;    // length of the audio produced
    std::size_t eventsSent = 0;

    // Seconds of audio per second of processing; 0 when nothing was timed.
    double realtimeFactor() const { return processSeconds > 0.0 ? audioSeconds / processSeconds : 0.0; }
};

struct SignalLevels {
    double peak = 0.0;  // largest magnitude of any channel
    double rms = 0.0;   // over all channels and frames
};

SignalLevels measureLevels(const AudioData& audio);
// 20 log10 of a linear level, with a floor for silence.
double levelDb(double linear);

class RenderEngine {
public:
    // Longest output a render may produce.
    static constexpr double kMaxSeconds = 3600.0;

    // `plugin` is started (sample rate and block size set, resumed) and set up.
    explicit RenderEngine(HostedPlugin& plugin) : plugin_(plugin) {}

    // Renders `midi` plus `tailSeconds`. Each block's events go out with
    // opcode 25 right before its processing call, with delta frames counted
    // from the block start.
    bool renderMidi(const MidiFile& midi, double tailSeconds, AudioData& out, RenderStats& stats,
                    std::string& error);

    // Called after each block with the frames processed so far and in all.
    using Progress = std::function<void(std::size_t done, std::size_t total)>;

    // Runs `input` through the plug-in (HostedPlugin::process, or with
    // `accumulate` the accumulating entry into cleared outputs). With
    // `compensateLatency` the reported latency is trimmed from the front and
    // rendered on at the end, so the output lines up with the input;
    // `tailSeconds` more are added. The tail and the compensated latency
    // together may not exceed kMaxSeconds.
    bool processAudio(const AudioData& input, bool compensateLatency, double tailSeconds, AudioData& out,
                      RenderStats& stats, std::string& error, bool accumulate = false,
                      const Progress& progress = nullptr);

private:
    HostedPlugin& plugin_;
};

}  // namespace plug::host

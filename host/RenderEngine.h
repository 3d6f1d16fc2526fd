// Offline rendering through a loaded plug-in: a MIDI file through an
// instrument (events placed sample-accurately inside each block) and audio
// through an effect, timing only the plug-in's own entries.
#pragma once

#include <functional>
#include <string>

#include "host/AudioFile.h"
#include "host/AudioStream.h"
#include "host/HostedPlugin.h"
#include "host/MidiFile.h"

namespace plug::host {

struct RenderStats {
    double processSeconds = 0.0;  // wall time spent inside opcode 25 and the processing entry
    double audioSeconds = 0.0;    // length of the audio produced
    std::size_t eventsSent = 0;
    std::size_t notesSent = 0;   // note-ons with a velocity
    double peak = 0.0;           // largest magnitude written
    double sumSquares = 0.0;     // over every sample written
    std::size_t samples = 0;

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

// How long processing goes on after the input ends (and after the latency
// the plug-in reports): a fixed time, or until the output has stayed below
// -120 dBFS for 100 ms (the quiet end itself is not written), at most
// `seconds`.
struct Tail {
    enum class Mode { Fixed, UntilQuiet };
    Mode mode = Mode::Fixed;
    double seconds = 0.0;

    static constexpr double kQuietLevel = 1.0e-6;  // -120 dBFS
    static constexpr double kQuietSeconds = 0.1;
    static constexpr double kLongestAutomatic = 30.0;
};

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
    // The same into `sink`, a block at a time (its channels are the
    // plug-in's first outputs).
    bool renderMidi(const MidiFile& midi, double tailSeconds, AudioSink& sink, RenderStats& stats,
                    std::string& error);
    // Frames a render of `midi` plus `tailSeconds` produces, or false with
    // the error renderMidi would give.
    bool renderLength(const MidiFile& midi, double tailSeconds, std::size_t& frames, std::string& error) const;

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
    // The same from `source` into `sink`, a block at a time, in constant
    // memory. A source with fewer channels than the plug-in has inputs feeds
    // its last channel to the rest; the sink takes the plug-in's first
    // outputs. `totalFrames` (for the progress, 0 when unknown) is the input's
    // length.
    bool processStream(AudioSource& source, AudioSink& sink, bool compensateLatency, const Tail& tail,
                       RenderStats& stats, std::string& error, bool accumulate = false,
                       const Progress& progress = nullptr, std::size_t totalFrames = 0);

private:
    HostedPlugin& plugin_;
};

}  // namespace plug::host

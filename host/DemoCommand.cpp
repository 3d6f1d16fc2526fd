// plughost demo: the bundled groove through Padrack's kits, the drums and a
// synthesised bass and guitar phrase through the four effects, with audio
// files, a table and pictures under one folder.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>

#include "host/AudioFile.h"
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/DemoMeasurement.h"
#include "host/DemoPhrase.h"
#include "host/MidiFile.h"
#include "host/PlotChart.h"
#include "host/PngWriter.h"
#include "host/RenderEngine.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"

#ifdef PLUG_HAVE_EDITOR_HOST
#include "toolkit/EditorSnapshot.h"
#endif

namespace plug::host {

namespace {

constexpr double kSampleRate = 44100.0;
constexpr int32_t kBlockFrames = 512;
// Extra seconds rendered past the end of the input, so a decay is kept: after the last MIDI event
// for the instrument, after the audio for the effects.
constexpr double kInstrumentTailSeconds = 1.5;
constexpr double kEffectTailSeconds = 0.5;
// Files whose audio peaks above full scale are written quieter, to this peak.
constexpr double kTrimmedPeakDb = -1.0;
// Quick mode keeps only the groove's first four seconds. The phrase is cut to one second more.
constexpr double kQuickSeconds = 4.0;
// Length of the synthesised phrase in full mode. Quick mode uses two bars.
constexpr int kBars = 8;
// A kit render whose peak stays below this gets the "silent" note and is never chosen as the drum
// part.
constexpr double kSilencePeak = 1e-4;  // -80 dBFS
// Floor for the level at which the magnitude response is measured, however low the linear region
// ends.
constexpr double kLowestResponseLevelDb = -80.0;
// Read from the material folder. Also the input label of every Padrack row.
constexpr const char* kGrooveFile = "groove.mid";

// One line of the table. A row with a note and no figures stands for a
// plug-in that could not run.
struct Row {
    // Empty program or input labels are printed as "-".
    std::string plugin, program, input;
    int32_t latency = 0;
    // Levels of the input audio. This stays empty for instrument rows, which the table prints as
    // dashes.
    std::optional<SignalLevels> in;
    SignalLevels out;
    double realtimeFactor = 0.0;
    std::string note;
    // Only rows that ran print figures. Any other row prints its note alone.
    bool ran = false;
};

// What one effect plug-in gets: its program preferences and which phrase part, if any, it
// processes besides the drums.
struct EffectPlan {
    const char* plugin;
    // Factory programs in order of preference, matched without regard to case:
    // for the drums, and for the phrase part (or for the bass and guitar
    // together when there are no drums).
    std::vector<std::string> drumPrograms;
    std::vector<std::string> phrasePrograms;
    // The phrase part a distortion effect gets besides the drums ("" for none).
    const char* phrasePart;
};

// The compressor's drum-kit setting on the drums, a moderate tape drive, the
// band distortion's drum and bass settings, and a clean boost on the drums
// but the rock drive on the power chords.
const EffectPlan kEffects[] = {
    {"Tierpress", {"Drumset", "Default"}, {"Electric Bass", "Default"}, ""},
    {"Ferrotone", {"Medium", "Default"}, {"Medium", "Default"}, ""},
    {"Splitcrush", {"Drums", "Default"}, {"Bass", "Default"}, "bass"},
    {"Overdrive", {"Boost", "Default"}, {"Rock", "Default"}, "guitar"},
};

std::string lowerCase(std::string s) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A file-name-safe form of a name: lower-case letters and digits, other
// characters turned into single dashes.
std::string slug(const std::string& name) {
    // Runs of other characters become one dash, and leading and trailing dashes are dropped. For
    // example, "Electric Bass" gives "electric-bass" and "(x)" gives "x". A name with no letters
    // or digits gives "unnamed".
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c)) {
            out += static_cast<char>(std::tolower(c));
        } else if (!out.empty() && out.back() != '-') {
            out += '-';
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out.empty() ? "unnamed" : out;
}

bool fileExists(const std::string& path) { return platform::isFile(path); }

std::string joinPath(const std::string& folder, const std::string& name) { return platform::joinPath(folder, name); }

// Output longer than the 48-byte buffer is cut short by snprintf.
std::string formatNumber(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Selects a program while the plug-in is suspended, so that whatever it loads
// on resume (an instrument's kit) belongs to that program.
void switchProgram(HostedPlugin& plugin, int32_t index) {
    plugin.suspend();
    plugin.selectProgram(index);
    plugin.resume();
}

// Preference order beats program order. With {"Drumset", "Default"}, a program named Drumset wins
// even if Default comes first. When nothing matches, program 0 is returned.
int32_t choosePreferredProgram(HostedPlugin& plugin, const std::vector<std::string>& preferred) {
    for (const std::string& want : preferred) {
        for (int32_t i = 0; i < plugin.programCount(); ++i) {
            if (lowerCase(plugin.programNameAt(i)) == lowerCase(want)) return i;
        }
    }
    return 0;
}

// Scales a part to an RMS level, for a balanced mix.
AudioData atRms(const AudioData& part, double rmsDb) {
    // A silent part is returned unchanged. Otherwise the gain is the target over the current RMS.
    // For example, -16 dB is 0.158, so an RMS of 0.05 gets a gain of about 3.17.
    AudioData out = part;
    const double rms = measureLevels(part).rms;
    if (rms <= 0.0) return out;
    const float g = static_cast<float>(std::pow(10.0, rmsDb / 20.0) / rms);
    for (auto& c : out.channels) {
        for (float& v : c) v *= g;
    }
    return out;
}

// Stereo sum of the parts, normalised to a peak of -1 dBFS.
AudioData mixParts(const std::vector<AudioData>& parts) {
    AudioData mix;
    mix.sampleRate = kSampleRate;
    // The mix is as long as the longest part. Shorter parts leave zeros after their end.
    std::size_t frames = 0;
    for (const auto& p : parts) frames = std::max(frames, p.frameCount());
    mix.channels.assign(2, std::vector<float>(frames, 0.0f));
    for (const auto& p : parts) {
        for (int c = 0; c < 2 && p.channelCount() > 0; ++c) {
            // A mono part goes to both channels, and channels past the second are ignored. Parts
            // with no channels are skipped.
            const auto& source = p.channels[std::min(c, p.channelCount() - 1)];
            for (std::size_t i = 0; i < source.size(); ++i) mix.channels[c][i] += source[i];
        }
    }
    const double peak = measureLevels(mix).peak;
    if (peak > 0.0) {
        // For example, a summed peak of 0.5 gets 0.891 / 0.5, about 1.78. An all-zero mix stays as
        // it is.
        const float g = static_cast<float>(std::pow(10.0, -1.0 / 20.0) / peak);
        for (auto& c : mix.channels) {
            for (float& v : c) v *= g;
        }
    }
    return mix;
}

AudioData truncated(const AudioData& audio, double seconds) {
    AudioData out = audio;
    // The cut falls at the whole frame below seconds times the rate. Channels already shorter are
    // left as they are.
    const std::size_t frames = static_cast<std::size_t>(seconds * audio.sampleRate);
    for (auto& c : out.channels) {
        if (c.size() > frames) c.resize(frames);
    }
    return out;
}

std::vector<double> stepTicks(double from, double to, double step) {
    std::vector<double> ticks;
    // Ticks are the multiples of step from the first one at or above from. The 1e-9 keeps an
    // endpoint that rounding pushes just past to. For example, (-72, 18, 6) gives -72, -66, … 18.
    for (double v = std::ceil(from / step) * step; v <= to + 1e-9; v += step) ticks.push_back(v);
    return ticks;
}

std::string hertzText(double hz) {
    // For example, 2000 Hz is labelled "2k" and 500 Hz is labelled "500".
    return hz >= 1000.0 ? formatNumber("%gk", hz / 1000.0) : formatNumber("%g", hz);
}

// Left: the transfer curve with the unity line; right: the magnitude response.
PlotImage drawCurves(const std::string& title, const std::vector<DemoMeasurement::Point>& transfer,
                     const std::vector<DemoMeasurement::Point>& response, double responseLevelDb) {
    // Two 600-pixel charts side by side.
    PlotImage image(1200, 460, plotcolour::kBackground);
    auto db = [](double v) { return formatNumber("%g", v); };

    PlotSeries curve, unity;
    // The top of the transfer chart is the highest finite output rounded up to a 6 dB step, at
    // least 6 and at most 24. A peak of 13.2 dB gives 18.
    double top = 6.0;
    for (const auto& p : transfer) {
        curve.x.push_back(p.x);
        curve.y.push_back(p.y);
        if (std::isfinite(p.y)) top = std::max(top, std::ceil(p.y / 6.0) * 6.0);
    }
    curve.colour = plotcolour::kOutput;
    curve.name = "output";
    // The unity line spans the whole input axis, so points on it mean 0 dB gain.
    unity.x = {-60.0, 0.0};
    unity.y = {-60.0, 0.0};
    unity.colour = plotcolour::kReference;
    unity.dashed = true;
    unity.name = "unity";
    const double transferTop = std::min(top, 24.0);
    PlotChart left(0, 0, 600, 460,
                   PlotAxis{-60.0, 0.0, false, "input level (dBFS, 1 kHz sine)", stepTicks(-60, 0, 6), db},
                   PlotAxis{-72.0, transferTop, false, "output (dBFS)", stepTicks(-72, transferTop, 6), db},
                   title + ": transfer curve");
    left.draw(image, {unity, curve});

    PlotSeries gain;
    // The gain axis starts at -12 to 6 dB and widens to 6 dB steps with 3 dB to spare. A point at
    // -20 dB gives floor(-23/6)*6 = -24. Non-finite points and points at or below -120 dB are
    // ignored, and the result is clamped to -72 … 60.
    double lo = -12.0, hi = 6.0;
    for (const auto& p : response) {
        gain.x.push_back(p.x);
        gain.y.push_back(p.y);
        if (std::isfinite(p.y) && p.y > -120.0) {
            lo = std::min(lo, std::floor((p.y - 3.0) / 6.0) * 6.0);
            hi = std::max(hi, std::ceil((p.y + 3.0) / 6.0) * 6.0);
        }
    }
    lo = std::max(lo, -72.0);
    hi = std::min(hi, 60.0);
    gain.colour = plotcolour::kOutput;
    const std::vector<double> hzTicks = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
    // Ticks are 12 dB apart when the range is more than 48 dB.
    PlotChart right(600, 0, 600, 460,
                    PlotAxis{20.0, 20000.0, true, "frequency (Hz)", hzTicks, hertzText},
                    PlotAxis{lo, hi, false, "gain (dB)", stepTicks(lo, hi, hi - lo > 48 ? 12 : 6), db},
                    "magnitude response at " + formatNumber("%.0f", responseLevelDb) + " dBFS");
    right.draw(image, {gain});
    return image;
}

PlotImage drawWaveforms(const std::string& title, const AudioData& input, const AudioData& output) {
    PlotImage image(1200, 400, plotcolour::kBackground);
    // Both lanes share the longer clip's duration, so they line up in time. The 1 ms floor keeps
    // the tick mapping free of a division by zero.
    const double seconds = std::max(static_cast<double>(std::max(input.frameCount(), output.frameCount())) /
                                        kSampleRate,
                                    0.001);
    image.text(16, 10, title, plotcolour::kText, 2);
    // Two 150-pixel lanes at y = 36 and y = 194, with the time axis under them at y = 344.
    const int x = 16, width = 1168, laneHeight = 150;
    const SignalLevels li = measureLevels(input), lo = measureLevels(output);
    auto caption = [](const char* what, const SignalLevels& l) {
        return std::string(what) + "  peak " + formatNumber("%.1f", levelDb(l.peak)) + " dBFS, RMS " +
               formatNumber("%.1f", levelDb(l.rms)) + " dBFS";
    };
    drawWaveformLane(image, x, 36, width, laneHeight, input, seconds, plotcolour::kInput, caption("input", li));
    drawWaveformLane(image, x, 36 + laneHeight + 8, width, laneHeight, output, seconds, plotcolour::kOutput,
                     caption("output", lo));
    const int axisY = 36 + 2 * laneHeight + 8;
    // Tick spacing follows the duration. For example, a 12 s clip gets ticks every 2 s.
    const double step = seconds > 20.0 ? 5.0 : seconds > 8.0 ? 2.0 : seconds > 2.0 ? 1.0 : 0.25;
    for (double t : stepTicks(0.0, seconds, step)) {
        const double px = x + t / seconds * (width - 1);
        image.line(px, axisY, px, axisY + 4, plotcolour::kFrame);
        const std::string label = formatNumber("%g s", t);
        image.text(static_cast<int>(px) - PlotImage::textWidth(label) / 2, axisY + 8, label, plotcolour::kText);
    }
    return image;
}

// Runs the whole demo and holds what the steps pass on. renderDrums sets drums_, which the effects
// process and writeMix falls back on. runEffect fills the mix slots. Every step appends to rows_,
// written_ and pictures_, which run reports after the steps in its fixed order.
class Demo {
public:
    Demo(std::string outDir, std::string materialDir, bool quick)
        : outDir_(std::move(outDir)), materialDir_(std::move(materialDir)), quick_(quick) {}

    int run();

private:
    void renderDrums(const MidiFile& groove);
    void runEffect(const EffectPlan& plan);
    void writeMix();
    void renderEditors();
    void drawEffectCurves(const std::string& path, int32_t program, const std::string& pluginName,
                          const std::string& programName);
    // Writes a file within full scale: audio peaking above it is written
    // quieter, to a peak of kTrimmedPeakDb; `trimDb` receives the gain applied
    // (0 when none).
    bool save(const std::string& name, const AudioData& audio, double* trimDb = nullptr);
    void savePicture(const std::string& name, const PlotImage& image);
    std::string table() const;
    // A problem is reported and remembered but never stops the demo. It only makes run return 1 at
    // the end.
    void problem(const std::string& message) {
        std::cerr << "plughost demo: " << message << "\n";
        failed_ = true;
    }

    std::string outDir_, materialDir_;
    bool quick_;
    bool failed_ = false;
    std::vector<Row> rows_;
    // Plug-ins whose file was not found. Any entry makes run return 1.
    std::vector<std::string> missing_;
    std::vector<std::string> written_;
    std::vector<std::string> pictures_;
    std::string drumsName_;
    // The first audible kit render that was saved. It stays empty when no kit made a sound.
    std::optional<AudioData> drums_;
    DemoPhrase phrase_;
    // Effect outputs chosen for mix.wav. An empty slot makes writeMix use the unprocessed part
    // instead.
    std::optional<AudioData> mixDrums_, mixBass_, mixGuitar_;
    double mixTrimDb_ = 0.0;
};

bool Demo::save(const std::string& name, const AudioData& audio, double* trimDb) {
    std::string error;
    const double peak = measureLevels(audio).peak;
    double trim = 0.0;
    AudioData trimmed;
    if (peak > 1.0) {
        // For example, a peak of 1.4 is about +2.9 dBFS, giving a trim of about -3.9 dB and a gain
        // of about 0.64. Audio at or below full scale is written unchanged.
        trim = kTrimmedPeakDb - levelDb(peak);
        const float gain = static_cast<float>(std::pow(10.0, trim / 20.0));
        trimmed = audio;
        for (auto& channel : trimmed.channels) {
            for (float& v : channel) v *= gain;
        }
    }
    // The trim is reported even when the write fails. Only files that were written count in
    // written_.
    if (trimDb) *trimDb = trim;
    if (!writeAudioFile(joinPath(outDir_, name), trim < 0.0 ? trimmed : audio, SampleFormat::Float32, error)) {
        problem(error);
        return false;
    }
    written_.push_back(name);
    return true;
}

// A picture of each plug-in's editor, rendered headless, for the plug-ins that have one.
void Demo::renderEditors() {
#ifdef PLUG_HAVE_EDITOR_HOST
    // Plug-ins that are not built or fail to load are skipped here without a problem, since
    // renderDrums and runEffect already report them.
    for (const char* name : {"Padrack", "Tierpress", "Ferrotone", "Splitcrush", "Overdrive"}) {
        const std::string path = resolvePluginPath(name);
        if (!fileExists(path)) continue;
        std::string error;
        auto plugin = HostedPlugin::load(path, error);
        if (!plugin) continue;
        plugin->start(kSampleRate, 512);
        if (!(plugin->flags() & kFlagHasEditor)) continue;
        const std::string file = slug(name) + "-editor.png";
        if (!renderEditorToPng(plugin->record(), joinPath(outDir_, file), 5, error)) {
            problem(error);
            continue;
        }
        pictures_.push_back(file);
    }
#endif
}

void Demo::savePicture(const std::string& name, const PlotImage& image) {
    std::string error;
    if (!writePng(joinPath(outDir_, name), image, error)) {
        problem(error);
        return;
    }
    pictures_.push_back(name);
}

void Demo::renderDrums(const MidiFile& groove) {
    // Shared template for the two rows that stand for a Padrack that could not run.
    Row missing;
    missing.plugin = "Padrack";
    missing.input = kGrooveFile;
    const std::string path = resolvePluginPath("Padrack");
    if (!fileExists(path)) {
        missing.note = "missing: the plug-in is not built";
        missing_.push_back("Padrack");
        rows_.push_back(missing);
        return;
    }
    std::string error;
    auto plugin = HostedPlugin::load(path, error);
    if (!plugin) {
        missing.note = "failed: " + error;
        problem(error);
        rows_.push_back(missing);
        return;
    }
    plugin->start(kSampleRate, kBlockFrames);
    // Every factory program gets one row, one render and one file.
    for (int32_t program = 0; program < plugin->programCount(); ++program) {
        Row row;
        row.plugin = "Padrack";
        row.input = kGrooveFile;
        row.program = plugin->programNameAt(program);
        switchProgram(*plugin, program);
        // Latency is read after the switch, so it belongs to the selected program.
        row.latency = plugin->latency();
        AudioData out;
        RenderStats stats;
        // Each render gets its own engine on the same running instance.
        RenderEngine engine(*plugin);
        if (!engine.renderMidi(groove, kInstrumentTailSeconds, out, stats, error)) {
            row.note = "failed: " + error;
            problem("Padrack " + row.program + ": " + error);
            rows_.push_back(row);
            continue;
        }
        row.out = measureLevels(out);
        row.realtimeFactor = stats.realtimeFactor();
        row.ran = true;
        if (row.out.peak < kSilencePeak) row.note = "silent: is the kit file beside the plug-in?";
        const std::string file = "padrack-" + slug(row.program) + ".wav";
        double trimDb = 0.0;
        const bool saved = save(file, out, &trimDb);
        if (trimDb < 0.0) row.note = "file written " + formatNumber("%.1f", -trimDb) + " dB quieter";
        // The first kit that is both audible and saved becomes the drum part. Later kits never
        // replace it.
        if (saved && row.out.peak >= kSilencePeak && !drums_) {
            drums_ = out;
            drumsName_ = "drums (" + row.program + ")";
        }
        rows_.push_back(row);
    }
    // The effects then fall back to the bass and guitar phrase.
    if (!drums_) problem("Padrack produced no sound with any of its kits");
}

void Demo::runEffect(const EffectPlan& plan) {
    const std::string name = plan.plugin;
    const std::string path = resolvePluginPath(name);
    if (!fileExists(path)) {
        Row row;
        row.plugin = name;
        row.note = "missing: the plug-in is not built";
        missing_.push_back(name);
        rows_.push_back(row);
        return;
    }
    std::string error;
    auto plugin = HostedPlugin::load(path, error);
    if (!plugin) {
        Row row;
        row.plugin = name;
        row.note = "failed: " + error;
        problem(error);
        rows_.push_back(row);
        return;
    }
    plugin->start(kSampleRate, kBlockFrames);

    // The pointers point into drums_, phrase_ or phraseMix below, all of which outlive the loop. A
    // null mixSlot means the output is not used in mix.wav.
    struct Input {
        std::string label;
        const AudioData* audio;
        const std::vector<std::string>* programs;
        std::optional<AudioData>* mixSlot;
    };
    std::vector<Input> inputs;
    const std::string part = plan.phrasePart;
    if (drums_) {
        // Only Tierpress's processed drums go into the mix. The other effects' drum renders are
        // files and pictures alone.
        inputs.push_back({drumsName_, &*drums_, &plan.drumPrograms, name == "Tierpress" ? &mixDrums_ : nullptr});
    }
    // Splitcrush's bass and Overdrive's guitar become the bass and guitar of mix.wav.
    if (part == "bass") inputs.push_back({"bass", &phrase_.bass, &plan.phrasePrograms, &mixBass_});
    if (part == "guitar") inputs.push_back({"guitar", &phrase_.guitar, &plan.phrasePrograms, &mixGuitar_});
    AudioData phraseMix;
    // This summed phrase is normalised by mixParts and feeds no mix slot.
    if (!drums_ && part.empty()) {
        // Without drums the dynamics and tape effects get the phrase instead.
        phraseMix = mixParts({phrase_.bass, phrase_.guitar});
        inputs.push_back({"bass and guitar", &phraseMix, &plan.phrasePrograms, nullptr});
    }
    std::vector<int32_t> programsUsed;
    for (const Input& input : inputs) {
        const int32_t program = choosePreferredProgram(*plugin, *input.programs);
        const std::string programName = plugin->programNameAt(program);
        switchProgram(*plugin, program);  // each input starts from a cleared state
        Row row;
        row.plugin = name;
        row.program = programName;
        row.input = input.label;
        row.latency = plugin->latency();
        AudioData out;
        RenderStats stats;
        RenderEngine engine(*plugin);
        if (!engine.processAudio(*input.audio, true, kEffectTailSeconds, out, stats, error)) {
            row.note = "failed: " + error;
            problem(name + ": " + error);
            rows_.push_back(row);
            continue;
        }
        row.in = measureLevels(*input.audio);
        row.out = measureLevels(out);
        row.realtimeFactor = stats.realtimeFactor();
        row.ran = true;
        // The label is cut at " (", so "drums (Drumset)" gives files such as
        // "tierpress-drums.wav", and "bass and guitar" gives "bass-and-guitar".
        const std::string inputSlug = slug(input.label.substr(0, input.label.find(" (")));
        const std::string base = slug(name) + "-" + inputSlug;
        double trimDb = 0.0;
        // A failed save is reported through problem, but the row still counts as ran.
        save(base + ".wav", out, &trimDb);
        if (trimDb < 0.0) row.note = "file written " + formatNumber("%.1f", -trimDb) + " dB quieter";
        savePicture(base + "-waveform.png",
                    drawWaveforms(name + " - " + programName + ": " + input.label, *input.audio, out));
        if (input.mixSlot) *input.mixSlot = out;
        rows_.push_back(row);
        // Curves are drawn once per distinct program. Two inputs that fall back to the same
        // program share one picture.
        if (std::find(programsUsed.begin(), programsUsed.end(), program) == programsUsed.end()) {
            programsUsed.push_back(program);
            drawEffectCurves(path, program, name, programName);
        }
    }
}

void Demo::drawEffectCurves(const std::string& path, int32_t program, const std::string& pluginName,
                            const std::string& programName) {
    std::string error;
    // A fresh instance, so the measurement starts from silence.
    auto plugin = HostedPlugin::load(path, error);
    if (!plugin) {
        problem(error);
        return;
    }
    plugin->start(kSampleRate, kBlockFrames);
    switchProgram(*plugin, program);
    DemoMeasurement measure(*plugin);
    // Quick mode uses 6 dB steps (11 levels) with 0.1 s settling. Full mode uses 2 dB steps (31
    // levels) with 0.25 s.
    const auto transfer = measure.transferCurve(DemoMeasurement::levelSteps(-60.0, 0.0, quick_ ? 6.0 : 2.0),
                                                1000.0, quick_ ? 0.1 : 0.25);
    // The response is measured where the effect is still nearly linear, so it
    // shows the tone of the program rather than its clipping: 6 dB below the
    // end of the linear region at 1 kHz, and lower again when another
    // frequency gains so much more that its output would leave that region.
    const double edgeDb = DemoMeasurement::linearRegionLevel(transfer, 1.0, 0.0, -12.0);
    // Output level at the edge, taking the gain of the quietest step. An edge of -12 dBFS with +6
    // dB gain gives -6.
    const double edgeOutputDb = transfer.empty() ? edgeDb : edgeDb + transfer.front().y - transfer.front().x;
    const auto frequencies = DemoMeasurement::logFrequencies(20.0, 20000.0, quick_ ? 1 : 3);
    // For example, an edge of -12 dBFS gives a first response level of -18 dBFS.
    double responseLevelDb = std::max(kLowestResponseLevelDb, edgeDb - 6.0);
    // switchProgram relies on the same suspend and resume to start each input from a cleared
    // state. Here it comes between the transfer curve's loudest tone and the response.
    plugin->suspend();
    plugin->resume();
    auto response = measure.magnitudeResponse(frequencies, responseLevelDb);
    double largestGainDb = -200.0;
    for (const auto& p : response) largestGainDb = std::max(largestGainDb, p.y);
    // For example, a level of -18, a largest gain of +12 and an edge output of -6 give -6, which
    // is above -11.5. The new level is then -6 - 6 - 12 = -24. The 0.5 dB slack spares a second
    // pass for rounding, and the result is not checked again.
    if (responseLevelDb + largestGainDb > edgeOutputDb - 6.0 + 0.5 && responseLevelDb > kLowestResponseLevelDb) {
        responseLevelDb = std::max(kLowestResponseLevelDb, edgeOutputDb - 6.0 - largestGainDb);
        response = measure.magnitudeResponse(frequencies, responseLevelDb);
    }
    savePicture(slug(pluginName) + "-" + slug(programName) + "-curves.png",
                drawCurves(pluginName + " - " + programName, transfer, response, responseLevelDb));
}

void Demo::writeMix() {
    std::vector<AudioData> parts;
    // Drums are at -16 dB RMS, bass at -20 and guitar at -21. The processed part is used where an
    // effect filled its slot. Drums are left out when Padrack gave none.
    if (mixDrums_ || drums_) parts.push_back(atRms(mixDrums_ ? *mixDrums_ : *drums_, -16.0));
    parts.push_back(atRms(mixBass_ ? *mixBass_ : phrase_.bass, -20.0));
    parts.push_back(atRms(mixGuitar_ ? *mixGuitar_ : phrase_.guitar, -21.0));
    save("mix.wav", mixParts(parts), &mixTrimDb_);
}

std::string Demo::table() const {
    // Each cell is padded to its width plus two spaces. Longer text keeps width - 1 characters and
    // ends in "~", so a 14-wide cell shows "Electric Bass~" for "Electric Bass Guitar".
    auto cell = [](const std::string& s, std::size_t width) {
        std::string t = s.size() > width ? s.substr(0, width - 1) + "~" : s;
        return t + std::string(width - t.size() + 2, ' ');
    };
    auto level = [](double linear) { return formatNumber("%6.1f", levelDb(linear)); };
    std::string out;
    out += cell("plug-in", 10) + cell("program", 14) + cell("input", 18) + "latency  peak in   RMS in  peak out "
           "  RMS out    speed\n";
    out += std::string(113, '-') + "\n";
    for (const Row& r : rows_) {
        std::string line = cell(r.plugin, 10) + cell(r.program.empty() ? "-" : r.program, 14) +
                           cell(r.input.empty() ? "-" : r.input, 18);
        if (r.ran) {
            // Latency is right-aligned in seven columns.
            line += std::string(7 - std::min<std::size_t>(7, std::to_string(r.latency).size()), ' ') +
                    std::to_string(r.latency) + "  ";
            line += r.in ? level(r.in->peak) + "   " + level(r.in->rms) : std::string("     -        -");
            line += "    " + level(r.out.peak) + "    " + level(r.out.rms);
            line += formatNumber("%8.0fx", r.realtimeFactor);
            if (!r.note.empty()) line += "  " + r.note;
        } else {
            // Rows that did not run show the reason in place of the figures.
            line += r.note;
        }
        out += line + "\n";
    }
    out += "levels in dBFS; speed is seconds of audio a second of processing (real-time factor)\n";
    out += "files whose audio peaks above full scale are written quieter, to a peak of " +
           formatNumber("%.0f", kTrimmedPeakDb) + " dBFS";
    out += mixTrimDb_ < 0.0 ? " (mix.wav " + formatNumber("%.1f", -mixTrimDb_) + " dB quieter)\n" : "\n";
    return out;
}

// Order matters. The phrase exists before the effects, the drums before the effects, and every
// effect output before writeMix.
int Demo::run() {
    if (!platform::createFolders(outDir_)) {
        return fail(1, "cannot create the output folder " + outDir_);
    }
    MidiFile groove;
    std::string error;
    if (!MidiFile::read(joinPath(materialDir_, kGrooveFile), groove, error)) return fail(1, error);
    if (quick_) {
        // Quick mode keeps the messages before four seconds and caps the length to match.
        groove.messages.erase(std::remove_if(groove.messages.begin(), groove.messages.end(),
                                             [](const MidiMessage& m) { return m.seconds >= kQuickSeconds; }),
                              groove.messages.end());
        groove.lengthSeconds = std::min(groove.lengthSeconds, kQuickSeconds);
    }
    const int bars = quick_ ? 2 : kBars;
    // The phrase is synthesised at the groove's tempo so that the parts line up in the mix.
    phrase_ = DemoPhrase::synthesize(kSampleRate, groove.initialTempoBpm, bars);
    if (quick_) {
        phrase_.bass = truncated(phrase_.bass, kQuickSeconds + 1.0);
        phrase_.guitar = truncated(phrase_.guitar, kQuickSeconds + 1.0);
    }
    // The dry parts are saved before any processing, as the unprocessed reference.
    save("bass-dry.wav", phrase_.bass);
    save("guitar-dry.wav", phrase_.guitar);

    renderDrums(groove);
    for (const EffectPlan& plan : kEffects) runEffect(plan);
    writeMix();
    renderEditors();

    const std::string summary = table();
    std::cout << summary;
    if (!writeFileText(joinPath(outDir_, "summary.txt"), summary, error)) std::cerr << "plughost: " << error << "\n";
    std::cout << "\n" << written_.size() << " audio files in " << outDir_ << " (mix.wav is the whole band)\n";
    std::cout << pictures_.size() << " pictures: transfer curve and magnitude response (*-curves.png), "
              << "input and output waveforms (*-waveform.png), editors (*-editor.png)\n";
    if (!missing_.empty()) {
        std::string list;
        for (const auto& m : missing_) list += (list.empty() ? "" : ", ") + m;
        // The count of five matches the one instrument and four effects run here.
        std::cout << "incomplete: " << missing_.size() << " of 5 plug-ins missing (" << list << ")\n";
        return 1;
    }
    return failed_ ? 1 : 0;
}

// The bundled material: --material, the source folder this tool was built
// from, or a demo folder near the tool.
std::string findMaterial(const CommandLine& cl) {
    // Each candidate is tried in order, and the first that holds the groove wins. If none does,
    // the first candidate, or "demo" when there is none, is returned, and reading the groove in
    // run then reports the error.
    if (cl.has("material")) return cl.value("material");
    std::vector<std::string> candidates;
#ifdef PLUG_DEMO_MATERIAL_DIR
    candidates.push_back(PLUG_DEMO_MATERIAL_DIR);
#endif
    const std::string folder = platform::moduleFolder();
    if (!folder.empty()) {
        candidates.push_back(joinPath(folder, "demo"));
        candidates.push_back(joinPath(joinPath(joinPath(folder, ".."), ".."), "demo"));
    }
    for (const auto& c : candidates) {
        if (fileExists(joinPath(c, kGrooveFile))) return c;
    }
    return candidates.empty() ? std::string("demo") : candidates.front();
}

}  // namespace

int runDemo(int argc, char** argv) {
    CommandLine cl(argc, argv, 2, {"quick"}, {"out", "material"},
                   "usage: plughost demo [options]\n"
                   "The bundled demo through all five plug-ins: audio files, pictures and a summary.\n"
                   "  --out DIR        where it is written (default out/demo)\n"
                   "  --material DIR   where the demo's MIDI and audio are (default: the source tree's demo/)\n"
                   "  --quick          fewer measuring steps\n"
                   "  --               the end of the options");
    // A finished status, such as after usage or bad options, ends the command with that code.
    if (const auto status = cl.finished()) return *status;
    // Positional arguments are rejected with exit code 2.
    if (!cl.positional().empty()) return fail(2, cl.usage());
    Demo demo(cl.value("out", joinPath("out", "demo")), findMaterial(cl), cl.has("quick"));
    return demo.run();
}

}  // namespace plug::host

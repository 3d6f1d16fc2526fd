/*
 * Runs the render subcommand. It reads a Standard MIDI File and loads an instrument, then starts
 * it at the chosen rate and block size and applies any program, state or parameter setup while it
 * is suspended. RenderEngine::renderLength fixes the output length before the AudioWriter opens,
 * and renderMidi then plays the events plus the tail into it. When notes were played but the peak
 * stayed at exactly zero, the output file is abandoned instead of committed. Reports go to
 * standard output, or to standard error when the audio itself goes to standard output.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include "host/AudioFile.h"
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/MidiFile.h"
#include "host/PluginSetup.h"
#include "host/RenderEngine.h"
#include "platform/FileSystem.h"
#include "platform/OutputFile.h"

namespace plug::host {

int runRender(int argc, char** argv) {
    CommandLine cl(argc, argv, 2, {"force"},
                   {"program", "param", "param-text", "state", "program-state", "rate", "block", "tail", "format"},
                   "usage: plughost render PLUGIN MIDI OUT [options]\n"
                   "Renders the Standard MIDI File MIDI through the instrument PLUGIN into OUT, a block at a time.\n"
                   "OUT's container follows its extension (.wav, .aiff, .flac); - writes WAV to standard output.\n"
                   "  --program N|NAME             the program to play (default: the plug-in's current one)\n"
                   "  --param NAME|INDEX=VALUE     a parameter's normalised value, 0...1 (repeatable)\n"
                   "  --param-text NAME|INDEX=TEXT a parameter set through the plug-in's text parser (repeatable)\n"
                   "  --state FILE                 a bank state, loaded first\n"
                   "  --program-state FILE         a program state, loaded into the chosen program\n"
                   "  --rate R                     the sample rate, 8000...384000 Hz (default 44100)\n"
                   "  --block N                    frames a processing call, 1...65536 (default 512)\n"
                   "  --tail SECONDS               rendered past the last event, 0...60 (default 2)\n"
                   "  --format pcm8|pcm16|pcm24|pcm32|float|double  the sample format (default float)\n"
                   "  --force                      write over MIDI, or over a read-only file of your own\n"
                   "  --                           the end of the options");
    if (const auto status = cl.finished()) return *status;
    if (cl.positional().size() != 3) return fail(2, cl.usage());
    const std::string& pluginName = cl.positional()[0];
    // The MIDI path, positional 1, is read directly by MidiFile::read below.
    const std::string& outName = cl.positional()[2];
    if (const int refused = refuseOverwritingInput(cl, {1}, 2)) return refused;
    long block = 0;
    double rate = 0.0, tail = 0.0;
    if (!cl.intValue("block", 512, 1, 65536, block)) return fail(2, cl.error());
    if (!cl.doubleValue("rate", 44100.0, 8000.0, 384000.0, rate)) return fail(2, cl.error());
    if (!cl.doubleValue("tail", 2.0, 0.0, 60.0, tail)) return fail(2, cl.error());
    SampleFormat format = SampleFormat::Float32;
    if (cl.has("format") && !parseSampleFormat(cl.value("format"), format)) {
        return fail(2, "--format wants pcm8, pcm16, pcm24, pcm32, float or double");
    }

    PluginSetup setup;
    std::string error;
    if (!readSetup(cl, setup, error)) return fail(2, error);
    Container container = Container::Wav;
    if (!outputContainer(outName, container, error)) return fail(1, error);
    MidiFile midi;
    // The MIDI file is parsed before the plug-in is loaded, so a bad file fails without loading
    // any library.
    if (!MidiFile::read(cl.positional()[1], midi, error)) return fail(1, error);
    auto plugin = loadPluginOrReport(pluginName);
    if (!plugin) return 1;
    if (!plugin->isInstrument()) {
        return fail(1, pluginName + " is an effect: run an audio file through it with plughost process");
    }
    plugin->start(rate, static_cast<int32_t>(block));
    // The suspend and resume cycle happens only when some setup was asked for; otherwise the
    // instrument keeps its current program untouched.
    if (!setup.program.empty() || !setup.stateFile.empty() || !setup.programStateFile.empty() ||
        !setup.parameters.empty() || !setup.parameterTexts.empty()) {
        // Applied while suspended, so an instrument that loads its sounds on
        // resume has the program's before the first block.
        plugin->suspend();
        const bool applied = applySetup(*plugin, setup, error);
        plugin->resume();
        if (!applied) return fail(1, error);
    }

    // What the instrument loaded (its kit, and any sample it refused), before the audio it makes; on
    // standard error when the audio goes to standard output.
    const std::string loadReport = plugin->loadReport();
    if (!loadReport.empty()) {
        // When OUT is "-", standard output carries the WAV data, so the report must not be mixed
        // into it. A newline is added only if the report lacks one.
        std::fprintf(outName == "-" ? stderr : stdout, "%s%s", loadReport.c_str(),
                     loadReport.back() == '\n' ? "" : "\n");
    }

    RenderEngine engine(*plugin);
    std::size_t frames = 0;
    // renderMidi computes this same length internally, so the writer can be opened with an exact
    // frame count and the exact flag set.
    if (!engine.renderLength(midi, tail, frames, error)) return fail(1, error);
    AudioFormat out;
    out.container = container;
    out.sample = format;
    out.sampleRate = rate;
    out.channels = plugin->outputCount();
    platform::OutputFile file;
    if (!file.open(outName, cl.has("force"), error)) return fail(1, error);
    AudioWriter writer;
    if (!writer.open(file, out, static_cast<int64_t>(frames), true, error)) return fail(1, error);
    RenderStats stats;
    if (!engine.renderMidi(midi, tail, writer, stats, error) || !writer.finish(error)) return fail(1, error);
    // An instrument that plays notes as digital silence has nothing to play
    // with: a sampler without its sounds. The file is not kept.
    if (stats.notesSent > 0 && stats.peak == 0.0) {
        file.abandon();
        // When fileName returns the whole path, the folder is "."; otherwise it is the path with
        // that name cut from its end, keeping any trailing separator.
        const std::string folder = platform::fileName(plugin->path()) == plugin->path()
                                       ? std::string(".")
                                       : plugin->path().substr(0, plugin->path().size() - platform::fileName(plugin->path()).size());
        return fail(1, plugin->displayName() + " played " + std::to_string(stats.notesSent) +
                           " notes as digital silence: it found nothing to play (it looks for its sounds beside its "
                           "library, in " + folder + ")");
    }
    if (!file.commit(error)) return fail(1, error);
    reportClipping(writer, outName);
    // RMS is taken over every measured sample of every channel, and is 0 when nothing was
    // measured; levelDb reports 0 as -200 dB.
    const double rms = stats.samples ? std::sqrt(stats.sumSquares / static_cast<double>(stats.samples)) : 0.0;
    std::FILE* report = outName == "-" ? stderr : stdout;
    std::fprintf(report, "rendered %zu events into %.2f s of audio (peak %.1f dBFS, RMS %.1f dBFS, %.0fx real time)\n",
                 stats.eventsSent, stats.audioSeconds, levelDb(stats.peak), levelDb(rms), stats.realtimeFactor());
    return 0;
}

}  // namespace plug::host

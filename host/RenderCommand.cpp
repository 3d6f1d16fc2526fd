#include <cstdio>
#include <string>

#include "host/AudioFile.h"
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/MidiFile.h"
#include "host/PluginSetup.h"
#include "host/RenderEngine.h"

namespace plug::host {

int runRender(int argc, char** argv) {
    CommandLine cl(argc, argv, 2, {"force"},
                   {"program", "param", "param-text", "state", "program-state", "rate", "block", "tail", "format"},
                   "usage: plughost render PLUGIN MIDI OUT [--program N|NAME] [--param NAME=VALUE] "
                   "[--param-text NAME=TEXT] [--state FILE] [--program-state FILE] [--rate R] [--block N] "
                   "[--tail SECONDS] [--format pcm16|pcm24|float] [--force]");
    if (const auto status = cl.finished()) return *status;
    if (cl.positional().size() != 3) return fail(2, cl.usage());
    if (const int refused = refuseOverwritingInput(cl, {1}, 2)) return refused;
    long block = 0;
    double rate = 0.0, tail = 0.0;
    if (!cl.intValue("block", 512, 1, 65536, block)) return fail(2, cl.error());
    if (!cl.doubleValue("rate", 44100.0, 8000.0, 384000.0, rate)) return fail(2, cl.error());
    if (!cl.doubleValue("tail", 2.0, 0.0, 60.0, tail)) return fail(2, cl.error());
    SampleFormat format = SampleFormat::Float32;
    const std::string formatName = cl.value("format", "float");
    if (formatName == "pcm16") format = SampleFormat::Pcm16;
    else if (formatName == "pcm24") format = SampleFormat::Pcm24;
    else if (formatName != "float") return fail(2, "--format wants pcm16, pcm24 or float");

    PluginSetup setup;
    std::string error;
    if (!readSetup(cl, setup, error)) return fail(2, error);
    MidiFile midi;
    if (!MidiFile::read(cl.positional()[1], midi, error)) return fail(1, error);
    auto plugin = loadPluginOrReport(cl.positional()[0]);
    if (!plugin) return 1;
    if (!plugin->isInstrument()) {
        return fail(1, cl.positional()[0] + " is an effect: run an audio file through it with plughost process");
    }
    plugin->start(rate, static_cast<int32_t>(block));
    if (!setup.program.empty() || !setup.stateFile.empty() || !setup.programStateFile.empty() ||
        !setup.parameters.empty() || !setup.parameterTexts.empty()) {
        // Applied while suspended, so an instrument that loads its sounds on
        // resume has the program's before the first block.
        plugin->suspend();
        const bool applied = applySetup(*plugin, setup, error);
        plugin->resume();
        if (!applied) return fail(1, error);
    }

    // What the instrument loaded (its kit, and any sample it refused), before the audio it makes.
    const std::string loadReport = plugin->loadReport();
    if (!loadReport.empty()) std::printf("%s%s", loadReport.c_str(), loadReport.back() == '\n' ? "" : "\n");

    AudioData output;
    RenderStats stats;
    RenderEngine engine(*plugin);
    if (!engine.renderMidi(midi, tail, output, stats, error)) return fail(1, error);
    if (!writeAudioFile(cl.positional()[2], output, format, error)) return fail(1, error);
    const SignalLevels levels = measureLevels(output);
    std::printf("rendered %zu events into %.2f s of audio (peak %.1f dBFS, RMS %.1f dBFS, %.0fx real time)\n",
                stats.eventsSent, stats.audioSeconds, levelDb(levels.peak), levelDb(levels.rms),
                stats.realtimeFactor());
    return 0;
}

}  // namespace plug::host

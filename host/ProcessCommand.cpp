#include <cstdio>
#include <string>

#include "host/AudioFile.h"
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/PluginSetup.h"
#include "host/RenderEngine.h"
#include "platform/Console.h"

namespace plug::host {

namespace {

class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    // A render that stopped early still ends the bar's line.
    ~ProgressBar() {
        if (last_ >= 0 && last_ < 100) std::fputc('\n', stderr);
    }
    void update(std::size_t done, std::size_t total) {
        if (!enabled_ || total == 0) return;
        const int percent = static_cast<int>(done * 100 / total);
        if (percent == last_) return;
        last_ = percent;
        const int width = 40;
        const int filled = percent * width / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(),
                     std::string(width - filled, '.').c_str(), percent);
        if (percent == 100) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    bool enabled_;
    int last_ = -1;
};

}  // namespace

int runProcess(int argc, char** argv) {
    CommandLine cl(argc, argv, 2, {"accumulate", "compensate-latency", "force"},
                   {"program", "param", "param-text", "block", "state", "program-state", "format"},
                   "usage: plughost process PLUGIN IN OUT [--program N|NAME] [--param NAME=VALUE] "
                   "[--param-text NAME=TEXT] [--block N] [--state FILE] [--program-state FILE] [--accumulate] "
                   "[--compensate-latency] [--format pcm16|pcm24|float] [--force]");
    if (const auto status = cl.finished()) return *status;
    if (cl.positional().size() != 3) return fail(2, cl.usage());
    if (const int refused = refuseOverwritingInput(cl, {1}, 2)) return refused;
    long block = 0;
    if (!cl.intValue("block", 512, 1, 65536, block)) return fail(2, cl.error());
    SampleFormat format = SampleFormat::Float32;
    const std::string formatName = cl.value("format", "float");
    if (formatName == "pcm16") format = SampleFormat::Pcm16;
    else if (formatName == "pcm24") format = SampleFormat::Pcm24;
    else if (formatName != "float") return fail(2, "--format wants pcm16, pcm24 or float");

    PluginSetup setup;
    std::string error;
    if (!readSetup(cl, setup, error)) return fail(2, error);
    AudioData input;
    if (!readAudioFile(cl.positional()[1], input, error)) return fail(1, error);
    auto plugin = loadPluginOrReport(cl.positional()[0]);
    if (!plugin) return 1;
    if (plugin->isInstrument()) {
        return fail(1, cl.positional()[0] + " is an instrument: play a MIDI file through it with plughost render");
    }
    if (input.channelCount() > plugin->inputCount()) {
        return fail(1, cl.positional()[1] + " has " + std::to_string(input.channelCount()) + " channels and " +
                           cl.positional()[0] + " takes " + std::to_string(plugin->inputCount()) +
                           ": mix or split the file first");
    }
    plugin->start(input.sampleRate, static_cast<int32_t>(block));

    if (!applySetup(*plugin, setup, error)) return fail(1, error);

    AudioData output;
    RenderStats stats;
    ProgressBar progress(platform::isTerminal(stderr));
    RenderEngine engine(*plugin);
    if (!engine.processAudio(input, cl.has("compensate-latency"), 0.0, output, stats, error, cl.has("accumulate"),
                             [&progress](std::size_t done, std::size_t total) { progress.update(done, total); })) {
        return fail(1, error);
    }
    if (!writeAudioFile(cl.positional()[2], output, format, error)) return fail(1, error);
    return 0;
}

}  // namespace plug::host

/*
 * Runs the process subcommand. It parses and range-checks the options and opens the input. It then
 * loads the plug-in, refuses instruments and effects with too few inputs for the file, starts the
 * plug-in at the file's rate and the chosen block size, and applies the program, state and
 * parameter setup. The output format is derived from the input's, and RenderEngine::processStream
 * streams the audio through the effect into an AudioWriter over an OutputFile. The OutputFile is
 * committed only after the writer finishes. Option mistakes exit with 2 and failures while
 * reading, loading or writing exit with 1.
 */
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "host/AudioFile.h"
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/PluginSetup.h"
#include "host/RenderEngine.h"
#include "platform/Console.h"
#include "platform/OutputFile.h"

namespace plug::host {

namespace {

// Draws a 40-character bar on standard error that is redrawn only when the whole percentage
// changes; a disabled bar never draws.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    // A render that stopped early still ends the bar's line.
    ~ProgressBar() {
        // Nothing is written when no bar was drawn (last_ is -1) or when update already ended the
        // line at 100.
        if (last_ >= 0 && last_ < 100) std::fputc('\n', stderr);
    }
    void update(std::size_t done, std::size_t total) {
        if (!enabled_ || total == 0) return;
        // Integer division truncates: 1536 of 4096 frames gives 153600 / 4096 = 37, and then 37 *
        // 40 / 100 = 14 filled cells.
        const int percent = static_cast<int>(done * 100 / total);
        if (percent == last_) return;
        last_ = percent;
        const int width = 40;
        const int filled = percent * width / 100;
        // The leading carriage return puts each redraw over the previous one on the same line.
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(),
                     std::string(width - filled, '.').c_str(), percent);
        // Ending the line here means the destructor adds no second newline, since last_ is then
        // 100.
        if (percent == 100) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    bool enabled_;
    // Percentage last drawn; -1 until the first draw.
    int last_ = -1;
};

}  // namespace

int runProcess(int argc, char** argv) {
    CommandLine cl(argc, argv, 2, {"accumulate", "compensate-latency", "force"},
                   {"program", "param", "param-text", "block", "state", "program-state", "format", "channels", "tail"},
                   "usage: plughost process PLUGIN IN OUT [options]\n"
                   "Runs the audio file IN through the effect PLUGIN into OUT, a block at a time. IN and OUT may be -\n"
                   "for standard input and output (WAV). OUT keeps IN's sample format, rate and channels; its\n"
                   "container follows its extension (.wav, .aiff, .flac; WAV for - and devices).\n"
                   "  --program N|NAME             the program to play (default: the plug-in's current one)\n"
                   "  --param NAME|INDEX=VALUE     a parameter's normalised value, 0...1 (repeatable)\n"
                   "  --param-text NAME|INDEX=TEXT a parameter set through the plug-in's text parser (repeatable)\n"
                   "  --state FILE                 a bank state, loaded first\n"
                   "  --program-state FILE         a program state, loaded into the chosen program\n"
                   "  --block N                    frames a processing call, 1...65536 (default 512)\n"
                   "  --accumulate                 play through the accumulating entry\n"
                   "  --compensate-latency         trim the reported latency from the front (default: keep it)\n"
                   "  --tail SECONDS               process this long past the input's end (default: until the\n"
                   "                               output stays below -120 dBFS for 100 ms, at most 30 s)\n"
                   "  --format pcm8|pcm16|pcm24|pcm32|float|double  the sample format (default: IN's)\n"
                   "  --channels N                 channels written, 1 to the effect's outputs (default: IN's)\n"
                   "  --force                      write over IN (safely), or over a read-only file of your own\n"
                   "  --                           the end of the options");
    if (const auto status = cl.finished()) return *status;
    if (cl.positional().size() != 3) return fail(2, cl.usage());
    const std::string& pluginName = cl.positional()[0];
    const std::string& inName = cl.positional()[1];
    const std::string& outName = cl.positional()[2];
    // A nonzero answer is the exit status. It is checked before any file is opened or any option
    // is parsed.
    if (const int refused = refuseOverwritingInput(cl, {1}, 2)) return refused;
    long block = 0, channelsWanted = 0;
    if (!cl.intValue("block", 512, 1, 65536, block)) return fail(2, cl.error());
    // The default of 0 means "follow the input"; it is resolved once the effect's output count is
    // known.
    if (!cl.intValue("channels", 0, 1, 64, channelsWanted)) return fail(2, cl.error());
    Tail tail;
    // Giving --tail makes it an exact length. Without it, the default kLongestAutomatic acts as
    // the ceiling of the tail that runs until the output is quiet.
    tail.mode = cl.has("tail") ? Tail::Mode::Fixed : Tail::Mode::UntilQuiet;
    if (!cl.doubleValue("tail", Tail::kLongestAutomatic, 0.0, RenderEngine::kMaxSeconds, tail.seconds)) {
        return fail(2, cl.error());
    }
    // This value is used only when --format was given; otherwise the input's sample format is
    // kept.
    SampleFormat formatWanted = SampleFormat::Float32;
    if (cl.has("format") && !parseSampleFormat(cl.value("format"), formatWanted)) {
        return fail(2, "--format wants pcm8, pcm16, pcm24, pcm32, float or double");
    }

    PluginSetup setup;
    std::string error;
    if (!readSetup(cl, setup, error)) return fail(2, error);
    Container container = Container::Wav;
    // The container is derived from OUT's name before the input is opened, so a bad extension
    // fails without reading anything.
    if (!outputContainer(outName, container, error)) return fail(1, error);
    AudioReader reader;
    if (!reader.open(inName, error)) return fail(1, error);
    const AudioFormat in = reader.format();
    auto plugin = loadPluginOrReport(pluginName);
    if (!plugin) return 1;
    if (plugin->isInstrument()) {
        return fail(1, pluginName + " is an instrument: play a MIDI file through it with plughost render");
    }
    // Fewer file channels than effect inputs is accepted because processStream repeats the file's
    // last channel into the extra inputs.
    if (in.channels > plugin->inputCount()) {
        return fail(1, inName + " has " + std::to_string(in.channels) + " channels and " + pluginName + " takes " +
                           std::to_string(plugin->inputCount()) + ": mix or split the file first");
    }
    if (channelsWanted > plugin->outputCount()) {
        return fail(2, "--channels " + std::to_string(channelsWanted) + ": " + pluginName + " has " +
                           std::to_string(plugin->outputCount()) + " outputs");
    }
    if (!checkRate(*plugin, in.sampleRate, error)) return fail(1, error);
    // The plug-in must be started before applySetup, so that programs and parameters are set on an
    // instance running at the file's rate and block size.
    plugin->start(in.sampleRate, static_cast<int32_t>(block));
    if (!applySetup(*plugin, setup, error)) return fail(1, error);

    AudioFormat out = in;
    out.container = container;
    if (cl.has("format")) out.sample = formatWanted;
    // Without --channels this is the smaller of the two counts: a mono file through a two-output
    // effect writes one channel.
    out.channels = channelsWanted > 0 ? static_cast<int>(channelsWanted) : std::min(in.channels, plugin->outputCount());
    // A negative reported latency counts as none.
    const std::size_t latency = static_cast<std::size_t>(std::max(0, plugin->latency()));
    const bool compensate = cl.has("compensate-latency");
    const int64_t announced = reader.announcedFrames();
    const int64_t tailFrames = static_cast<int64_t>(std::ceil(tail.seconds * in.sampleRate));
    // This is the most frames the output can hold: the announced input, the untrimmed latency and
    // the full tail. It is -1 when the input announces no length. With 44100 frames, an
    // uncompensated latency of 64 and a fixed 1 s tail at 44100 Hz, it is 44100 + 64 + 44100 =
    // 88264.
    const int64_t most = announced < 0 ? -1 : announced + static_cast<int64_t>(compensate ? 0 : latency) + tailFrames;

    platform::OutputFile file;
    if (!file.open(outName, cl.has("force"), error)) return fail(1, error);
    AudioWriter writer;
    // The flag is set only for a fixed tail over an input of announced length; an automatic tail
    // may end before `most`.
    if (!writer.open(file, out, most, tail.mode == Tail::Mode::Fixed && announced >= 0, error)) return fail(1, error);

    RenderStats stats;
    // The bar is drawn only when standard error is a terminal, so redirected logs get no
    // carriage-return redraws.
    ProgressBar progress(platform::isTerminal(stderr));
    RenderEngine engine(*plugin);
    if (!engine.processStream(reader, writer, compensate, tail, stats, error, cl.has("accumulate"),
                              [&progress](std::size_t done, std::size_t total) { progress.update(done, total); },
                              announced > 0 ? static_cast<std::size_t>(announced) : 0)) {
        return fail(1, error);
    }
    // The input is closed first: with --force it may be the file replaced.
    reader.close();
    // The writer finishes before the commit, and the commit is what puts the output in place of
    // any existing file.
    if (!writer.finish(error) || !file.commit(error)) return fail(1, error);
    if (!reader.warning().empty()) std::cerr << "plughost: warning: " << reader.warning() << "\n";
    reportClipping(writer, outName);
    return 0;
}

}  // namespace plug::host

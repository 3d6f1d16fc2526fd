#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

#include "host/AudioFile.h"
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/PluginSetup.h"
#include "toolkit/platform/Console.h"

namespace plug::host {

namespace {

class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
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
    const std::set<std::string> flags = {"accumulate", "compensate-latency"};
    CommandLine cl(argc, argv, 2, flags);
    if (!cl.ok()) return fail(2, cl.error());
    for (const auto& u : cl.unknown({"accumulate", "compensate-latency", "program", "param", "param-text", "block",
                                     "state", "program-state", "format"})) {
        return fail(2, "unknown option " + u);
    }
    if (cl.positional().size() != 3) {
        return fail(2,
                    "usage: plughost process PLUGIN IN OUT [--program N|NAME] [--param NAME=VALUE] "
                    "[--param-text NAME=TEXT] [--block N] [--state FILE] [--program-state FILE] [--accumulate] "
                    "[--compensate-latency] "
                    "[--format pcm16|pcm24|float]");
    }
    long block = 0;
    if (!cl.intValue("block", 512, 1, 65536, block)) return fail(2, cl.error());
    SampleFormat format = SampleFormat::Float32;
    const std::string formatName = cl.value("format", "float");
    if (formatName == "pcm16") format = SampleFormat::Pcm16;
    else if (formatName == "pcm24") format = SampleFormat::Pcm24;
    else if (formatName != "float") return fail(2, "--format wants pcm16, pcm24 or float");

    AudioData input;
    std::string error;
    if (!readAudioFile(cl.positional()[1], input, error)) return fail(1, error);
    auto plugin = loadPluginOrReport(cl.positional()[0]);
    if (!plugin) return 1;
    plugin->start(input.sampleRate, static_cast<int32_t>(block));

    PluginSetup setup;
    setup.program = cl.value("program");
    setup.stateFile = cl.value("state");
    setup.programStateFile = cl.value("program-state");
    setup.parameters = cl.values("param");
    setup.parameterTexts = cl.values("param-text");
    if (!applySetup(*plugin, setup, error)) return fail(1, error);

    const int inCount = std::max(0, plugin->inputCount());
    const int outCount = std::max(1, plugin->outputCount());
    const int32_t latency = cl.has("compensate-latency") ? std::max(0, plugin->latency()) : 0;
    const std::size_t frames = input.frameCount();
    const std::size_t total = frames + static_cast<std::size_t>(latency);
    const bool accumulate = cl.has("accumulate");

    AudioData output;
    output.sampleRate = input.sampleRate;
    output.channels.assign(outCount, std::vector<float>(frames, 0.0f));
    std::vector<std::vector<float>> inBlocks(std::max(inCount, 1), std::vector<float>(block));
    std::vector<std::vector<float>> outBlocks(outCount, std::vector<float>(block));
    std::vector<float*> inPtrs, outPtrs;
    for (auto& b : inBlocks) inPtrs.push_back(b.data());
    for (auto& b : outBlocks) outPtrs.push_back(b.data());

    ProgressBar progress(platform::isTerminal(stderr));
    for (std::size_t pos = 0; pos < total; pos += static_cast<std::size_t>(block)) {
        const int32_t n = static_cast<int32_t>(std::min<std::size_t>(block, total - pos));
        for (int c = 0; c < inCount; ++c) {
            const auto& source = input.channels[std::min(c, input.channelCount() - 1)];
            for (int32_t i = 0; i < n; ++i) inBlocks[c][i] = pos + i < frames ? source[pos + i] : 0.0f;
        }
        for (auto& b : outBlocks) std::fill(b.begin(), b.end(), 0.0f);
        plugin->transport().samplePosition = static_cast<double>(pos);
        if (accumulate) {
            plugin->processAdd(inPtrs.data(), outPtrs.data(), n);
        } else {
            plugin->process(inPtrs.data(), outPtrs.data(), n);
        }
        for (int c = 0; c < outCount; ++c) {
            for (int32_t i = 0; i < n; ++i) {
                const std::size_t at = pos + i;
                if (at >= static_cast<std::size_t>(latency) && at - latency < frames) {
                    output.channels[c][at - latency] = outBlocks[c][i];
                }
            }
        }
        progress.update(std::min(total, pos + n), total);
    }
    if (!writeAudioFile(cl.positional()[2], output, format, error)) return fail(1, error);
    return 0;
}

}  // namespace plug::host

/*
 * Prints what a plug-in library reports about itself, as aligned text or as one JSON object.
 * runInfo first loads the library in a child process where it can, so a crash or hang while
 * loading ends only the child, then loads it here and starts it at 44100 Hz in 512-frame blocks.
 * It then gathers identity, channels, flags, latency, programs, parameter values and the load
 * report, probes the sample rates only for effects, and last sweeps each parameter's display
 * texts. The helpers above runInfo format a four-character id, flag names, trimmed texts and
 * indented continuation lines.
 */
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <vector>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/RateProbe.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"

namespace plug::host {

namespace {

// Takes the four bytes of `v` from the most significant down, so the first character is the top
// byte; a byte outside printable ASCII, such as zero, shows as '?'.
std::string fourCc(int32_t v) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((v >> shift) & 0xFF);
        // The mask keeps one byte even when `v` is negative and the shift copies the sign bit.
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

// Names the set bits in table order, separated by single spaces; bits missing from the table are
// not shown, and "none" stands for no named bit.
std::string flagNames(int32_t flags) {
    static const struct {
        int32_t bit;
        const char* name;
    } kNames[] = {{kFlagHasEditor, "editor"},          {kFlagReportsClipping, "clip"},
                  {kFlagHasMeter, "meter"},            {kFlagCanMono, "mono"},
                  {kFlagCanReplace, "replacing"},      {kFlagStateChunks, "state-chunks"},
                  {kFlagInstrument, "instrument"},     {kFlagSilentWhenStopped, "silent-when-stopped"},
                  {kFlagAsynchronous, "asynchronous"}, {kFlagExternalBuffer, "external-buffer"}};
    std::string out;
    for (const auto& n : kNames) {
        if (flags & n.bit) out += (out.empty() ? "" : " ") + std::string(n.name);
    }
    return out.empty() ? "none" : out;
}

// Strips only space characters at both ends, not tabs or newlines; an empty or all-space text
// gives an empty text.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // When a non-space exists, find_last_not_of cannot answer npos, so the length is at least 1.
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// What a parameter shows across its range: the texts at 0 and 1, and for a
// stepped parameter (a few distinct texts) each of them in order.
struct ParameterTexts {
    std::string lowest, highest;
    std::vector<std::string> steps;
};

// Sets the parameter to 257 evenly spaced values from 0 to 1 inclusive and collects the distinct
// trimmed display texts in the order they first appear, then restores the value read at the start.
// Each parameter thus costs 257 set-and-read calls into the plug-in.
ParameterTexts probeTexts(HostedPlugin& plugin, int32_t index) {
    constexpr int kProbes = 256;
    constexpr std::size_t kMostSteps = 16;
    const float original = plugin.parameter(index);
    ParameterTexts texts;
    std::vector<std::string> seen;
    for (int k = 0; k <= kProbes; ++k) {
        // k / 256 gives 0, 1/256, ... 1, so k == 0 and k == kProbes are exactly the two ends of
        // the range.
        plugin.setParameter(index, static_cast<float>(k) / kProbes);
        const std::string text = trimmed(plugin.parameterDisplay(index));
        if (k == 0) texts.lowest = text;
        if (k == kProbes) texts.highest = text;
        // A linear search is enough: `seen` holds at most 257 texts.
        if (std::find(seen.begin(), seen.end(), text) == seen.end()) seen.push_back(text);
    }
    plugin.setParameter(index, original);
    // An on/off switch that shows two texts fills `steps`; a gain that shows 257 different numbers
    // leaves it empty, and the caller then prints only the two ends.
    if (seen.size() <= kMostSteps) texts.steps = seen;
    return texts;
}

// Lines after the first are indented to line up under it.
std::string indentLines(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // Ten spaces match the width of the "Loaded    " label the text follows; a newline that
        // ends the text gets no indent after it.
        if (text[i] == '\n' && i + 1 < text.size()) out += "          ";
    }
    // The result always ends in exactly one newline it adds, so an empty report gives just "\n".
    if (out.empty() || out.back() != '\n') out += '\n';
    return out;
}

// Child-process entry: exit code 0 when the library loads, 1 when it does not; the load error is
// dropped, because the parent looks only for a crash or a timeout and then loads again itself.
int loadsInChild(void* path) {
    std::string error;
    return HostedPlugin::load(*static_cast<const std::string*>(path), error) ? 0 : 1;
}

}  // namespace

int runInfo(int argc, char** argv) {
    CommandLine cl(argc, argv, 2, {"json"}, {},
                   "usage: plughost info PLUGIN [--json]\n"
                   "Identity, channels, flags, latency, the sample rates an effect runs at, programs and parameters.\n"
                   "  --json   the same as one JSON object (default: text)\n"
                   "  --       the end of the options");
    // A status from the command-line parser ends the command with that status.
    if (const auto status = cl.finished()) return *status;
    if (cl.positional().size() != 1) return fail(2, cl.usage());
    // A library that crashes while it loads is tried in a child process first.
    std::string path = resolvePluginPath(cl.positional()[0]);
    // Without child processes, or when the resolved name is no existing file, the load below is
    // the first one and reports its own failure.
    if (platform::canFork() && platform::pathExists(path)) {
        // The child gets a pointer to `path`; 30.0 is the time limit in seconds that the message
        // below repeats.
        const platform::ChildResult child = platform::runForked(loadsInChild, &path, 30.0);
        if (child.status == platform::ChildResult::Status::Crashed) {
            return fail(1, cl.positional()[0] + " crashed while loading (" + child.reason + ")");
        }
        if (child.status == platform::ChildResult::Status::TimedOut) {
            return fail(1, cl.positional()[0] + " did not finish loading in 30 s");
        }
    }
    // A normal exit of the child, even with code 1, falls through to here, where the load is
    // repeated by the name as given and any failure is reported.
    auto plugin = loadPluginOrReport(cl.positional()[0]);
    if (!plugin) return 1;
    // The block size process uses by default: a latency may depend on it.
    constexpr int32_t kBlock = 512;
    plugin->start(44100.0, kBlock);

    const PluginRecord* r = plugin->record();
    const std::string effectName = plugin->effectName();
    const std::string vendor = plugin->vendorName();
    const std::string product = plugin->productName();
    const int32_t category = static_cast<int32_t>(plugin->dispatch(kOpCategory));
    const int32_t current = plugin->currentProgram();
    std::vector<std::string> programs;
    // programNameAt may select each program in turn and select the previous one again, so the
    // program current before the loop is read first.
    for (int32_t i = 0; i < plugin->programCount(); ++i) programs.push_back(plugin->programNameAt(i));
    struct Parameter {
        std::string name, unit, display;
        float value = 0.0f;
        ParameterTexts texts;
    };
    std::vector<Parameter> parameters;
    for (int32_t i = 0; i < plugin->parameterCount(); ++i) {
        // The display text is the one at the parameter's current value, before any probing.
        parameters.push_back({plugin->parameterName(i), plugin->parameterUnit(i), plugin->parameterDisplay(i),
                              plugin->parameter(i), {}});
    }
    // What the plug-in loaded when it was resumed (an instrument's kit).
    const std::string loadReport = plugin->loadReport();
    RateRange rates;
    // Short-circuit evaluation skips the rate probe for instruments, and `rates` is only used when
    // `ratesKnown` is true.
    const bool ratesKnown = !plugin->isInstrument() && RateProbe(plugin->path()).range(rates);
    // Probed after the values above are taken: probing moves the parameters.
    for (std::size_t i = 0; i < parameters.size(); ++i) parameters[i].texts = probeTexts(*plugin, static_cast<int32_t>(i));

    std::ostringstream out;
    const bool json = cl.has("json");
    if (json) {
        // Numbers are written bare and every text goes through jsonString; "latencyBlockSize"
        // records the block size under which the latency was read.
        out << "{\n  \"path\": " << jsonString(plugin->path()) << ",\n  \"id\": " << jsonString(fourCc(r->pluginId))
            << ",\n  \"version\": " << r->pluginVersion << ",\n  \"name\": " << jsonString(effectName)
            << ",\n  \"vendor\": " << jsonString(vendor) << ",\n  \"product\": " << jsonString(product)
            << ",\n  \"category\": " << category << ",\n  \"inputs\": " << r->inputCount
            << ",\n  \"outputs\": " << r->outputCount << ",\n  \"flags\": " << r->featureFlags
            << ",\n  \"loadReport\": " << jsonString(loadReport) << ",\n  \"latency\": " << r->latencySamples
            << ",\n  \"latencyBlockSize\": " << kBlock;
        // The key is left out when the rates are unknown, rather than written with empty values.
        if (ratesKnown) out << ",\n  \"sampleRates\": [" << rates.lowest << ", " << rates.highest << "]";
        out
            << ",\n  \"currentProgram\": " << current
            << ",\n  \"programs\": [";
        // Separators go before every element but the first, so no trailing comma is written.
        for (std::size_t i = 0; i < programs.size(); ++i) out << (i ? ", " : "") << jsonString(programs[i]);
        out << "],\n  \"parameters\": [";
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const Parameter& p = parameters[i];
            out << (i ? "," : "") << "\n    {\"index\": " << i << ", \"name\": " << jsonString(p.name)
                << ", \"unit\": " << jsonString(p.unit) << ", \"display\": " << jsonString(p.display)
                << ", \"value\": " << p.value << ", \"lowest\": " << jsonString(p.texts.lowest)
                << ", \"highest\": " << jsonString(p.texts.highest);
            // "texts" appears only for a stepped parameter, one with at most 16 distinct texts.
            if (!p.texts.steps.empty()) {
                out << ", \"texts\": [";
                for (std::size_t k = 0; k < p.texts.steps.size(); ++k) {
                    out << (k ? ", " : "") << jsonString(p.texts.steps[k]);
                }
                out << "]";
            }
            out << "}";
        }
        out << "\n  ]\n}\n";
    } else {
        // displayName falls back to the product name and then the library's file name, so this
        // line names the plug-in even when the effect name is empty.
        out << "Plug-in   " << plugin->displayName() << " (" << fourCc(r->pluginId)
            << ", version " << r->pluginVersion << ")\n";
        if (!vendor.empty()) out << "Vendor    " << vendor << "\n";
        if (!product.empty()) out << "Product   " << product << "\n";
        out << "Category  " << category << "\n"
            << "Channels  " << r->inputCount << " in, " << r->outputCount << " out\n"
            << "Flags     " << flagNames(r->featureFlags) << "\n"
            << "Latency   " << r->latencySamples << " samples at 44100 Hz in " << kBlock << "-frame blocks\n";
        if (ratesKnown) {
            // The casts drop any fraction of the probed rates.
            out << "Rates     " << static_cast<long>(rates.lowest) << " to " << static_cast<long>(rates.highest)
                << " Hz (where it answers a tone with sound)\n";
        }
        out << "Programs  " << programs.size() << "\n";
        if (!loadReport.empty()) out << "Loaded    " << indentLines(loadReport);
        for (std::size_t i = 0; i < programs.size(); ++i) {
            // A star marks the program that was current before the names were read.
            out << (static_cast<int32_t>(i) == current ? "  * " : "    ") << i << "  " << programs[i] << "\n";
        }
        out << "Parameters " << plugin->parameterCount() << "\n";
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const Parameter& p = parameters[i];
            char line[256];
            // The name is padded to 16 characters on the left and the display right-aligned in 10;
            // a line longer than the buffer is cut at 255 characters.
            std::snprintf(line, sizeof line, "  %3zu  %-16s %10s %-8s %.6f", i, p.name.c_str(), p.display.c_str(),
                          p.unit.c_str(), static_cast<double>(p.value));
            out << line;
            // A stepped parameter lists every text it showed; any other shows the texts at its two
            // ends.
            if (!p.texts.steps.empty()) {
                out << "  one of:";
                for (std::size_t k = 0; k < p.texts.steps.size(); ++k) out << (k ? " |" : "") << " " << p.texts.steps[k];
            } else {
                out << "  from " << p.texts.lowest << " to " << p.texts.highest;
            }
            out << "\n";
        }
    }
    std::cout << out.str();
    return 0;
}

}  // namespace plug::host

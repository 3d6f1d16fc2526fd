/*
 * Holds the helpers the subcommands share. The command table is a lazily built static, searched
 * without regard to case. Several checks run before a command does any work: whether an output
 * would overwrite an input, which container an output path gets, and whether the plug-in runs at a
 * sample rate. Errors go to standard error through fail(). loadPluginOrReport adds a nearest-name
 * guess from the plug-in folders, by edit distance, when the path does not exist. Whole-file reads
 * are bounded by size, and writes go through platform::writeReplacing.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/RateProbe.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"

namespace plug::host {

const std::vector<Command>& commands() {
    // A function-local static, built once on first call; its order is the order of toolUsage's
    // lines.
    static const std::vector<Command> table = {
        {"list", runList},         {"info", runInfo},     {"process", runProcess},
        {"state", runState},       {"validate", runValidate}, {"bench", runBench},
        {"render", runRender},     {"demo", runDemo},     {"editor", runEditor},
    };
    return table;
}

const Command* findCommand(const std::string& name) {
    for (const Command& c : commands()) {
        const std::string own = c.name;
        // Lengths are compared first so std::equal never reads past `name`; characters go through
        // unsigned char because a negative value is undefined for std::tolower.
        if (own.size() == name.size() &&
            std::equal(own.begin(), own.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            })) {
            return &c;
        }
    }
    return nullptr;
}

const char* toolUsage() {
    return "usage: plughost COMMAND ...\n"
           "  list [FOLDER]                             the plug-ins found beside plughost, or in FOLDER\n"
           "  info PLUGIN [--json]                      identity, programs and parameters\n"
           "  process PLUGIN IN OUT [options]           run an audio file through an effect\n"
           "  state save|load PLUGIN FILE [--program-only]\n"
           "  validate PLUGIN [--seed N] [--level 1..10] [--junit FILE]   the stress suite\n"
           "  bench PLUGIN [--program N] [--seconds S] [--rate R] [--block N] [--json]\n"
           "  render PLUGIN MIDI OUT [options]          render a MIDI file through an instrument\n"
           "  demo [--out DIR]                          the bundled demo through all five plug-ins\n"
           "  editor PLUGIN [--png FILE] [--program N]  open the editor live, or render it to a PNG\n"
           "PLUGIN is a library path, a plug-in name such as GainTest or its file name (GainTest.so).\n"
           "IN and OUT may be - for standard input and output (WAV).\n"
           "plughost COMMAND --help shows the options of a command; plughost --version the version.\n";
}

int fail(int status, const std::string& message) {
    std::cerr << "plughost: " << message << "\n";
    return status;
}

std::unique_ptr<HostedPlugin> loadPluginOrReport(const std::string& nameOrPath) {
    std::string error;
    const std::string path = resolvePluginPath(nameOrPath);
    auto plugin = HostedPlugin::load(path, error);
    if (!plugin) {
        // The suggestion is added only when the resolved path does not exist; an existing file
        // that fails to load gets the loader's error alone. The caller sees only the null pointer.
        fail(1, error + (platform::pathExists(path) ? "" : didYouMean(nameOrPath, pluginNames())));
    }
    return plugin;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

int refuseOverwritingInput(const CommandLine& cl, std::initializer_list<std::size_t> inputs, std::size_t output) {
    // --force skips every comparison; a command without that option simply never has it set.
    if (cl.has("force")) return 0;
    // The caller must have checked that the `output` and `inputs` positions exist.
    const std::string& out = cl.positional()[output];
    for (const std::size_t in : inputs) {
        if (platform::sameFile(cl.positional()[in], out)) {
            return fail(1, out + " is the input file " + cl.positional()[in] +
                               "; writing it would destroy the input (choose another output, or --force)");
        }
    }
    return 0;
}

bool outputContainer(const std::string& path, Container& out, std::string& error) {
    // A recognised extension decides first, before any device test.
    if (containerForName(path, out)) return true;
    // A device means "-", anything under /dev/, or an existing path that is neither a regular file
    // nor a folder, such as a FIFO.
    const bool device = path == "-" || path.compare(0, 5, "/dev/") == 0 ||
                        (platform::pathExists(path) && !platform::isFile(path) && !platform::isFolder(path));
    if (device) {
        out = Container::Wav;
        return true;
    }
    if (platform::isFolder(path)) {
        error = "cannot write " + path + ": it is a folder";
        return false;
    }
    const std::string extension = platform::fileExtension(path);
#ifdef PLUG_HAVE_SNDFILE
    const char* known = ".wav, .aiff or .flac";
#else
    const char* known = ".wav (this build writes WAV only)";
#endif
    // A name such as "out" gets "its name has no extension", followed by the formats this build
    // writes.
    error = "cannot write " + path + ": " +
            (extension.empty() ? std::string("its name has no extension") : "it names no format I write (" + extension + ")") +
            "; use " + known + ", or - for standard output";
    return false;
}

bool checkRate(HostedPlugin& plugin, double rate, std::string& error) {
    RateProbe probe(plugin.path());
    if (probe.runsAt(rate)) return true;
    RateRange range;
    // The range is quoted only when the probe can tell it, truncated to whole hertz.
    const std::string known = probe.range(range) ? " (it runs from " + std::to_string(static_cast<long>(range.lowest)) +
                                                       " to " + std::to_string(static_cast<long>(range.highest)) + " Hz)"
                                                 : "";
    error = plugin.displayName() + " does not run at " + std::to_string(static_cast<long>(rate)) + " Hz" + known +
            ": it answers with silence; resample the file first";
    return false;
}

void reportClipping(const AudioWriter& writer, const std::string& outName) {
    // Prints nothing when no sample clipped.
    if (writer.clippedSamples() == 0) return;
    std::cerr << "plughost: clipped " << writer.clippedSamples() << " samples in "
              << (outName == "-" ? std::string("the output") : outName)
              << " (its integer samples hold -1 to 1; --format float keeps them)\n";
}

namespace {

// Lower-cases and drops every space, so "Gain Test" and "gaintest" compare equal.
std::string comparable(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Edit distance kept in a single row: `diagonal` holds the previous row's value at j-1. "kitten"
// against "sitting" gives 3.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string didYouMean(const std::string& wanted, const std::vector<std::string>& candidates) {
    const std::string w = comparable(wanted);
    std::string best;
    // The bound is exclusive, so a candidate is accepted within max(2, len/3) edits: 2 for "gain",
    // 3 for a nine-letter name.
    std::size_t bestDistance = std::max<std::size_t>(2, w.size() / 3) + 1;
    for (const std::string& candidate : candidates) {
        const std::string c = comparable(candidate);
        if (c.empty()) continue;
        // A prefix counts as near: "Tier" for Tierpress.
        const std::size_t distance = c.compare(0, w.size(), w) == 0 && !w.empty() ? 1 : editDistance(w, c);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    const std::size_t first = best.find_first_not_of(' ');
    // best.empty() is tested first, so substr never sees npos; otherwise leading spaces are
    // trimmed from the suggestion.
    return best.empty() ? std::string() : " (did you mean " + best.substr(first) + "?)";
}

std::vector<std::string> pluginNames() {
    std::vector<std::string> names;
    for (const std::string& folder : pluginFolders()) {
        // Files are named by stem, collected from every folder in order, duplicates included.
        for (const std::string& file : pluginFilesIn(folder)) names.push_back(platform::fileStem(file));
    }
    return names;
}

std::vector<std::string> programNames(HostedPlugin& plugin) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < plugin.programCount(); ++i) names.push_back(plugin.programNameAt(i));
    return names;
}

std::vector<std::string> parameterNames(HostedPlugin& plugin) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < plugin.parameterCount(); ++i) names.push_back(plugin.parameterName(i));
    return names;
}

std::string printableText(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // With a signed char, bytes from 0x80 are negative and caught by c < 0x20; either way they
        // become '?', so UTF-8 letters turn into '?' too.
        if (c < 0x20 || c >= 0x7F) c = '?';
    }
    return out;
}

bool readFileBytes(const std::string& path, std::vector<uint8_t>& out, std::string& error, std::size_t maxBytes) {
    if (platform::isFolder(path)) {
        error = path + " is a folder, not a file";
        return false;
    }
    // fclose runs on every return path once the file is open.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(platform::openFile(path, "rb"), &std::fclose);
    if (!f) {
        error = "cannot open " + path + ": " + platform::lastErrorText();
        return false;
    }
    // The size is told by seeking to the end (a failure, or a file past what a
    // long counts, reads as -1 and is refused as too large).
    const long size = std::fseek(f.get(), 0, SEEK_END) == 0 ? std::ftell(f.get()) : -1;
    // The default limit is 256 << 20, 268435456 bytes.
    if (size < 0 || static_cast<unsigned long>(size) > maxBytes) {
        error = path + " is too large";
        return false;
    }
    out.resize(static_cast<std::size_t>(size));
    std::rewind(f.get());
    // An empty file skips the read and succeeds with `out` empty.
    if (size > 0 && std::fread(out.data(), 1, out.size(), f.get()) != out.size()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error, bool force) {
    // The callback writes every byte or reports a short write with the system's error text;
    // writeReplacing decides how the target is replaced.
    return platform::writeReplacing(path, [&](std::FILE* f, std::string& failure) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            failure = "cannot write " + path + ": " + platform::lastErrorText();
            return false;
        }
        return true;
    }, error, force);
}

bool writeFileText(const std::string& path, const std::string& text, std::string& error, bool force) {
    return writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()), error, force);
}

}  // namespace plug::host

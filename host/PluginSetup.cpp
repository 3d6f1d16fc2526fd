/*
 * Loads and saves plug-in state files and applies a command-line setup to a hosted plug-in.
 * readSetup checks only the option texts; applySetup then works in a fixed order (bank state file,
 * program choice, program state file, numeric parameters, parameter texts), so a program state
 * lands in the program just chosen and later options override earlier ones. A state file is a
 * 20-byte header and a block, either the plug-in's own or, for a plug-in without state chunks, a
 * parameter block that parameterBlock builds and loadParameterBlock checks in full before setting
 * anything. Failures return false with a one-line message in error.
 */
#include "host/PluginSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "host/CommandLine.h"
#include "host/Commands.h"

namespace plug::host {

namespace {

// Splits at the first '=', so "a=b=c" gives name a and value b=c; a missing '=' or an empty name
// is refused, while an empty value is left to the caller.
bool splitAssignment(const std::string& text, std::string& name, std::string& value) {
    const auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    name = text.substr(0, eq);
    value = text.substr(eq + 1);
    return true;
}

// Sets a parameter from text and reads it back. A plug-in may answer that it
// took a text it ignored ("nan"), so a value that did not move is tried again
// from the other end of the range: a text the plug-in really took moves it
// back. A text it ignored, one that leaves a value outside 0...1, and "nan"
// leave the parameter as it was.
bool setTextCheckingItTook(HostedPlugin& plugin, int32_t index, const std::string& text) {
    // "nan" is no value of any parameter, whatever a parser makes of it.
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // Only a text that parses completely and yields NaN is refused, such as "nan" or "NAN"; "nanx"
    // still goes to the plug-in's parser.
    if (!text.empty() && *end == '\0' && std::isnan(number)) return false;
    const float before = plugin.parameter(index);
    auto usable = [&](float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; };
    bool took = plugin.setParameterText(index, text) && usable(plugin.parameter(index));
    // Example: a parameter at 0.2 and a text reported as taken without moving it; the parameter is
    // set to 1.0 and the text tried again, where a real parse brings it back to 0.2 and an ignored
    // text leaves 1.0 and fails.
    if (took && plugin.parameter(index) == before) {
        const float elsewhere = before < 0.5f ? 1.0f : 0.0f;
        plugin.setParameter(index, elsewhere);
        took = plugin.setParameterText(index, text) && usable(plugin.parameter(index)) &&
               plugin.parameter(index) != elsewhere;
    }
    // What the plug-in made of a text it did not take is undone.
    if (!took) plugin.setParameter(index, before);
    return took;
}

}  // namespace

namespace {

// A state file: "PHST", then little-endian 32-bit words: the format, the
// plug-in's id, 0 for a bank or 1 for a program, and the block's size; then
// the block. Format 1: the block as the plug-in saved it. Format 2, for a
// plug-in that keeps no state block: what a host keeps of it, the words
// program count, parameter count and current program (0 for a program), then
// each program's 64-byte name field and its values as 32-bit floats.
constexpr uint8_t kStateMagic[4] = {'P', 'H', 'S', 'T'};
// The magic plus four 32-bit words; the parameter header is three words and each program's name
// field is 64 bytes.
constexpr std::size_t kStateHeaderBytes = 20;
constexpr uint32_t kPluginBlockFormat = 1;
constexpr uint32_t kParameterFormat = 2;
constexpr std::size_t kParameterHeaderBytes = 12;
constexpr std::size_t kNameFieldBytes = 64;
// More parameters than any plug-in here has; bounds what a file may ask for.
constexpr uint32_t kMaxSavedParameters = 65536;

void putWord(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads without bounds checks; callers first make sure four bytes exist at at.
uint32_t wordAt(const std::vector<uint8_t>& bytes, std::size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

const char* kindName(bool programOnly) { return programOnly ? "program" : "bank"; }

// The plug-in's four-character id as text where it is printable.
std::string idText(uint32_t id) {
    std::string text;
    // Most significant byte first, one character per byte, each byte outside printable ASCII shown
    // as '?'.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(id >> shift);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return "'" + text + "'";
}

bool keepsStateBlock(HostedPlugin& plugin) { return (plugin.flags() & kFlagStateChunks) != 0; }

// The parameter values of every program (or the current one) with their names.
std::vector<uint8_t> parameterBlock(HostedPlugin& plugin, bool programOnly) {
    const int32_t parameters = plugin.parameterCount();
    const int32_t current = plugin.currentProgram();
    const int32_t programs = programOnly ? 1 : plugin.programCount();
    // An empty result, which saveStateFile reports as no parameters, also covers a bank whose
    // current program is out of range and so could not be selected again afterwards.
    if (parameters <= 0 || static_cast<uint32_t>(parameters) > kMaxSavedParameters || programs <= 0 ||
        (!programOnly && (current < 0 || current >= programs))) {
        return {};
    }
    std::vector<uint8_t> block;
    putWord(block, static_cast<uint32_t>(programs));
    putWord(block, static_cast<uint32_t>(parameters));
    putWord(block, programOnly ? 0 : static_cast<uint32_t>(current));
    for (int32_t p = 0; p < programs; ++p) {
        // Reading a program's name and values needs it selected, which changes the plug-in's
        // current program until it is restored after the loop.
        if (!programOnly) plugin.selectProgram(p);
        const std::string name = plugin.programName();
        const std::size_t at = block.size();
        block.resize(at + kNameFieldBytes, 0);
        // At most 63 name bytes are copied, so the zero-filled field always ends in a terminator
        // and longer names are cut.
        std::memcpy(block.data() + at, name.data(), std::min(name.size(), kNameFieldBytes - 1));
        for (int32_t i = 0; i < parameters; ++i) {
            uint32_t bits = 0;
            const float value = plugin.parameter(i);
            std::memcpy(&bits, &value, sizeof bits);
            putWord(block, bits);
        }
    }
    if (!programOnly) plugin.selectProgram(current);
    return block;
}

// Checks a format 2 block against the plug-in before anything is set, then
// gives each program its name and values and selects the saved current program.
bool loadParameterBlock(HostedPlugin& plugin, const std::vector<uint8_t>& block, bool programOnly,
                        const std::string& path, std::string& error) {
    if (block.size() < kParameterHeaderBytes) {
        error = path + " is a damaged state file";
        return false;
    }
    const uint32_t programs = wordAt(block, 0), parameters = wordAt(block, 4), current = wordAt(block, 8);
    const uint32_t expectedPrograms = programOnly ? 1u : static_cast<uint32_t>(plugin.programCount());
    // Also refuses a block declaring no programs; for a program-only block, which must hold one
    // program, the current index can only be 0.
    if (current >= programs) {
        error = path + " names program " + std::to_string(current) + " of " + std::to_string(programs) +
                " as the current one";
        return false;
    }
    if (programs != expectedPrograms || parameters != static_cast<uint32_t>(plugin.parameterCount()) ||
        parameters > kMaxSavedParameters) {
        error = path + " holds " + std::to_string(programs) + " programs of " + std::to_string(parameters) +
                " parameters; " + plugin.displayName() + " has " + std::to_string(expectedPrograms) + " of " +
                std::to_string(plugin.parameterCount());
        return false;
    }
    const std::size_t programBytes = kNameFieldBytes + 4u * parameters;
    // The block must match exactly: 2 programs of 3 parameters need 12 + 2 * (64 + 12) = 164
    // bytes.
    if (block.size() != kParameterHeaderBytes + programs * programBytes) {
        error = path + " is a damaged state file";
        return false;
    }
    // Every value is decoded and range-checked before the first setter call, so a bad file leaves
    // the plug-in untouched.
    std::vector<float> values(static_cast<std::size_t>(programs) * parameters);
    for (std::size_t v = 0; v < values.size(); ++v) {
        const std::size_t program = v / parameters, index = v % parameters;
        const uint32_t bits = wordAt(block, kParameterHeaderBytes + program * programBytes + kNameFieldBytes + 4 * index);
        std::memcpy(&values[v], &bits, sizeof bits);
        if (!std::isfinite(values[v]) || values[v] < 0.0f || values[v] > 1.0f) {
            error = path + " holds a value outside 0...1 for parameter " + std::to_string(index);
            return false;
        }
    }
    for (uint32_t p = 0; p < programs; ++p) {
        if (!programOnly) plugin.selectProgram(static_cast<int32_t>(p));
        char name[kNameFieldBytes];
        std::memcpy(name, block.data() + kParameterHeaderBytes + p * programBytes, kNameFieldBytes);
        // The last byte is forced to zero, so a name field with no terminator still gives a string
        // of at most 63 characters.
        name[kNameFieldBytes - 1] = '\0';
        // The name goes to whichever program is current: the one just selected, or for a
        // program-only block the plug-in's current program.
        plugin.dispatch(kOpRenameProgram, 0, 0, name);
        for (uint32_t i = 0; i < parameters; ++i) {
            plugin.setParameter(static_cast<int32_t>(i), values[static_cast<std::size_t>(p) * parameters + i]);
        }
    }
    if (!programOnly) plugin.selectProgram(static_cast<int32_t>(current));
    return true;
}

}  // namespace

// Plug-ins flagged as keeping state chunks supply their own block (format 1); others get the
// parameter block (format 2). byteCount gets the block's size, excluding the 20-byte header.
bool saveStateFile(HostedPlugin& plugin, const std::string& path, bool programOnly, std::string& error,
                   std::size_t* byteCount, bool force) {
    const bool ownBlock = keepsStateBlock(plugin);
    const std::vector<uint8_t> block = ownBlock ? plugin.saveState(programOnly) : parameterBlock(plugin, programOnly);
    if (block.empty()) {
        error = ownBlock ? "the plug-in gave an empty state block" : "the plug-in has no parameters to save";
        return false;
    }
    std::vector<uint8_t> file(kStateMagic, kStateMagic + 4);
    putWord(file, ownBlock ? kPluginBlockFormat : kParameterFormat);
    putWord(file, static_cast<uint32_t>(plugin.record()->pluginId));
    putWord(file, programOnly ? 1 : 0);
    putWord(file, static_cast<uint32_t>(block.size()));
    file.insert(file.end(), block.begin(), block.end());
    if (!writeFileBytes(path, file, error, force)) return false;
    if (byteCount) *byteCount = block.size();
    return true;
}

bool loadStateFile(HostedPlugin& plugin, const std::string& path, bool programOnly, std::string& error,
                   std::size_t* byteCount) {
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, bytes, error)) return false;
    if (bytes.empty()) {
        error = path + " is empty";
        return false;
    }
    const uint32_t ownId = static_cast<uint32_t>(plugin.record()->pluginId);
    // A header is recognised only with at least 20 bytes and the magic; its size word must equal
    // the bytes that follow exactly, so truncated or padded files are refused.
    if (bytes.size() >= kStateHeaderBytes && std::equal(kStateMagic, kStateMagic + 4, bytes.begin())) {
        const uint32_t version = wordAt(bytes, 4), id = wordAt(bytes, 8), kind = wordAt(bytes, 12);
        const uint32_t size = wordAt(bytes, 16);
        if ((version != kPluginBlockFormat && version != kParameterFormat) || kind > 1 ||
            size != bytes.size() - kStateHeaderBytes) {
            error = path + " is a damaged or newer state file";
            return false;
        }
        if (id != ownId) {
            error = path + " holds the state of plug-in " + idText(id) + ", not of " + plugin.displayName() + " (" +
                    idText(ownId) + ")";
            return false;
        }
        // A bank file cannot be loaded as a program or the reverse; the message suggests
        // --program-only when the file holds a program.
        if ((kind == 1) != programOnly) {
            error = path + " holds a " + kindName(kind == 1) + ", not a " + kindName(programOnly) +
                    (programOnly ? "" : " (load it with --program-only)");
            return false;
        }
        // With the header stripped, a format 2 block is handled here and a format 1 block falls
        // through to the plug-in's own loader below.
        bytes.erase(bytes.begin(), bytes.begin() + kStateHeaderBytes);
        if (version == kParameterFormat) {
            if (!loadParameterBlock(plugin, bytes, programOnly, path, error)) return false;
            if (byteCount) *byteCount = bytes.size();
            return true;
        }
    } else if (bytes.size() != plugin.saveState(programOnly).size()) {
        // A file without the header is taken only as a raw block of the size
        // this plug-in saves (files written before the header existed).
        error = path + " is not a " + std::string(kindName(programOnly)) + " state of " + plugin.displayName();
        return false;
    }
    // Headerless files reach here only when their size equals a block the plug-in saves now,
    // learnt by asking it to save one; a negative answer from loadState counts as refusal.
    if (plugin.loadState(bytes, programOnly) < 0) {
        error = "the plug-in refused the " + std::to_string(bytes.size()) + "-byte " +
                std::string(programOnly ? "program" : "bank") + " state in " + path;
        return false;
    }
    if (byteCount) *byteCount = bytes.size();
    return true;
}

// Only the texts are checked here; parameter and program names are resolved by applySetup, which
// needs the plug-in. A --param value passes only if the whole text is a finite number in 0...1, so
// "", "1.5", "inf" and "0.5x" fail.
bool readSetup(const CommandLine& cl, PluginSetup& setup, std::string& error) {
    setup.program = cl.value("program");
    setup.stateFile = cl.value("state");
    setup.programStateFile = cl.value("program-state");
    setup.parameters = cl.values("param");
    setup.parameterTexts = cl.values("param-text");
    std::string name, value;
    for (const std::string& assignment : setup.parameters) {
        if (!splitAssignment(assignment, name, value)) {
            error = "--param wants NAME=VALUE, not " + assignment;
            return false;
        }
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !std::isfinite(v) || v < 0.0 || v > 1.0) {
            error = "--param " + name + " wants a normalised value from 0 to 1, not " + value;
            return false;
        }
    }
    for (const std::string& assignment : setup.parameterTexts) {
        if (!splitAssignment(assignment, name, value)) {
            error = "--param-text wants NAME=TEXT, not " + assignment;
            return false;
        }
    }
    return true;
}

bool applySetup(HostedPlugin& plugin, const PluginSetup& setup, std::string& error) {
    // The bank file comes first so the program choice and parameters below override what it
    // restored.
    if (!setup.stateFile.empty() && !loadStateFile(plugin, setup.stateFile, false, error)) return false;
    if (!setup.program.empty()) {
        const int32_t index = plugin.findProgram(setup.program);
        if (index < 0) {
            error = "no program " + setup.program + " (the plug-in has " + std::to_string(plugin.programCount()) +
                    ")" + didYouMean(setup.program, programNames(plugin));
            return false;
        }
        plugin.selectProgram(index);
    }
    // A program state file loads into the current program, which is the one --program just
    // selected when given.
    if (!setup.programStateFile.empty() && !loadStateFile(plugin, setup.programStateFile, true, error)) return false;
    for (const std::string& assignment : setup.parameters) {
        std::string name, value;
        // Assignments are split and checked again, so a setup not built by readSetup is refused
        // the same way.
        if (!splitAssignment(assignment, name, value)) {
            error = "--param wants NAME=VALUE, not " + assignment;
            return false;
        }
        const int32_t index = plugin.findParameter(name);
        if (index < 0) {
            error = "no parameter " + name + didYouMean(name, parameterNames(plugin));
            return false;
        }
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !std::isfinite(v) || v < 0.0 || v > 1.0) {
            error = "--param " + name + " wants a normalised value from 0 to 1";
            return false;
        }
        plugin.setParameter(index, static_cast<float>(v));
        const float took = plugin.parameter(index);
        // A difference above 1e-4, such as a stepped parameter snapping to a step, is only
        // reported on stderr with the plug-in's display text, and the setup goes on.
        if (std::fabs(took - static_cast<float>(v)) > 1.0e-4f) {
            std::cerr << "plughost: " << name << " took " << took << " for " << value << " ("
                      << printableText(plugin.parameterDisplay(index)) << ")\n";
        }
    }
    for (const std::string& assignment : setup.parameterTexts) {
        std::string name, value;
        if (!splitAssignment(assignment, name, value)) {
            error = "--param-text wants NAME=TEXT, not " + assignment;
            return false;
        }
        const int32_t index = plugin.findParameter(name);
        if (index < 0) {
            error = "no parameter " + name + didYouMean(name, parameterNames(plugin));
            return false;
        }
        // Unlike numeric values, a text the plug-in does not take fails the whole setup; the
        // message shows the value the parameter was restored to.
        if (!setTextCheckingItTook(plugin, index, value)) {
            error = "the plug-in did not take \"" + value + "\" for " + name + " (it stays at " +
                    printableText(plugin.parameterDisplay(index)) + ")";
            return false;
        }
    }
    return true;
}

}  // namespace plug::host

// The subcommands of the host tool. Each answers the process exit status:
// 0 success, 1 failure while running, 2 a bad command line.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/AudioFile.h"
#include "host/HostedPlugin.h"

namespace plug::host {

class CommandLine;

int runInfo(int argc, char** argv);
int runList(int argc, char** argv);
int runProcess(int argc, char** argv);
int runState(int argc, char** argv);
int runValidate(int argc, char** argv);
int runBench(int argc, char** argv);
int runRender(int argc, char** argv);
int runDemo(int argc, char** argv);
int runEditor(int argc, char** argv);

// The tool's commands by name, in the order its usage lists them; main
// dispatches through this table.
struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
};
const std::vector<Command>& commands();
// The command of that name, whatever its case ("Process"); null when none.
const Command* findCommand(const std::string& name);
// The tool's own usage: every command in a line.
const char* toolUsage();

// Shared by the commands: loads a plug-in by name or path, printing a
// one-line error when that fails.
std::unique_ptr<HostedPlugin> loadPluginOrReport(const std::string& nameOrPath);

// Prints "plughost: <message>" to standard error and answers `status`.
int fail(int status, const std::string& message);

// `text` as a quoted JSON string: quote, backslash and control characters
// escaped; bytes from 0x80 on pass through, so UTF-8 text stays intact.
std::string jsonString(const std::string& text);

// 1 with a message when the output (positional `output`) is the same file as
// one of the inputs, unless --force is given; 0 otherwise.
int refuseOverwritingInput(const CommandLine& cl, std::initializer_list<std::size_t> inputs, std::size_t output);

// The container for an output: its extension's, or WAV for "-" and for a
// device or FIFO; false with the reason for a name that says no format this
// build writes. Checked before any work.
bool outputContainer(const std::string& path, Container& out, std::string& error);
// False with the reason when the effect cannot run at `rate` (see RateProbe).
bool checkRate(HostedPlugin& plugin, double rate, std::string& error);
// "plughost: clipped N samples in OUT" on standard error when there were any.
void reportClipping(const AudioWriter& writer, const std::string& outName);

// " (did you mean X?)" for the candidate nearest to `wanted` (ignoring case
// and padding spaces) when one is near enough to be a slip, else "".
std::string didYouMean(const std::string& wanted, const std::vector<std::string>& candidates);
// The names of the plug-ins beside the tool, of a plug-in's programs and of its parameters.
std::vector<std::string> pluginNames();
std::vector<std::string> programNames(HostedPlugin& plugin);
std::vector<std::string> parameterNames(HostedPlugin& plugin);

// `text` for a terminal: bytes outside printable ASCII become '?', so a
// damaged name cannot send control sequences.
std::string printableText(const std::string& text);

// Reads or writes a whole binary file.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                   std::size_t maxBytes = std::size_t(256) << 20);
// Writes go through platform::OutputFile: a regular file is replaced whole or
// not at all, a device or "-" is written straight through; `force` replaces a
// read-only file of the user's own.
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error,
                    bool force = false);
bool writeFileText(const std::string& path, const std::string& text, std::string& error, bool force = false);

}  // namespace plug::host

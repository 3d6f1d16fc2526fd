// The subcommands of the host tool. Each answers the process exit status:
// 0 success, 1 failure while running, 2 a bad command line.
#pragma once

#include <memory>
#include <string>

#include "host/HostedPlugin.h"

namespace plug::host {

int runInfo(int argc, char** argv);
int runProcess(int argc, char** argv);
int runState(int argc, char** argv);
int runValidate(int argc, char** argv);
int runBench(int argc, char** argv);
int runRender(int argc, char** argv);
int runDemo(int argc, char** argv);
int runEditor(int argc, char** argv);

// Shared by the commands: loads a plug-in by name or path, printing a
// one-line error when that fails.
std::unique_ptr<HostedPlugin> loadPluginOrReport(const std::string& nameOrPath);

// Prints "plughost: <message>" to standard error and answers `status`.
int fail(int status, const std::string& message);

// `text` as a quoted JSON string: quote, backslash and control characters
// escaped; bytes from 0x80 on pass through, so UTF-8 text stays intact.
std::string jsonString(const std::string& text);

// Reads or writes a whole binary file.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                   std::size_t maxBytes = std::size_t(256) << 20);
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace plug::host

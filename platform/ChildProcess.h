// Child processes for the host tool: a check that may crash runs in a child so
// that the crash is reported instead of ending the tool.
#pragma once

#include <string>
#include <vector>

namespace plug::platform {

struct ChildResult {
    enum class Status { Exited, Crashed, TimedOut, NotStarted };
    Status status = Status::NotStarted;
    int exitCode = 0;    // valid when Exited
    std::string reason;  // what ended a child that did not exit normally
    std::string output;  // everything the child wrote to its standard output
};

// True where runForked is available (POSIX systems).
bool canFork();

// Runs body(context) in a forked copy of this process with its standard output
// captured; the child ends with the body's answer as exit status. A child still
// running after `timeoutSeconds` is killed. Answers NotStarted where forking is
// not available.
ChildResult runForked(int (*body)(void* context), void* context, double timeoutSeconds);

// Runs a program (arguments[0] is its path) with its standard output captured
// and its standard error shared with this process.
ChildResult runProgram(const std::vector<std::string>& arguments, double timeoutSeconds);

// Path of this program's executable file, or empty when unknown.
std::string executablePath();

// Makes a crash of this process end it at once with a failure status, without
// a crash dialog or debugger, so a parent can report it (Windows).
void exitQuietlyOnCrash();

}  // namespace plug::platform

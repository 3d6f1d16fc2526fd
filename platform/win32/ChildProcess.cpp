/*
 * Runs another program as a child process on Windows, where forking is unavailable: canFork
 * reports false and runForked only returns a reason. runProgram joins the arguments into one
 * quoted command line and starts the child with its standard output on a pipe. It drains that pipe
 * on a second thread while it waits up to the timeout, then reports the result as timed out,
 * crashed or exited. In a process that called exitQuietlyOnCrash, an unhandled exception shows no
 * error dialog and ends the process with the exception code as its exit code, which runProgram
 * reports as a crash.
 */
#include "platform/ChildProcess.h"

#include <windows.h>

#include <cstdio>
#include <iostream>
#include <thread>

#include "platform/win32/WideText.h"

namespace plug::platform {

namespace {

// Quotes one argument so that the child's command-line parser gives it back
// unchanged (backslashes double only before a quote).
std::string quoteArgument(const std::string& arg) {
    // An empty argument is still quoted, as "", so the child sees an empty argument rather than
    // none.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Before a quote each pending backslash is doubled and one more escapes the quote: a\"b
        // becomes "a\\\"b".
        if (c == '"') out.append(backslashes * 2 + 1, '\\');
        else out.append(backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

// Always eight upper-case hex digits after 0x, e.g. 31 gives 0x0000001F.
std::string hexCode(DWORD code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

LONG WINAPI exitOnException(EXCEPTION_POINTERS* info) {
    // C streams are flushed first so that output written so far still reaches the pipe; with no
    // exception record a fixed code is used instead.
    const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0xE0000001;
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

bool canFork() { return false; }

ChildResult runForked(int (*)(void*), void*, double) {
    ChildResult r;
    r.reason = "this platform cannot fork";
    return r;
}

ChildResult runProgram(const std::vector<std::string>& arguments, double timeoutSeconds) {
    ChildResult r;
    if (arguments.empty()) {
        r.reason = "no program";
        return r;
    }
    std::string commandLine;
    for (const std::string& a : arguments) {
        if (!commandLine.empty()) commandLine.push_back(' ');
        commandLine += quoteArgument(a);
    }
    // The pipe is created inheritable, and then only its read end is made non-inheritable, so the
    // child receives just the write end.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        r.reason = "cannot create a pipe (error " + std::to_string(GetLastError()) + ")";
        return r;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // Flushing first keeps output buffered here from appearing after the child's output on the
    // shared standard error.
    std::cout.flush();
    std::fflush(nullptr);
    // CreateProcessW may write into its command-line buffer, so it gets a modifiable copy.
    std::wstring mutableLine = wideText(commandLine);
    const BOOL started = CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    // Once the parent's copy is closed, only the child holds the write end, so the reader's
    // ReadFile stops when the child ends.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        r.reason = "cannot start " + arguments[0] + " (error " + std::to_string(GetLastError()) + ")";
        return r;
    }
    std::string output;
    // The pipe is drained on its own thread so that a chatty child never blocks
    // on a full pipe while this thread waits for it to end.
    std::thread reader([&output, readEnd] {
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) output.append(buffer, n);
    });
    const double ms = timeoutSeconds * 1000.0;
    // 2.5 s becomes 2500 ms; 4e9 ms or more does not fit below INFINITE, so such a wait has no
    // limit.
    const DWORD wait = WaitForSingleObject(process.hProcess, ms >= 4e9 ? INFINITE : static_cast<DWORD>(ms));
    if (wait == WAIT_TIMEOUT) {
        // The kill is awaited so that the child's pipe end is closed before the reader is joined.
        TerminateProcess(process.hProcess, 0xE0000002);
        WaitForSingleObject(process.hProcess, INFINITE);
        r.status = ChildResult::Status::TimedOut;
        r.reason = "no answer within " + std::to_string(static_cast<long>(timeoutSeconds)) + " s";
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        // Codes at or above 0xC0000000 fall in the error-severity status range that unhandled
        // exceptions produce, e.g. 3221225477 is reported as exception 0xC0000005.
        if (code >= 0xC0000000u) {
            r.status = ChildResult::Status::Crashed;
            r.reason = "exception " + hexCode(code);
        } else {
            r.status = ChildResult::Status::Exited;
            r.exitCode = static_cast<int>(code);
        }
    }
    // The reader must finish before the handle it reads from is closed.
    reader.join();
    CloseHandle(readEnd);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    r.output = std::move(output);
    return r;
}

std::string executablePath() { return moduleFilePath(nullptr); }

void exitQuietlyOnCrash() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(&exitOnException);
}

}  // namespace plug::platform

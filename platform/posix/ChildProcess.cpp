/*
 * Runs a function in a forked copy of this process, or runs another program, with the child's
 * standard output sent through a pipe. collect reads the pipe until end of file or the deadline,
 * then waits for the child, killing it when time has run out. It turns the wait status into
 * Exited, Crashed or TimedOut.
 */
#include "platform/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace plug::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Reads the pipe until it closes or the deadline passes, then collects the
// child's status (killing it when the deadline has passed).
ChildResult collect(pid_t pid, int readFd, double timeoutSeconds) {
    ChildResult result;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        // The poll waits at most one second and at most what is left, so the deadline is checked
        // again at least once a second.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{readFd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left < 1000 ? left : 1000));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t n = read(readFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file comes when every write end is closed, usually because the child has ended; a
        // read error also stops reading.
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(readFd);
    int status = 0;
    for (;;) {
        if (timedOut || Clock::now() >= deadline) {
            timedOut = true;
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        // WNOHANG lets the loop check the deadline every 2 ms, since a child can close its output
        // and still run.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            // A failed wait, other than an interruption, is reported as NotStarted with the
            // system's reason.
            result.status = ChildResult::Status::NotStarted;
            result.reason = std::strerror(errno);
            return result;
        }
        usleep(2000);
    }
    if (timedOut) {
        result.status = ChildResult::Status::TimedOut;
        // The seconds are cut to whole ones, so 2.5 shows as "2 s".
        result.reason = "no answer within " + std::to_string(static_cast<long>(timeoutSeconds)) + " s";
    } else if (WIFEXITED(status)) {
        result.status = ChildResult::Status::Exited;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.status = ChildResult::Status::Crashed;
        const int sig = WTERMSIG(status);
        const char* name = strsignal(sig);
        result.reason = "signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : std::string());
    } else {
        result.status = ChildResult::Status::Crashed;
        result.reason = "ended abnormally";
    }
    return result;
}

}  // namespace

bool canFork() { return true; }

ChildResult runForked(int (*body)(void*), void* context, double timeoutSeconds) {
    int fds[2];
    if (pipe(fds) != 0) {
        ChildResult r;
        r.reason = std::strerror(errno);
        return r;
    }
    // Buffered output would otherwise be written twice, by parent and child.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        ChildResult r;
        r.reason = std::strerror(errno);
        return r;
    }
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        const int code = body(context);
        // _exit does not flush stdio, so the body's buffered output is flushed here while the pipe
        // is still open.
        std::cout.flush();
        std::fflush(nullptr);
        // Skips the parent's exit handlers and destructors, which belong to it.
        _exit(code);
    }
    // Without this close the parent itself would hold a write end, and its read would never see
    // end of file.
    close(fds[1]);
    return collect(pid, fds[0], timeoutSeconds);
}

ChildResult runProgram(const std::vector<std::string>& arguments, double timeoutSeconds) {
    ChildResult r;
    if (arguments.empty()) {
        r.reason = "no program";
        return r;
    }
    std::vector<char*> argv;
    // execvp takes non-const char pointers; they point into `arguments`, which stays alive
    // throughout.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) {
        r.reason = std::strerror(errno);
        return r;
    }
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        r.reason = std::strerror(errno);
        return r;
    }
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        // execvp searches PATH when the name has no slash and returns only on failure; 127 then
        // reaches the parent as an ordinary exit code.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    return collect(pid, fds[0], timeoutSeconds);
}

std::string executablePath() {
    char path[4096];
    // readlink adds no terminating zero, so the length comes from n; where /proc is absent it
    // fails and the path is empty.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    return std::string(path, static_cast<std::size_t>(n));
}

// A crash here already ends the child by a signal, which collect reports as Crashed.
void exitQuietlyOnCrash() {}

}  // namespace plug::platform

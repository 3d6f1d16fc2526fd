// An output file written the way a careful editor writes one.
//
// A regular file, or a new name, is written to a temporary file in the
// target's own folder and renamed over it only when the write is complete, so
// the old contents stay whole until then; the new file keeps the old one's
// mode and owner. A symbolic link is followed and its target replaced (the
// link stays a link). A file with other hard links, or whose owner cannot be
// kept, is copied into place instead, so every name keeps seeing it. Anything
// that is not a regular file (a device such as /dev/null, a FIFO, "-" for
// standard output) is written straight through and never renamed over.
//
// A target the user may not write is refused before anything is written;
// `force` replaces a read-only file of the user's own (its mode is kept), and
// never what the system forbids. Temporary files are removed when the process
// is interrupted (SIGINT, SIGTERM, SIGHUP; Ctrl-C or closing the console on
// Windows).
#pragma once

#include <cstdio>
#include <string>

namespace plug::platform {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // An output that was not committed is abandoned.
    ~OutputFile();

    // Checks `target` and opens where its bytes go; answers false with a
    // one-line reason when it cannot be written. Call before any work.
    bool open(const std::string& target, bool force, std::string& error);

    std::FILE* stream() const { return stream_; }
    // Whether the stream can seek back (a regular file); a pipe cannot.
    bool seekable() const { return seekable_; }
    // Whether the target is a device, FIFO or standard output.
    bool straightThrough() const { return straight_; }
    const std::string& target() const { return target_; }

    // Flushes and puts the file in place; answers false with a reason (the
    // old file then stays as it was).
    bool commit(std::string& error);
    // Removes the temporary file; a straight-through output is just closed.
    void abandon();

private:
    std::string target_;     // as the user named it
    std::string final_;      // the file replaced: the target with its links followed
    std::string temporary_;  // empty when written straight through
    std::FILE* stream_ = nullptr;
    bool seekable_ = false;
    bool straight_ = false;
    bool copyBack_ = false;  // the temporary's bytes are copied into the final file
};

}  // namespace plug::platform

/*
 * Writes an output so that a failed or interrupted run leaves the old contents whole. open takes
 * one of three paths. Standard output ("-"), existing non-regular files and /dev or /proc paths
 * are written straight. A regular target, reached after following symbolic links, gets a hidden
 * temporary file in its folder, which commit flushes, syncs and either renames over the target or
 * copies into it when a rename would lose hard links or the owner. Temporary names sit in fixed
 * slots that a SIGINT, SIGTERM or SIGHUP handler unlinks before the process ends. abandon closes
 * and removes whatever is open; open calls it first and the destructor calls it last.
 */
#include "platform/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/FileReplace.h"

namespace plug::platform {

namespace {

// Temporary files to remove when a signal ends the process. The handler may
// only make async-signal-safe calls, so the names live in fixed buffers.
constexpr int kPendingSlots = 8;
// Slot i counts only while pendingUsed[i] is 1; addPending copies the name before it sets the
// flag.
char pendingNames[kPendingSlots][PATH_MAX];
volatile sig_atomic_t pendingUsed[kPendingSlots];

// Unlinks every recorded temporary file, then restores the default action and raises the signal
// again; the signal stays blocked until this handler returns, and then the default action ends the
// process.
extern "C" void removePendingAndEnd(int signalNumber) {
    for (int i = 0; i < kPendingSlots; ++i) {
        if (pendingUsed[i]) unlink(pendingNames[i]);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// Runs from addPending, so handlers are set up only once a temporary file exists; later calls
// return at once.
void installHandlersOnce() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // A file size limit makes a write fail with EFBIG, reported like a full
    // disk, instead of ending the process with the temporary file left.
    signal(SIGXFSZ, SIG_IGN);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        sigaction(signalNumber, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;  // nohup and friends keep ignoring it
        struct sigaction action {};
        action.sa_handler = removePendingAndEnd;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
}

// Returns the slot used, or -1 when the name and its terminator would not fit PATH_MAX bytes or
// all eight slots are taken; the file is then not removed on a signal.
int addPending(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    installHandlersOnce();
    for (int i = 0; i < kPendingSlots; ++i) {
        if (pendingUsed[i]) continue;
        std::memcpy(pendingNames[i], path.c_str(), path.size() + 1);
        pendingUsed[i] = 1;
        return i;
    }
    return -1;
}

// Clears every slot holding this exact name, so the handler leaves that file alone from then on.
void dropPending(const std::string& path) {
    for (int i = 0; i < kPendingSlots; ++i) {
        if (pendingUsed[i] && path == pendingNames[i]) pendingUsed[i] = 0;
    }
}

// The folder without its trailing slash: "a/b/c" gives "a/b", "/c" gives "/", and a bare "c" gives
// ".".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The part after the last slash: "a/b/c" gives "c", and a path ending in '/' gives an empty name,
// which open rejects.
std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of symbolic links ends at (which need not exist yet);
// empty with errno set for a loop.
std::string followLinks(std::string path) {
    // A missing path or a non-link ends the walk and is returned as it stands; more than 40 links
    // give ELOOP.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        // One extra byte over the link's size; a reported size of zero falls back to PATH_MAX
        // bytes.
        std::vector<char> text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(path.c_str(), text.data(), text.size() - 1);
        if (n < 0) return path;
        const std::string link(text.data(), static_cast<std::size_t>(n));
        // A relative link is taken from the folder holding the link: "x/y" pointing at "../z"
        // becomes "x" + "/" + "../z", that is "x/../z".
        path = link.front() == '/' ? link : folderOf(path) + "/" + link;
    }
    errno = ELOOP;
    return {};
}

// `name` cut to at most `limit` bytes without splitting a UTF-8 character.
std::string cutName(const std::string& name, std::size_t limit) {
    if (name.size() <= limit) return name;
    // A byte of the form 10xxxxxx continues a character, so the cut moves back to that character's
    // lead byte and drops it whole: "aé" (61 C3 A9) with limit 2 sees A9 at index 2, moves to 1
    // and gives "a".
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

// Every open and commit error has this form, such as "cannot write out.wav: it is a folder".
std::string failure(const std::string& target, const std::string& reason) {
    return "cannot write " + target + ": " + reason;
}

// Copies the finished temporary file's bytes into the existing file, for a
// file whose other hard links or owner a rename would lose.
bool copyInto(const std::string& destination, std::FILE* source) {
    // No O_CREAT, and the file is truncated here, so from this point until the loop ends the
    // destination holds partial data.
    const int to = ::open(destination.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (to < 0) return false;
    // The stream's position is at the end of what was written; the copy reads from the start.
    std::rewind(source);
    std::vector<char> chunk(1 << 16);
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), source);
        if (n == 0) break;
        // Short writes loop until the chunk is done; EINTR retries, and zero or any other error
        // stops the copy.
        for (std::size_t done = 0; ok && done < n;) {
            const ssize_t w = write(to, chunk.data() + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ok = false;
            else done += static_cast<std::size_t>(w);
        }
        if (!ok) break;
    }
    if (ok) ok = !std::ferror(source) && fsync(to) == 0;
    // Keeps the write or fsync errno for the caller's message across the close call; a failing
    // close returns with its own errno instead.
    const int saved = errno;
    if (close(to) != 0) return false;
    errno = saved;
    return ok;
}

}  // namespace

// An uncommitted temporary file is removed and the target is left as it was.
OutputFile::~OutputFile() { abandon(); }

// On false, error holds the text and nothing stays open; any earlier output is abandoned first.
bool OutputFile::open(const std::string& target, bool force, std::string& error) {
    abandon();
    target_ = target;
    if (target.empty()) {
        error = "an empty output name";
        return false;
    }
    if (target == "-") {
        // Writes go to a duplicate, so the fclose in commit closes only the copy and descriptor 1
        // stays open.
        const int fd = dup(STDOUT_FILENO);
        stream_ = fd < 0 ? nullptr : fdopen(fd, "wb");
        if (!stream_) {
            if (fd >= 0) close(fd);
            error = failure("standard output", lastErrorText());
            return false;
        }
        straight_ = true;
        // A pipe or terminal fails lseek and so counts as not seekable.
        seekable_ = lseek(fd, 0, SEEK_CUR) >= 0;
        return true;
    }
    struct stat info {};
    const bool exists = stat(target.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        error = failure(target, "it is a folder");
        return false;
    }
    // Devices, FIFOs and sockets, and the process's own descriptors under
    // /dev and /proc (/dev/stdout, /proc/self/fd/1), are written as they are.
    const bool systemLink = target.compare(0, 5, "/dev/") == 0 || target.compare(0, 6, "/proc/") == 0;
    if ((exists && !S_ISREG(info.st_mode)) || systemLink) {
        // Opened in place without truncation, creating a missing /dev or /proc path with mode 0666
        // less the umask.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        stream_ = fd < 0 ? nullptr : fdopen(fd, "wb");
        if (!stream_) {
            if (fd >= 0) close(fd);
            error = failure(target, lastErrorText());
            return false;
        }
        struct stat opened {};
        straight_ = true;
        // Seekable only when the opened descriptor turns out to be a regular file.
        seekable_ = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && lseek(fd, 0, SEEK_CUR) >= 0;
        return true;
    }

    // Replacement happens at the link's final target, so the rename swaps that file and the link
    // itself stays a link.
    final_ = followLinks(target);
    if (final_.empty()) {
        error = failure(target, lastErrorText());
        return false;
    }
    const std::string folder = folderOf(final_);
    const std::string name = nameOf(final_);
    struct stat folderInfo {};
    if (stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
        error = failure(target, "the folder " + folder + " does not exist");
        return false;
    }
    // pathconf gives -1 when it has no limit to report; 255 bytes is used then.
    const long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t longestName = nameMax > 0 ? static_cast<std::size_t>(nameMax) : 255;
    // An empty name comes from a path ending in '/'; these checks fail before any file is made.
    if (name.empty() || name.size() > longestName || final_.size() >= PATH_MAX) {
        error = failure(target, "the name is longer than the file system allows (" + std::to_string(longestName) +
                                    " bytes)");
        return false;
    }
    if (exists) {
        // A file without any write permission is read-only for everyone,
        // the administrator included, as editors treat it.
        if ((info.st_mode & 0222) == 0 || access(final_.c_str(), W_OK) != 0) {
            // With --force only the owner or root may replace a read-only file.
            const bool own = info.st_uid == geteuid() || geteuid() == 0;
            if (!force || !own) {
                error = failure(target, own ? "it is read-only (--force replaces it and keeps it read-only)"
                                            : "it is read-only and belongs to another user");
                return false;
            }
        }
    }
    // Making and renaming the temporary file needs write and search permission on the folder.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = failure(target, "the folder " + folder + " is not writable");
        return false;
    }

    // The temporary file sits in the target's folder so the rename stays within one file system;
    // ".name.part-XXXXXX" adds 13 bytes, so a 255-byte limit allows 239 bytes of name and at most
    // 252 in all.
    std::string pattern = folder + "/." + cutName(name, longestName - 16) + ".part-XXXXXX";
    // mkstemp rewrites the X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) {
        error = failure(target, lastErrorText());
        return false;
    }
    temporary_ = buffer.data();
    // Registered before anything else can fail, so a signal from here on removes the file.
    addPending(temporary_);
    // mkstemp does not set close-on-exec, so it is set here.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // The new file gets the old one's mode and owner, or a new file's usual
    // mode (mkstemp makes it private).
    if (exists) {
        // Keeps all permission bits of the old file, set-id and sticky bits included.
        fchmod(fd, info.st_mode & 07777);
        struct stat made {};
        fstat(fd, &made);
        // When the owner or group differs and cannot be set, a rename would hand the file a new
        // owner, so commit copies into the old file instead.
        if ((made.st_uid != info.st_uid || made.st_gid != info.st_gid) && fchown(fd, info.st_uid, info.st_gid) != 0) {
            copyBack_ = true;
        }
        // Other hard links would keep the old contents after a rename, so the bytes are copied
        // into the shared file.
        if (info.st_nlink > 1) copyBack_ = true;
    } else {
        // The umask can only be read by setting it; the second call puts it back. With 022 the new
        // file gets 0666 & ~022 = 0644.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    // Opened for reading as well, because copyInto reads the bytes back.
    stream_ = fdopen(fd, "w+b");
    if (!stream_) {
        close(fd);
        error = failure(target, lastErrorText());
        abandon();
        return false;
    }
    seekable_ = true;
    return true;
}

// Flushes and syncs the temporary file before it takes the target's name, so the name never points
// at unsynced data.
bool OutputFile::commit(std::string& error) {
    if (!stream_) {
        error = failure(target_, "it is not open");
        return false;
    }
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    // Straight outputs such as pipes and devices are flushed but not synced.
    if (ok && !straight_) ok = fsync(fileno(stream_)) == 0;
    if (!ok) {
        error = failure(target_, lastErrorText());
        abandon();
        return false;
    }
    if (straight_) {
        const bool closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
        if (!closed) error = failure(target_, lastErrorText());
        return closed;
    }
    if (copyBack_) {
        if (!copyInto(final_, stream_)) {
            // The target may be damaged now; the whole new contents are kept.
            error = failure(target_, lastErrorText() + "; the complete output is kept in " + temporary_);
            // The temporary file is kept: it leaves the signal slots and its name is forgotten, so
            // neither abandon nor the destructor deletes it.
            dropPending(temporary_);
            std::fclose(stream_);
            stream_ = nullptr;
            temporary_.clear();
            return false;
        }
        // The copy is in place; abandon closes and deletes the temporary file.
        abandon();
        return true;
    }
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    // rename replaces final_ in one step; on failure abandon deletes the temporary file, since
    // stream_ is already null.
    if (!closed || std::rename(temporary_.c_str(), final_.c_str()) != 0) {
        error = failure(target_, lastErrorText());
        abandon();
        return false;
    }
    // The temporary file is now the target, so it leaves the signal slots and its name is cleared,
    // leaving nothing for abandon to remove.
    dropPending(temporary_);
    temporary_.clear();
    return true;
}

// A second call finds nothing open and only resets the flags.
void OutputFile::abandon() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        dropPending(temporary_);
        temporary_.clear();
    }
    straight_ = seekable_ = copyBack_ = false;
}

}  // namespace plug::platform

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace plug::platform {

// POSIX file names are bytes: the UTF-8 text is the name.
std::FILE* openFile(const std::string& path, const char* mode) {
    return mode ? std::fopen(path.c_str(), mode) : nullptr;
}

std::FILE* openRegularFileForReading(const std::string& path) {
    // Non-blocking, so opening a FIFO with no writer answers at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        ::close(fd);
        errno = info.st_size <= 0 && S_ISREG(info.st_mode) ? ENODATA : EINVAL;
        return nullptr;
    }
    // Reads of a regular file never wait on a writer; the flag goes for plain semantics.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

}  // namespace plug::platform

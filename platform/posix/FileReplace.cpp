/*
 * Answers whether two paths name one file, by device and inode after stat follows any links, and
 * turns the current errno into readable text.
 */
#include "platform/FileReplace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plug::platform {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat x {}, y {};
    if (stat(a.c_str(), &x) != 0 || stat(b.c_str(), &y) != 0) return false;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

std::string lastErrorText() { return std::strerror(errno); }

}  // namespace plug::platform

#include "platform/FileReplace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plug::platform {

namespace {

// Beside the target, so the rename stays inside one file system; hidden and
// named after the process so two writers do not meet.
std::string temporaryPathFor(const std::string& target) {
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + ".partial-" + std::to_string(static_cast<long>(getpid()));
}

}  // namespace

bool writeReplacing(const std::string& target,
                    const std::function<bool(const std::string& path, std::string& error)>& write,
                    std::string& error) {
    struct stat info {};
    if (stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = "cannot write " + target + ": it is a folder";
        return false;
    }
    const std::string temporary = temporaryPathFor(target);
    if (!write(temporary, error)) {
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot write " + target + ": " + lastErrorText();
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat x {}, y {};
    if (stat(a.c_str(), &x) != 0 || stat(b.c_str(), &y) != 0) return false;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

std::string lastErrorText() { return std::strerror(errno); }

}  // namespace plug::platform

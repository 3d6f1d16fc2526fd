#include "platform/FileSystem.h"

namespace plug::platform {

// POSIX file names are bytes: the UTF-8 text is the name.
std::FILE* openFile(const std::string& path, const char* mode) {
    return mode ? std::fopen(path.c_str(), mode) : nullptr;
}

}  // namespace plug::platform

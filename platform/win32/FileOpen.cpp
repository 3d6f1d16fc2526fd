#include <wchar.h>

#include "platform/FileSystem.h"
#include "platform/win32/WideText.h"

namespace plug::platform {

std::FILE* openFile(const std::string& path, const char* mode) {
    if (!mode) return nullptr;
    return _wfopen(wideText(path).c_str(), wideText(mode).c_str());
}

}  // namespace plug::platform

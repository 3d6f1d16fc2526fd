/*
 * Opens files by UTF-8 path through the wide-character C runtime. openRegularFileForReading
 * accepts only an existing, non-empty disk file. Otherwise it returns null with errno set to
 * ENOENT for a missing path, ENODATA for an empty disk file, and EINVAL for folders, devices or
 * handles that are not on disk.
 */
#include <errno.h>
#include <io.h>
#include <wchar.h>
#include <windows.h>

#include "platform/FileSystem.h"
#include "platform/win32/WideText.h"

namespace plug::platform {

std::FILE* openFile(const std::string& path, const char* mode) {
    if (!mode) return nullptr;
    return _wfopen(wideText(path).c_str(), wideText(mode).c_str());
}

std::FILE* openRegularFileForReading(const std::string& path) {
    // Folders and device names (CON, NUL, COM1, pipes) are refused before they are read.
    const DWORD attributes = GetFileAttributesW(wideText(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        errno = attributes == INVALID_FILE_ATTRIBUTES ? ENOENT : EINVAL;
        return nullptr;
    }
    std::FILE* file = _wfopen(wideText(path).c_str(), L"rb");
    if (!file) return nullptr;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    LARGE_INTEGER size{};
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) ||
        size.QuadPart <= 0) {
        std::fclose(file);
        // errno is set after fclose so that the caller sees this value, not whatever closing left.
        errno = size.QuadPart <= 0 && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK ? ENODATA
                                                                                                            : EINVAL;
        return nullptr;
    }
    return file;
}

}  // namespace plug::platform

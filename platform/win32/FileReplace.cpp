/*
 * Compares two paths by file identity and turns the last Windows error into text. sameFile opens
 * each path with no access rights and with backup semantics, so folders can be queried too. It
 * treats them as one file when the volume serial and both halves of the file index match, and
 * returns false if either path cannot be opened.
 */
#include "platform/FileReplace.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace plug::platform {

namespace {

bool fileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE file = CreateFileW(wideText(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return ok;
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    if (!fileIdentity(a, x) || !fileIdentity(b, y)) return false;
    return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

std::string lastErrorText() {
    const DWORD code = GetLastError();
    wchar_t text[256] = {};
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                   text, sizeof text / sizeof text[0], nullptr);
    std::string message = utf8Text(text, n);
    // Trailing line breaks and final periods are stripped from the system message; an empty result
    // falls back to the code, e.g. "error 5".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(static_cast<unsigned long>(code)) : message;
}

}  // namespace plug::platform

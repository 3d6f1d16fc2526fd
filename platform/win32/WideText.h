// UTF-16 text for the Windows calls that take and give names ("W" calls), and
// the module file names they report.
#pragma once

#include <windows.h>

#include <string>

#include "platform/TextEncoding.h"

namespace plug::platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

inline std::wstring wideText(const std::string& utf8) {
    const std::u16string wide = utf8ToUtf16(utf8);
    return std::wstring(wide.begin(), wide.end());
}

inline std::string utf8Text(const wchar_t* wide, std::size_t length) {
    return utf16ToUtf8(std::u16string(wide, wide + length));
}

inline std::string utf8Text(const std::wstring& wide) { return utf8Text(wide.data(), wide.size()); }

// Full path of a module's file (null: the program), in UTF-8; empty when the
// system cannot tell. The buffer grows until the whole path fits, so paths
// longer than MAX_PATH are not cut.
inline std::string moduleFilePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) return utf8Text(path.data(), n);
        // The longest path Windows can name is 32767 characters.
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

}  // namespace plug::platform

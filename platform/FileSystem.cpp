/*
 * Implements the UTF-8 path helpers over std::filesystem. Each call turns the UTF-8 text into the
 * library's native path string and uses the error_code overloads, so no call throws. Any path it
 * answers is turned back into UTF-8. A failure reads as false or as an empty list.
 */
#include "platform/FileSystem.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <type_traits>

#include "platform/TextEncoding.h"

namespace plug::platform {

namespace fs = std::filesystem;

namespace {

// A path's native text is bytes on POSIX systems and UTF-16 on Windows.
template <typename Native>
Native nativeText(const std::string& utf8) {
    if constexpr (std::is_same_v<Native, std::string>) {
        return utf8;
    } else {
        // When the native string is not std::string (Windows wide strings), each UTF-16 unit is
        // copied into one native unit, so no code page is involved.
        const std::u16string wide = utf8ToUtf16(utf8);
        return Native(wide.begin(), wide.end());
    }
}

template <typename Native>
std::string utf8Text(const Native& native) {
    if constexpr (std::is_same_v<Native, std::string>) {
        return native;
    } else {
        return utf16ToUtf8(std::u16string(native.begin(), native.end()));
    }
}

fs::path nativePath(const std::string& utf8) {
    return fs::path(nativeText<fs::path::string_type>(utf8));
}

}  // namespace

bool removeFile(const std::string& path) {
    std::error_code error;
    return fs::remove(nativePath(path), error);
}

bool isFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(nativePath(path), error);
}

bool fileStamp(const std::string& path, FileStamp& stamp) {
    std::error_code error;
    // canonical fails for a missing file, which is how a vanished file answers false; it also
    // gives two spellings of one file equal stamps.
    const fs::path canonical = fs::canonical(nativePath(path), error);
    if (error) return false;
    const auto size = fs::file_size(canonical, error);
    if (error) return false;
    const auto modified = fs::last_write_time(canonical, error);
    if (error) return false;
    stamp.canonicalPath = utf8Text(canonical.native());
    stamp.size = static_cast<int64_t>(size);
    // The count is in ticks of the library's file clock, so it serves for comparing stamps rather
    // than as a time of day.
    stamp.modified = static_cast<int64_t>(modified.time_since_epoch().count());
    return true;
}

bool isFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(nativePath(path), error);
}

bool pathExists(const std::string& path) {
    std::error_code error;
    return fs::exists(nativePath(path), error);
}

bool createFolders(const std::string& path) {
    std::error_code error;
    fs::create_directories(nativePath(path), error);
    // create_directories answers false without an error when the folder already exists, so success
    // is judged by the error and by a folder being there.
    return !error && isFolder(path);
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    fs::directory_iterator entry(nativePath(folder), error);
    // increment(error) sets the error instead of throwing, which ends the loop; an entry whose
    // kind cannot be read is left out.
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::error_code kind;
        if (entry->is_regular_file(kind)) files.push_back(utf8Text(entry->path().native()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string fileName(const std::string& path) { return utf8Text(nativePath(path).filename().native()); }

std::string fileStem(const std::string& path) { return utf8Text(nativePath(path).stem().native()); }

std::string fileExtension(const std::string& path) { return utf8Text(nativePath(path).extension().native()); }

// Under std::filesystem's operator/, an absolute name replaces the folder rather than being
// appended.
std::string joinPath(const std::string& folder, const std::string& name) {
    return utf8Text((nativePath(folder) / nativePath(name)).native());
}

}  // namespace plug::platform

/*
 * Writes an output file so that an ordinary target is replaced only on success. open writes either
 * straight to standard output or to a device, or else to a dot-prefixed temporary beside the
 * target. commit flushes and closes the stream and renames a temporary over the target. abandon,
 * also run by the destructor and at the start of open, closes the stream and deletes any
 * temporary. Temporaries are kept in a shared list, and a console control handler deletes them
 * when the process is ended from the console.
 */
#include "platform/OutputFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/FileReplace.h"
#include "platform/win32/WideText.h"

namespace plug::platform {

namespace {

// Temporary files to remove when Ctrl-C, Ctrl-Break or closing the console
// ends the process. The handler runs on a thread of its own.
std::mutex pendingLock;
// The list is built on first call, so its lifetime does not depend on the order in which files are
// initialised.
std::vector<std::wstring>& pending() {
    static std::vector<std::wstring> names;
    return names;
}

// Clearing the list after deleting keeps a second console event from deleting the same names
// again.
BOOL WINAPI removePendingOnClose(DWORD) {
    std::lock_guard<std::mutex> hold(pendingLock);
    for (const std::wstring& name : pending()) DeleteFileW(name.c_str());
    pending().clear();
    return FALSE;  // the default handler ends the process
}

void addPending(const std::wstring& name) {
    // The handler is installed once, on the first registration; initialising a function-local
    // static is thread-safe.
    static const bool installed = SetConsoleCtrlHandler(removePendingOnClose, TRUE) != 0;
    (void)installed;
    std::lock_guard<std::mutex> hold(pendingLock);
    pending().push_back(name);
}

void dropPending(const std::wstring& name) {
    std::lock_guard<std::mutex> hold(pendingLock);
    auto& names = pending();
    // Only the first matching entry is removed.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// The trailing separator is kept: out\a.bmp gives out\, and a bare name gives an empty string,
// which open checks as the current folder.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reserved device names (NUL, CON, COM1, ...) with or without an extension.
bool isDeviceName(const std::string& path) {
    std::string stem = nameOf(path);
    // Only the part before the first dot counts, case-insensitively, so nul.txt and Com3.log
    // match, while COM10 (five letters) does not.
    stem = stem.substr(0, stem.find('.'));
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (stem == "NUL" || stem == "CON" || stem == "PRN" || stem == "AUX") return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

std::string failure(const std::string& target, const std::string& reason) {
    return "cannot write " + target + ": " + reason;
}

}  // namespace

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::open(const std::string& target, bool force, std::string& error) {
    abandon();
    target_ = target;
    if (target.empty()) {
        error = "an empty output name";
        return false;
    }
    // A duplicate of the stdout descriptor is wrapped, so closing stream_ in commit leaves the
    // program's own stdout open; seekable_ records whether stdout is a disk file.
    if (target == "-") {
        _setmode(_fileno(stdout), _O_BINARY);
        const int fd = _dup(_fileno(stdout));
        stream_ = fd < 0 ? nullptr : _fdopen(fd, "wb");
        if (!stream_) {
            error = failure("standard output", "it cannot be opened");
            return false;
        }
        straight_ = true;
        seekable_ = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_DISK;
        return true;
    }
    const std::wstring wide = wideText(target);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = failure(target, "it is a folder");
        return false;
    }
    if (isDeviceName(target) || target.compare(0, 4, "\\\\.\\") == 0) {
        stream_ = _wfopen(wide.c_str(), L"wb");
        if (!stream_) {
            error = failure(target, lastErrorText());
            return false;
        }
        straight_ = true;
        return true;
    }
    // With force, commit clears the read-only attribute for the rename and then restores it.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) && !force) {
        error = failure(target, "it is read-only (--force replaces it and keeps it read-only)");
        return false;
    }
    final_ = target;
    const std::string folder = folderOf(target);
    const DWORD folderAttributes = GetFileAttributesW(wideText(folder.empty() ? "." : folder).c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = failure(target, "the folder " + folder + " does not exist");
        return false;
    }
    // The 255 limit is counted in UTF-16 units, the way the file system counts a name.
    if (nameOf(target).empty() || utf8ToUtf16(nameOf(target)).size() > 255) {
        error = failure(target, "the name is longer than the file system allows (255 characters)");
        return false;
    }
    std::string name = nameOf(target);
    // At most 200 bytes of the target's name are reused; then every trailing byte with the high
    // bit set is dropped, whole characters included, so the name never ends inside a UTF-8
    // sequence.
    if (name.size() > 200) name.resize(200);
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0x80)) name.pop_back();
    for (unsigned attempt = 0;; ++attempt) {
        // For out\mix.wav in process 1234 the first try is out\.mix.wav.part-1234-0, then -1, -2
        // and so on.
        temporary_ = folder + "." + name + ".part-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(attempt);
        const std::wstring wideTemporary = wideText(temporary_);
        // CREATE_NEW fails on an existing name, so a leftover temporary is never reused; share
        // mode 0 shuts out other openers while it is open.
        HANDLE file = CreateFileW(wideTemporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            // Registered before the stream is wrapped so that a later failure or a console
            // interrupt still removes the file.
            addPending(wideTemporary);
            const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_RDWR);
            stream_ = fd < 0 ? nullptr : _fdopen(fd, "w+b");
            if (!stream_) {
                // Once _open_osfhandle succeeds the descriptor owns the handle, so closing the
                // descriptor closes it; otherwise the handle is closed directly.
                if (fd >= 0) _close(fd);
                else CloseHandle(file);
                error = failure(target, "the temporary file cannot be opened");
                abandon();
                return false;
            }
            break;
        }
        // Only an existing name leads to another try, 102 in all (attempts 0 to 101); any other
        // error ends open.
        if (GetLastError() != ERROR_FILE_EXISTS || attempt > 100) {
            error = failure(target, lastErrorText());
            temporary_.clear();
            return false;
        }
    }
    seekable_ = true;
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (!stream_) {
        error = failure(target_, "it is not open");
        return false;
    }
    // An error already recorded in the stream counts as a failed write even when this flush
    // succeeds.
    const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
    if (straight_) {
        const bool closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
        if (!flushed || !closed) error = failure(target_, "the write failed");
        return flushed && closed;
    }
    // A failed flush or close deletes the temporary and leaves the target untouched.
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!flushed || !closed) {
        error = failure(target_, "the write failed (is the disk full?)");
        abandon();
        return false;
    }
    const std::wstring wideTemporary = wideText(temporary_);
    const std::wstring wideFinal = wideText(final_);
    // A read-only target (replaced with --force) stays read-only.
    const DWORD attributes = GetFileAttributesW(wideFinal.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    // Replacing fails on a read-only target, so the attribute is cleared for the move and restored
    // whether or not the move succeeds.
    if (readOnly) SetFileAttributesW(wideFinal.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    // MOVEFILE_WRITE_THROUGH returns only after the move has been flushed to disk.
    if (!MoveFileExW(wideTemporary.c_str(), wideFinal.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = failure(target_, lastErrorText());
        if (readOnly) SetFileAttributesW(wideFinal.c_str(), attributes);
        abandon();
        return false;
    }
    if (readOnly) SetFileAttributesW(wideFinal.c_str(), attributes);
    // After the rename the temporary name no longer exists; clearing temporary_ stops abandon from
    // deleting anything.
    dropPending(wideTemporary);
    temporary_.clear();
    return true;
}

void OutputFile::abandon() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) {
        const std::wstring wideTemporary = wideText(temporary_);
        DeleteFileW(wideTemporary.c_str());
        dropPending(wideTemporary);
        temporary_.clear();
    }
    straight_ = seekable_ = copyBack_ = false;
}

}  // namespace plug::platform

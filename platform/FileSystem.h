// Files and folders named by UTF-8 paths on every platform. On Windows the
// names go to the system as UTF-16, so a name outside the system's code page
// opens, lists and compares like any other.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plug::platform {

// std::fopen for a UTF-8 path; `mode` is a stdio mode ("rb", "wb", "r+b").
// Answers null (with errno set) when the file cannot be opened.
std::FILE* openFile(const std::string& path, const char* mode);

// Opens a regular file for reading ("rb") without ever waiting: the path is
// opened non-blocking and looked at before anything is read, so a folder, a
// device, a FIFO or a socket is refused (errno EINVAL, or the open's own
// error) instead of blocking or streaming endless bytes, and so is a file
// that says it is empty (errno ENODATA), as the kernel's /proc files do.
// Links are followed.
std::FILE* openRegularFileForReading(const std::string& path);

// Removes a file; answers false when there was none or it cannot be removed.
bool removeFile(const std::string& path);

bool isFile(const std::string& path);  // an existing file, not a folder

// What tells one version of a file from another: its canonical path (links
// resolved), size and time of last change. False when the file is not there.
struct FileStamp {
    std::string canonicalPath;
    int64_t size = 0;
    int64_t modified = 0;
    bool operator==(const FileStamp& o) const {
        return canonicalPath == o.canonicalPath && size == o.size && modified == o.modified;
    }
};
bool fileStamp(const std::string& path, FileStamp& stamp);
bool isFolder(const std::string& path);
bool pathExists(const std::string& path);

// Creates the folder and any missing folders above it; answers true when the
// folder exists afterwards.
bool createFolders(const std::string& path);

// The paths of the files (not folders) directly in `folder`, sorted by their
// bytes; empty when the folder cannot be read.
std::vector<std::string> filesIn(const std::string& folder);

// The last component of a path ("in/take.wav" gives "take.wav"), the same
// without its extension ("take"), and its extension with the dot (".wav").
std::string fileName(const std::string& path);
std::string fileStem(const std::string& path);
std::string fileExtension(const std::string& path);

// `folder` and `name` with the platform's separator between them.
std::string joinPath(const std::string& folder, const std::string& name);

}  // namespace plug::platform

// Loading a shared library and finding a symbol in it (host side).
#pragma once

#include <string>

namespace plug::platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary() { close(); }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Answers false and fills `error` when the file cannot be loaded.
    bool open(const std::string& path, std::string& error);
    void* symbol(const char* name) const;
    void close();
    bool isOpen() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

}  // namespace plug::platform

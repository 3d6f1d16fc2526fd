// The loaded library's own module: its handle and the folder it was loaded from.
#pragma once

#include <string>

namespace plug::platform {

// Native handle of the module this code is linked into (HINSTANCE on Windows,
// the dladdr base address elsewhere); used to load resources.
void* moduleHandle();

// Folder of the module file, ending in the path separator; empty if unknown.
std::string moduleFolder();

// The path separator of the platform.
char pathSeparator();

}  // namespace plug::platform

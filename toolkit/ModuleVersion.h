// The version texts of the plug-in's own module: the version resource on
// Windows, the values compiled in with the artwork elsewhere (both come from
// the build's project version).
#pragma once

#include <cstddef>

namespace plug {

class ModuleVersion {
public:
    // Reads the texts once.
    void create();
    // Copy into `text` of `capacity` bytes; empty when the module has none.
    void fileVersion(char* text, size_t capacity) const;
    void legalNotice(char* text, size_t capacity) const;
    // The about views' line: "Version: " and the file version.
    void versionLine(char* text, size_t capacity) const;

private:
    char version_[64] = {};
    char legal_[256] = {};
};

}  // namespace plug

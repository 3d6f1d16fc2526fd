/*
 * Fills two fixed buffers from the platform in create. The getters copy them out, bounded by the
 * caller's capacity. Until create runs, the zeroed buffers give empty texts.
 */
#include "toolkit/ModuleVersion.h"

#include <cstdio>

#include "toolkit/WidgetSupport.h"
#include "toolkit/platform/System.h"

namespace plug {

void ModuleVersion::create() {
    platform::moduleFileVersion(version_, sizeof version_);
    platform::moduleLegalNotice(legal_, sizeof legal_);
}

void ModuleVersion::fileVersion(char* text, size_t capacity) const { copyBounded(text, capacity, version_); }
void ModuleVersion::legalNotice(char* text, size_t capacity) const { copyBounded(text, capacity, legal_); }

void ModuleVersion::versionLine(char* text, size_t capacity) const {
    // snprintf truncates the label and version to capacity and always terminates the result.
    if (text && capacity > 0) std::snprintf(text, capacity, "Version: %s", version_);
}

}  // namespace plug

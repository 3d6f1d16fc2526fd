// Bitmaps and version texts compiled into a module on platforms without a
// native resource section. The generated source of plug_embed_resources()
// registers its table while the module loads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plug::platform {

struct EmbeddedResource {
    int32_t id;
    const unsigned char* data;
    size_t size;
};

struct EmbeddedResourceTable {
    const EmbeddedResource* items;
    int32_t count;
    const char* fileVersion;
    const char* legalNotice;
};

void registerEmbeddedResources(const EmbeddedResourceTable* table);

// The bytes of resource `id`, or null.
const EmbeddedResource* findEmbeddedResource(int32_t id);
const char* embeddedFileVersion();
const char* embeddedLegalNotice();

}  // namespace plug::platform

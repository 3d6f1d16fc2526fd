// Texts copied into callers' buffers whose size includes the terminator.
#pragma once

#include <cstddef>

#include "shell/TextFormat.h"

namespace plug {

// Copies at most capacity - 1 characters of `text` (null: an empty text) and a
// terminator into `out`; a null `out` or a capacity of 0 writes nothing.
inline void copyBounded(char* out, size_t capacity, const char* text) {
    if (out && capacity > 0) copyText(out, text, capacity - 1);
}

}  // namespace plug

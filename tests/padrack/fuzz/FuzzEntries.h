// Entry points that feed arbitrary bytes to the sound-file readers and to the
// kit parser. Each aborts on a broken invariant (a write past a buffer, a
// count out of range); the sanitizers catch everything else.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plug::fuzz {

int soundFile(const uint8_t* data, std::size_t size);
int kitFile(const uint8_t* data, std::size_t size);

}  // namespace plug::fuzz

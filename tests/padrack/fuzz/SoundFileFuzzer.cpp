// libFuzzer target for the sound-file readers.
#include "tests/padrack/fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return plug::fuzz::soundFile(data, size); }

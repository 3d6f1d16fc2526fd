// libFuzzer target for the kit parser.
#include "tests/padrack/fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return plug::fuzz::kitFile(data, size); }

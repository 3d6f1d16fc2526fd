// Terminal queries for command-line tools.
#pragma once

#include <cstdio>

namespace plug::platform {

// True when the stream is an interactive terminal (progress bars go there only).
bool isTerminal(std::FILE* stream);

}  // namespace plug::platform

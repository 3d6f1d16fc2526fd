#include "platform/Console.h"

#include <unistd.h>

namespace plug::platform {

bool isTerminal(std::FILE* stream) { return stream && isatty(fileno(stream)) != 0; }

}  // namespace plug::platform

#include "platform/Console.h"

#include <io.h>

namespace plug::platform {

bool isTerminal(std::FILE* stream) { return stream && _isatty(_fileno(stream)) != 0; }

}  // namespace plug::platform

// Keeps a measuring thread on one processor so that timings do not include
// migrations between cores.
#pragma once

#include <string>

namespace plug::platform {

// Pins the calling thread to the processor it runs on; answers false (and
// leaves the thread as it was) where that is not possible.
bool pinCurrentThread(std::string& description);

}  // namespace plug::platform

/*
 * Pins the calling thread to its current processor; a processor number beyond the affinity mask's
 * bits is refused.
 */
#include "platform/ThreadAffinity.h"

#include <windows.h>

namespace plug::platform {

bool pinCurrentThread(std::string& description) {
    const DWORD cpu = GetCurrentProcessorNumber();
    if (cpu >= sizeof(DWORD_PTR) * 8) return false;
    if (SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR(1) << cpu) == 0) return false;
    description = "cpu " + std::to_string(cpu);
    return true;
}

}  // namespace plug::platform

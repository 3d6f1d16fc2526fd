// Watches the calling thread for calls a real-time audio thread must never
// make: heap allocation and release, lock waits, sleeps, timed waits, yields
// and futex calls, and file or console I/O (status, seeks and closes too). The
// probe exists only in a program linked with an interposer (the host tool);
// elsewhere realtimeProbe() answers null and the check is not available.
#pragma once

#include <cstdint>

namespace plug::platform {

struct RealtimeCounts {
    uint32_t allocations = 0;
    uint32_t releases = 0;
    uint32_t locks = 0;
    uint32_t waits = 0;  // sleeps, timed waits, yields, futex calls
    uint32_t fileOperations = 0;
    const char* firstCall = nullptr;  // name of the first offending function, or null

    uint32_t total() const { return allocations + releases + locks + waits + fileOperations; }
};

class RealtimeProbe {
public:
    virtual ~RealtimeProbe() = default;
    // Starts counting on the calling thread (counts start at zero).
    virtual void enter() = 0;
    // Stops counting on the calling thread and answers what was seen.
    virtual RealtimeCounts leave() = 0;
};

// The probe of this program, or null.
RealtimeProbe* realtimeProbe();
// Called once, while the program starts, by the interposer linked into it.
void installRealtimeProbe(RealtimeProbe* probe);

}  // namespace plug::platform

/* The C side of the real-time probe: counts of the watched calls made on the
   calling thread between enter and leave. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct PlugRealtimeCounts {
    uint32_t allocations;
    uint32_t releases;
    uint32_t locks;
    uint32_t waits;
    uint32_t fileOperations;
    const char* firstCall;
};

void plugRealtimeEnter(void);
struct PlugRealtimeCounts plugRealtimeLeave(void);

#ifdef __cplusplus
}
#endif

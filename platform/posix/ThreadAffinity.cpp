/*
 * Pins the calling thread to the CPU it is running on now and reports it as "cpu N"; returns false
 * if either step fails.
 */
#include "platform/ThreadAffinity.h"

#include <pthread.h>
#include <sched.h>

namespace plug::platform {

bool pinCurrentThread(std::string& description) {
    const int cpu = sched_getcpu();
    if (cpu < 0) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) != 0) return false;
    description = "cpu " + std::to_string(cpu);
    return true;
}

}  // namespace plug::platform

// Counts heap allocations made through the global operator new of a test
// executable (the replacement operators live in AllocationCounter.cpp), so
// tests can show that a processing path allocates nothing.
#pragma once

namespace plug::testing_support {

// Starts counting from zero; allocations on every thread are counted.
void startCountingAllocations();
// Stops counting and answers the allocations seen since the start.
long stopCountingAllocations();
// Allocations seen since the executable started, counting or not.
long allocationCount();

}  // namespace plug::testing_support

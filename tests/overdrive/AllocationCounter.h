// Counts heap allocations made through operator new while counting is on
// (the replacement operators live in AllocationCounter.cpp).
#pragma once

namespace plug {
namespace testing_support {

void startCountingAllocations();
// Stops counting and answers the allocations seen since the start.
int stopCountingAllocations();

}  // namespace testing_support
}  // namespace plug

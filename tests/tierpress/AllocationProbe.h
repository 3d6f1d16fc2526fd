// Counts heap allocations made by the current process between start and stop
// (the test binary replaces the global allocation functions).
#pragma once

namespace plug {
namespace testing_support {

void startCountingAllocations();
int stopCountingAllocations();

}  // namespace testing_support
}  // namespace plug

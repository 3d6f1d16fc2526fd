// Counts calls of the global operator new in the test executable, so tests
// can show that a processing path allocates nothing.
#pragma once

namespace plug {
namespace testing {

long allocationCount();

}  // namespace testing
}  // namespace plug

/*
 * Defines storage for the static members that the test helper header declares.
 */
#include "tests/shell/TestEffect.h"

namespace plug::test {
std::vector<CallbackCall> RecordingHost::calls;
AbiWord RecordingHost::answers[64];
int BareEffect::liveCount = 0;
}  // namespace plug::test

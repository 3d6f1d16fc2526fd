#include "platform/RealtimeProbe.h"

namespace plug::platform {

namespace {
// Written by a static initialiser before main and only read afterwards.
RealtimeProbe* gProbe = nullptr;
}  // namespace

RealtimeProbe* realtimeProbe() { return gProbe; }

void installRealtimeProbe(RealtimeProbe* probe) { gProbe = probe; }

}  // namespace plug::platform

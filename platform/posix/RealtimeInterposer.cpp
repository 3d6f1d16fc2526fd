// Installs the probe backed by the interposed C library functions of
// RealtimeHooks.c; linked only into the host tool.
#include "platform/RealtimeProbe.h"
#include "platform/posix/RealtimeHooks.h"

namespace plug::platform {

namespace {

class InterposerProbe : public RealtimeProbe {
public:
    void enter() override { plugRealtimeEnter(); }
    RealtimeCounts leave() override {
        const PlugRealtimeCounts c = plugRealtimeLeave();
        RealtimeCounts out;
        out.allocations = c.allocations;
        out.releases = c.releases;
        out.locks = c.locks;
        out.waits = c.waits;
        out.fileOperations = c.fileOperations;
        out.firstCall = c.firstCall;
        return out;
    }
};

InterposerProbe gInterposerProbe;

struct Installer {
    Installer() { installRealtimeProbe(&gInterposerProbe); }
} gInstaller;

}  // namespace

}  // namespace plug::platform

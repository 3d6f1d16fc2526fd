// The entry point's C++ side and the trampolines stored in the record.
#pragma once

#include "shell/PluginAbi.h"

namespace plug {

class EffectBase;

// Each plug-in library defines this once: it constructs the library's plug-in
// object (null when it cannot) and reports whether `initialize` must run.
struct PluginFactory {
    EffectBase* (*create)(HostCallback callback);
    bool callsInitialize;
};
extern const PluginFactory kPluginFactory;

// Writes the five trampolines into a record.
void installTrampolines(PluginRecord& record);

// What the exported `main` does: asks the host's version, creates and
// initialises the object and answers its record, or null.
PluginRecord* pluginMain(HostCallback callback, const PluginFactory& factory);

}  // namespace plug

// The exported `main` forwards here (C linkage, defined in PluginEntry.cpp).
extern "C" plug::PluginRecord* plugShellMain(plug::HostCallback callback);

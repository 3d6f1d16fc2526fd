/*
 * Defines the capability word tables that the plug-in and the host may exchange, with their
 * lengths, and an exact string match for testing a word.
 */
#include "shell/Capabilities.h"

#include <cstring>

namespace plug {

const char* const kPluginCapabilities[] = {
    "sendZalEvents", "sendZalMidiEvent", "sendZalTimeInfo", "receiveZalEvents", "receiveZalMidiEvent",
    "receiveZalTimeInfo", "offline", "plugAsChannelInsert", "plugAsSend", "mixDryWet", "noRealTime",
    "multipass", "metapass", "1in1out", "1in2out", "2in1out", "2in2out", "2in4out", "4in2out",
    "4in4out", "4in8out", "8in4out", "8in8out", "midiProgramNames", "conformsToWindowRules",
};
// The count is taken here, where the array's size is known, because the header's incomplete
// declaration can't be measured; adding a word updates the count automatically.
const std::size_t kPluginCapabilityCount = sizeof kPluginCapabilities / sizeof kPluginCapabilities[0];

const char* const kHostCapabilities[] = {
    "sendZalEvents", "sendZalMidiEvent", "sendZalTimeInfo", "receiveZalEvents", "receiveZalMidiEvent",
    "receiveZalTimeInfo", "reportConnectionChanges", "acceptIOChanges", "sizeWindow", "asyncProcessing",
    "offline", "supplyIdle", "supportShell", "openFileSelector", "editFile", "closeFileSelector",
};
const std::size_t kHostCapabilityCount = sizeof kHostCapabilities / sizeof kHostCapabilities[0];

// Both strings must be non-null, and "2in2" doesn't match "2in2out".
bool isCapability(const char* word, const char* expected) {
    return word && expected && std::strcmp(word, expected) == 0;
}

}  // namespace plug

/*
 * Holds the tape saturator's parameter definitions and writes them into a table. Each row lands at
 * its own index, not at its array position, so the rows may be listed in any order.
 */
#include "ferrotone/FerrotoneParameters.h"

#include "ferrotone/FerrotoneParameterTable.h"

namespace plug {

namespace {

// One table entry, with range, default and step in real units.
struct ParameterDefinition {
    int index;
    const char* name;
    const char* unit;
    float min, max, defaultValue, step;
    bool tracked;
};

// In definition order. The meter readings are written by the audio side and
// take no part in change tracking.
const ParameterDefinition kDefinitions[kFerrotoneParameterCount] = {
    {FerrotoneParam::kGainIn, "GainIn", "dB", -12.0f, 12.0f, 0.0f, 0.1f, true},
    {FerrotoneParam::kGainOut, "GainOut", "dB", -12.0f, 12.0f, 0.0f, 0.1f, true},
    {FerrotoneParam::kCharacteristics, "Characteristics", "", 0.0f, 100.0f, 0.0f, 1.0f, true},
    {FerrotoneParam::kHighFrequencyAdjust, "HFAdjust", "dB", -6.0f, 6.0f, 0.0f, 0.1f, true},
    {FerrotoneParam::kTapeSpeed, "TapeSpeed", "", 15.0f, 30.0f, 15.0f, 15.0f, true},
    {FerrotoneParam::kDrive, "Drive", "dB", 0.0f, 24.0f, 10.0f, 0.1f, true},
    {FerrotoneParam::kLowFrequencyAdjust, "LFAdjust", "dB", -6.0f, 6.0f, 0.0f, 0.1f, true},
    {FerrotoneParam::kMeterInput, "OnOffInput", "", 0.0f, 1.0f, 0.0f, 1.0f, true},
    {FerrotoneParam::kMeterOutput, "OnOffOutput", "", 0.0f, 1.0f, 0.0f, 1.0f, true},
    {FerrotoneParam::kMeterTape, "OnOffTape", "", 0.0f, 1.0f, 1.0f, 1.0f, true},
    {FerrotoneParam::kMeterLeft, "", "", -20.0f, 20.0f, -20.0f, 0.1f, false},
    {FerrotoneParam::kMeterRight, "", "", -20.0f, 20.0f, -20.0f, 0.1f, false},
};

}  // namespace

// Every entry gets attribute 1. The two meter readings are untracked, so they start without a
// change flag and setReal never clamps them. Tape speed's 15-unit step leaves only 15 and 30.
void defineFerrotoneParameters(FerrotoneParameterTable& table) {
    for (const ParameterDefinition& d : kDefinitions)
        table.define(d.index, d.defaultValue, d.min, d.max, d.step, d.unit, d.name, 1, d.tracked);
}

}  // namespace plug

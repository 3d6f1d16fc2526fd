// The demo's bass and guitar phrase, synthesised with plucked-string models
// (a noise burst circulating in a tuned, damped delay line): an E minor rock
// riff in bars of four beats, bass in eighth notes under palm-muted and
// ringing power chords. Deterministic: the same arguments give the same
// samples on every target.
#pragma once

#include "host/AudioFile.h"

namespace plug::host {

struct DemoPhrase {
    AudioData bass;    // mono, peak 0.6
    AudioData guitar;  // mono, peak 0.5 (a direct-input level for the drive effects)

    static DemoPhrase synthesize(double sampleRate, double tempoBpm, int bars);
};

}  // namespace plug::host

// Base of the voices a VoiceManager plays. The manager sets the public fields
// before it calls a voice; voices run on the audio thread only.
#pragma once

#include <cstdint>

namespace plug {

class VoiceManager;

class Voice {
public:
    enum State : int32_t { kFree = 0, kPlaying = 1, kFinished = 2 };

    virtual ~Voice() = default;

    // Adds `frames` frames into outputs[0] and outputs[1] (already advanced
    // to where this voice starts in the block).
    virtual void render(float* const* outputs, int32_t frames) = 0;
    virtual void attach(VoiceManager* owner) { manager = owner; }
    // Whether a note-on for this key and velocity would sound; asked before a
    // voice is taken for it.
    virtual bool canSound(int32_t /*noteKey*/, int32_t /*noteVelocity*/) const { return true; }
    // Sets `state` to kFinished when the voice cannot sound.
    virtual void noteOn(int32_t noteKey, int32_t noteVelocity) = 0;
    // True: keeps sounding, marked released. False: free it now.
    virtual bool noteOff() = 0;
    // True: the voice fades out by itself. False: free it now.
    virtual bool stop() = 0;
    virtual void onFree() {}
    virtual void volumeChanged() {}
    virtual void panChanged() {}
    virtual void pitchBendChanged() {}
    virtual void modulationChanged() {}
    virtual void controllerChanged(int32_t /*controller*/, int32_t /*value*/) {}
    virtual void pressureChanged() {}

    VoiceManager* manager = nullptr;
    int32_t state = kFree;
    int32_t channel = 0;
    int32_t key = 0;
    int32_t velocityValue = 0;
    double velocity = 0.0;
    double channelVolume = 0.0;
    double channelPan = 0.5;
    double pitchBend = 0.0;
    double modulation = 0.0;
    int32_t startDelay = 0;
    int32_t releaseDelay = 0;
    bool released = false;
    bool stopping = false;
    bool heldByPedal = false;
    bool releasePending = false;  // a note-off waits for its frame in a coming block

    // Links in the manager's active list (prev towards the newest, next towards
    // the oldest) or, for idle voices, the free list (next only).
    Voice* prev = nullptr;
    Voice* next = nullptr;
};

}  // namespace plug

// Turns MIDI bytes into sounding voices: parses running status, keeps the
// controller state of 16 channels, allocates and steals voices and renders
// them with sample-accurate start times. An event inside the block is held
// until rendering reaches its frame, so every decision it causes (a steal, a
// voice group's cut) sees the voices as they are at that frame and the
// result does not depend on the block size. Audio thread, except
// construction and the calls a kit loader makes while the audio thread is
// kept out.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "padrack/Voice.h"

namespace plug {

class VoiceManager {
public:
    static constexpr int32_t kChannelCount = 16;
    static constexpr int32_t kOutputCount = 2;
    // A channel's volume before its first controller 7.
    static constexpr double kInitialChannelVolume = 0.78125;
    // Events one engine holds for later frames; beyond this an event is
    // handled on arrival and only its start waits for its frame. A host block
    // rarely carries more than a few hundred; the queue is most of what an
    // instance holds beside its shared kit, so it is kept to 1024.
    static constexpr int32_t kMaxPendingEvents = 1024;

    enum Controller : int32_t {
        kModulation = 1,
        kVolume = 7,
        kPan = 10,
        kSustain = 64,
        kPortamento = 65,
        kSostenuto = 66,
        kSoftPedal = 67,
        kResetControllers = 121,
        kAllNotesOff = 123,
    };

    struct ChannelState {
        double volume = kInitialChannelVolume;
        double pan = 0.5;
        double pitchBend = 0.0;
        double modulation = 0.0;
        int32_t program = 0;
        std::array<uint8_t, 128> keyVelocity{};
        std::array<bool, 128> keyHeld{};
        std::array<uint8_t, 128> controllers{};
        bool sustainEnabled = true;
        bool sustainDown = false;
        bool sostenutoEnabled = false;
        bool sostenutoDown = false;
        bool softPedalEnabled = false;
        bool softPedalDown = false;
        bool portamentoDown = false;
    };

    VoiceManager();
    ~VoiceManager();

    VoiceManager(const VoiceManager&) = delete;
    VoiceManager& operator=(const VoiceManager&) = delete;

    // Construction: takes ownership of a voice.
    void addVoice(std::unique_ptr<Voice> voice);

    // One MIDI event: status, two data bytes, its frame counted from the start
    // of the coming block (negative deltas count as 0) and a detune in cents
    // for note-ons. An event at frame 0 is handled now, a later one when
    // rendering reaches its frame (in a later block when it lies beyond).
    void midiEvent(const uint8_t bytes[3], int32_t deltaFrames, int32_t detuneCents);
    // The parser, one byte at a time, handling each message now (a note-on
    // with a delta waits for its frame, as with noteOn).
    void parseByte(uint8_t byte, int32_t deltaFrames);

    void renderAdd(float* const* outputs, int32_t frames);
    void renderReplace(float* const* outputs, int32_t frames);

    // A note with a delta waits for its frame like a MIDI event.
    void noteOn(int32_t channel, int32_t key, int32_t velocity, int32_t deltaFrames);
    void noteOff(int32_t channel, int32_t key, int32_t deltaFrames, bool everyVoice);
    // Note-off for every sounding voice (of `channel`, or all channels for -1).
    void allNotesOff(int32_t channel = -1);
    // Frees every voice at once, without a fade, and drops the events waiting
    // for their frames.
    void stopAllNow();

    // Voice iteration over the playing voices, newest first.
    Voice* firstPlayingVoice() const;
    Voice* nextPlayingVoice(const Voice* voice) const;

    int32_t voiceCount() const { return static_cast<int32_t>(voices_.size()); }
    int32_t activeCount() const { return activeCount_; }
    const ChannelState& channel(int32_t index) const { return channels_[static_cast<std::size_t>(index & 15)]; }
    double currentDetuneSemitones() const { return detuneSemitones_; }

private:
    struct PendingEvent {
        int32_t frame = 0;
        uint8_t bytes[3] = {};
        bool directNote = false;  // a noteOn call: bytes hold channel, key and velocity
        int32_t detuneCents = 0;
    };

    // False when the queue is full.
    bool hold(const PendingEvent& event);
    void play(const PendingEvent& event);
    void playMidi(const uint8_t bytes[3], int32_t deltaFrames, int32_t detuneCents);
    void startNote(int32_t channel, int32_t key, int32_t velocity, int32_t deltaFrames);
    // Renders the playing voices into frames [begin, end) of the block.
    void renderVoices(float* const* outputs, int32_t begin, int32_t end);
    Voice* allocate(int32_t channel, int32_t key);
    void freeVoice(Voice* voice);
    void unlinkActive(Voice* voice);
    void pushNewest(Voice* voice);
    void renderVoice(Voice* voice, float* const* outputs, int32_t frames);
    void dispatch(uint8_t data1, uint8_t data2);
    void controllerChange(int32_t channel, int32_t controller, int32_t value);
    void releaseSustain(int32_t channel);

    std::vector<std::unique_ptr<Voice>> voices_;
    Voice* newest_ = nullptr;
    Voice* oldest_ = nullptr;
    Voice* free_ = nullptr;
    int32_t activeCount_ = 0;
    std::array<ChannelState, kChannelCount> channels_;
    // Events waiting for their frames, in frame order (arrival order within a frame).
    std::vector<PendingEvent> pending_;
    int32_t pendingCount_ = 0;

    int32_t statusNibble_ = 0;  // 0: no running status
    int32_t statusChannel_ = 0;
    uint8_t firstData_ = 0;
    bool firstDataPending_ = false;
    int32_t messageDelta_ = 0;
    double detuneSemitones_ = 0.0;
};

}  // namespace plug

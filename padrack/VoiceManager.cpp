/*
 * Turns MIDI bytes and direct note calls into voice actions and renders the voices. A MIDI event
 * with a positive delta is held in a sorted queue. renderAdd renders the voices up to each held
 * event's frame and then plays it through the running-status parser. Active voices form one doubly
 * linked list from newest to oldest, and idle voices form a free list linked through next.
 * allocate, freeVoice and the render loop keep both lists and activeCount_ in step. Most walks
 * save a voice's older link before acting on it, because freeVoice reuses next for the free list.
 */
#include "padrack/VoiceManager.h"

#include <algorithm>

namespace plug {

namespace {
constexpr int32_t kNoteOff = 0x8;
constexpr int32_t kNoteOn = 0x9;
constexpr int32_t kControlChange = 0xB;
constexpr int32_t kProgramChange = 0xC;
constexpr int32_t kChannelPressure = 0xD;
constexpr int32_t kPitchBend = 0xE;
constexpr int32_t kPedalDownFrom = 64;
constexpr double kSoftPedalScale = 0.85;
}  // namespace

// The queue is sized once here, so hold never allocates on the audio thread, and each channel's
// program starts at its own index.
VoiceManager::VoiceManager() : pending_(static_cast<std::size_t>(kMaxPendingEvents)) {
    for (int32_t c = 0; c < kChannelCount; ++c) channels_[static_cast<std::size_t>(c)].program = c;
}

VoiceManager::~VoiceManager() = default;

// A new voice goes to the head of the free list and is not counted in activeCount_ until allocate
// takes it.
void VoiceManager::addVoice(std::unique_ptr<Voice> voice) {
    if (!voice) return;
    voice->attach(this);
    voice->state = Voice::kFree;
    voice->next = free_;
    voice->prev = nullptr;
    free_ = voice.get();
    voices_.push_back(std::move(voice));
}

// MIDI intake -----------------------------------------------------------------

void VoiceManager::midiEvent(const uint8_t bytes[3], int32_t deltaFrames, int32_t detuneCents) {
    // When the queue is full, a held event is handled now with its delta, so only a note's start
    // or release waits, through startDelay or releaseDelay.
    const int32_t delta = deltaFrames < 0 ? 0 : deltaFrames;
    if (delta > 0) {
        PendingEvent event;
        event.frame = delta;
        std::copy(bytes, bytes + 3, event.bytes);
        event.detuneCents = detuneCents;
        if (hold(event)) return;
    }
    playMidi(bytes, delta, detuneCents);
}

// This is an insertion from the end, and the strict > keeps arrival order within a frame. For
// example, with held frames 10, 20 and 30, a new event at 20 moves the 30 up one place and lands
// after the existing 20.
bool VoiceManager::hold(const PendingEvent& event) {
    if (pendingCount_ >= static_cast<int32_t>(pending_.size())) return false;
    // Hosts send events in frame order, so the place is found at the end.
    int32_t i = pendingCount_++;
    for (; i > 0 && pending_[static_cast<std::size_t>(i - 1)].frame > event.frame; --i) {
        pending_[static_cast<std::size_t>(i)] = pending_[static_cast<std::size_t>(i - 1)];
    }
    pending_[static_cast<std::size_t>(i)] = event;
    return true;
}

void VoiceManager::play(const PendingEvent& event) {
    if (event.directNote) {
        // A direct note's bytes hold channel, key and velocity, and its frame has been reached, so
        // it starts with no delay.
        startNote(event.bytes[0], event.bytes[1], event.bytes[2], 0);
    } else {
        playMidi(event.bytes, 0, event.detuneCents);
    }
}

void VoiceManager::playMidi(const uint8_t bytes[3], int32_t delta, int32_t detuneCents) {
    const int32_t nibble = bytes[0] >> 4;
    // Detune applies only to note-ons and is kept in semitones, so 50 cents gives 0.5.
    detuneSemitones_ = nibble == kNoteOn ? detuneCents * 0.01 : 0.0;
    // The event's own frame applies even to messages under running status.
    messageDelta_ = delta;
    parseByte(bytes[0], delta);
    parseByte(bytes[1], delta);
    // Program change and channel pressure carry one data byte. Parsing the third byte would, under
    // running status, dispatch a second message.
    if (nibble != kProgramChange && nibble != kChannelPressure) parseByte(bytes[2], delta);
}

void VoiceManager::parseByte(uint8_t byte, int32_t deltaFrames) {
    // A status byte drops any half-read data byte, so a broken message cannot pair with the next
    // one's data.
    if (byte & 0x80) {
        const int32_t nibble = byte >> 4;
        firstDataPending_ = false;
        messageDelta_ = deltaFrames < 0 ? 0 : deltaFrames;
        switch (nibble) {
            case kNoteOff:
            case kNoteOn:
            case kControlChange:
            case kProgramChange:
            case kChannelPressure:
            case kPitchBend:
                statusNibble_ = nibble;
                statusChannel_ = byte & 0x0F;
                break;
            default:
                // Polyphonic pressure and system messages cancel running status.
                statusNibble_ = 0;
                break;
        }
        return;
    }
    switch (statusNibble_) {
        case kNoteOff:
        case kNoteOn:
        case kControlChange:
        case kPitchBend:
            // A two-byte message keeps its first data byte and dispatches on the second. Later
            // data bytes without a status reuse statusNibble_ (running status).
            if (!firstDataPending_) {
                firstData_ = byte;
                firstDataPending_ = true;
            } else {
                firstDataPending_ = false;
                dispatch(firstData_, byte);
            }
            break;
        case kProgramChange:
        case kChannelPressure:
            dispatch(byte, 0);
            break;
        default:
            break;
    }
}

void VoiceManager::dispatch(uint8_t data1, uint8_t data2) {
    const int32_t channel = statusChannel_;
    ChannelState& ch = channels_[static_cast<std::size_t>(channel)];
    switch (statusNibble_) {
        case kNoteOn:
            // A note-on with velocity 0 counts as a note-off.
            if (data2 > 0) {
                int32_t velocity = data2;
                // The soft pedal scales velocity to 85 percent, so 100 becomes 85. The max keeps
                // velocity 1 at 1 rather than 0, which noteOn would reject.
                if (ch.softPedalEnabled && ch.softPedalDown) velocity = std::max(1, static_cast<int32_t>(velocity * kSoftPedalScale));
                noteOn(channel, data1, velocity, messageDelta_);
                break;
            }
            noteOff(channel, data1, messageDelta_, false);
            break;
        case kNoteOff:
            noteOff(channel, data1, messageDelta_, false);
            break;
        case kControlChange:
            controllerChange(channel, data1, data2);
            break;
        case kProgramChange:
            ch.program = data1;
            break;
        case kChannelPressure:
            for (Voice* v = firstPlayingVoice(); v; v = nextPlayingVoice(v)) {
                if (v->channel == channel) v->pressureChanged();
            }
            break;
        case kPitchBend:
            // The 14-bit bend value is mapped around its centre: 8192 gives 0.0, 0 gives -1.0 and
            // 16383 gives just under +1.0.
            ch.pitchBend = ((data2 << 7) | data1) / 8192.0 - 1.0;
            for (Voice* v = firstPlayingVoice(); v; v = nextPlayingVoice(v)) {
                if (v->channel == channel) {
                    v->pitchBend = ch.pitchBend;
                    v->pitchBendChanged();
                }
            }
            break;
        default:
            break;
    }
}

void VoiceManager::controllerChange(int32_t channel, int32_t controller, int32_t value) {
    ChannelState& ch = channels_[static_cast<std::size_t>(channel)];
    // The raw value of every controller is stored before it is interpreted, and masking with 0x7F
    // keeps the index inside the 128 slots.
    ch.controllers[static_cast<std::size_t>(controller & 0x7F)] = static_cast<uint8_t>(value);
    // Pedal controllers count as down from value 64 upwards.
    const bool down = value >= kPedalDownFrom;
    switch (controller) {
        case kModulation:
            ch.modulation = value / 127.0;
            break;
        case kVolume:
            ch.volume = value / 127.0;
            break;
        case kPan:
            ch.pan = value / 127.0;
            break;
        case kSustain:
            // Held voices are released only when the pedal goes from down to up, so a repeated
            // "up" does nothing.
            if (ch.sustainDown && !down) releaseSustain(channel);
            ch.sustainDown = down;
            break;
        case kPortamento:
            ch.portamentoDown = down;
            break;
        case kSostenuto:
            ch.sostenutoDown = down;
            break;
        case kSoftPedal:
            ch.softPedalDown = down;
            break;
        case kResetControllers:
            ch.pitchBend = 0.0;
            ch.modulation = 0.0;
            if (ch.sustainDown) releaseSustain(channel);
            ch.sustainDown = false;
            break;
        case kAllNotesOff:
            allNotesOff(channel);
            break;
        default:
            break;
    }
    // Volume, pan and modulation get their own callbacks. Every other controller, the pedals and
    // reset included, reaches the channel's voices through controllerChanged.
    for (Voice* v = firstPlayingVoice(); v; v = nextPlayingVoice(v)) {
        if (v->channel != channel) continue;
        if (controller == kVolume) {
            v->volumeChanged();
        } else if (controller == kPan) {
            v->panChanged();
        } else if (controller == kModulation) {
            v->modulationChanged();
        } else {
            v->controllerChanged(controller, value);
        }
    }
}

void VoiceManager::releaseSustain(int32_t channel) {
    // The older link is read before any action, because freeVoice moves the voice onto the free
    // list and overwrites next.
    for (Voice* v = newest_; v;) {
        Voice* older = v->next;
        if (v->channel == channel && v->heldByPedal) {
            v->heldByPedal = false;
            if (v->state == Voice::kPlaying) {
                if (!v->noteOff()) {
                    freeVoice(v);
                } else {
                    v->released = true;
                }
            }
        }
        v = older;
    }
}

// Notes -----------------------------------------------------------------------

void VoiceManager::noteOn(int32_t channel, int32_t key, int32_t velocity, int32_t deltaFrames) {
    // Out-of-range input is dropped here; startNote relies on these checks for its array indexes.
    if (channel < 0 || channel >= kChannelCount || key < 0 || key > 127 || velocity < 1 || velocity > 127) return;
    if (deltaFrames > 0) {
        PendingEvent event;
        event.frame = deltaFrames;
        event.bytes[0] = static_cast<uint8_t>(channel);
        event.bytes[1] = static_cast<uint8_t>(key);
        event.bytes[2] = static_cast<uint8_t>(velocity);
        event.directNote = true;
        if (hold(event)) return;
    }
    startNote(channel, key, velocity, deltaFrames);
}

void VoiceManager::startNote(int32_t channel, int32_t key, int32_t velocity, int32_t deltaFrames) {
    ChannelState& ch = channels_[static_cast<std::size_t>(channel)];
    // Key velocity and held state are recorded even when no voice will sound the note.
    ch.keyVelocity[static_cast<std::size_t>(key)] = static_cast<uint8_t>(velocity);
    ch.keyHeld[static_cast<std::size_t>(key)] = true;
    // A note no voice can play takes no voice, so it stops none either.
    if (voices_.empty() || !voices_.front()->canSound(key, velocity)) return;
    Voice* v = allocate(channel, key);
    if (!v) return;
    v->startDelay = deltaFrames < 0 ? 0 : deltaFrames;
    v->releaseDelay = 0;
    v->released = v->stopping = v->heldByPedal = v->releasePending = false;
    v->velocityValue = velocity;
    v->velocity = velocity / 127.0;
    v->channelVolume = ch.volume;
    v->channelPan = ch.pan;
    v->pitchBend = ch.pitchBend;
    v->modulation = ch.modulation;
    // The state is cleared before noteOn so that a kFinished set by the voice can be told apart
    // and the voice freed at once.
    v->state = Voice::kFree;
    v->noteOn(key, velocity);
    if (v->state == Voice::kFinished) {
        freeVoice(v);
    } else {
        v->state = Voice::kPlaying;
    }
}

Voice* VoiceManager::allocate(int32_t channel, int32_t key) {
    if (voices_.empty()) return nullptr;
    // Finished voices are freed; an earlier note on the same key is released.
    for (Voice* v = newest_; v;) {
        Voice* older = v->next;
        if (v->state == Voice::kFinished) {
            freeVoice(v);
        } else if (v->state == Voice::kPlaying && v->channel == channel && v->key == key && !v->released) {
            if (!v->noteOff()) {
                freeVoice(v);
            } else {
                v->released = true;
            }
        }
        v = older;
    }
    // Past half the voices, the oldest voice not yet stopping is asked to fade out.
    if (activeCount_ >= voiceCount() / 2) {
        for (Voice* v = oldest_; v; v = v->prev) {
            if (v->stopping) continue;
            if (v->stop() && v->state != Voice::kFinished) {
                v->stopping = true;
            } else {
                freeVoice(v);
            }
            break;
        }
    }
    Voice* v = nullptr;
    // A free voice is taken only while fewer than all voices are active. Otherwise the oldest
    // voice is reused at once; it stays active, so activeCount_ is unchanged.
    if (activeCount_ < voiceCount() && free_) {
        v = free_;
        free_ = v->next;
        pushNewest(v);
        ++activeCount_;
    } else {
        // Every voice is busy: the oldest is cut off and reused at once.
        v = oldest_;
        if (!v) return nullptr;
        v->onFree();
        unlinkActive(v);
        pushNewest(v);
    }
    v->channel = channel;
    v->key = key;
    return v;
}

// Voices already released or waiting for a timed release are skipped, so a second note-off for a
// key does not act twice.
void VoiceManager::noteOff(int32_t channel, int32_t key, int32_t deltaFrames, bool everyVoice) {
    if (channel < 0 || channel >= kChannelCount || key < 0 || key > 127) return;
    ChannelState& ch = channels_[static_cast<std::size_t>(channel)];
    for (Voice* v = newest_; v;) {
        Voice* older = v->next;
        if (v->state == Voice::kPlaying && v->channel == channel && v->key == key && !v->released &&
            !v->releasePending) {
            // A down sustain pedal turns the note-off into a hold that releaseSustain ends. A
            // positive delta defers the release to renderVoice. Otherwise the release happens now.
            if (ch.sustainEnabled && ch.sustainDown) {
                v->heldByPedal = true;
            } else if (deltaFrames > 0) {
                v->releaseDelay = deltaFrames;
                v->releasePending = true;
            } else if (!v->noteOff()) {
                freeVoice(v);
            } else {
                v->released = true;
            }
            // Without everyVoice, only the newest matching voice is released.
            if (!everyVoice) break;
        }
        v = older;
    }
    // The key is marked up even when no voice matched.
    ch.keyHeld[static_cast<std::size_t>(key)] = false;
}

void VoiceManager::allNotesOff(int32_t channel) {
    for (Voice* v = newest_; v;) {
        Voice* older = v->next;
        if (v->state == Voice::kPlaying && (channel < 0 || v->channel == channel)) {
            // The pedal hold and any timed release are dropped, so these voices are released now
            // rather than later.
            v->heldByPedal = false;
            v->releasePending = false;
            if (!v->noteOff()) {
                freeVoice(v);
            } else {
                v->released = true;
            }
        }
        v = older;
    }
}

void VoiceManager::stopAllNow() {
    // Dropping the queue first means no held event can start a note after the stop.
    pendingCount_ = 0;
    while (newest_) freeVoice(newest_);
}

// Lists -----------------------------------------------------------------------

void VoiceManager::unlinkActive(Voice* v) {
    if (v->prev) {
        v->prev->next = v->next;
    } else {
        newest_ = v->next;
    }
    if (v->next) {
        v->next->prev = v->prev;
    } else {
        oldest_ = v->prev;
    }
    // Clearing both links lets pushNewest or the free list relink the voice from a clean start.
    v->prev = v->next = nullptr;
}

void VoiceManager::pushNewest(Voice* v) {
    v->prev = nullptr;
    v->next = newest_;
    if (newest_) newest_->prev = v;
    newest_ = v;
    if (!oldest_) oldest_ = v;
}

void VoiceManager::freeVoice(Voice* v) {
    v->onFree();
    v->state = Voice::kFree;
    v->released = v->stopping = v->heldByPedal = v->releasePending = false;
    unlinkActive(v);
    // The free list is linked through next only; prev stays null from unlinkActive.
    v->next = free_;
    free_ = v;
    --activeCount_;
}

Voice* VoiceManager::firstPlayingVoice() const {
    // The active list can also hold finished voices, which this iteration skips.
    for (Voice* v = newest_; v; v = v->next) {
        if (v->state == Voice::kPlaying) return v;
    }
    return nullptr;
}

Voice* VoiceManager::nextPlayingVoice(const Voice* voice) const {
    for (Voice* v = voice ? voice->next : nullptr; v; v = v->next) {
        if (v->state == Voice::kPlaying) return v;
    }
    return nullptr;
}

// Rendering -------------------------------------------------------------------

void VoiceManager::renderReplace(float* const* outputs, int32_t frames) {
    if (!outputs || frames <= 0) return;
    for (int32_t c = 0; c < kOutputCount; ++c) {
        // Only present channels are zeroed, but renderAdd then needs both outputs and renders
        // nothing if either is missing.
        if (outputs[c]) std::fill(outputs[c], outputs[c] + frames, 0.0f);
    }
    renderAdd(outputs, frames);
}

void VoiceManager::renderAdd(float* const* outputs, int32_t frames) {
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0) return;
    // The voices render up to each waiting event's frame before it is handled.
    int32_t done = 0;
    int32_t next = 0;
    // For example, in a 256-frame block with held events at 100, 100 and 300, the voices render
    // frames 0 to 100, both events play, and frames 100 to 256 render. The event at 300 is then
    // kept as frame 44 of the next block.
    for (; next < pendingCount_ && pending_[static_cast<std::size_t>(next)].frame < frames; ++next) {
        const int32_t at = pending_[static_cast<std::size_t>(next)].frame;
        if (at > done) {
            renderVoices(outputs, done, at);
            done = at;
        }
        play(pending_[static_cast<std::size_t>(next)]);
    }
    renderVoices(outputs, done, frames);
    // Events beyond this block wait on, counted from the next block's start.
    int32_t kept = 0;
    for (int32_t i = next; i < pendingCount_; ++i, ++kept) {
        pending_[static_cast<std::size_t>(kept)] = pending_[static_cast<std::size_t>(i)];
        pending_[static_cast<std::size_t>(kept)].frame -= frames;
    }
    pendingCount_ = kept;
}

void VoiceManager::renderVoices(float* const* outputs, int32_t begin, int32_t end) {
    // Voices receive outputs moved to the span's first frame, so renderVoice counts its delays
    // from the span start.
    float* shifted[kOutputCount] = {outputs[0] + begin, outputs[1] + begin};
    for (Voice* v = newest_; v;) {
        Voice* older = v->next;
        // Voices that finished are freed during rendering, before the next span or event can see
        // them.
        if (v->state == Voice::kFinished) {
            freeVoice(v);
        } else if (v->state == Voice::kPlaying) {
            renderVoice(v, shifted, end - begin);
        }
        v = older;
    }
}

void VoiceManager::renderVoice(Voice* v, float* const* outputs, int32_t frames) {
    const int32_t begin = v->startDelay;
    // A voice whose start lies beyond this span only has its delays counted down. For example,
    // with startDelay 80 and a 64-frame span, 16 frames remain for the next span.
    if (begin >= frames) {
        v->startDelay -= frames;
        if (v->releasePending) v->releaseDelay = std::max(0, v->releaseDelay - frames);
        return;
    }
    v->startDelay = 0;
    const bool releaseHere = v->releasePending && v->releaseDelay < frames;
    // A release due before the voice starts is moved to the start. For example, with startDelay
    // 10, releaseDelay 40 and 64 frames, the voice renders frames 10 to 40, gets its note-off, and
    // renders frames 40 to 64.
    const int32_t releaseAt = releaseHere ? std::max(v->releaseDelay, begin) : frames;
    if (releaseAt > begin) {
        float* shifted[kOutputCount] = {outputs[0] + begin, outputs[1] + begin};
        v->render(shifted, releaseAt - begin);
    }
    if (!releaseHere) {
        // A release beyond this span is counted down so it stays relative to the next span's
        // start.
        if (v->releasePending) v->releaseDelay -= frames;
        return;
    }
    v->releasePending = false;
    v->releaseDelay = 0;
    // A voice that finished while rendering gets no note-off, and the next render pass frees it.
    if (v->state != Voice::kPlaying) return;
    if (!v->noteOff()) {
        freeVoice(v);
        return;
    }
    v->released = true;
    // The rest of the span renders only if the voice is still playing after its note-off.
    if (releaseAt < frames && v->state == Voice::kPlaying) {
        float* shifted[kOutputCount] = {outputs[0] + releaseAt, outputs[1] + releaseAt};
        v->render(shifted, frames - releaseAt);
    }
}

}  // namespace plug

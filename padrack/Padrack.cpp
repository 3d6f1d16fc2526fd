/*
 * Implements the drum instrument behind the host interface: programs hold atomic parameter values,
 * and each DrumVoice is given this object as its parameter source and the SampleBank for its
 * samples. Selecting or renaming a program sets reloadPending_; backgroundIdle then waits
 * kReloadDelayMs, and reloadIfNeeded loads the kit named after the program, falling back to
 * kFallbackKit when the bank ends up empty. Loads run between bank_.beginLoad and endLoad, while
 * the audio paths run only between enterRender and leaveRender. Pad auditions reach the audio
 * thread as bits of one atomic mask.
 */
#include "padrack/Padrack.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "padrack/DrumVoice.h"
#include "shell/Capabilities.h"
#include "shell/EditorCore.h"
#include "shell/TextFormat.h"
#include "platform/Module.h"

namespace plug {

namespace {

constexpr float kDefaultVolume = 0.75f;
constexpr float kDefaultCentre = 0.5f;
const char* const kProgramNames[Padrack::kProgramCount] = {"Compressor", "909", "Percussion"};
const char kInitName[] = "Init";
// Pin flags answered for both outputs: active, stereo.
constexpr int32_t kPinFlags = 3;

// Relies on the parameter order: the master volume and velocity sensitivity come first, then the
// pad volumes, then the tune and pan blocks, which start centred.
float defaultValue(int32_t index) {
    if (index == PadrackParam::kMasterVolume) return kDefaultVolume;
    if (index == PadrackParam::kVelocitySensitivity) return kDefaultCentre;
    if (index < PadrackParam::kPadTuneFirst) return kDefaultVolume;
    return kDefaultCentre;
}

// Parameter names carry the padding the host shows: two leading spaces for
// pads 1-9, one for pads 10-12.
void parameterName(int32_t index, char* text, std::size_t size) {
    if (index == PadrackParam::kMasterVolume) {
        std::snprintf(text, size, " Volume");
    } else if (index == PadrackParam::kVelocitySensitivity) {
        std::snprintf(text, size, "Velocit");
    } else if (index < PadrackParam::kPadTuneFirst) {
        const int pad = index - PadrackParam::kPadVolumeFirst + 1;
        // The widest result, " Vol12  ", takes 8 characters.
        std::snprintf(text, size, pad < 10 ? "  Vol%d  " : " Vol%d  ", pad);
    } else if (index < PadrackParam::kPadPanFirst) {
        const int pad = index - PadrackParam::kPadTuneFirst + 1;
        std::snprintf(text, size, pad < 10 ? "  Tune%d " : " Tune%d ", pad);
    } else {
        const int pad = index - PadrackParam::kPadPanFirst + 1;
        std::snprintf(text, size, pad < 10 ? "  Pan%d " : " Pan%d ", pad);
    }
}

const char* parameterUnit(int32_t index) {
    if (index == PadrackParam::kMasterVolume) return "dB";
    if (index == PadrackParam::kVelocitySensitivity) return "wave";
    if (index < PadrackParam::kPadTuneFirst) return "dB";
    if (index < PadrackParam::kPadPanFirst) return "Percent";
    return "pos";
}

// Reads an integer as "%d" does: optional white space and sign, then digits.
// False when there are no digits or the number does not fit 32 bits.
bool readInteger(const char* text, int32_t& value) {
    if (!text) return false;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    if (*text < '0' || *text > '9') return false;
    int64_t n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        n = n * 10 + (*text - '0');
        // Checked after every digit, so a long run of digits cannot overflow n before it is
        // refused.
        if (n > INT32_MAX) return false;
    }
    value = static_cast<int32_t>(negative ? -n : n);
    return true;
}

bool isValidIndex(int32_t index) { return index >= 0 && index < kPadrackParameterCount; }

std::string describeKit(const KitReport& r) {
    std::string text = "kit " + r.kitName + ": ";
    if (!r.problem.empty()) return text + r.problem + "\n";
    if (r.abandoned) return text + "load abandoned\n";
    char size[32];
    // Four bytes per float, in decimal megabytes: 2,500,000 floats read "10.0 MB".
    std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(r.sampleFloats) * 4.0 / 1.0e6);
    text += std::to_string(r.padsLoaded) + " of " + std::to_string(SampleBank::kPadCount) + " pads, " +
            std::to_string(r.records) + " samples (" + size + "), " + std::to_string(r.refused.size()) +
            " refused\n";
    for (const KitReport::Refusal& refusal : r.refused) {
        // Pads are shown 1-based: pad index 0 reads "pad 1".
        text += "  refused: pad " + std::to_string(refusal.pad + 1) + " " + refusal.name + " (" + refusal.fileName +
                "): " + refusal.reason + "\n";
    }
    return text;
}

}  // namespace

Padrack::Padrack(HostCallback callback, EditorMaker makeEditor)
    : EffectBase(callback, kProgramCount, kPadrackParameterCount) {
    // Every program starts from the parameter defaults.
    for (Program& program : programs_) {
        for (int32_t i = 0; i < kPadrackParameterCount; ++i) {
            program.values[static_cast<std::size_t>(i)].store(defaultValue(i), std::memory_order_relaxed);
        }
        copyText(program.name, "Set", kMaxProgramNameText);
    }
    // Each voice keeps references to bank_ and to this object, so both must outlive the voices.
    for (int32_t i = 0; i < kVoiceCount; ++i) voices_.addVoice(std::make_unique<DrumVoice>(bank_, *this));
    reloadDeadline_ = tickCountMs();
    kitFolder_ = platform::moduleFolder();

    assignInputCount(0);
    assignOutputCount(2);
    markInstrument(true);
    enableReplacing(true);
    assignPluginId(kPluginId);
    for (int32_t p = 0; p < kProgramCount; ++p) {
        copyText(programs_[static_cast<std::size_t>(p)].name, kProgramNames[p], kMaxProgramNameText);
    }
    // selectProgram(0) also sets reloadPending_ and clears the deadline, so the first kit loads
    // from backgroundIdle after the delay rather than here.
    selectProgram(0);
    // The editor is made last, once programs, voices and identity are set.
    if (makeEditor) makeEditor(*this);
}

Padrack::~Padrack() {
    // A running load is cancelled first; beginLoad then keeps the audio thread out while the
    // voices stop.
    bank_.cancelLoad();
    bank_.beginLoad();
    voices_.stopAllNow();
    bank_.endLoad();
}

int64_t Padrack::tickCountMs() const {
    // steady_clock never goes backwards, so changes to the wall clock leave reload deadlines
    // alone.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Parameters ------------------------------------------------------------------

void Padrack::applyParameter(int32_t index, float value) {
    // NaN is dropped rather than clamped; values outside 0...1 are clamped.
    if (!isValidIndex(index) || std::isnan(value)) return;
    const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    current().values[static_cast<std::size_t>(index)].store(clamped, std::memory_order_relaxed);
    // Only records the request: the editor's widgets move at its next idle.
    if (EditorCore* e = editor()) e->requestRefresh();
}

float Padrack::parameterValue(int32_t index) {
    return isValidIndex(index) ? current().values[static_cast<std::size_t>(index)].load(std::memory_order_relaxed)
                               : 0.0f;
}

float Padrack::padParameter(int32_t index) const {
    if (!isValidIndex(index)) return 0.0f;
    // The program index comes from the atomic audibleProgram_, not from currentProgram_, so a
    // reader on another thread gets a whole stored index.
    const int32_t program = audibleProgram_.load(std::memory_order_relaxed);
    return programs_[static_cast<std::size_t>(program)].values[static_cast<std::size_t>(index)].load(
        std::memory_order_relaxed);
}

float Padrack::channelParameter(int32_t, int32_t index) { return parameterValue(index); }

void Padrack::copyParameterName(int32_t index, char* text) {
    if (!isValidIndex(index)) {
        copyText(text, "", 0);
        return;
    }
    char name[16];
    parameterName(index, name, sizeof name);
    copyText(text, name, kMaxLabelText);
}

void Padrack::copyParameterUnit(int32_t index, char* text) {
    copyText(text, isValidIndex(index) ? parameterUnit(index) : "", kMaxLabelText);
}

void Padrack::copyParameterText(int32_t index, char* text) {
    if (!isValidIndex(index)) {
        copyText(text, "", 0);
        return;
    }
    const float value = parameterValue(index);
    char full[kFormattedTextSize + 8] = {};
    if (index == PadrackParam::kMasterVolume) {
        formatDecibels(value, full);
    } else if (index == PadrackParam::kVelocitySensitivity) {
        // Truncated, so 0.505 shows as "50 %".
        std::snprintf(full, sizeof full, "%d %%", static_cast<int>(value * 100.0f));
    } else {
        formatFloat(value, full);
    }
    copyText(text, full, kDisplayLength);
}

bool Padrack::parameterFromText(int32_t index, const char* text) {
    if (!text) return false;
    int32_t n = 0;
    float value = 0.0f;
    if (index == PadrackParam::kMasterVolume) {
        // Whole decibels from -96 to 0 become a linear gain: -6 gives 10^-0.3, about 0.501.
        if (!readInteger(text, n) || n < -96 || n > 0) return false;
        value = static_cast<float>(std::pow(10.0, n * 0.05));
    } else if (index == PadrackParam::kVelocitySensitivity) {
        if (!readInteger(text, n) || n < 0 || n > 100) return false;
        // The half-step offset lets the display's truncation give back n: 50 stores 0.505, which
        // shows as "50 %".
        value = static_cast<float>((n + 0.5) * 0.01);
    } else if (index >= PadrackParam::kPadPanFirst && index < kPadrackParameterCount) {
        const char first = text[0];
        // Only the first character is looked at: '<', 'C' or 'c' centres the pan whatever follows.
        if (first == '<' || first == 'C' || first == 'c') {
            value = 0.5f;
        } else if (first == 'L' || first == 'l' || first == 'R' || first == 'r') {
            if (!readInteger(text + 1, n) || n < 0 || n > 64) return false;
            // "L32" gives 32/128 = 0.25, and "R64" gives 128/128 = 1.0.
            value = (first == 'L' || first == 'l') ? (64 - n) / 128.0f : (64 + n) / 128.0f;
        } else {
            if (!readInteger(text, n) || n < -64 || n > 64) return false;
            // A plain signed number spans -64...64 across the range: -64 gives 0 and 0 gives 0.5.
            value = (n + 64) / 128.0f;
        }
    } else {
        // Pad volumes and tunings take no text.
        return false;
    }
    applyParameter(index, value);
    return true;
}

// Programs ---------------------------------------------------------------------

void Padrack::selectProgram(int32_t index) {
    if (index < 0 || index >= kProgramCount) return;
    // A kit still loading for the previous program is given up; the new one loads next.
    bank_.cancelLoad();
    currentProgram_ = index;
    audibleProgram_.store(index, std::memory_order_relaxed);
    // Applying each stored value again clamps it and asks the editor to refresh for the new
    // program.
    for (int32_t i = 0; i < kPadrackParameterCount; ++i) {
        applyParameter(i, current().values[static_cast<std::size_t>(i)].load(std::memory_order_relaxed));
    }
    reloadPending_ = true;
    // A deadline of -1 makes the next backgroundIdle arm a fresh delay, so when programs are
    // selected faster than the delay, only the last one loads.
    reloadDeadline_ = -1;
}

void Padrack::renameCurrentProgram(char* text) {
    if (!text) return;
    char name[kMaxProgramNameText + 1];
    // The name is cut to kMaxProgramNameText before the comparison, so a text that matches the
    // stored name once truncated changes nothing.
    copyText(name, text, kMaxProgramNameText);
    if (std::strcmp(name, current().name) == 0) return;
    copyText(current().name, name, kMaxProgramNameText);
    // The deadline is left alone: a delay already armed keeps its time.
    reloadPending_ = true;
}

void Padrack::copyCurrentProgramName(char* text) {
    if (std::strcmp(current().name, kInitName) == 0) {
        char shown[kMaxProgramNameText + 1];
        // A program named "Init" shows its 1-based number, such as "Init 2" for index 1, and
        // wantedKitName uses this shown name too.
        std::snprintf(shown, sizeof shown, "%s %d", current().name, static_cast<int>(currentProgram_ + 1));
        copyText(text, shown, kMaxProgramNameText);
        return;
    }
    copyText(text, current().name, kMaxProgramNameText);
}

bool Padrack::programNameAt(int32_t, int32_t index, char* text) {
    if (index < 0 || index >= kProgramCount) return false;
    copyText(text, programs_[static_cast<std::size_t>(index)].name, kMaxProgramNameText);
    return true;
}

bool Padrack::copyProgramTo(int32_t destination) {
    if (destination < 0 || destination >= kProgramCount) return false;
    Program& target = programs_[static_cast<std::size_t>(destination)];
    Program& source = current();
    // Copying a program onto itself succeeds without doing anything.
    if (&target == &source) return true;
    // Independent copies: a later change to one program leaves the other alone.
    for (int32_t i = 0; i < kPadrackParameterCount; ++i) {
        target.values[static_cast<std::size_t>(i)].store(
            source.values[static_cast<std::size_t>(i)].load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    copyText(target.name, source.name, kMaxProgramNameText);
    return true;
}

// Kits -----------------------------------------------------------------------

std::string Padrack::wantedKitName() {
    char name[kMaxProgramNameText + 1];
    copyCurrentProgramName(name);
    // The kit file name is the shown program name followed by kKitExtension.
    return std::string(name) + kKitExtension;
}

void Padrack::loadKit(const std::string& name) {
    bank_.beginLoad();
    // The audio thread is kept out now; while loading, every voice's note-off frees it.
    voices_.allNotesOff();
    voices_.stopAllNow();
    bank_.loadKit(kitFolder_, name);
    bank_.endLoad();
    // The observer is told after endLoad, once the audio thread may render again.
    if (kitObserver_) kitObserver_->kitLoaded();
}

void Padrack::reloadIfNeeded() {
    const std::string wanted = wantedKitName();
    // Cleared first, so that only the abandoned case below asks for another load.
    reloadPending_ = false;
    // A kit already loaded under the wanted name is kept, and so is its report.
    if (bank_.loadedKitName() != wanted) {
        loadKit(wanted);
        std::string report = describeKit(bank_.report());
        if (bank_.report().abandoned) {
            // Given up for a newer program: its own load follows.
            reloadPending_ = true;
        } else if (bank_.sampleCount() == 0) {
            // An empty bank is replaced by kFallbackKit, and the report keeps both descriptions.
            loadKit(kFallbackKit);
            report += "loaded instead: " + describeKit(bank_.report());
        }
        kitReport_ = report;
    }
}

int32_t Padrack::backgroundIdle() {
    if (reloadPending_) {
        const int64_t now = tickCountMs();
        // Two steps: the first idle with a reload pending arms the deadline, and a later idle past
        // it reloads.
        if (reloadDeadline_ < 0) {
            reloadDeadline_ = now + kReloadDelayMs;
        } else if (now >= reloadDeadline_) {
            reloadDeadline_ = -1;
            reloadPending_ = false;
            reloadIfNeeded();
        }
    }
    return 1;
}

void Padrack::checkRate(float rate) {
    if (!isUsableSampleRate(rate)) return;
    // Clearing the loaded name makes the name comparison in reloadIfNeeded fail, so the same kit
    // loads again at the new rate.
    if (static_cast<double>(rate) != bank_.bankRate()) {
        bank_.setBankRate(rate);
        bank_.clearLoadedKitName();
        reloadPending_ = true;
    }
}

void Padrack::changeSampleRate(float rate) {
    if (!isUsableSampleRate(rate)) return;
    sampleRate_ = rate;
    checkRate(rate);
}

void Padrack::changeBlockSize(int32_t frames) {
    blockSize_ = frames;
    // Checks the stored rate again; this returns at once when sampleRate_ is not usable.
    checkRate(sampleRate_);
}

void Padrack::changeBlockSizeAndRate(int32_t frames, float rate) {
    // The rate goes first, so the block-size step checks the new rate.
    changeSampleRate(rate);
    changeBlockSize(frames);
}

void Padrack::onSuspend() {
    // Set first, so receiveEvents and auditionPad refuse new work while the voices stop.
    eventsSuspended_.store(true, std::memory_order_release);
    // An audition asked for before the suspend does not sound after the resume.
    pendingAuditions_.store(0, std::memory_order_relaxed);
    bank_.beginLoad();
    voices_.stopAllNow();
    bank_.endLoad();
}

void Padrack::onResume() {
    requestEvents(1);
    hostNeedsIdle();
    // The kit reloads here at once, without the idle delay, and events are accepted again only
    // after the reload and the widget refresh.
    reloadIfNeeded();
    if (EditorCore* e = editor()) e->refreshWidgets();
    eventsSuspended_.store(false, std::memory_order_release);
}

void Padrack::auditionPad(int32_t pad) {
    if (pad < 0 || pad >= kPadrackPadCount || !bank_.padSample(pad)) return;
    if (eventsSuspended_.load(std::memory_order_acquire)) return;
    // One bit per pad: pad 3 sets 1 << 3 = 8. Repeated requests for a pad before the next block
    // merge into one.
    pendingAuditions_.fetch_or(1u << pad, std::memory_order_release);
}

void Padrack::startAuditions() {
    // exchange takes and clears the whole mask in one step, so a request that arrives during the
    // loop waits for the next block.
    uint32_t pads = pendingAuditions_.exchange(0, std::memory_order_acquire);
    // The loop ends as soon as no higher bits remain.
    for (int32_t pad = 0; pads != 0; ++pad, pads >>= 1) {
        if (!(pads & 1u)) continue;
        // Looked up again: a kit may have been loaded since the request.
        if (const KitSample* sample = bank_.padSample(pad)) voices_.noteOn(0, sample->rootNote, kAuditionVelocity, 0);
    }
}

// Audio ------------------------------------------------------------------------

void Padrack::processAdd(float**, float** outputs, int32_t frames) {
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0) return;
    // A refused block adds nothing, so the host's buffers keep what they held.
    if (!bank_.enterRender()) return;
    startAuditions();
    voices_.renderAdd(outputs, frames);
    bank_.leaveRender();
}

void Padrack::processReplace(float**, float** outputs, int32_t frames) {
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0) return;
    if (!bank_.enterRender()) {
        // Replacing mode must still write every frame, so a refused block is zeroed.
        std::memset(outputs[0], 0, sizeof(float) * static_cast<std::size_t>(frames));
        std::memset(outputs[1], 0, sizeof(float) * static_cast<std::size_t>(frames));
        return;
    }
    startAuditions();
    voices_.renderReplace(outputs, frames);
    bank_.leaveRender();
}

int32_t Padrack::receiveEvents(EventBlock* events) {
    if (!events || eventsSuspended_.load(std::memory_order_acquire)) return 1;
    // Events that arrive while a kit loads could start no voice anyway.
    if (!bank_.enterRender()) return 1;
    MidiEventRecord* const* records = events->events;
    // Each MIDI record is passed on with its frame offset and detune; records of other types are
    // skipped.
    for (int32_t i = 0; i < events->count; ++i) {
        const MidiEventRecord* record = records[i];
        if (!record || record->type != kEventTypeMidi) continue;
        voices_.midiEvent(record->midiData, record->deltaFrames, record->detuneCents);
    }
    bank_.leaveRender();
    // Answers 1 whether or not any event was taken.
    return 1;
}

// Identity ---------------------------------------------------------------------

bool Padrack::outputProperties(int32_t index, void* properties) {
    if (index < 0 || index > 1 || !properties) return false;
    auto* pin = static_cast<PinProperties*>(properties);
    char label[16];
    // Outputs are labelled by their 1-based index.
    std::snprintf(label, sizeof label, "Padrack. %1d", static_cast<int>(index + 1));
    copyText(pin->label, label, sizeof pin->label - 1);
    pin->flags = kPinFlags;
    return true;
}

bool Padrack::inputProperties(int32_t, void*) { return false; }

bool Padrack::copyEffectName(char* text) {
    copyText(text, "Padrack", kMaxEffectNameText);
    return true;
}

bool Padrack::copyVendorName(char* text) {
    if (!text) return false;
    copyText(text, "Trellwick", kMaxVendorText);
    return true;
}

bool Padrack::copyProductName(char* text) {
    copyText(text, "Padrack Drums", kMaxVendorText);
    return true;
}

AbiWord Padrack::vendorCall(int32_t index, AbiWord value, void* ptr, float) {
    if (index != kVendorCallLoadReport) return 0;
    if (ptr && value > 0) {
        // One byte is kept for the terminator: with value 100 and a 300-character report, 99 bytes
        // are copied.
        const std::size_t room = static_cast<std::size_t>(value) - 1;
        const std::size_t n = kitReport_.size() < room ? kitReport_.size() : room;
        std::memcpy(ptr, kitReport_.data(), n);
        static_cast<char*>(ptr)[n] = '\0';
    }
    // The full length is answered even when the copy was cut, so a caller can ask again with a
    // buffer of that length plus one.
    return static_cast<AbiWord>(kitReport_.size());
}

int32_t Padrack::supports(const char* word) {
    static const char* const kWords[] = {"receiveZalEvents", "receiveZalMidiEvent", "sendZalEvents",
                                         "sendZalMidiEvent"};
    for (const char* w : kWords) {
        // Answers 1 for any of the listed capability words and -1 for every other word.
        if (isCapability(word, w)) return 1;
    }
    return -1;
}

}  // namespace plug

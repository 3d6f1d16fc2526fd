// The drum instrument's plug-in object: twelve pads of kit samples played by
// 32 voices into one stereo pair, three programs of 38 parameters, each
// program naming its kit file.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "padrack/KitObserver.h"
#include "padrack/PadrackParameters.h"
#include "padrack/SampleBank.h"
#include "padrack/VoiceManager.h"
#include "shell/EffectBase.h"

namespace plug {

// The output-pin record the host passes with opcode 34.
struct PinProperties {
    char label[64];
    int32_t flags;
    uint8_t reserved[60];
};

class Padrack : public EffectBase, public PadParameterSource {
public:
    static constexpr int32_t kProgramCount = 3;
    static constexpr int32_t kVoiceCount = 32;
    static constexpr int32_t kPluginId = fourCharCode("aLiM");
    // Display texts are cut to this many characters.
    static constexpr std::size_t kDisplayLength = 5;
    // A scheduled kit reload waits this long after the idle call that saw it.
    static constexpr int64_t kReloadDelayMs = 1000;
    static constexpr const char* kFallbackKit = "Drums.smps";
    static constexpr const char* kKitExtension = ".txt";

    // Builds the editor, which registers itself with the instrument. The
    // plug-in's entry file passes it, so the instrument does not link the GUI
    // toolkit; an instrument made without one has no editor.
    using EditorMaker = void (*)(Padrack& instrument);

    explicit Padrack(HostCallback callback, EditorMaker makeEditor = nullptr);
    ~Padrack() override;

    // Any thread: values are clamped to 0...1; NaN and unknown indices are ignored.
    void applyParameter(int32_t index, float value) override;
    float parameterValue(int32_t index) override;
    float padParameter(int32_t index) const override;

    // UI thread.
    void copyParameterName(int32_t index, char* text) override;
    void copyParameterUnit(int32_t index, char* text) override;
    void copyParameterText(int32_t index, char* text) override;
    bool parameterFromText(int32_t index, const char* text) override;
    float channelParameter(int32_t channel, int32_t index) override;
    void selectProgram(int32_t index) override;
    void renameCurrentProgram(char* text) override;
    void copyCurrentProgramName(char* text) override;
    bool programNameAt(int32_t category, int32_t index, char* text) override;
    bool copyProgramTo(int32_t destination) override;
    void changeSampleRate(float rate) override;
    void changeBlockSize(int32_t frames) override;
    void changeBlockSizeAndRate(int32_t frames, float rate) override;
    void onSuspend() override;
    void onResume() override;
    int32_t backgroundIdle() override;
    bool outputProperties(int32_t index, void* properties) override;
    bool inputProperties(int32_t index, void* properties) override;
    bool copyEffectName(char* text) override;
    bool copyVendorName(char* text) override;
    bool copyProductName(char* text) override;
    int32_t supports(const char* capabilityWord) override;
    // UI thread: kVendorCallLoadReport hands out kitReport().
    AbiWord vendorCall(int32_t index, AbiWord value, void* ptr, float option) override;

    // Audio thread.
    void processAdd(float** inputs, float** outputs, int32_t frames) override;
    void processReplace(float** inputs, float** outputs, int32_t frames) override;
    int32_t receiveEvents(EventBlock* events) override;

    // UI thread: plays the pad's representative sample at its root note,
    // velocity 96 on channel 0, at the start of the next processing call.
    // Nothing is played for a pad without samples or while suspended.
    void auditionPad(int32_t pad);
    static constexpr int32_t kAuditionVelocity = 96;

    // Kits (UI thread). The observer (may be null) hears of every load.
    void setKitObserver(KitObserver* observer) { kitObserver_ = observer; }
    void loadKit(const std::string& name);
    void reloadIfNeeded();
    void requestReload() { reloadPending_ = true; }
    // The current program's name as the host sees it, followed by ".txt".
    std::string wantedKitName();

    const SampleBank& bank() const { return bank_; }
    // UI thread: what the last kit load did, one line for the kit (and for the
    // fallback kit when it stepped in) and one for each refused sample.
    const std::string& kitReport() const { return kitReport_; }
    bool reloadPending() const { return reloadPending_; }
    int64_t reloadDeadline() const { return reloadDeadline_; }
    bool eventsSuspended() const { return eventsSuspended_.load(std::memory_order_acquire); }
    int32_t activeVoiceCount() const { return voices_.activeCount(); }
    // The folder kits are read from: the plug-in library's own by default.
    void setKitFolder(const std::string& folder) { kitFolder_ = folder; }
    const std::string& kitFolder() const { return kitFolder_; }

protected:
    // Milliseconds of a steady clock; tests substitute their own.
    virtual int64_t tickCountMs() const;

private:
    struct Program {
        // Written by the UI thread, read by the audio thread at note-on:
        // each value stands alone, so relaxed order suffices.
        std::array<std::atomic<float>, kPadrackParameterCount> values;
        char name[kMaxProgramNameText + 1];
    };

    Program& current() { return programs_[static_cast<std::size_t>(currentProgram_)]; }
    void checkRate(float rate);
    // Audio thread, inside enterRender: starts the auditions asked for since the last call.
    void startAuditions();

    std::array<Program, kProgramCount> programs_;
    // The program the voices read; mirrors currentProgram_ for the audio thread.
    std::atomic<int32_t> audibleProgram_{0};
    SampleBank bank_;
    VoiceManager voices_;
    std::string kitFolder_;
    bool reloadPending_ = false;
    int64_t reloadDeadline_ = -1;
    // Set by suspend, cleared by resume, read by the event intake on the audio thread.
    std::atomic<bool> eventsSuspended_{true};
    // One bit a pad: set by the editor's thread, taken by the audio thread,
    // which alone touches the voices. Acquire/release so the audio thread
    // sees the request no earlier than the click that made it.
    std::atomic<uint32_t> pendingAuditions_{0};
    KitObserver* kitObserver_ = nullptr;
    std::string kitReport_;
};

}  // namespace plug

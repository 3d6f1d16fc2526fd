// A plug-in library loaded by the host: the record obtained from `main`, the
// host callback answers, and typed wrappers around the record's entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/PluginAbi.h"

namespace plug::platform {
class DynamicLibrary;
}

namespace plug::host {

// Transport record answered to callback 7; the layout is this host's own.
struct TransportInfo {
    double samplePosition = 0.0;
    double sampleRate = 44100.0;
    double nanoSeconds = 0.0;
    double quarterPosition = 0.0;
    double tempo = 120.0;
    double barStartPosition = 0.0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
    int32_t flags = 0;
};

// What the plug-in told the host through the callback.
struct HostLog {
    struct ParameterReport {
        int32_t index;
        float value;
    };
    std::vector<ParameterReport> parameterChanges;
    std::vector<int32_t> beginEdits;
    std::vector<int32_t> endEdits;
    int32_t idleCalls = 0;
    int32_t eventRequests = 0;
    int32_t resizeWidth = 0;
    int32_t resizeHeight = 0;
};

class HostedPlugin {
public:
    // Loads the library and calls its `main`. Answers null and fills `error`
    // (one line) when the file cannot be loaded, has no `main`, or `main`
    // answers null, a record without the signature or one without a dispatcher.
    static std::unique_ptr<HostedPlugin> load(const std::string& path, std::string& error,
                                              int32_t hostVersionAnswer = 2400);
    ~HostedPlugin();

    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    PluginRecord* record() const { return record_; }
    const std::string& path() const { return path_; }

    AbiWord dispatch(int32_t opcode, int32_t index = 0, AbiWord value = 0, void* ptr = nullptr,
                     float option = 0.0f);
    void setParameter(int32_t index, float value);
    float parameter(int32_t index);
    // The replacing and the accumulating entry; a missing entry is not called.
    void processReplace(float** inputs, float** outputs, int32_t frames);
    void processAdd(float** inputs, float** outputs, int32_t frames);
    // One block into `outputs`, replacing their contents: through the replacing
    // entry where the plug-in announces and has one, otherwise the first
    // `outputCount()` outputs are zeroed and the accumulating entry adds to them.
    void process(float** inputs, float** outputs, int32_t frames);
    // Whether the plug-in announces the replacing entry and has it.
    bool canReplace() const { return record_ && (record_->featureFlags & kFlagCanReplace) && record_->replaceEntry; }

    // Opens the plug-in, sets rate and block size and resumes it.
    void start(double sampleRate, int32_t blockSize);
    void suspend();
    void resume();
    // Closes the plug-in (opcode 1); the record is gone afterwards.
    void close();

    int32_t parameterCount() const { return record_ ? record_->parameterCount : 0; }
    int32_t programCount() const { return record_ ? record_->programCount : 0; }
    int32_t inputCount() const { return record_ ? record_->inputCount : 0; }
    int32_t outputCount() const { return record_ ? record_->outputCount : 0; }
    int32_t latency() const { return record_ ? record_->latencySamples : 0; }
    int32_t flags() const { return record_ ? record_->featureFlags : 0; }
    bool isInstrument() const { return (flags() & kFlagInstrument) != 0; }

    // A text query into a guarded host buffer: answers the text the opcode
    // wrote and, in `problem`, what was wrong (unterminated, longer than
    // `maxChars`, bytes written after the allowed size), else an empty text.
    std::string probeText(int32_t opcode, int32_t index, int maxChars, std::string& problem, AbiWord value = 0);
    // The same; `overflow` tells whether the plug-in wrote past `maxChars`
    // characters or left the text unterminated.
    std::string text(int32_t opcode, int32_t index, int maxChars, bool* overflow = nullptr,
                     AbiWord value = 0);
    std::string parameterName(int32_t index) { return text(kOpParameterName, index, kMaxLabelText); }
    std::string parameterUnit(int32_t index) { return text(kOpParameterUnit, index, kMaxLabelText); }
    std::string parameterDisplay(int32_t index) { return text(kOpParameterText, index, kMaxDisplayText); }
    std::string programName() { return text(kOpProgramName, 0, kMaxProgramNameText); }
    std::string effectName() { return text(kOpEffectName, 0, kMaxEffectNameText); }
    std::string vendorName() { return text(kOpVendorName, 0, kMaxVendorText); }
    std::string productName() { return text(kOpProductName, 0, kMaxVendorText); }
    // The report of the plug-in's last load (an instrument's kit), through
    // the suite's vendor call; empty when the plug-in gives none.
    std::string loadReport();
    // The effect name, else the product name, else the library's file name.
    std::string displayName();

    int32_t currentProgram() { return static_cast<int32_t>(dispatch(kOpCurrentProgram)); }
    void selectProgram(int32_t index) { dispatch(kOpSelectProgram, 0, index); }
    // The name of program `index`: through opcode 29, else by selecting it,
    // reading the current name and selecting the previous program again.
    std::string programNameAt(int32_t index);
    // Finds a parameter by name (exact, then case-insensitive) or by index text.
    int32_t findParameter(const std::string& nameOrIndex);
    // Finds a program by index text or by name; selects nothing.
    int32_t findProgram(const std::string& nameOrIndex);
    // Sets a parameter through the plug-in's own text parser (opcode 27).
    bool setParameterText(int32_t index, const std::string& text);

    std::vector<uint8_t> saveState(bool programOnly);
    // Answers the plug-in's answer to opcode 24: negative when it refused the block.
    AbiWord loadState(const std::vector<uint8_t>& bytes, bool programOnly);

    // Which pins the host reports as connected (callback 4): the first `inputs`
    // inputs and the first `outputs` outputs; all are connected by default.
    void setConnectedPins(int32_t inputs, int32_t outputs) {
        connectedInputs_ = inputs;
        connectedOutputs_ = outputs;
    }

    TransportInfo& transport() { return transport_; }
    HostLog& log() { return log_; }
    double sampleRate() const { return sampleRate_; }
    int32_t blockSize() const { return blockSize_; }

    // The callback every plug-in loaded by this host receives.
    static AbiWord PLUG_CDECL hostCallback(PluginRecord* record, int32_t opcode, int32_t index, AbiWord value,
                                           void* ptr, float option);

private:
    HostedPlugin() = default;
    AbiWord answer(int32_t opcode, int32_t index, AbiWord value, void* ptr, float option);

    std::shared_ptr<platform::DynamicLibrary> library_;
    PluginRecord* record_ = nullptr;
    std::string path_;
    int32_t hostVersion_ = 2400;
    double sampleRate_ = 44100.0;
    int32_t blockSize_ = 1024;
    int32_t connectedInputs_ = 1 << 30;
    int32_t connectedOutputs_ = 1 << 30;
    TransportInfo transport_;
    HostLog log_;
};

// Resolves a plug-in given by path or by name ("Tierpress") to a library path:
// an existing file wins; otherwise the plug-in folders next to this program.
std::string resolvePluginPath(const std::string& nameOrPath);

// The folders a plug-in name is looked up in (the tool's plugins folder first),
// and the plug-in libraries of a folder, sorted.
std::vector<std::string> pluginFolders();
std::vector<std::string> pluginFilesIn(const std::string& folder);

}  // namespace plug::host

// libFuzzer target for a plug-in's state-block loader, built once a plug-in
// with that plug-in's entry file, so the plug-in is created and driven in
// process through its record alone, as a host does.
//
// The input is a state file as `plughost state save` writes it: "PHST", four
// little-endian words (format, plug-in id, 0 for a bank or 1 for a program,
// block size), then the block. The header only chooses program or bank; its
// other words are not checked, so mutations reach the plug-in's loader. An
// input without the header is given to the plug-in as a program block and
// then as a bank block.
//
// Each input gets a fresh instance, opened as plughost opens one: rate and
// block size set, the state loaded while suspended, then resumed. Whatever
// the plug-in made of the block, every parameter must read as a finite value
// in 0...1, every name and display text must end within its buffer, the
// state it saves must load back to the same bytes, and a processed block must
// be finite.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/PluginAbi.h"
#include "shell/PluginEntry.h"

namespace {

using plug::AbiWord;
using plug::PluginRecord;

constexpr int32_t kFrames = 256;
constexpr std::size_t kHeaderBytes = 20;
// Generous bound for names and display texts; the validator holds plug-ins to
// the interface's own limits.
constexpr std::size_t kTextBuffer = 256;

void check(bool condition) {
    if (!condition) std::abort();
}

AbiWord PLUG_CDECL hostCallback(PluginRecord*, int32_t opcode, int32_t, AbiWord, void*, float) {
    return opcode == plug::kHostVersion ? 2400 : 0;
}

class Instance {
public:
    Instance() : record_(plugShellMain(&hostCallback)) {
        check(record_ != nullptr);
        dispatch(plug::kOpOpen);
        dispatch(plug::kOpSetSampleRate, 0, 0, nullptr, 44100.0f);
        dispatch(plug::kOpSetBlockSize, 0, kFrames);
    }
    ~Instance() { dispatch(plug::kOpClose); }

    AbiWord dispatch(int32_t opcode, int32_t index = 0, AbiWord value = 0, void* ptr = nullptr, float option = 0.0f) {
        return record_->dispatchEntry(record_, opcode, index, value, ptr, option);
    }

    // A copy of the block in a buffer of its own size, so a read past it is caught.
    void load(const uint8_t* data, std::size_t size, bool program) {
        std::vector<uint8_t> block(data, data + size);
        dispatch(plug::kOpLoadState, program ? 1 : 0, static_cast<AbiWord>(size), block.data());
    }

    std::vector<uint8_t> save(bool program) {
        void* data = nullptr;
        const AbiWord size = dispatch(plug::kOpSaveState, program ? 1 : 0, 0, &data);
        check(size >= 0 && (size == 0 || data != nullptr));
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
    }

    void checkValuesAndTexts() {
        for (int32_t i = 0; i < record_->parameterCount; ++i) {
            const float value = record_->readParameterEntry(record_, i);
            check(std::isfinite(value) && value >= 0.0f && value <= 1.0f);
            checkText(plug::kOpParameterText, i);
            checkText(plug::kOpParameterName, i);
        }
        checkText(plug::kOpProgramName, 0);
        for (int32_t p = 0; p < record_->programCount; ++p) checkText(plug::kOpProgramNameAt, p);
    }

    void checkProcessing() {
        dispatch(plug::kOpSwitchProcessing, 0, 1);
        std::vector<std::vector<float>> in(static_cast<std::size_t>(record_->inputCount), std::vector<float>(kFrames));
        std::vector<std::vector<float>> out(static_cast<std::size_t>(record_->outputCount), std::vector<float>(kFrames));
        std::vector<float*> inputs, outputs;
        for (auto& channel : in) {
            for (int32_t i = 0; i < kFrames; ++i) channel[static_cast<std::size_t>(i)] = 0.5f * std::sin(0.05f * i);
            inputs.push_back(channel.data());
        }
        for (auto& channel : out) outputs.push_back(channel.data());
        record_->replaceEntry(record_, inputs.data(), outputs.data(), kFrames);
        for (const auto& channel : out) {
            for (float sample : channel) check(std::isfinite(sample));
        }
        dispatch(plug::kOpSwitchProcessing, 0, 0);
    }

private:
    void checkText(int32_t opcode, int32_t index) {
        char text[kTextBuffer];
        std::memset(text, 0x7F, sizeof text);
        dispatch(opcode, index, opcode == plug::kOpProgramNameAt ? -1 : 0, text);
        // A text written must end within the buffer; an untouched buffer is no text.
        if (std::memchr(text, '\0', sizeof text)) return;
        for (char c : text) check(c == 0x7F);
    }

    PluginRecord* record_;
};

// The bytes the plug-in saves load back to themselves: what it made of the
// fuzzed block is a state it can represent.
void checkRoundTrip(Instance& plugin, bool program) {
    const std::vector<uint8_t> saved = plugin.save(program);
    if (saved.empty()) return;
    Instance fresh;
    fresh.load(saved.data(), saved.size(), program);
    check(fresh.save(program) == saved);
}

uint32_t wordAt(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Instance plugin;
    if (size >= kHeaderBytes && std::memcmp(data, "PHST", 4) == 0) {
        const bool program = wordAt(data + 12) == 1;
        plugin.load(data + kHeaderBytes, size - kHeaderBytes, program);
        checkRoundTrip(plugin, program);
    } else {
        plugin.load(data, size, true);
        checkRoundTrip(plugin, true);
        plugin.load(data, size, false);
        checkRoundTrip(plugin, false);
    }
    plugin.checkValuesAndTexts();
    plugin.checkProcessing();
    return 0;
}

/*
 * Keeps two programs, each holding a gain value, an invert value and a name, and turns the current
 * program into one linear gain in an atomic that the processing entries read. Each path that
 * changes values or the current program (initialize, applyParameter, selectProgram, loadState)
 * ends in publishGain, so processing follows the stored values. Programs go to and from state
 * blocks as big-endian images, and a saved block points into the instance's chunk_, which the next
 * save overwrites.
 */
#include "tests/testplugin/GainTestEffect.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "shell/ByteOrder.h"
#include "shell/EditorCore.h"
#include "shell/TextFormat.h"

namespace plug {

namespace {
// NaN becomes 0 and everything else is clamped to 0...1, both for host values and for values
// decoded from a block.
float clampUnit(float v) { return std::isnan(v) ? 0.0f : v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
}  // namespace

GainTestEffect::GainTestEffect(HostCallback callback) : EffectBase(callback, kProgramCount, kParamCount) {
    assignPluginId(fourCharCode("GnTs"));
    assignInputCount(2);
    assignOutputCount(2);
    enableMono(true);
    enableReplacing(true);
    enableStateChunks(true);
    // Zeroed first, so the bytes after a name's terminator, which encodeProgram copies whole,
    // start as zeros.
    std::memset(programs_, 0, sizeof programs_);
    std::memset(chunk_, 0, sizeof chunk_);
}

bool GainTestEffect::initialize() {
    // Unity's gain value of 0.5 gives publishGain 2 × 0.5 = 1, and Half inverted gives 2 × 0.25 ×
    // −1 = −0.5.
    programs_[0] = Program{{0.5f, 0.0f}, "Unity"};
    programs_[1] = Program{{0.25f, 1.0f}, "Half inverted"};
    publishGain();
    return true;
}

void GainTestEffect::applyParameter(int32_t index, float value) {
    if (index < 0 || index >= kParamCount) return;
    // Out-of-range indices are ignored, and an open editor is told the clamped value that was
    // stored, not the requested one.
    programs_[currentProgram_].values[index] = clampUnit(value);
    publishGain();
    if (editor_) editor_->parameterChanged(index, programs_[currentProgram_].values[index]);
}

float GainTestEffect::parameterValue(int32_t index) {
    return index >= 0 && index < kParamCount ? programs_[currentProgram_].values[index] : 0.0f;
}

void GainTestEffect::publishGain() {
    const Program& p = programs_[currentProgram_];
    // The gain value maps 0...1 to a linear 0...2, which is negated when the invert value is above
    // 0.5.
    gain_.store(2.0f * p.values[kGain] * (p.values[kInvert] > 0.5f ? -1.0f : 1.0f), std::memory_order_relaxed);
}

void GainTestEffect::processAdd(float** inputs, float** outputs, int32_t frames) {
    const float g = linearGain();
    // Exactly two channels are read and written, so inputs and outputs must each hold two channels
    // of frames samples.
    for (int c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < frames; ++i) outputs[c][i] += g * inputs[c][i];
    }
}

void GainTestEffect::processReplace(float** inputs, float** outputs, int32_t frames) {
    const float g = linearGain();
    for (int c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < frames; ++i) outputs[c][i] = g * inputs[c][i];
    }
}

void GainTestEffect::selectProgram(int32_t index) {
    // An out-of-range index keeps the current program, and the gain is republished either way.
    if (index >= 0 && index < kProgramCount) currentProgram_ = index;
    publishGain();
}

void GainTestEffect::renameCurrentProgram(char* text) {
    // The limit is one below the 24-byte name field.
    copyText(programs_[currentProgram_].name, text, kNameBytes - 1);
}

void GainTestEffect::copyCurrentProgramName(char* text) {
    copyText(text, programs_[currentProgram_].name, kNameBytes - 1);
}

bool GainTestEffect::programNameAt(int32_t, int32_t index, char* text) {
    if (index < 0 || index >= kProgramCount) return false;
    copyText(text, programs_[index].name, kNameBytes - 1);
    return true;
}

void GainTestEffect::copyParameterUnit(int32_t index, char* text) {
    copyText(text, index == kGain ? "dB" : "", kMaxLabelText);
}

void GainTestEffect::copyParameterText(int32_t index, char* text) {
    if (index == kGain) {
        // Receives the linear gain 2 × value, the mapping publishGain uses but without the sign.
        formatDecibels(2.0f * parameterValue(kGain), text);
    } else if (index == kInvert) {
        copyText(text, parameterValue(kInvert) > 0.5f ? "on" : "off", kMaxDisplayText);
    } else {
        copyText(text, "", 0);
    }
}

void GainTestEffect::copyParameterName(int32_t index, char* text) {
    copyText(text, index == kGain ? "Gain" : index == kInvert ? "Invert" : "", kMaxLabelText);
}

bool GainTestEffect::parameterFromText(int32_t index, const char* text) {
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    // Text without a leading number, or with an infinite or NaN one, is refused.
    if (end == text || !std::isfinite(number)) return false;
    if (index == kGain) {
        // This reverses the display mapping: dB becomes linear as 10^(dB/20) and is then halved;
        // "6" gives 1.995 / 2 ≈ 0.998, and anything above about 6.02 dB clamps to 1.
        applyParameter(kGain, static_cast<float>(std::pow(10.0, number / 20.0) / 2.0));
        return true;
    }
    if (index == kInvert) {
        // Any number above 0.5 turns the inversion on.
        applyParameter(kInvert, number > 0.5 ? 1.0f : 0.0f);
        return true;
    }
    return false;
}

void GainTestEffect::encodeProgram(const Program& p, uint8_t* out) const {
    // Value i is a big-endian float at byte 4·i, followed by the 24 name bytes at byte 8, for 32
    // bytes in all.
    for (int i = 0; i < kParamCount; ++i) writeBigEndianFloat(out + 4 * i, p.values[i]);
    std::memcpy(out + 4 * kParamCount, p.name, kNameBytes);
}

void GainTestEffect::decodeProgram(const uint8_t* in, Program& p) {
    for (int i = 0; i < kParamCount; ++i) p.values[i] = clampUnit(readBigEndianFloat(in + 4 * i));
    std::memcpy(p.name, in + 4 * kParamCount, kNameBytes);
    // The last byte is forced to a terminator so that a name read from a block ends within its
    // field.
    p.name[kNameBytes - 1] = '\0';
}

int32_t GainTestEffect::saveState(void** data, bool programOnly) {
    if (programOnly) {
        // A program block is the current program alone (32 bytes), while a bank is both programs
        // back to back (64 bytes); *data stays valid only until the next save.
        encodeProgram(programs_[currentProgram_], chunk_);
        *data = chunk_;
        return kProgramBytes;
    }
    for (int i = 0; i < kProgramCount; ++i) encodeProgram(programs_[i], chunk_ + i * kProgramBytes);
    *data = chunk_;
    return kProgramCount * kProgramBytes;
}

int32_t GainTestEffect::loadState(void* data, int32_t byteCount, bool programOnly) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (programOnly) {
        // Only the exact size is accepted; any other size answers -1 and leaves the programs as
        // they were.
        if (byteCount != kProgramBytes) return -1;
        decodeProgram(bytes, programs_[currentProgram_]);
        publishGain();
        return 0;
    }
    if (byteCount != kProgramCount * kProgramBytes) return -1;
    // A bank load replaces both programs but keeps currentProgram_, then republishes that
    // program's gain.
    for (int i = 0; i < kProgramCount; ++i) decodeProgram(bytes + i * kProgramBytes, programs_[i]);
    publishGain();
    return 0;
}

bool GainTestEffect::copyEffectName(char* text) {
    copyText(text, "GainTest", kMaxEffectNameText);
    return true;
}

bool GainTestEffect::copyVendorName(char* text) {
    if (!text) return false;
    copyText(text, kVendorName, kMaxVendorText);
    return true;
}

bool GainTestEffect::copyProductName(char* text) {
    copyText(text, "GainTest Shell Check", kMaxVendorText);
    return true;
}

AbiWord GainTestEffect::vendorCall(int32_t index, AbiWord value, void*, float option) {
    // Every vendor call goes to the base's mouse-wheel forwarding with its index, value and
    // option, and the pointer is not passed on.
    return forwardMouseWheel(index, value, option);
}

}  // namespace plug

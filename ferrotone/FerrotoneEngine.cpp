/*
 * Runs the tape saturator's audio path. process cuts each host block into pieces for the tape
 * machine; each piece is sanitised, run through the machine, spread to the outputs and scaled by a
 * smoothed output gain. apply turns changed table values into machine settings and meter flags,
 * and updateMeters turns the peaks gathered by process into dB readings written back into the
 * table.
 */
#include "ferrotone/FerrotoneEngine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ferrotone/FerrotoneParameters.h"

namespace plug {

namespace {

// Far beyond any real signal (+60 dBFS); keeps the saturator's fourth power
// finite.
constexpr float kInputLimit = 1000.0f;

int limitChannels(int n) { return std::min(std::max(n, 0), FerrotoneEngine::kMaxChannels); }

float decibelsToGain(float db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// NaN and infinite samples become silence; finite ones are clamped to ±kInputLimit, so 5000
// becomes 1000.
float sanitise(float x) {
    if (!std::isfinite(x)) return 0.0f;
    return std::min(std::max(x, -kInputLimit), kInputLimit);
}

}  // namespace

// The ring has five slots, so the write leaves pos_ on the oldest value, which is returned. After
// pushes a, b, c, d, e, the fifth push returns a.
float FerrotoneEngine::MeterDelay::push(float value) {
    ring_[static_cast<std::size_t>(pos_)] = value;
    pos_ = (pos_ + 1) % static_cast<int>(ring_.size());
    return ring_[static_cast<std::size_t>(pos_)];
}

// modelChannels_ is at least one, so the machine always runs. modelOutput_ has a buffer for every
// output, so a mono model can be copied into the second output. The gain ramp lasts the machine's
// ramp time, rounded to whole frames and never shorter than one frame.
FerrotoneEngine::FerrotoneEngine(int inputs, int rate, int outputs, int blockSize)
    : inputs_(limitChannels(inputs)),
      outputs_(limitChannels(outputs)),
      modelChannels_(std::max(inputs_, 1)),
      machine_(modelChannels_, rate),
      inputCopy_(modelChannels_, kPieceLength),
      modelOutput_(std::max(modelChannels_, outputs_), kPieceLength),
      outputGain_(std::max(1, static_cast<int>(rate * TapeChannel::kRampSeconds + 0.5)), 1.0f),
      gainRamp_(1, kPieceLength) {}

void FerrotoneEngine::reset() {
    meterLeft_.fill(0.0f);
    meterRight_.fill(0.0f);
}

void FerrotoneEngine::suspendMeters() {
    meterLeft_.fill(kMeterFloor);
    meterRight_.fill(kMeterFloor);
    peakLeft_ = peakRight_ = kMeterFloor;
}

// Each flagged entry is taken once, which clears its flag, so a value is applied again only after
// it is set again. Example: a drive of 22 dB gives the model 10^(12/20), about 3.98; a tape speed
// of 30 gives setting 1, and 15 gives 0.
void FerrotoneEngine::apply(FerrotoneParameterTable& table) {
    if (table.changedCount() == 0) return;
    for (int i = 0; i < table.count(); ++i) {
        if (!table.isChanged(i)) continue;
        const float value = table.takeReal(i);
        switch (i) {
            case FerrotoneParam::kGainIn:
                inputGainDb_ = value;
                machine_.setInputGain(decibelsToGain(value));
                break;
            case FerrotoneParam::kGainOut:
                outputGain_.setTarget(decibelsToGain(value));
                break;
            case FerrotoneParam::kHighFrequencyAdjust:
                machine_.setHighFrequencyAdjust(value);
                break;
            case FerrotoneParam::kCharacteristics:
                machine_.setShape(value * 0.01f);
                break;
            case FerrotoneParam::kTapeSpeed:
                machine_.setSpeed(value >= 30.0f && value < 31.0f ? 1 : 0);
                break;
            case FerrotoneParam::kDrive:
                // The model's drive is relative to the 10 dB default.
                driveDb_ = value;
                machine_.setDrive(decibelsToGain(value - 10.0f));
                break;
            case FerrotoneParam::kLowFrequencyAdjust:
                lowFrequencyAdjustDb_ = value;
                break;
            case FerrotoneParam::kMeterInput:
                meterInput_ = std::fabs(value) >= 1.0f;
                break;
            case FerrotoneParam::kMeterOutput:
                meterOutput_ = std::fabs(value) >= 1.0f;
                break;
            case FerrotoneParam::kMeterTape:
                meterTape_ = std::fabs(value) >= 1.0f;
                break;
            default:
                break;
        }
    }
}

// A block of any length is cut into pieces: with pieces of L frames, 2L+5 frames run as L, L and
// 5.
void FerrotoneEngine::process(const float* const* inputs, float* const* outputs, int frames, bool accumulate) {
    for (int offset = 0; offset < frames; offset += kPieceLength)
        processPiece(inputs, outputs, offset, std::min(kPieceLength, frames - offset), accumulate);
}

void FerrotoneEngine::processPiece(const float* const* inputs, float* const* outputs, int offset, int n,
                                   bool accumulate) {
    float* const* copy = inputCopy_.channels();
    for (int c = 0; c < modelChannels_; ++c) {
        // Input channels beyond those the engine was built with, or a null input array, feed
        // zeros.
        const float* in = c < inputs_ && inputs ? inputs[c] : nullptr;
        if (in) {
            for (int i = 0; i < n; ++i) copy[c][i] = sanitise(in[offset + i]);
        } else {
            std::fill(copy[c], copy[c] + n, 0.0f);
        }
    }
    // The input and tape meters measure the sanitised input before the machine.
    if (meterTape_ || meterInput_) measurePeaks(copy, n);

    float* const* model = modelOutput_.channels();
    machine_.process(copy, model, n);
    // A mono input feeds every output.
    for (int c = modelChannels_; c < outputs_; ++c) std::copy(model[0], model[0] + n, model[c]);

    // The first piece starts at the applied output gain instead of ramping toward it.
    if (!ramping_) {
        outputGain_.reset(outputGain_.target());
        ramping_ = true;
    }
    // A moving gain is written out once and shared by every channel.
    const float* ramp = nullptr;
    if (outputGain_.isMoving()) {
        float* g = gainRamp_.channel(0);
        for (int i = 0; i < n; ++i) g[i] = outputGain_.next();
        ramp = g;
    }
    const float gain = outputGain_.current();
    for (int c = 0; c < outputs_; ++c) {
        float* out = outputs ? outputs[c] : nullptr;
        if (!out) continue;
        out += offset;
        const float* y = model[c];
        if (ramp) {
            if (accumulate) {
                for (int i = 0; i < n; ++i) out[i] += y[i] * ramp[i];
            } else {
                for (int i = 0; i < n; ++i) out[i] = y[i] * ramp[i];
            }
        } else if (accumulate) {
            for (int i = 0; i < n; ++i) out[i] += y[i] * gain;
        } else {
            for (int i = 0; i < n; ++i) out[i] = y[i] * gain;
        }
    }
    // The output meter reads the model output before the output gain.
    if (meterOutput_) measurePeaks(model, n);
}

// Peaks are held across calls as running maxima of the sample values, and updateMeters decays
// them. With one input, the right peak follows the left.
void FerrotoneEngine::measurePeaks(float* const* channels, int n) {
    if (inputs_ == 0) return;
    float peaks[kMaxChannels] = {0.0f, 0.0f};
    for (int c = 0; c < inputs_; ++c)
        for (int i = 0; i < n; ++i) peaks[c] = std::max(peaks[c], channels[c][i]);
    peakLeft_ = std::max(peakLeft_, peaks[0]);
    peakRight_ = inputs_ > 1 ? std::max(peakRight_, peaks[1]) : peakLeft_;
}

// The first enabled source wins: input, then tape, then output. With none enabled, the readings
// stay as they are. Example: a delayed peak of 0.5 on the input meter with 3 dB input gain reads
// 20·log10(0.5)+3, about −3.0 dB; the floor makes silence read −120 dB plus the offset.
void FerrotoneEngine::updateMeters(FerrotoneParameterTable& table) {
    float offsetDb;
    if (meterInput_) {
        offsetDb = inputGainDb_;
    } else if (meterTape_) {
        offsetDb = driveDb_ + inputGainDb_;
    } else if (meterOutput_) {
        offsetDb = 0.0f;
    } else {
        return;
    }
    // The delays hold zeros after a reset: the floor keeps the logarithm finite.
    const float left = std::max(meterLeft_.push(peakLeft_), kMeterFloor);
    const float right = std::max(meterRight_.push(peakRight_), kMeterFloor);
    table.setReal(FerrotoneParam::kMeterLeft, 20.0f * std::log10(left) + offsetDb);
    table.setReal(FerrotoneParam::kMeterRight, 20.0f * std::log10(right) + offsetDb);
    // Each call lowers the held peaks by a tenth, so 0.5 becomes 0.45 unless a louder piece
    // arrives.
    peakLeft_ *= 0.9f;
    peakRight_ *= 0.9f;
}

}  // namespace plug

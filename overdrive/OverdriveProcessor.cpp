#include "overdrive/OverdriveProcessor.h"

#include <algorithm>
#include <cmath>

#include "overdrive/OverdriveParameters.h"

namespace plug {

namespace {

// Small offset before the first stage: it makes the clipping asymmetric, which
// adds even harmonics. Single-precision value 0x3D591687.
constexpr float kBias = 0.053f;

// Peak widths, the single-precision values 0x40AA8F5C and 0x408A8F5C.
constexpr float kToneWidth = 5.33f;
constexpr float kMagicWidth = 4.33f;

constexpr float kDcKeep = 0.9997f;
constexpr float kDcTake = 0.0003f;

// 0.18 dB of drive per percent.
constexpr double kDriveDbPerPercent = 0.18;

int limitChannels(int n) { return n < 1 ? 1 : (n > 2 ? 2 : n); }

int limitChunk(int frames) {
    if (frames <= 0) return OverdriveProcessor::kDefaultChunkFrames;
    return std::min(frames, OverdriveProcessor::kMaxChunkFrames);
}

int limitRate(int hz) {
    return std::min(std::max(hz, OverdriveProcessor::kMinSampleRateHz), OverdriveProcessor::kMaxSampleRateHz);
}

float decibelsToGain(float db) { return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0)); }

}  // namespace

OverdriveProcessor::OverdriveProcessor(int inputChannels, int outputChannels, int sampleRateHz, int maxFrames)
    : sampleRateHz_(limitRate(sampleRateHz)),
      maxFrames_(limitChunk(maxFrames)),
      processedChannels_(1),
      layout_(Layout::Mono),
      dcBlocker_(2, kDcKeep, kDcTake),
      bass_(ToneFilter::Kind::LowShelf, 2, sampleRateHz_, 600.0, 0.0),
      mid_(ToneFilter::Kind::Peak, 2, sampleRateHz_, 1200.0, 0.0, kToneWidth),
      hi_(ToneFilter::Kind::HighShelf, 2, sampleRateHz_, 2500.0, 0.0),
      woodyCut_(ToneFilter::Kind::LowShelf, 2, sampleRateHz_, 500.0, -10.0),
      bluesyNotch_(ToneFilter::Kind::Peak, 2, sampleRateHz_, 500.0, -6.0, kToneWidth),
      fatBoost_(ToneFilter::Kind::Peak, 2, sampleRateHz_, 120.0, 6.0, kToneWidth),
      bodyCut_(ToneFilter::Kind::LowShelf, 2, sampleRateHz_, 400.0, -15.0),
      magicNotch_(ToneFilter::Kind::Peak, 2, sampleRateHz_, 1069.0, -8.6, kMagicWidth),
      speaker1_(ToneFilter::Kind::HighShelf, 2, sampleRateHz_, 4000.0, -15.0),
      speaker2_(ToneFilter::Kind::HighShelf, 2, sampleRateHz_, 4000.0, -15.0) {
    const int inputs = limitChannels(inputChannels);
    const int outputs = limitChannels(outputChannels == 0 ? inputs : outputChannels);
    if (inputs == 1) {
        layout_ = outputs == 1 ? Layout::Mono : Layout::MonoToStereo;
    } else {
        layout_ = outputs == 1 ? Layout::Mono : Layout::Stereo;
    }
    processedChannels_ = layout_ == Layout::Stereo ? 2 : 1;
    channels_[0] = work_[0];
    channels_[1] = work_[1];
}

float OverdriveProcessor::sanitise(int parameter, float value) { return sanitiseOverdriveParameter(parameter, value); }

void OverdriveProcessor::setBass(float gainDb) { bass_.setGain(sanitise(OverdriveParam::kBass, gainDb)); }

void OverdriveProcessor::setMid(float gainDb) { mid_.setGain(sanitise(OverdriveParam::kMid, gainDb)); }

void OverdriveProcessor::setHi(float gainDb) { hi_.setGain(sanitise(OverdriveParam::kHi, gainDb)); }

void OverdriveProcessor::setDrive(float percent) {
    const double driveDb = sanitise(OverdriveParam::kDrive, percent) * kDriveDbPerPercent;
    const float factor = static_cast<float>(std::pow(10.0, driveDb * 0.05));
    for (ShaperStage& s : stages_) s.setDrive(factor);
}

void OverdriveProcessor::setInput(float gainDb) { inputGain_ = decibelsToGain(sanitise(OverdriveParam::kInput, gainDb)); }

void OverdriveProcessor::setOutput(float gainDb) { outputGain_ = decibelsToGain(sanitise(OverdriveParam::kOutput, gainDb)); }

void OverdriveProcessor::setSpeaker(float on) { speaker_ = static_cast<int>(sanitise(OverdriveParam::kSpeaker, on)); }

// The style indexes the voicing tables, so it is limited before truncation.
void OverdriveProcessor::setStyle(float style) { style_ = static_cast<int>(sanitise(OverdriveParam::kStyle, style)); }

void OverdriveProcessor::filter(ToneFilter& f, int frames) {
    for (int c = 0; c < processedChannels_; ++c) f.process(channels_[c], frames, c);
}

void OverdriveProcessor::shape(ShaperStage& s, int frames) { s.process(channels_, processedChannels_, frames); }

void OverdriveProcessor::process(const float* const* inputs, float* const* outputs, int frames, bool accumulate) {
    frames = std::min(frames, maxFrames_);
    for (int offset = 0; offset < frames; offset += kSubBlockFrames) {
        processSubBlock(inputs, outputs, offset, std::min(kSubBlockFrames, frames - offset), accumulate);
    }
}

void OverdriveProcessor::processSubBlock(const float* const* inputs, float* const* outputs, int offset, int frames,
                                         bool accumulate) {
    for (int c = 0; c < processedChannels_; ++c) {
        const float* in = inputs[c] + offset;
        float* work = channels_[c];
        for (int i = 0; i < frames; ++i) work[i] = inputGain_ * in[i] + kBias;
    }

    shape(stages_[0], frames);
    dcBlocker_.process(channels_, processedChannels_, frames);
    filter(bass_, frames);
    filter(mid_, frames);
    filter(hi_, frames);
    if (style_ == kStyleWoody) filter(woodyCut_, frames);
    if (style_ == kStyleBluesy) filter(bluesyNotch_, frames);
    if (style_ >= kStyleChordy) shape(stages_[1], frames);
    if (style_ == kStyleFat) filter(fatBoost_, frames);
    if (style_ >= kStyleMagic) shape(stages_[2], frames);
    if (style_ != kStyleFat) filter(bodyCut_, frames);
    if (style_ == kStyleMagic) filter(magicNotch_, frames);
    if (speaker_ != 0) {
        filter(speaker1_, frames);
        filter(speaker2_, frames);
    }

    const int outputCount = outputChannels();
    for (int o = 0; o < outputCount; ++o) {
        const float* work = channels_[layout_ == Layout::MonoToStereo ? 0 : o];
        float* out = outputs[o] + offset;
        const float gain = outputGain_;
        if (accumulate) {
            for (int i = 0; i < frames; ++i) out[i] += gain * work[i];
        } else {
            for (int i = 0; i < frames; ++i) out[i] = gain * work[i];
        }
    }
}

}  // namespace plug

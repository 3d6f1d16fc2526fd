/*
 * Runs the overdrive chain over a chunk in pieces of kSubBlockFrames. process cuts the chunk to
 * the built maximum and hands each piece to processSubBlock. That step puts input gain and bias
 * into the work buffers, clips, strips the first stage's average, runs the tone stack and the
 * style's filters and stages, closes with a sub-audio filter, and writes the output gain into the
 * host buffers. Setters sanitise their values and either jump (before the first processed frame)
 * or glide (after). Style and speaker changes reset only the filters they bring into use, and
 * copyStateFrom hands settings, glides and histories to a twin built alike.
 */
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

// Per-sample weights of the first stage's blocker: they sum to 1 and, unlike the output blocker's,
// do not change with the sample rate.
constexpr float kDcKeep = 0.9997f;
constexpr float kDcTake = 0.0003f;

// 0.18 dB of drive per percent.
constexpr double kDriveDbPerPercent = 0.18;

// Channel counts are held to 1..2: 0 or negative gives 1, and 3 or more gives 2.
int limitChannels(int n) { return n < 1 ? 1 : (n > 2 ? 2 : n); }

// A chunk length of 0 or less gives kDefaultChunkFrames (1024); longer ones are cut to
// kMaxChunkFrames, so 10000 gives 8192.
int limitChunk(int frames) {
    if (frames <= 0) return OverdriveProcessor::kDefaultChunkFrames;
    return std::min(frames, OverdriveProcessor::kMaxChunkFrames);
}

// Every filter design below gets a rate within kMinSampleRateHz..kMaxSampleRateHz, so never less
// than 1000 Hz.
int limitRate(int hz) {
    return std::min(std::max(hz, OverdriveProcessor::kMinSampleRateHz), OverdriveProcessor::kMaxSampleRateHz);
}

// Ramp length in frames, at least 1: at 48000 Hz, 0.005 s gives 240 frames.
int gainRampFrames(int sampleRateHz) {
    return std::max(1, static_cast<int>(std::lround(sampleRateHz * OverdriveProcessor::kGainRampSeconds)));
}

// The one-pole average follows the signal with this weight per sample.
float outputDcTake(int sampleRateHz) {
    // expm1 keeps the small weight precise: at 48000 Hz, 2π·2/48000 ≈ 2.618e-4 gives a weight of
    // about 2.6176e-4, and the keep factor is 1 minus that, so the two sum to 1.
    return static_cast<float>(-std::expm1(-2.0 * 3.14159265358979323846 * OverdriveProcessor::kOutputDcCornerHz /
                                          sampleRateHz));
}

// Second-order Butterworth high-pass by the bilinear transform, {b0, b1, b2}
// and {a1, a2}.
void designSubsonic(int sampleRateHz, double numerator[3], double denominator[2]) {
    // k is the prewarped corner: at 48000 Hz, tan(π·18/48000) ≈ 0.001178.
    const double k = std::tan(3.14159265358979323846 * OverdriveProcessor::kSubsonicCornerHz / sampleRateHz);
    // Every coefficient is divided by the leading denominator term, so the section's own a0 is 1
    // and only a1 and a2 are handed over.
    const double n = 1.0 / (1.0 + std::sqrt(2.0) * k + k * k);
    // b0 + b1 + b2 = n − 2n + n = 0, so the gain at DC is exactly zero.
    numerator[0] = n;
    numerator[1] = -2.0 * n;
    numerator[2] = n;
    denominator[0] = 2.0 * (k * k - 1.0) * n;
    denominator[1] = (1.0 - std::sqrt(2.0) * k + k * k) * n;
}

// Computed in double: 0 dB gives exactly 1, and 6 dB gives about 1.995.
float decibelsToGain(float db) { return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0)); }

}  // namespace

// Rate and chunk length are limited in the initialisers, before any filter, blocker or ramp is
// designed from sampleRateHz_. Every filter and blocker is built for two channels whatever the
// layout.
OverdriveProcessor::OverdriveProcessor(int inputChannels, int outputChannels, int sampleRateHz, int maxFrames)
    : sampleRateHz_(limitRate(sampleRateHz)),
      maxFrames_(limitChunk(maxFrames)),
      processedChannels_(1),
      layout_(Layout::Mono),
      inputGain_(gainRampFrames(sampleRateHz_), 1.0f),
      outputGain_(gainRampFrames(sampleRateHz_), 1.0f),
      dcBlocker_(2, kDcKeep, kDcTake),
      outputDcBlocker_(2, 1.0f - outputDcTake(sampleRateHz_), outputDcTake(sampleRateHz_)),
      subsonicFilter_(2),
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
    // An output count of 0 follows the input count; both are then held to 1..2.
    const int outputs = limitChannels(outputChannels == 0 ? inputs : outputChannels);
    // One input feeds one output, or both outputs with the same channel. Two inputs into one
    // output fall back to Mono, processing only the first input.
    if (inputs == 1) {
        layout_ = outputs == 1 ? Layout::Mono : Layout::MonoToStereo;
    } else {
        layout_ = outputs == 1 ? Layout::Mono : Layout::Stereo;
    }
    // Only Stereo runs two channels through the chain; MonoToStereo processes one and copies it at
    // the output.
    processedChannels_ = layout_ == Layout::Stereo ? 2 : 1;
    double numerator[3], denominator[2];
    designSubsonic(sampleRateHz_, numerator, denominator);
    subsonicFilter_.setNumerator(numerator[0], numerator[1], numerator[2]);
    subsonicFilter_.setDenominator(denominator[0], denominator[1]);
    // At 48000 Hz the silence drop is 48 frames; at 44100 Hz, 44.1 rounds to 44.
    silenceDropFrames_ = std::max(1, static_cast<int>(std::lround(sampleRateHz_ * kSilenceDropSeconds)));
    // toneGains_ advance once per piece in glideToneGains, so their ramp length is counted in
    // pieces: 240 / 16 = 15 at 48000 Hz, and at least 1 at low rates such as 1000 Hz (5 frames).
    const int tonePieces = std::max(1, gainRampFrames(sampleRateHz_) / kSubBlockFrames);
    for (LinearSmoother& g : toneGains_) g.configure(tonePieces, 0.0f);
    // channels_ point into this instance's own work buffers, and copyStateFrom leaves them
    // pointing there.
    channels_[0] = work_[0];
    channels_[1] = work_[1];
}

float OverdriveProcessor::sanitise(int parameter, float value) { return sanitiseOverdriveParameter(parameter, value); }

// Before the first processed frame, the new gain reaches smoother and filter at once. Afterwards
// only the target moves, and glideToneGains carries the filter there piece by piece.
void OverdriveProcessor::setToneGain(int tone, float gainDb) {
    ToneFilter* const filters[3] = {&bass_, &mid_, &hi_};
    LinearSmoother& g = toneGains_[tone];
    if (started_) {
        g.setTarget(gainDb);
    } else {
        g.reset(gainDb);
        filters[tone]->setGain(gainDb);
    }
}

// Smoothers at rest are skipped, so a settled filter keeps its coefficients without a redesign on
// every piece.
void OverdriveProcessor::glideToneGains(int frames) {
    ToneFilter* const filters[3] = {&bass_, &mid_, &hi_};
    for (int t = 0; t < 3; ++t) {
        if (toneGains_[t].isMoving()) filters[t]->glideToGain(toneGains_[t].next(), frames);
    }
}

void OverdriveProcessor::setBass(float gainDb) { setToneGain(0, sanitise(OverdriveParam::kBass, gainDb)); }

void OverdriveProcessor::setMid(float gainDb) { setToneGain(1, sanitise(OverdriveParam::kMid, gainDb)); }

void OverdriveProcessor::setHi(float gainDb) { setToneGain(2, sanitise(OverdriveParam::kHi, gainDb)); }

// Percent becomes decibels at 0.18 dB each, then a linear factor: 50 percent, if in range, gives 9
// dB and 10^0.45 ≈ 2.818. All three stages get the same factor.
void OverdriveProcessor::setDrive(float percent) {
    const double driveDb = sanitise(OverdriveParam::kDrive, percent) * kDriveDbPerPercent;
    const float factor = static_cast<float>(std::pow(10.0, driveDb * 0.05));
    for (ShaperStage& s : stages_) s.setDrive(factor);
}

// Jumps before processing starts and glides after, as the tone gains do.
void OverdriveProcessor::setGain(LinearSmoother& gain, float value) {
    if (started_) {
        gain.setTarget(value);
    } else {
        gain.reset(value);
    }
}

void OverdriveProcessor::setInput(float gainDb) {
    setGain(inputGain_, decibelsToGain(sanitise(OverdriveParam::kInput, gainDb)));
}

void OverdriveProcessor::setOutput(float gainDb) {
    setGain(outputGain_, decibelsToGain(sanitise(OverdriveParam::kOutput, gainDb)));
}

// The cast truncates the sanitised value. The current style is passed as the old one, so only the
// speaker switch can restart filters here.
void OverdriveProcessor::setSpeaker(float on) {
    const int old = speaker_;
    speaker_ = static_cast<int>(sanitise(OverdriveParam::kSpeaker, on));
    restartFiltersComingIntoUse(style_, old);
}

// The style indexes the voicing tables, so it is limited before truncation.
void OverdriveProcessor::setStyle(float style) {
    const int old = style_;
    style_ = static_cast<int>(sanitise(OverdriveParam::kStyle, style));
    // Passing the current speaker setting as the old one limits the restart to style and end
    // filters.
    restartFiltersComingIntoUse(old, speaker_);
}

// Each predicate matches the condition that runs that filter in processSubBlock, so a filter is
// reset only when the new setting runs it and the old one did not. Example: Fat to Woody resets
// woodyCut_ and bodyCut_, which Fat skips; Woody to Bluesy resets only bluesyNotch_.
void OverdriveProcessor::restartFiltersComingIntoUse(int oldStyle, int oldSpeaker) {
    struct Use {
        ToneFilter* filter;
        bool (*used)(int style);
    };
    const Use uses[] = {
        {&woodyCut_, [](int s) { return s == kStyleWoody; }},
        {&bluesyNotch_, [](int s) { return s == kStyleBluesy; }},
        {&fatBoost_, [](int s) { return s == kStyleFat; }},
        {&bodyCut_, [](int s) { return s != kStyleFat; }},
        {&magicNotch_, [](int s) { return s == kStyleMagic; }},
    };
    for (const Use& u : uses) {
        if (u.used(style_) && !u.used(oldStyle)) u.filter->reset();
    }
    // Warm ends with outputDcBlocker_ and the other styles with subsonicFilter_. Crossing that
    // line resets both, so whichever one takes over starts at rest.
    if ((style_ == kStyleWarm) != (oldStyle == kStyleWarm)) {
        outputDcBlocker_.reset();
        subsonicFilter_.reset();
    }
    // Turning the speaker off keeps its histories; only turning it on clears them.
    if (speaker_ != 0 && oldSpeaker == 0) {
        speaker1_.reset();
        speaker2_.reset();
    }
}

// A copy from itself, or from a processor built for another channel count, chunk length or rate,
// is refused and leaves this one unchanged.
void OverdriveProcessor::copyStateFrom(const OverdriveProcessor& other) {
    if (&other == this || other.processedChannels_ != processedChannels_ || other.maxFrames_ != maxFrames_ ||
        other.sampleRateHz_ != sampleRateHz_) {
        return;
    }
    // silenceDropFrames_ follows from the rate, which already matches, so it is not copied. The
    // work buffers are rewritten from the inputs at the start of every piece before they are read.
    layout_ = other.layout_;
    speaker_ = other.speaker_;
    style_ = other.style_;
    started_ = other.started_;
    inputGain_ = other.inputGain_;
    outputGain_ = other.outputGain_;
    for (int s = 0; s < 3; ++s) stages_[s] = other.stages_[s];
    dcBlocker_ = other.dcBlocker_;
    silentFrames_ = other.silentFrames_;
    outputDcBlocker_ = other.outputDcBlocker_;
    subsonicFilter_ = other.subsonicFilter_;
    // Both arrays list the filters in the same order, pairing each filter with its twin.
    ToneFilter* const mine[] = {&bass_, &mid_, &hi_, &woodyCut_, &bluesyNotch_, &fatBoost_, &bodyCut_, &magicNotch_,
                                &speaker1_, &speaker2_};
    const ToneFilter* const theirs[] = {&other.bass_, &other.mid_, &other.hi_, &other.woodyCut_,
                                        &other.bluesyNotch_, &other.fatBoost_, &other.bodyCut_, &other.magicNotch_,
                                        &other.speaker1_, &other.speaker2_};
    for (std::size_t f = 0; f < sizeof mine / sizeof mine[0]; ++f) *mine[f] = *theirs[f];
    for (int t = 0; t < 3; ++t) toneGains_[t] = other.toneGains_[t];
}

// Smoothers jump to their targets, and each tone filter is designed at its target gain before
// finishGlide is called on it.
void OverdriveProcessor::settle() {
    inputGain_.reset(inputGain_.target());
    outputGain_.reset(outputGain_.target());
    for (ShaperStage& s : stages_) s.settle();
    ToneFilter* const filters[3] = {&bass_, &mid_, &hi_};
    for (int t = 0; t < 3; ++t) {
        toneGains_[t].reset(toneGains_[t].target());
        filters[t]->setGain(toneGains_[t].target());
        filters[t]->finishGlide();
    }
}

// A stereo chain runs both channels together through processPair. A mono chain passes channel
// index 0, so the filter keeps that channel's history.
void OverdriveProcessor::filter(ToneFilter& f, int frames) {
    if (processedChannels_ == 2) {
        f.processPair(channels_[0], channels_[1], frames);
        return;
    }
    for (int c = 0; c < processedChannels_; ++c) f.process(channels_[c], frames, c);
}

void OverdriveProcessor::shape(ShaperStage& s, int frames) { s.process(channels_, processedChannels_, frames); }

// started_ is set only by a call with frames to process, so setters called before that take effect
// at once. A chunk of 100 frames runs as six pieces of 16 and one of 4, and a negative count runs
// none.
void OverdriveProcessor::process(const float* const* inputs, float* const* outputs, int frames, bool accumulate) {
    frames = std::min(frames, maxFrames_);
    if (frames > 0) started_ = true;
    for (int offset = 0; offset < frames; offset += kSubBlockFrames) {
        processSubBlock(inputs, outputs, offset, std::min(kSubBlockFrames, frames - offset), accumulate);
    }
}

// While the input is digital silence the first stage puts out exactly 0, so
// its blocker has no average left to remove: the average a note left behind
// is dropped once the input has been silent for kSilenceDropSeconds, instead
// of being released as an offset that the later stages would clip into a
// sub-audio thump. Counted in frames across calls, so it does not depend on
// the block size.
void OverdriveProcessor::blockFirstStageAverage(const float* const* inputs, int offset, int frames) {
    // A frame counts as silent only if every processed channel reads exactly 0.0 there.
    const auto silentAt = [&](int i) {
        for (int c = 0; c < processedChannels_; ++c) {
            if (inputs[c][offset + i] != 0.0f) return false;
        }
        return true;
    };
    int drop = -1;
    // The common case while playing, sound before and at the end of the
    // piece: a run of silence inside it is shorter than the drop, and none
    // carries over, so the count stays 0.
    if (!(silenceDropFrames_ >= kSubBlockFrames && silentFrames_ == 0 && !silentAt(frames - 1))) {
        // The count is capped one past the drop, so a long silence reaches silenceDropFrames_
        // exactly once: with a drop of 48 it goes 47, then 48 (drop is set at that frame), then
        // stays at 49.
        for (int i = 0; i < frames; ++i) {
            silentFrames_ = silentAt(i) ? std::min(silentFrames_ + 1, silenceDropFrames_ + 1) : 0;
            if (silentFrames_ == silenceDropFrames_) drop = i;
        }
    }
    if (drop < 0) {
        dcBlocker_.process(channels_, processedChannels_, frames);
        return;
    }
    // The blocker runs up to the frame where silence reaches the drop, forgets its average there,
    // and runs on from that frame, so each frame is filtered once.
    dcBlocker_.process(channels_, processedChannels_, drop);
    dcBlocker_.reset();
    float* rest[2] = {channels_[0] + drop, channels_[1] + drop};
    dcBlocker_.process(rest, processedChannels_, frames - drop);
}

// Stages by style: Warm clips once, Chordy twice, and Magic, Fat, Woody and Bluesy three times.
// Fat's boost sits between stages two and three, and bodyCut_ follows stage three in every style
// but Fat. The first stage's blocker and the tone glide always run before the tone stack.
void OverdriveProcessor::processSubBlock(const float* const* inputs, float* const* outputs, int offset, int frames,
                                         bool accumulate) {
    // Both channels of a frame get the same gain while a ramp runs.
    float ramp[kSubBlockFrames];
    if (inputGain_.isMoving()) {
        for (int i = 0; i < frames; ++i) ramp[i] = inputGain_.next();
        for (int c = 0; c < processedChannels_; ++c) {
            const float* in = inputs[c] + offset;
            float* work = channels_[c];
            // The bias is added after the gain, so it stays fixed however the input gain moves.
            for (int i = 0; i < frames; ++i) work[i] = ramp[i] * in[i] + kBias;
        }
    } else {
        const float gain = inputGain_.current();
        for (int c = 0; c < processedChannels_; ++c) {
            const float* in = inputs[c] + offset;
            float* work = channels_[c];
            for (int i = 0; i < frames; ++i) work[i] = gain * in[i] + kBias;
        }
    }

    // processCentred takes out what the clip makes of the bias alone, so the blocker after it only
    // has the average that the notes leave.
    stages_[0].processCentred(channels_, processedChannels_, frames, kBias);
    blockFirstStageAverage(inputs, offset, frames);
    // Tone gains take one step here, before the tone filters run on this piece.
    glideToneGains(frames);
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
    // The later stages clip a signal whose average follows the notes (the
    // first stage's asymmetry, and the first blocker releasing its average
    // after a loud note); what that leaves below the audio band goes here.
    if (style_ == kStyleWarm) {
        outputDcBlocker_.process(channels_, processedChannels_, frames);
    } else if (processedChannels_ == 2) {
        // The subsonic filter works in place, reading from and writing to the same buffers.
        subsonicFilter_.processPair(channels_[0], channels_[0], channels_[1], channels_[1], frames);
    } else {
        subsonicFilter_.process(channels_[0], channels_[0], frames, 0);
    }

    // The output ramp reuses ramp[], which the input stage has already consumed.
    const bool rampOutput = outputGain_.isMoving();
    if (rampOutput) {
        for (int i = 0; i < frames; ++i) ramp[i] = outputGain_.next();
    }
    const int outputCount = outputChannels();
    for (int o = 0; o < outputCount; ++o) {
        // MonoToStereo writes processed channel 0 to both outputs; otherwise each output takes its
        // own channel.
        const float* work = channels_[layout_ == Layout::MonoToStereo ? 0 : o];
        float* out = outputs[o] + offset;
        if (rampOutput) {
            // accumulate adds into the host buffers instead of overwriting them.
            if (accumulate) {
                for (int i = 0; i < frames; ++i) out[i] += ramp[i] * work[i];
            } else {
                for (int i = 0; i < frames; ++i) out[i] = ramp[i] * work[i];
            }
            continue;
        }
        const float gain = outputGain_.current();
        if (accumulate) {
            for (int i = 0; i < frames; ++i) out[i] += gain * work[i];
        } else {
            for (int i = 0; i < frames; ++i) out[i] = gain * work[i];
        }
    }
}

}  // namespace plug

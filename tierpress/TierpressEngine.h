// The multiband compressor's audio engine: fixed blocks of N frames through
// the compressor bank, master gain, optional soft limiter and a latency delay
// that keeps the total latency at its maximum whatever the band count and
// compressor type. Takes changed values from the parameter table.
//
// Threads: process, applyFromAudio and updateMeter run on the audio thread;
// everything else on the parameter (UI) thread. A change of band count or
// compressor type builds a new signal path (bank and latency delay) on the
// parameter thread and offers it; the audio thread runs it beside the old
// one until its pipeline holds only audio it has heard, crossfades from the
// old path to the new one, and hands the old one back; the parameter thread
// frees it on its next call. Nothing is allocated or freed on the audio
// thread, and the output never gaps.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/LatencyDelay.h"
#include "dsp/LinearSmoother.h"
#include "dsp/ParameterTable.h"
#include "dsp/SoftLimiter.h"
#include "tierpress/BlockAdapter.h"
#include "tierpress/CompressorBank.h"
#include "tierpress/CurveTable.h"
#include "tierpress/MeterSmoothing.h"
#include "tierpress/TierpressParameters.h"

namespace plug {

class TierpressEngine : public BlockAdapter {
public:
    static constexpr int kMaxOrder = 4;
    static constexpr int kInitialBands = 3;
    // A new path runs unheard for the engine's maximum latency (until its
    // delays hold only audio it has processed) plus this warm-up, in which
    // its filters settle and its compressors, which start at unit gain, reach
    // the gain the old ones hold (a 100 ms release needs about this long);
    // it is then faded in over kCrossfadeSeconds with a raised-cosine curve.
    static constexpr double kWarmUpSeconds = 0.2;
    static constexpr double kCrossfadeSeconds = 0.01;

    // The block length N the engine works in at a rate, whatever the host's
    // blocks are: the power of two nearest 512 * rate / 44100 (512 frames at
    // 44.1 and 48 kHz, 1024 at 88.2 and 96 kHz), limited to 16..16384; where
    // that would last more than 14.5 ms (640 * rate / 44100 frames), those
    // 14.5 ms down to a multiple of 16 (464 frames at 32 kHz), so that the
    // latency stays below 60 ms at every rate from 22.05 kHz up. The
    // crossover and the compressors then see the same blocks at every host
    // block size, so the output and the latency (which includes N) depend on
    // the rate alone.
    static int internalBlockSize(int rate);

    // The crossover splits' tail T, the largest part of the latency: the
    // backward pass of each block rings on this long into the past, so a
    // split at 60 Hz (the lowest border of the factory programs) rings out
    // to about -90 dB, and block edges leave the output within -80 dB of what
    // one endless block would give. The splits run side by side, so T counts
    // once whatever the band count. It does not depend on N, so engines
    // with other blocks time their compressors alike.
    static constexpr double kSplitTailSeconds = 0.041;
    static int splitTailSize(int rate);

    // Channel counts limited to 1..2, the rate to at least 1 Hz. The effect
    // builds its engine with internalBlockSize(rate); tests may use others.
    TierpressEngine(int blockSize, int inputs, int rate, int outputs);
    ~TierpressEngine() override;

    // Parameter thread. Both finish a running hand-over at once.
    void resume();
    void suspend();
    // Applies every changed value, the band count and type included, at once;
    // the audio thread passes its input through meanwhile, so this is for an
    // engine that is not playing (being set up, or in a test).
    void apply(ParameterTable& table);
    // Acts for the band-count and type indices: when either value differs
    // from the layout last asked for, builds a path for the new layout and
    // offers it to the audio thread, which crossfades to it (or takes it at
    // once when it has not played since the last resume). Answers true when
    // it built one. Also frees paths the audio thread has handed back.
    // `layoutMoved` (a program load that moves the borders or the curves)
    // builds one for the same band count and type too, so those are
    // crossfaded to as well.
    bool rebuildIfBandsChanged(ParameterTable& table, int32_t index, bool layoutMoved = false);

    // Audio thread. Any frame count: calls longer than N go in pieces.
    void process(const float* const* inputs, float* const* outputs, int frames, bool accumulate);
    // Applies changed values unless a rebuild is running; band-count and
    // type changes are left marked for the parameter thread.
    void applyFromAudio(ParameterTable& table);
    void updateMeter(ParameterTable& table);

    // Total latency in frames: maximum bank latency (2 (L - 1) + T) + N.
    int latency() const { return maxLatency_ + blockSize(); }
    // The layout last asked for (parameter thread).
    int bandCount() const { return requestedBands_; }
    int type() const { return requestedType_; }
    int activeBand() const { return activeBand_; }
    bool soloOn() const { return solo_; }
    bool limiterOn() const { return limiter_; }
    // The master gain the output is heading for (linear).
    float masterGain() const { return masterGain_.target(); }
    int rate() const { return rate_; }
    bool isRebuilding() const { return rebuildCounter_.load(std::memory_order_acquire) != 0; }
    // Test access (parameter thread, no processing running): the bank that
    // is heard, and whether a hand-over is offered or running.
    const CompressorBank& bank() const { return active_->bank; }
    bool handOverPending() const {
        return incoming_ != nullptr || offered_.load(std::memory_order_acquire) != nullptr;
    }

protected:
    void processBlock(float* const* inputs, float* const* outputs) override;

private:
    // One signal path: a bank and the delay that pads its latency to the
    // engine's maximum, so that every path's output lines up.
    struct Path {
        // A negative maximum latency takes the bank's own (the first path).
        Path(int rate, int channels, int blockSize, int tailSize, int bands, int type, int maxLatency);
        CompressorBank bank;
        LatencyDelay delay;
    };
    static constexpr int kReturnSlots = 2;

    // Audio thread: announce a block; false (and nothing announced) while a
    // rebuild runs.
    bool enterAudio();
    void leaveAudio();
    // Parameter thread: make the audio thread pass audio through and wait
    // for its running block to finish.
    void raiseRebuild();
    void lowerRebuild();
    // Parameter thread, audio held off: the offered or incoming path becomes
    // the active one at once.
    void finishHandOver();
    // Parameter thread: frees the paths the audio thread handed back.
    void freeReturnedPaths();
    // Audio thread: puts a path into a free return slot (false when none).
    bool returnPath(Path* path);
    bool hasFreeReturnSlot() const;
    // Audio thread: takes an offered path when no hand-over runs.
    void takeOfferedPath();
    void runPath(Path& path, float* const* inputs, float* const* outputs);
    void crossfade(float* const* outputs);

    void applyLocked(ParameterTable& table);
    // Gives a path every current setting.
    void configure(Path& path);
    void loadCurves(CompressorBank& bank);

    int rate_;
    int tailSize_;
    int requestedBands_ = kInitialBands;
    int requestedType_ = 0;
    int activeBand_ = 1;
    bool solo_ = false;
    bool limiter_ = false;
    float bandGainsDb_[TierpressParam::kMaxBands] = {};
    double bordersHz_[TierpressParam::kMaxBands - 1] = {};  // 0: never set, the bank's default
    std::vector<float> scratch_;          // outputCount() x N for the accumulating entry
    std::vector<float*> scratchPointers_;
    std::vector<float> handOverStorage_;  // inputCount() x N: the incoming path's block
    std::vector<float*> handOverPointers_;
    std::vector<float> fadeCurve_;        // the incoming path's share over the crossfade
    uint8_t curves_[TierpressCurveLayout::kBlockBytes] = {};
    uint8_t incomingCurves_[TierpressCurveLayout::kBlockBytes] = {};  // a copy not yet known whole
    CurveTable curveTable_;
    int maxLatency_;
    int unheardFrames_;  // frames a new path runs before its crossfade starts

    // The path that is heard; owned by the audio thread while it plays (by
    // the parameter thread while the rebuild counter holds it off).
    Path* active_ = nullptr;
    // The path being faded in, and how many frames it has run.
    Path* incoming_ = nullptr;
    int handOverFrames_ = 0;
    // Parameter thread -> audio thread: a built path for the latest layout.
    std::atomic<Path*> offered_{nullptr};
    // Audio thread -> parameter thread: paths no longer heard, to be freed.
    std::atomic<Path*> returned_[kReturnSlots] = {};

    ValueDelay meterDelay_;
    SlewLimiter meterSlew_;
    SoftLimiter limiterStage_;
    // Ramps over the bank's gain ramp time; jumps while `fresh_`.
    LinearSmoother masterGain_;
    // The limited output's share, 0 or 1 at rest: a switched limiter is
    // crossfaded over kCrossfadeSeconds, as a hard switch clicks wherever
    // the signal is above its knee. Jumps while `fresh_`.
    LinearSmoother limiterMix_;
    // True from creation or a resume until the first block: nothing has been
    // heard yet, so settings and a new path take effect at once.
    bool fresh_ = true;

    // Nonzero while the parameter thread resets the engine or applies
    // settings itself; the audio thread then passes audio through.
    std::atomic<uint16_t> rebuildCounter_{0};
    // Set by the audio thread while it uses the paths.
    std::atomic<bool> blockInProgress_{false};
    std::atomic<bool> meterEnabled_{false};
};

}  // namespace plug

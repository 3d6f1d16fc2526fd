// The multiband compressor's audio engine: fixed blocks of N frames through
// the compressor bank, master gain, optional soft limiter and a latency delay
// that keeps the total latency at its maximum whatever the band count and
// compressor type. Takes changed values from the parameter table.
//
// Threads: process, applyFromAudio and updateMeter run on the audio thread;
// everything else on the parameter (UI) thread. A band-count change builds a
// new bank on the parameter thread; the audio thread passes its input through
// while the rebuild counter is raised, and the old bank is destroyed only
// after the block that was using it has finished.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/LinearSmoother.h"
#include "dsp/ParameterTable.h"
#include "tierpress/BlockAdapter.h"
#include "tierpress/CompressorBank.h"
#include "tierpress/CurveTable.h"
#include "dsp/LatencyDelay.h"
#include "tierpress/MeterSmoothing.h"
#include "dsp/SoftLimiter.h"
#include "tierpress/TierpressParameters.h"

namespace plug {

class TierpressEngine : public BlockAdapter {
public:
    static constexpr int kMaxOrder = 4;
    static constexpr int kInitialBands = 3;

    // The block length N the engine works in at a rate, whatever the host's
    // blocks are: 512 frames at 44.1 and 48 kHz, scaled with the rate to the
    // power of two nearest 512 * rate / 44100 (1024 at 88.2 and 96 kHz, 128
    // at 8 kHz), limited to 16..16384. The crossover and the compressors
    // then see the same blocks at every host block size, so the output and
    // the latency (which includes N) depend on the rate alone.
    static int internalBlockSize(int rate);

    // Channel counts limited to 1..2, the rate to at least 1 Hz. The effect
    // builds its engine with internalBlockSize(rate); tests may use others.
    TierpressEngine(int blockSize, int inputs, int rate, int outputs);
    ~TierpressEngine() override;

    // Parameter thread.
    void resume();
    void suspend();
    // Applies every changed value; a changed band count rebuilds the bank.
    void apply(ParameterTable& table);
    // Acts for the band-count index only: rebuilds the bank when the count
    // changed. Answers true when it rebuilt.
    bool rebuildIfBandsChanged(ParameterTable& table, int32_t index);

    // Audio thread. Any frame count: calls longer than N go in pieces.
    void process(const float* const* inputs, float* const* outputs, int frames, bool accumulate);
    // Applies changed values unless a rebuild is running; a band-count change
    // is left marked for the parameter thread.
    void applyFromAudio(ParameterTable& table);
    void updateMeter(ParameterTable& table);

    // Total latency in frames: maximum bank latency + N.
    int latency() const { return maxLatency_ + blockSize(); }
    int bandCount() const { return bands_; }
    int type() const { return type_; }
    int activeBand() const { return activeBand_; }
    bool soloOn() const { return solo_; }
    bool limiterOn() const { return limiter_; }
    // The master gain the output is heading for (linear).
    float masterGain() const { return masterGain_.target(); }
    int rate() const { return rate_; }
    bool isRebuilding() const { return rebuildCounter_.load(std::memory_order_acquire) != 0; }
    // Test access to the bank (parameter thread, no processing running).
    const CompressorBank& bank() const { return *bank_; }
    const LatencyDelay& latencyDelay() const { return delay_; }

protected:
    void processBlock(float* const* inputs, float* const* outputs) override;

private:
    // Audio thread: announce a block; false (and nothing announced) while a
    // rebuild runs.
    bool enterAudio();
    void leaveAudio();
    // Parameter thread: make the audio thread pass audio through and wait
    // for its running block to finish.
    void raiseRebuild();
    void lowerRebuild();
    void applyLocked(ParameterTable& table);
    void loadCurves();
    void alignLatency();

    int rate_;
    int bands_ = kInitialBands;
    int activeBand_ = 1;
    bool solo_ = false;
    int type_ = 0;
    bool limiter_ = false;
    // Ramps over the bank's gain ramp time; jumps while `fresh_`.
    LinearSmoother masterGain_;
    // True from creation or a resume until the first block: nothing has been
    // heard yet, so settings take effect at once.
    bool fresh_ = true;
    std::vector<float> scratch_;          // outputCount() x N for the accumulating entry
    std::vector<float*> scratchPointers_;
    uint8_t curves_[TierpressCurveLayout::kBlockBytes] = {};
    CurveTable curveTable_;
    std::unique_ptr<CompressorBank> bank_;
    int maxLatency_;
    LatencyDelay delay_;
    ValueDelay meterDelay_;
    SlewLimiter meterSlew_;
    SoftLimiter limiterStage_;

    // Nonzero while the parameter thread replaces the bank or changes
    // settings; the audio thread then passes audio through.
    std::atomic<uint16_t> rebuildCounter_{0};
    // Set by the audio thread while it uses the bank.
    std::atomic<bool> blockInProgress_{false};
    std::atomic<bool> meterEnabled_{false};
};

}  // namespace plug

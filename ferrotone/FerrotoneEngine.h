// The audio engine of the tape saturator: cuts host blocks into pieces for the
// tape machine, applies the input and output gains, measures the peak levels
// for the meters and turns changed parameters into machine settings.
#pragma once

#include <array>

#include "ferrotone/ChannelBuffers.h"
#include "ferrotone/FerrotoneParameterTable.h"
#include "ferrotone/TapeMachine.h"
#include "dsp/LinearSmoother.h"

namespace plug {

class FerrotoneEngine {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr int kPieceLength = TapeMachine::kBlockLength;
    // Level the meters show for silence.
    static constexpr float kMeterFloor = 1e-6f;

    // Channel counts are limited to 0..2; with no input the model runs on
    // silence. The block size does not limit the frames of a call.
    FerrotoneEngine(int inputs, int rate, int outputs, int blockSize);

    // UI thread, when the engine is built: empties the meter delays.
    void reset();
    // UI thread, while processing is suspended: the meters fall to the floor.
    void suspendMeters();
    int latency() const { return machine_.latency(); }
    int inputCount() const { return inputs_; }
    int outputCount() const { return outputs_; }
    const TapeMachine& machine() const { return machine_; }

    // audio thread: applies the entries marked changed.
    void apply(FerrotoneParameterTable& table);
    // audio thread: replaces or adds to the host outputs.
    void process(const float* const* inputs, float* const* outputs, int frames, bool accumulate);
    // audio thread (or the UI thread while processing is suspended): writes
    // the meter readings (dB) into the table.
    void updateMeters(FerrotoneParameterTable& table);

private:
    // Returns the value pushed four calls earlier.
    class MeterDelay {
    public:
        float push(float value);
        void fill(float value) { ring_.fill(value); }

    private:
        std::array<float, 5> ring_{};
        int pos_ = 0;
    };

    void processPiece(const float* const* inputs, float* const* outputs, int offset, int n, bool accumulate);
    void measurePeaks(float* const* channels, int n);

    int inputs_;
    int outputs_;
    int modelChannels_;
    TapeMachine machine_;
    ChannelBuffers inputCopy_;
    ChannelBuffers modelOutput_;

    float inputGainDb_ = 0.0f;
    LinearSmoother outputGain_;
    // The first call after the build starts at the applied output gain.
    bool ramping_ = false;
    ChannelBuffers gainRamp_;
    float driveDb_ = 0.0f;
    float lowFrequencyAdjustDb_ = 0.0f;
    bool meterInput_ = false;
    bool meterOutput_ = false;
    bool meterTape_ = false;
    float peakLeft_ = 0.0f;
    float peakRight_ = 0.0f;
    MeterDelay meterLeft_;
    MeterDelay meterRight_;
};

}  // namespace plug

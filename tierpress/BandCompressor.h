// The compressor of one band: type 0 runs one stage with the full gain table,
// type 1 runs two stages in series, each with the square root of the table,
// so that together they apply the table's gain to a steady signal.
#pragma once

#include "tierpress/CompressorStage.h"

namespace plug {

class BandCompressor {
public:
    BandCompressor(double rate, int channels);

    // 0 or 1; other values count as 1 when positive, else 0.
    void setType(int type);
    void setTable(const float* table);
    void reset();
    // `count` samples of every channel, in place.
    void process(float* const* channels, int count);

    int type() const { return type_; }
    float level() const { return first_.level(); }
    int latency() const { return first_.latency() * (type_ == 0 ? 1 : 2); }
    int maxLatency() const { return 2 * first_.latency(); }
    const CompressorStage& stage(int i) const { return i == 0 ? first_ : second_; }

private:
    void loadStages();

    CompressorStage first_;
    CompressorStage second_;
    float table_[CompressorStage::kTableSize];
    int type_ = 0;
};

}  // namespace plug

// The band graph of the distortion's editor: the bands between their edges on
// a logarithmic frequency axis, each band's drive as the height of its frame,
// and handles to drag both. Edges are kept in log2(Hz), at least half an
// octave apart, between 25 Hz and half the sample rate; drives in -20..20 dB.
#pragma once

#include <cstdint>

#include "dsp/ScaleMap.h"
#include "toolkit/Color.h"
#include "toolkit/ValueWidget.h"

namespace plug {

class FloatingLabel;
class GraphAxis;
class GraphGrid;
class OffscreenCanvas;

class BandDisplay : public ValueWidget {
public:
    static constexpr int32_t kMaxBands = 8;
    // What the last gesture did, taken by the listener: the low bits carry the
    // band or edge index.
    static constexpr int32_t kNotifyEdge = 0x10;
    static constexpr int32_t kNotifyDrive = 0x20;
    static constexpr int32_t kNotifySelect = 0x40;
    static constexpr int32_t kNotifyNone = 0;  // no flag set
    static constexpr float kLowestHz = 25.0f;
    static constexpr float kMinSpacingOctaves = 0.5f;
    static constexpr float kMinDriveDb = -20.0f;
    static constexpr float kMaxDriveDb = 20.0f;

    // `maxBands` (1..kMaxBands) is also the band count; `background` may be null.
    BandDisplay(const Rect& size, ValueListener* listener, int32_t tag, int32_t maxBands, float sampleRate,
                Picture* background);

    void draw(Canvas* canvas) override;
    void redrawIfNeeded(Canvas* canvas) override;
    void handleMouseDown(Canvas* canvas, Point where) override;
    // Over a drive handle a notch moves the drive 0.5 dB, over an edge handle a
    // twelfth of an octave; a tenth of that with Shift.
    bool handleWheel(Canvas* canvas, Point where, float distance) override;

    // UI thread: keeps the edges as log2(Hz) but pulls them into the new range.
    void setSampleRate(float rate);
    // Accepts 0 < n < the maximum; `rebuild` spreads the edges evenly and zeroes the drives.
    void setBandCount(int32_t n, bool rebuild);
    void setBands(const float* edgesHz, const float* drivesDb);
    void readBands(float* edgesHz, float* drivesDb) const;
    void setEdge(int32_t i, float log2Hz);
    void setDrive(int32_t i, float db);
    void selectBand(int32_t i);
    void setSoloHighlight(bool on);
    void setGridColor(Color color);
    void setBackgroundColor(Color color);
    void setBandFrameColor(Color color) { bandFrameColor_ = color; }
    void setSelectedBandColor(Color color) { selectedBandColor_ = color; }
    // The code of the last gesture, then kNotifyNone.
    int32_t takeNotifyFlags();

    int32_t bandCount() const { return count_; }
    float edge(int32_t i) const { return i >= 0 && i <= count_ ? edges_[i] : 0.0f; }
    float drive(int32_t i) const { return i >= 0 && i < count_ ? drives_[i] : 0.0f; }
    float defaultEdge(int32_t i) const;
    int32_t selectedBand() const { return selectedBand_; }
    bool soloHighlight() const { return soloHighlight_; }
    // Handle points in window coordinates: edge handles and level handles.
    Point edgeHandle(int32_t i) const;
    Point levelHandle(int32_t band) const;
    float sampleRate() const { return rate_; }
    const FloatingLabel* readout() const { return readout_; }
    bool dragging() const { return dragging_; }

protected:
    ~BandDisplay() override;

private:
    void layoutHandles();
    // `buttons`: the press's state for the first step, the polled one after.
    void dragStep(Canvas* canvas, Point now, Point previous, int32_t buttons);
    int32_t handleAt(int32_t x, int32_t y) const;
    int32_t bandAt(int32_t x) const;
    void drawBandFrame(Canvas* canvas, int32_t band) const;
    void drawHandle(Canvas* canvas, Point at, int32_t halfWidth, int32_t halfHeight) const;
    float lowestEdge() const;
    float highestEdge() const;

    int32_t maxBands_;
    int32_t count_;
    float rate_ = 44100.0f;
    float nyquist_ = 22050.0f;
    float edges_[kMaxBands + 1] = {};
    float drives_[kMaxBands] = {};
    Point edgePoints_[kMaxBands + 1];
    Point levelPoints_[kMaxBands];
    // Level handles first, then the edges.
    Rect handles_[2 * kMaxBands + 1];
    Rect fillArea_;
    Rect graph_;
    Rect plot_;
    ScaleMap levelMap_;
    ScaleMap frequencyMap_;
    GraphAxis* frequencyAxis_ = nullptr;
    GraphAxis* levelAxis_ = nullptr;
    GraphGrid* grid_ = nullptr;
    FloatingLabel* readout_ = nullptr;
    Color backgroundColor_{0, 25, 48};
    Color bandFrameColor_{89, 168, 209};
    Color selectedBandColor_{121, 207, 241};
    Color handleOutline_{100, 100, 100};
    Color handleFill_{200, 200, 200};
    Color readoutColor_{97, 200, 255};
    Color gridColor_{6, 62, 87};
    int32_t selectedBand_ = -1;
    int32_t grabbed_ = -1;
    bool moved_ = false;
    bool dragging_ = false;
    bool soloHighlight_ = false;
    bool redraw_ = true;
    int32_t notify_ = kNotifyNone;
};

}  // namespace plug

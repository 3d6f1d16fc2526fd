// The band display of the compressor's editor: the bands side by side as tabs
// over a frequency/gain plot, a gain handle on each tab's top edge and a
// border handle on the bottom line at each crossover. Dragging the handles
// edits gains and borders; with adding and removing switched on, pulling an
// outer border inwards splits a new band off that end and pushing the
// outermost crossover to the edge merges the end band away. Each report to the
// listener carries a code the owner reads with takeNotification.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/ScaleMap.h"
#include "toolkit/Color.h"
#include "toolkit/ValueWidget.h"

namespace plug {

class FloatingLabel;
class GraphAxis;
class GraphGrid;
class OffscreenCanvas;

// Notification codes: the low bits carry the band or border index.
enum BandGraphNotification : int32_t {
    kBandGraphBorderMoved = 0x10,
    kBandGraphGainChanged = 0x20,
    kBandGraphBandSelected = 0x40,
    kBandGraphLowBandRemoved = 0x81,
    kBandGraphHighBandRemoved = 0x82,
    kBandGraphLowBandAdded = 0x83,
    kBandGraphHighBandAdded = 0x84,
};

class BandGraph : public ValueWidget {
public:
    static constexpr float kMinFrequencyHz = 25.0f;
    static constexpr float kMaxFrequencyHz = 24000.0f;
    // Narrowest band, in octaves.
    static constexpr float kMinBandOctaves = 0.5f;
    // How far (pixels) an outer border must travel to add or remove a band.
    static constexpr int32_t kAddRemoveDistance = 10;
    static constexpr int32_t kAxisWidth = 24;
    static constexpr int32_t kAxisHeight = 20;

    // `maxBands` below 1 is taken as 1; `background` may be null and is retained.
    BandGraph(const Rect& size, ValueListener* listener, int32_t tag, int32_t maxBands, int32_t sampleRate,
              Picture* background);

    void draw(Canvas* canvas) override;
    void handleMouseDown(Canvas* canvas, Point where) override;
    // Over a gain handle a notch moves the gain 0.5 dB, over a border handle a
    // twelfth of an octave; a tenth of that with Shift.
    bool handleWheel(Canvas* canvas, Point where, float distance) override;
    void redrawIfNeeded(Canvas* canvas) override;
    bool needsRedraw() const override;
    void markForRedraw(bool flag) override;
    bool onAttached(Widget* owner) override;
    bool onDetached(Widget* owner) override;

    // B + 1 frequencies and B gains; null lists are ignored.
    virtual void setBordersHzAndGains(const float* bordersHz, const float* gainsDb);
    virtual void getBordersHzAndGains(float* bordersHz, float* gainsDb) const;
    virtual void setBorderHz(int32_t k, float hz);
    // In octaves (log2 of the frequency in Hz), kept 0.5 octave from its
    // neighbours and inside 25 Hz ... fmax.
    virtual void setBorder(int32_t k, float octave);
    virtual void setBandGain(int32_t b, float db);
    virtual float bandGain(int32_t b) const;
    virtual float borderHz(int32_t k) const;
    virtual float border(int32_t k) const;
    // Gain handles are 0 ... B - 1, border k is handle B + k; -1 when none is near.
    virtual int32_t hitHandle(int32_t x, int32_t y) const;
    virtual int32_t bandAt(int32_t x) const;
    virtual void setBorderFromPixel(int32_t k, int32_t x, int32_t y);
    virtual void setGainFromPixel(int32_t b, int32_t x, int32_t y);
    virtual void setHandleRect(int32_t handle, Point p);
    virtual void updateReadout(int32_t handle);
    virtual void layoutHandles();
    // `where`: 3 the low end, 4 the high end.
    virtual void addBand(int32_t where);
    // `where`: 1 the lowest band, 2 the highest.
    virtual void removeBand(int32_t where);
    virtual void drawBandHandles(Canvas* canvas, int32_t b);
    virtual void drawAllHandles(Canvas* canvas);
    virtual void drawBandShape(Canvas* canvas, int32_t b);
    // One step of a mouse gesture in window coordinates; the press passes the
    // same point twice.
    // `keys`: the press's state for the first step, the polled one after.
    virtual void trackStep(Canvas* canvas, Point where, Point previous, int32_t keys);

    // UI thread, all of them.
    void setBandCount(int32_t count, bool reset);
    void resetBands();
    float defaultBorder(int32_t k) const;
    void setActiveBand(int32_t b) { activeBand_ = b; }
    void setSolo(bool on);
    void setHighlightActive(bool on);
    void setAddRemoveBands(bool on) { addRemoveBands_ = on; }
    void setFixedOuterBorders(bool on) { fixedOuterBorders_ = on; }
    void setGainRange(float minDb, float maxDb);
    void setSampleRate(int32_t sampleRate);
    // Sends every border to fmax, so none shows until the real ones arrive.
    void parkBorders();
    // The code of the last report, then 0.
    int32_t takeNotification();

    void setBackColor(Color color);
    void setAxisTextColor(Color color);
    void setBandColor(Color color);
    void setGridColor(Color color);

    int32_t bandCount() const { return bandCount_; }
    int32_t maxBands() const { return maxBands_; }
    int32_t activeBand() const { return activeBand_; }
    int32_t grabbedHandle() const { return grabbed_; }
    float maxFrequencyHz() const { return maxHz_; }
    float minGainDb() const { return minGain_; }
    float maxGainDb() const { return maxGain_; }
    // Handle points in widget coordinates; (0, 0) for an index out of range.
    Point gainHandle(int32_t b) const;
    Point borderHandle(int32_t k) const;
    Rect innerRect() const { return inner_; }
    bool readoutShown() const { return readoutShown_; }
    const FloatingLabel* readout() const { return readout_; }
    const char* readoutText() const { return readoutText_; }

protected:
    ~BandGraph() override;

private:
    void rebuildXMap(bool fullWidth);
    void rebuildYMap();
    void updateGrid();
    void compose(Canvas* canvas);
    bool validBorder(int32_t k) const { return k >= 0 && k <= bandCount_; }
    bool validBand(int32_t b) const { return b >= 0 && b < bandCount_; }
    float logMin() const;
    float logMax() const;
    void report(Canvas* canvas, int32_t code);
    void endGesture();
    Point relative(Point where) const { return Point(where.h - size_.left, where.v - size_.top); }

    int32_t maxBands_;
    int32_t bandCount_;
    float maxHz_;
    float minGain_ = -20.0f;
    float maxGain_ = 20.0f;
    std::vector<float> borders_;
    std::vector<float> gains_;
    std::vector<Point> gainPoints_;
    std::vector<Point> borderPoints_;
    std::vector<Rect> handleRects_;
    Rect plot_;
    Rect inner_;
    Rect frequencyStrip_;
    Rect gainStrip_;
    ScaleMap xMap_;
    ScaleMap yMap_;
    int32_t activeBand_ = -1;
    int32_t grabbed_ = -1;
    int32_t notification_ = 0;
    // Raised when the owner lays the bands out anew (count or parked borders).
    uint32_t layoutGeneration_ = 0;
    bool dragging_ = false;
    // The fine drag's own, unrounded gain: the owner may store the gain with
    // a coarser step and set that back, which alone would never move.
    float fineGain_ = 0.0f;
    bool fineGainHeld_ = false;
    bool redraw_ = true;
    bool addRemoveBands_ = false;
    bool fixedOuterBorders_ = false;
    bool highlightActive_ = false;
    bool readoutShown_ = false;
    bool solo_ = false;
    Color backColor_ = kBlack;
    Color bandColor_{100, 255, 0};
    Color gridColor_{10, 40, 30};
    Color handleFill_{200, 200, 200};
    Color handleOutline_{100, 100, 100};
    GraphAxis* frequencyAxis_ = nullptr;
    GraphAxis* gainAxis_ = nullptr;
    GraphGrid* grid_ = nullptr;
    FloatingLabel* readout_ = nullptr;
    char readoutText_[32] = {};
    std::unique_ptr<OffscreenCanvas> offscreen_;
};

}  // namespace plug

// The multiband compressor's editor: the master gain knob with its read-out,
// Solo, Limiter and the pair of compressor-type buttons, the band graph for
// band count, crossover borders, band gains and the active band, and the
// curve view with the active band's transfer curve and its level dot.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "tierpress/TierpressEditorLink.h"
#include "tierpress/TierpressParameters.h"
#include "toolkit/GuiEditor.h"
#include "toolkit/PictureSet.h"
#include "toolkit/ValueListener.h"

namespace plug {

class AboutView;
class AnimatedKnob;
class BandGraph;
class CurveView;
class Picture;
class TierpressEffect;
class TierpressParameterTable;
class ToggleButton;
class ValueDisplay;

class TierpressEditor : public GuiEditor, public ValueListener, public TierpressEditorLink {
public:
    enum Tag : int32_t {
        kTagNone = 0,
        kTagGain = 1,
        kTagBands = 3,
        kTagCurves = 4,
        kTagSolo = 5,
        kTagType0 = 6,
        kTagType1 = 7,
        kTagLimiter = 8,
        // The band gains' gestures, one tag a band (the graph itself has kTagBands).
        kTagBandGainFirst = 10,
    };
    static constexpr int32_t kWidth = 340;
    static constexpr int32_t kHeight = 405;
    static constexpr int32_t kCurveBlockBytes = TierpressCurveLayout::kBlockBytes;
    // Rates at which the band graph's frequency span (25 Hz up to half the
    // rate) would be empty or a sliver are ignored.
    static constexpr float kMinSampleRate = 100.0f;

    // UI thread. Registers itself as the effect's editor.
    TierpressEditor(TierpressEffect* effect, TierpressParameterTable* table);
    // UI thread: the effect's editor maker.
    static TierpressEditorLink* attachTo(TierpressEffect& effect, TierpressParameterTable& table);
    ~TierpressEditor() override;

    // UI thread.
    int32_t openView(void* parentWindow) override;
    void closeView() override;
    void idleTick() override;
    // Any thread: on the thread that opened the view the widgets follow at
    // once; from others, and while closed, the next idle or open shows it.
    void parameterChanged(int32_t index, float value) override;
    void dataChanged(int32_t index, const void* data, int32_t size) override;
    // Any thread: only stored; the band graph is laid out and the host told
    // at the next idle.
    void sampleRateChanged(float rate) override;
    void programLoading() override;
    // UI thread.
    void valueChanged(Canvas* canvas, ValueWidget* widget) override;

    bool isOpen() const { return open_; }
    int32_t bandCount() const { return bandCount_; }
    int32_t activeBand() const { return activeBand_; }
    float editorSampleRate() const { return sampleRate_; }
    const uint8_t* curveBlock() const { return curves_; }
    // The widgets, null while closed.
    AboutView* aboutView() const { return about_; }
    ToggleButton* soloButton() const { return solo_; }
    ToggleButton* type0Button() const { return type0_; }
    ToggleButton* type1Button() const { return type1_; }
    ToggleButton* limiterButton() const { return limiter_; }
    AnimatedKnob* gainKnob() const { return knob_; }
    ValueDisplay* gainReadout() const { return readout_; }
    BandGraph* bandGraph() const { return bandGraph_; }
    CurveView* curveView() const { return curveView_; }

    // The band count and active band a stored value stands for, as the
    // engine reads them: truncated, the count limited to 1 ... 5 and the
    // active band to the bands that exist.
    static int32_t usableBandCount(float stored);
    static int32_t usableActiveBand(float stored, int32_t bandCount);

private:
    // Bits of changedElsewhere_ beyond the parameter indices.
    static constexpr uint32_t kLayoutBit = 1u << 31;

    Picture* picture(int32_t id) const;
    bool buildWidgets();
    void forgetWidgets();
    // UI thread: widgets of parameter `index`; `value` is normalised for the
    // host parameters 0-6 and real for the others.
    void showParameter(int32_t index, float value);
    void showType(bool typeOne);
    // The band graph's count, active band, borders and gains from the table;
    // the borders are parked first so that none holds back the next.
    void showBandLayout();
    void showBorders();
    // The editor's curve block in the curve view; a curve whose point count
    // is outside 2 ... 32 is shown (and then edited) as the straight curve.
    void showCurves();
    void readCurvesFromTable();
    // The curve block to the table, bracketed so the audio side never takes
    // a half-written block.
    void writeCurves();
    void takePendingRate();
    void reportBandGains();
    void bandGraphChanged();
    // The highest crossover border limited to a quarter of the rate.
    void limitHighestBorder();
    void sendBorders();

    TierpressEffect* tierpress_;
    TierpressParameterTable* table_;
    PictureSet pictures_;
    uint8_t curves_[kCurveBlockBytes] = {};
    float sampleRate_ = 44100.0f;
    int32_t activeBand_ = 1;
    int32_t bandCount_ = 3;
    bool open_ = false;
    char versionLine_[96] = {};
    // The thread that opened the view; parameters changed on other threads
    // (one bit each) and the latest rate wait for the next idle. Relaxed for
    // the id: a thread compares it only with its own.
    std::atomic<std::thread::id> uiThread_{};
    std::atomic<uint32_t> changedElsewhere_{0};
    std::atomic<float> pendingRate_{0.0f};

    AboutView* about_ = nullptr;
    ToggleButton* solo_ = nullptr;
    ToggleButton* type0_ = nullptr;
    ToggleButton* type1_ = nullptr;
    ToggleButton* limiter_ = nullptr;
    AnimatedKnob* knob_ = nullptr;
    ValueDisplay* readout_ = nullptr;
    BandGraph* bandGraph_ = nullptr;
    CurveView* curveView_ = nullptr;
};

}  // namespace plug

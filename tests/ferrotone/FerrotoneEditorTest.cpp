// The Ferrotone editor driven headless: scripted mouse sessions and typing on
// the soft backend's fake clock, audio from a second thread for the meters,
// and the picture of the "Default" program against a reference image.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#ifdef PLUG_HAVE_PNG
#include "tests/support/ReferenceImage.h"
#endif

#include "ferrotone/FerrotoneEditor.h"
#include "ferrotone/FerrotoneEffect.h"
#include "ferrotone/FerrotoneParameters.h"
#include "ferrotone/NeedleMeter.h"
#include "ferrotone/NumberEntry.h"
#include "tests/support/EditorHostEvents.h"
#include "toolkit/AboutTextView.h"
#include "toolkit/AnimatedKnob.h"
#include "toolkit/Canvas.h"
#include "toolkit/EditorSnapshot.h"
#include "toolkit/Picture.h"
#include "toolkit/PositionSwitch.h"
#include "toolkit/RadioGroup.h"
#include "toolkit/ValueDisplay.h"
#include "toolkit/platform/soft/NativeServicesDriver.h"
#include "toolkit/platform/soft/SoftImage.h"
#include "toolkit/platform/soft/TestDriver.h"

namespace plug {
namespace {

using platform::kInputControl;
using platform::kPhysicalLeft;
namespace drive = platform::testing;

using test::hostEvents;
using test::recordingHost;

class FerrotoneEditorTest : public ::testing::Test {
protected:
    FerrotoneEditorTest() {
        drive::useFakeClock(30000);
        drive::clearInputScript();
        hostEvents().clear();
        effect = new FerrotoneEffect(&recordingHost, &FerrotoneEditor::attachTo);
        effect->initialize();
        editor = static_cast<FerrotoneEditor*>(effect->editorObject());
        table = effect->parameters();
    }
    ~FerrotoneEditorTest() override {
        effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
        delete effect;
        drive::clearInputScript();
        drive::loseTextEditFocus();
    }
    void open() {
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(effect->dispatch(kOpEditorOpen, 0, 0, host.parent(), 0.0f), 1);
        host.pump();
        hostEvents().clear();
    }
    void idle() {
        effect->dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
        host.pump();
    }
    void click(Point p, int32_t modifiers = 0) { test::clickAt(host, p, modifiers); }
    void type(Point fieldAt, const char* text) { test::typeInto(host, fieldAt, text); }
    std::vector<int32_t> events(int32_t opcode) const { return test::hostEventIndices(opcode); }
    float real(int32_t index) const { return table->getReal(index); }

    drive::HeadlessHost host;
    FerrotoneEffect* effect;
    FerrotoneEditor* editor;
    FerrotoneParameterTable* table;
};

TEST_F(FerrotoneEditorTest, OpensWithTheLayoutAndTheDefaultProgram) {
    EXPECT_TRUE(effect->record()->featureFlags & kFlagHasEditor);
    ViewRect* rect = nullptr;
    ASSERT_EQ(effect->dispatch(kOpEditorRect, 0, 0, &rect, 0.0f), 1);
    EXPECT_EQ(rect->bottom, 237);
    EXPECT_EQ(rect->right, 441);
    open();
    EXPECT_EQ(editor->knob(FerrotoneParam::kDrive)->frameCount(), 63);
    EXPECT_EQ(editor->knob(FerrotoneParam::kDrive)->frameHeight(), 72);
    EXPECT_EQ(editor->knob(FerrotoneParam::kCharacteristics)->frameCount(), 65);
    EXPECT_EQ(editor->knob(FerrotoneParam::kGainIn)->frameOffset(), 32 * 42);
    EXPECT_STREQ(editor->field(FerrotoneParam::kGainIn)->text(), "0.0");
    EXPECT_STREQ(editor->field(FerrotoneParam::kCharacteristics)->text(), "0");
    EXPECT_STREQ(editor->field(FerrotoneParam::kDrive)->text(), "10.0");
    EXPECT_EQ(editor->speedSwitch()->positionIndex(), 0);
    EXPECT_EQ(editor->speedDisplay()->value(), 15.0f);
    EXPECT_EQ(editor->meterSource()->member(FerrotoneEditor::kSourceTape)->value(), 1.0f);
    EXPECT_EQ(editor->meterSource()->member(FerrotoneEditor::kSourceInput)->value(), 0.0f);
    EXPECT_STREQ(editor->aboutView()->text(2), "Version: 2.0.1");
    // Closed, the widgets are gone and idle calls leave the meters alone.
    effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(editor->meter(0), nullptr);
    idle();
}

TEST_F(FerrotoneEditorTest, TypedValuesAreReadLimitedOrRefused) {
    open();
    const Point drive(220, 139);
    const Point characteristics(219, 164);
    struct Case {
        Point field;
        int32_t parameter;
        const char* typed;
        float expected;
        const char* shown;
    };
    const Case cases[] = {
        {drive, FerrotoneParam::kDrive, "3,5", 3.5f, "3.5"},
        {drive, FerrotoneParam::kDrive, "3.5", 3.5f, "3.5"},
        {drive, FerrotoneParam::kDrive, "40", 24.0f, "24.0"},
        {drive, FerrotoneParam::kDrive, "-3", 0.0f, "0.0"},
        {drive, FerrotoneParam::kDrive, "loud", 0.0f, "0.0"},
        {drive, FerrotoneParam::kDrive, "nan", 0.0f, "0.0"},
        {drive, FerrotoneParam::kDrive, "inf", 0.0f, "0.0"},
        {characteristics, FerrotoneParam::kCharacteristics, "42,4", 42.0f, "42"},
        {Point(316, 164), FerrotoneParam::kGainIn, "-7.25", -7.2f, "-7.2"},
        {Point(383, 164), FerrotoneParam::kGainOut, "12,5", 12.0f, "12.0"},
        {Point(54, 164), FerrotoneParam::kHighFrequencyAdjust, "-6", -6.0f, "-6.0"},
    };
    for (const Case& c : cases) {
        type(c.field, c.typed);
        EXPECT_NEAR(real(c.parameter), c.expected, 1e-4f) << c.typed;
        EXPECT_STREQ(editor->field(c.parameter)->text(), c.shown) << c.typed;
        EXPECT_TRUE(std::isfinite(effect->parameterValue(c.parameter))) << c.typed;
    }
}

TEST_F(FerrotoneEditorTest, NumberEntryReadsOnlyFiniteNumbers) {
    struct Case {
        const char* text;
        bool read;
        float value;
    };
    const Case cases[] = {{"3,5", true, 3.5f},  {" -2.25dB", true, -2.25f}, {"1e1", true, 10.0f}, {"", false, 0.0f},
                          {"dB", false, 0.0f},  {"nan", false, 0.0f},       {"-inf", false, 0.0f}, {"INFINITY", false, 0.0f}};
    for (const Case& c : cases) {
        float value = 0.0f;
        EXPECT_EQ(NumberEntry::parse(c.text, value), c.read) << c.text;
        if (c.read) {
            EXPECT_FLOAT_EQ(value, c.value) << c.text;
        }
    }
    float untouched = 7.0f;
    EXPECT_FALSE(NumberEntry::parse(nullptr, untouched));
    EXPECT_EQ(untouched, 7.0f);
}

TEST_F(FerrotoneEditorTest, MeterSourceButtonsAreARadioGroupTheHostDoesNotSee) {
    open();
    struct Case {
        Point at;
        int32_t lit;  // the parameter switched on
    };
    const Case cases[] = {
        {Point(77, 15), FerrotoneParam::kMeterInput},
        {Point(197, 15), FerrotoneParam::kMeterOutput},
        {Point(137, 15), FerrotoneParam::kMeterTape},
        {Point(137, 15), FerrotoneParam::kMeterTape},  // the lit one clicked again stays lit
    };
    const int32_t sources[3] = {FerrotoneParam::kMeterInput, FerrotoneParam::kMeterOutput, FerrotoneParam::kMeterTape};
    for (const Case& c : cases) {
        click(c.at);
        for (int32_t p : sources) EXPECT_EQ(real(p), p == c.lit ? 1.0f : 0.0f) << c.at.h << " parameter " << p;
        int32_t litMembers = 0;
        for (int32_t m = 0; m < FerrotoneEditor::kSourceCount; ++m) {
            litMembers += editor->meterSource()->member(m)->value() != 0.0f ? 1 : 0;
        }
        EXPECT_EQ(litMembers, 1) << c.at.h;
    }
    // The host knows six parameters: neither values nor gestures of the switches reach it.
    EXPECT_TRUE(hostEvents().empty());
    // A program with no switch on lights no button.
    effect->applyParameter(FerrotoneParam::kMeterTape, 0.0f);
    for (int32_t m = 0; m < FerrotoneEditor::kSourceCount; ++m) {
        EXPECT_EQ(editor->meterSource()->member(m)->value(), 0.0f) << m;
    }
}

TEST_F(FerrotoneEditorTest, ControlClickReturnsKnobsAndTheSwitchToTheirDefaults) {
    open();
    struct Case {
        int32_t parameter;
        Point at;
        float defaultReal;
    };
    const Case cases[] = {
        {FerrotoneParam::kGainIn, Point(317, 194), 0.0f},
        {FerrotoneParam::kGainOut, Point(384, 194), 0.0f},
        {FerrotoneParam::kHighFrequencyAdjust, Point(55, 194), 0.0f},
        {FerrotoneParam::kCharacteristics, Point(220, 194), 0.0f},
        {FerrotoneParam::kTapeSpeed, Point(130, 194), 15.0f},
        {FerrotoneParam::kDrive, Point(217, 92), 10.0f},
    };
    for (const Case& c : cases) {
        effect->applyParameter(c.parameter, 1.0f);
        idle();  // drawn at the far end, as a host's idle leaves it
        ASSERT_NE(real(c.parameter), c.defaultReal);
        hostEvents().clear();
        click(c.at, kInputControl);
        EXPECT_NEAR(real(c.parameter), c.defaultReal, 1e-4f) << c.parameter;
        EXPECT_EQ(events(kHostParameterChanged), std::vector<int32_t>{c.parameter}) << c.parameter;
    }
    EXPECT_STREQ(editor->field(FerrotoneParam::kDrive)->text(), "10.0");
    EXPECT_EQ(editor->speedDisplay()->value(), 15.0f);
}

// Both tape paths are kept aligned to the slower one, so the latency the host
// compensates stays what it was when the speed switches, at any rate.
TEST_F(FerrotoneEditorTest, SpeedSwitchLeavesTheReportedLatencyAlone) {
    for (const auto& [rate, latency] : {std::pair{44100.0f, 296}, std::pair{48000.0f, 319}}) {
        effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, rate);
        open();
        ASSERT_EQ(effect->record()->latencySamples, latency);
        // The switch takes the position under the pointer: its right half is 30 ips.
        for (const auto& [at, speed] : {std::pair{Point(132, 194), 30.0f}, std::pair{Point(110, 194), 15.0f}}) {
            click(at);
            EXPECT_EQ(real(FerrotoneParam::kTapeSpeed), speed) << rate;
            EXPECT_EQ(editor->speedDisplay()->value(), speed) << rate;
            EXPECT_EQ(effect->record()->latencySamples, latency) << rate << " " << speed;
        }
        EXPECT_EQ(events(kHostParameterChanged),
                  (std::vector<int32_t>{FerrotoneParam::kTapeSpeed, FerrotoneParam::kTapeSpeed}));
        EXPECT_TRUE(events(kHostIoChanged).empty()) << rate;
        effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
    }
}

TEST_F(FerrotoneEditorTest, KnobDragsAreBracketedByTheirParameterGesture) {
    open();
    const uint32_t now = platform::tickCount();
    const Point from(217, 92);
    drive::setInputScript({{now, from, kPhysicalLeft | platform::kInputAlt},
                           {now + 20, Point(217, 62), kPhysicalLeft | platform::kInputAlt},
                           {now + 40, Point(217, 62), 0}});
    host.window()->press(from);
    EXPECT_GT(real(FerrotoneParam::kDrive), 10.0f);
    EXPECT_EQ(events(kHostBeginEdit), std::vector<int32_t>{FerrotoneParam::kDrive});
    EXPECT_EQ(events(kHostEndEdit), std::vector<int32_t>{FerrotoneParam::kDrive});
}

TEST_F(FerrotoneEditorTest, NeedlesFollowTheMetersWhileAudioRuns) {
    effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->dispatch(kOpSetBlockSize, 0, 256, nullptr, 0.0f);
    effect->dispatch(kOpSwitchProcessing, 0, 1, nullptr, 0.0f);
    open();
    std::atomic<float> amplitude{0.5f};
    std::atomic<bool> running{true};
    std::thread audio([&] {
        std::vector<float> in(256), outL(256), outR(256);
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        double phase = 0.0;
        while (running.load(std::memory_order_acquire)) {
            const float a = amplitude.load(std::memory_order_relaxed);
            for (float& s : in) {
                s = a * static_cast<float>(std::sin(phase));
                phase += 2.0 * M_PI * 440.0 / 44100.0;
            }
            effect->record()->replaceEntry(effect->record(), inputs, outputs, 256);
        }
    });
    // Each idle moves the needles to the reading of that moment: the table's
    // value limited to the track (-20 ... +20 dB over 0.01 ... 0.99).
    auto settle = [&](auto done) {
        for (int i = 0; i < 2000; ++i) {
            idle();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    auto needle = [&](int side) { return editor->meter(side)->value(); };
    // A half-scale sine (-6 dB) on tape at 10 dB drive reads above the middle (0 dB).
    EXPECT_TRUE(settle([&] { return needle(0) > 0.5f && needle(1) > 0.5f; }))
        << needle(0) << " " << needle(1);
    amplitude.store(0.0f, std::memory_order_relaxed);
    EXPECT_TRUE(settle([&] { return needle(0) == NeedleMeter::kLowest && needle(1) == NeedleMeter::kLowest; }));
    running.store(false, std::memory_order_release);
    audio.join();
    idle();
    for (int side = 0; side < 2; ++side) {
        const float reading = real(FerrotoneParam::kMeterLeft + side);
        EXPECT_FLOAT_EQ(needle(side), NeedleMeter::limit((reading + 20.0f) / 40.0f)) << side;
    }
}

TEST_F(FerrotoneEditorTest, MeterValuesAreLimitedToTheTrackNaNIncluded) {
    open();
    struct Case {
        float dB;
        float needle;
    };
    const Case cases[] = {{-120.0f, 0.01f}, {-20.0f, 0.01f}, {0.0f, 0.5f}, {20.0f, 0.99f}, {60.0f, 0.99f}};
    for (const Case& c : cases) {
        // A state image may carry any value into the meter parameters.
        effect->applyParameter(FerrotoneParam::kMeterLeft, c.dB);
        idle();
        EXPECT_FLOAT_EQ(editor->meter(0)->value(), c.needle) << c.dB;
        const Point end = editor->meter(0)->needleEnd();
        EXPECT_TRUE(editor->meter(0)->size().contains(end)) << c.dB;
    }
    // A NaN rests at the bottom of the track instead of becoming an index.
    for (float odd : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
        editor->meter(0)->setValue(odd);
        EXPECT_EQ(editor->meter(0)->value(), NeedleMeter::kLowest);
        EXPECT_EQ(editor->meter(0)->needleEnd(), editor->meter(0)->track()[1]);  // 130 x 0.01
    }
    EXPECT_EQ(NeedleMeter::limit(std::numeric_limits<float>::infinity()), NeedleMeter::kHighest);
}

TEST_F(FerrotoneEditorTest, AWindowRepaintRedrawsTheMeterFacesUnderUnchangedNeedles) {
    open();
    idle();
    const platform::HeadlessWindow* window = host.window();
    // Points of each face away from its needle, which rests at the left end.
    const Point onFaces[] = {Point(120, 60), Point(140, 100), Point(384, 60), Point(404, 100)};
    std::vector<uint32_t> before;
    for (Point p : onFaces) before.push_back(window->image().row(p.v)[p.h]);
    {
        // Something else painted over the meters, as an overlapping window leaves them.
        Canvas canvas(editor->frame(), host.window()->acquireSurface(), host.window());
        canvas.setFillColor(Color{255, 0, 0, 0});
        canvas.fillRect(Rect(22, 46, 152, 118));
        canvas.fillRect(Rect(286, 46, 416, 118));
    }
    host.window()->invalidate(nullptr);
    host.pump();
    for (size_t i = 0; i < std::size(onFaces); ++i) {
        EXPECT_EQ(window->image().row(onFaces[i].v)[onFaces[i].h], before[i]) << onFaces[i].h << "," << onFaces[i].v;
    }
}

TEST(NeedleMeter, TrackIsAnArcAroundThePivotAndTooNarrowATrackDrawsNothing) {
    auto* meter = new NeedleMeter(22, 46, 72, 130, nullptr);
    EXPECT_EQ(meter->pivot(), Point(22 + 65, 46 + 71));
    ASSERT_EQ(meter->track().size(), 130u);
    EXPECT_EQ(meter->track()[65], Point(22 + 65, 46));  // the top of the arc
    EXPECT_EQ(meter->track()[0].v, meter->track()[1].v);
    EXPECT_EQ(meter->track()[129].v, meter->track()[128].v);
    meter->setValue(0.5f);
    EXPECT_EQ(meter->needleEnd(), meter->track()[65]);
    meter->releaseRef();
    // A missing face picture gives a track of no width.
    for (int32_t width : {0, 1, 2}) {
        auto* narrow = new NeedleMeter(0, 0, 72, width, nullptr);
        EXPECT_TRUE(narrow->track().empty()) << width;
        narrow->setValue(0.99f);
        EXPECT_EQ(narrow->needleEnd(), narrow->pivot()) << width;
        narrow->draw(nullptr);
        narrow->releaseRef();
    }
}

#ifdef PLUG_HAVE_PNG
using test::readRgb;
using test::unmatchedPixels;

// The editor of two programs against reference images. Each reference is this
// test's own render of a fresh instance, checked by eye: run
// `PLUG_UPDATE_GOLDEN=1 ferrotone_editor_tests --gtest_filter='*ReferenceImage*'`
// to write the renders over data/Ferrotone<Program>.png, look at the pictures,
// and commit them only when the artwork or the layout changed on purpose.
TEST_F(FerrotoneEditorTest, ProgramsLookLikeTheirReferenceImages) {
    struct Case {
        int32_t program;
        const char* name;
    };
    // "High" turns every knob and the field texts away from "Default"'s.
    const Case cases[] = {{0, "Default"}, {3, "High"}};
    constexpr size_t kAllowedUnmatched = 8;
    std::vector<std::vector<unsigned char>> references;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        effect->dispatch(kOpSelectProgram, 0, c.program, nullptr, 0.0f);
        char name[kMaxProgramNameText + 1] = {};
        effect->dispatch(kOpProgramName, 0, 0, name, 0.0f);
        ASSERT_STREQ(name, c.name);
        const test::RenderedPicture picture = test::renderBesideReference(
            effect->record(), std::string(PLUG_SOURCE_DIR) + "/tests/ferrotone/data/Ferrotone" + c.name + ".png",
            std::string("ferrotone_") + c.name + ".png", 441, 237);
        ASSERT_TRUE(picture.valid());
        references.push_back(picture.reference);
        EXPECT_LE(unmatchedPixels(picture.render, picture.reference, 441, 237), kAllowedUnmatched);
    }
    // The two programs look different, and the comparison sees a needle move.
    EXPECT_GT(unmatchedPixels(references[0], references[1], 441, 237), kAllowedUnmatched);
    effect->applyParameter(FerrotoneParam::kMeterLeft, 0.0f);
    std::string error;
    png_uint_32 width = 0, height = 0;
    ASSERT_TRUE(renderEditorToPng(effect->record(), ::testing::TempDir() + "ferrotone_needle.png", 2, error)) << error;
    const std::vector<unsigned char> changed =
        readRgb(::testing::TempDir() + "ferrotone_needle.png", width, height);
    ASSERT_FALSE(changed.empty());
    EXPECT_GT(unmatchedPixels(changed, references[1], 441, 237), kAllowedUnmatched);
}
#endif

// The face's scale and the needle agree: with the meter at a level, the
// needle (found in the rendered editor) points at the face's mark for that
// level (found in the face picture itself), within a third of a degree.
TEST_F(FerrotoneEditorTest, NeedlesPointAtTheFaceMarkOfTheirLevel) {
    open();
    NeedleMeter* meter = editor->meter(0);
    ASSERT_NE(meter, nullptr);
    ASSERT_NE(meter->backgroundPicture(), nullptr);
    const auto* face = static_cast<const platform::SoftImage*>(meter->backgroundPicture()->image());
    ASSERT_NE(face, nullptr);
    const Rect box = meter->size();
    // The pivot pixel's centre, relative to the face.
    const double pivotX = box.width() / 2 + 0.5;
    const double pivotY = box.height() - 0.5;
    auto channels = [](uint32_t p, int& r, int& g, int& b) {
        r = static_cast<int>(p & 0xFF);
        g = static_cast<int>(p >> 8 & 0xFF);
        b = static_cast<int>(p >> 16 & 0xFF);
    };
    // The marks: dark runs on a circle just outside the scale's arc, in order
    // of their angle (degrees clockwise from straight up).
    std::vector<double> marks;
    const double radius = 0.88 * (box.height() - 1);
    double runStart = 0.0;
    bool inRun = false;
    for (double a = -75.0; a <= 75.0; a += 0.1) {
        const double t = a * M_PI / 180.0;
        const int x = static_cast<int>(pivotX + std::sin(t) * radius);
        const int y = static_cast<int>(pivotY - std::cos(t) * radius);
        bool dark = false;
        if (x >= 0 && y >= 0 && x < face->width() && y < face->height()) {
            int r = 0, g = 0, b = 0;
            channels(face->row(y)[x], r, g, b);
            dark = 0.3 * r + 0.59 * g + 0.11 * b < 150.0;
        }
        if (dark && !inRun) runStart = a;
        if (!dark && inRun) marks.push_back((runStart + a - 0.1) / 2.0);
        inRun = dark;
    }
    const double levels[] = {-20, -15, -10, -6, -3, 0, 3, 6, 10, 15, 20};
    ASSERT_EQ(marks.size(), std::size(levels));

    const platform::SoftImage& window = host.window()->image();
    for (const double level : {-20.0, -6.0, 0.0, 3.0}) {
        SCOPED_TRACE(level);
        table->setReal(FerrotoneParam::kMeterLeft, static_cast<float>(level));
        idle();
        // The needle's tip: its pixel farthest from the pivot.
        double tipAngle = 0.0;
        double farthest = -1.0;
        for (int32_t y = box.top; y < box.bottom; ++y) {
            for (int32_t x = box.left; x < box.right; ++x) {
                int r = 0, g = 0, b = 0;
                channels(window.row(y)[x], r, g, b);
                if (r != 170 || g != 170 || b != 111) continue;
                const double dx = x + 0.5 - box.left - pivotX;
                const double dy = pivotY - (y + 0.5 - box.top);
                if (dx * dx + dy * dy > farthest) {
                    farthest = dx * dx + dy * dy;
                    tipAngle = std::atan2(dx, dy) * 180.0 / M_PI;
                }
            }
        }
        ASSERT_GT(farthest, 0.0) << "no needle drawn";
        const size_t mark = static_cast<size_t>(std::find(std::begin(levels), std::end(levels), level) - levels);
        EXPECT_NEAR(tipAngle, marks[mark], 0.35);
    }
}

}  // namespace
}  // namespace plug

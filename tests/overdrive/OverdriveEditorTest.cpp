#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef PLUG_HAVE_PNG
#include "tests/support/ReferenceImage.h"
#endif

#include "overdrive/OverdriveEditor.h"
#include "overdrive/OverdriveEffect.h"
#include "overdrive/SpectrumDisplay.h"
#include "tests/support/EditorHostEvents.h"
#include "toolkit/AboutView.h"
#include "toolkit/AnimatedKnob.h"
#include "toolkit/EditorFrame.h"
#include "toolkit/EditorSnapshot.h"
#include "toolkit/NumberField.h"
#include "toolkit/Picture.h"
#include "toolkit/PopupMenu.h"
#include "toolkit/Slider.h"
#include "toolkit/ToggleButton.h"
#include "toolkit/platform/soft/NativeServicesDriver.h"
#include "toolkit/platform/soft/SoftImage.h"
#include "toolkit/platform/soft/TestDriver.h"

namespace plug {
namespace {

using platform::kInputShift;
using platform::kPhysicalLeft;
using platform::testing::InputStep;
namespace drive = platform::testing;

// Single-precision sums of a few products.
constexpr float kTolerance = 1e-4f;

using test::HostEvent;
using test::hostEvents;
using test::hostIdle;
using test::recordingHost;

class OverdriveEditorTest : public ::testing::Test {
protected:
    OverdriveEditorTest() {
        drive::useFakeClock(30000);
        drive::clearInputScript();
        hostEvents().clear();
        effect = new OverdriveEffect(&recordingHost, &OverdriveEditor::attachTo);
        effect->initialize();
        editor = static_cast<OverdriveEditor*>(effect->editorObject());
    }
    ~OverdriveEditorTest() override {
        hostIdle() = nullptr;
        effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
        delete effect;
        drive::clearInputScript();
        drive::loseTextEditFocus();
        drive::setMenuChoices({});
        EditorFrame::setKnobMode(0);
    }
    void open() {
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(effect->dispatch(kOpEditorOpen, 0, 0, host.parent(), 0.0f), 1);
        host.pump();
        hostEvents().clear();
    }
    void session(std::vector<InputStep> steps) { test::playSession(host, std::move(steps)); }
    void click(Point p, int32_t modifiers = 0) { test::clickAt(host, p, modifiers); }
    std::vector<int32_t> events(int32_t opcode) const { return test::hostEventIndices(opcode); }
    float lastReported(int32_t index) const {
        float v = -1.0f;
        for (const HostEvent& e : hostEvents()) {
            if (e.opcode == kHostParameterChanged && e.index == index) v = e.value;
        }
        return v;
    }
    drive::HeadlessHost host;
    OverdriveEffect* effect;
    OverdriveEditor* editor;
};

TEST_F(OverdriveEditorTest, OpensWithTheTabulatedWidgetsAndTheDefaultProgram) {
    EXPECT_TRUE(effect->record()->featureFlags & kFlagHasEditor);
    ViewRect* rect = nullptr;
    ASSERT_EQ(effect->dispatch(kOpEditorRect, 0, 0, &rect, 0.0f), 1);
    EXPECT_EQ(rect->bottom, 220);
    EXPECT_EQ(rect->right, 311);
    open();
    EXPECT_EQ(editor->frame()->widgetCount(), 17);
    EXPECT_EQ(editor->knob(OverdriveParam::kDrive)->size(), Rect(163, 157, 205, 199));
    EXPECT_EQ(editor->knob(OverdriveParam::kBass)->frameOffset(), 32 * 42);
    EXPECT_STREQ(editor->field(OverdriveParam::kBass)->text(), "0.0dB");
    EXPECT_STREQ(editor->field(OverdriveParam::kDrive)->text(), "50%");
    EXPECT_EQ(editor->styleMenu()->current(), 0);
    EXPECT_EQ(editor->menuButton()->value(), 0.0f);
    // The about view reads the version compiled into the module.
    EXPECT_STREQ(editor->aboutView()->line1(), "Version: 1.1.1");
    EXPECT_EQ(editor->aboutView()->line2(), nullptr);
}

TEST_F(OverdriveEditorTest, SpectrumOfTheDefaultProgramAndOfFullBass) {
    open();
    const float* v = editor->spectrumValues();
    EXPECT_NEAR(v[10], 0.8f, kTolerance);
    EXPECT_NEAR(v[15], -0.15f, kTolerance);
    EXPECT_NEAR(v[20], -0.9f, kTolerance);
    EXPECT_NEAR(v[180], -24.9f, kTolerance);
    for (int32_t i = 0; i < OverdriveEditor::kSpectrumColumns; ++i) {
        if (i < 10 || i % 5 != 0) {
            EXPECT_EQ(v[i], -1.0f) << i;
        }
    }
    const float before60 = v[60];
    effect->applyParameter(OverdriveParam::kBass, 1.0f);
    EXPECT_NEAR(v[10], 0.98f, kTolerance);
    EXPECT_NEAR(v[60] - before60, 0.016364f, kTolerance);
    // The display keeps the top row for +1: -(76 / 2 - 1) * value.
    EXPECT_NEAR(editor->spectrumDisplay()->curvePoint(0, 10), -37.0f * 0.98f, kTolerance);
}

TEST_F(OverdriveEditorTest, HostChangesMoveTheWidgets) {
    open();
    effect->applyParameter(OverdriveParam::kMid, 0.25f);
    EXPECT_EQ(editor->knob(OverdriveParam::kMid)->value(), 0.25f);
    EXPECT_STREQ(editor->field(OverdriveParam::kMid)->text(), "-7.5dB");
    effect->applyParameter(OverdriveParam::kDrive, 0.746f);
    EXPECT_STREQ(editor->field(OverdriveParam::kDrive)->text(), "75%");
    EXPECT_EQ(editor->spectrumDisplay()->horizontalHandle(), 0.746f);
    effect->applyParameter(OverdriveParam::kOutput, 1.0f);
    EXPECT_EQ(editor->slider(OverdriveParam::kOutput)->value(), 1.0f);
    effect->applyParameter(OverdriveParam::kSpeaker, 1.0f);
    EXPECT_EQ(editor->speakerSwitch()->value(), 1.0f);
    effect->applyParameter(OverdriveParam::kStyle, 0.6f);
    EXPECT_EQ(editor->styleMenu()->current(), 3);
    effect->dispatch(kOpSelectProgram, 0, 1, nullptr, 0.0f);  // "Boost"
    EXPECT_STREQ(editor->field(OverdriveParam::kOutput)->text(), "3.0dB");
    // Closed: nothing moves, nothing breaks.
    effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
    effect->applyParameter(OverdriveParam::kMid, 0.9f);
    EXPECT_FALSE(editor->isOpen());
}

// Host automation from another thread never touches the widgets itself: the
// next idle on the editor's thread moves them.
TEST_F(OverdriveEditorTest, ChangesFromOtherThreadsWaitForTheIdle) {
    // Recorded while the view was closed: opening shows the store, and the old
    // record must not undo a click made before the first idle.
    std::thread([this] { effect->applyParameter(OverdriveParam::kSpeaker, 0.0f); }).join();
    open();
    click(Point(17, 117));
    EXPECT_EQ(editor->speakerSwitch()->value(), 1.0f);
    EXPECT_EQ(effect->parameterValue(OverdriveParam::kSpeaker), 1.0f);

    std::thread([this] { effect->applyParameter(OverdriveParam::kMid, 0.25f); }).join();
    EXPECT_EQ(editor->knob(OverdriveParam::kMid)->value(), 0.5f);
    effect->dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(editor->knob(OverdriveParam::kMid)->value(), 0.25f);
    EXPECT_STREQ(editor->field(OverdriveParam::kMid)->text(), "-7.5dB");
}

// Host automation from another thread while the view opens and closes over
// and over: the record of the editor's thread is read there without a lock,
// and the widgets end up showing the last value once the editor idles.
TEST_F(OverdriveEditorTest, AutomationFromAnotherThreadWhileTheViewOpensAndCloses) {
    PluginRecord* record = effect->record();
    std::atomic<bool> stop{false};
    std::thread automation([record, &stop] {
        for (int32_t i = 0; !stop.load(std::memory_order_acquire); ++i) {
            record->applyParameterEntry(record, OverdriveParam::kMid, (i % 100) / 100.0f);
        }
        record->applyParameterEntry(record, OverdriveParam::kMid, 0.25f);
    });
    bool opened = true;
    for (int32_t cycle = 0; cycle < 30 && opened; ++cycle) {
        opened = effect->dispatch(kOpEditorOpen, 0, 0, host.parent(), 0.0f) == 1;
        effect->dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
        effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
    }
    opened = opened && effect->dispatch(kOpEditorOpen, 0, 0, host.parent(), 0.0f) == 1;
    stop.store(true, std::memory_order_release);
    automation.join();
    ASSERT_TRUE(opened);
    effect->dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(effect->parameterValue(OverdriveParam::kMid), 0.25f);
    EXPECT_EQ(editor->knob(OverdriveParam::kMid)->value(), 0.25f);
    EXPECT_STREQ(editor->field(OverdriveParam::kMid)->text(), "-7.5dB");
}

// The host's idle call inside a drag may call the editor's idle: changes
// recorded from other threads do not move widgets then, as the pointer holds
// one of them; the next idle of the editor's own shows them.
TEST_F(OverdriveEditorTest, RecordedChangesWaitWhileTheHostIdlesInsideADrag) {
    open();
    EditorFrame::setKnobMode(2);
    std::vector<float> midInHostIdle;
    hostIdle() = [this, &midInHostIdle] {
        if (!midInHostIdle.empty()) return;
        std::thread([this] { effect->applyParameter(OverdriveParam::kMid, 0.25f); }).join();
        effect->dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
        midInHostIdle.push_back(editor->knob(OverdriveParam::kMid)->value());
    };
    session({{0, Point(34, 178), kPhysicalLeft}, {300, Point(34, 128), kPhysicalLeft}, {600, Point(34, 128), 0}});
    hostIdle() = nullptr;
    EXPECT_EQ(midInHostIdle, std::vector<float>{0.5f});
    EXPECT_NEAR(effect->parameterValue(OverdriveParam::kBass), 0.75f, kTolerance);
    effect->dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(editor->knob(OverdriveParam::kMid)->value(), 0.25f);
    EXPECT_STREQ(editor->field(OverdriveParam::kMid)->text(), "-7.5dB");
}

// A host that closes the editor from its idle call while the speaker switch
// is clicked: the click is not lost. The change is applied and reported
// between the begin and the end of the gesture, and the editor opened again
// shows it.
TEST_F(OverdriveEditorTest, SwitchClickCaughtByTheEditorClosingIsKept) {
    open();
    hostIdle() = [this] { effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f); };
    click(Point(15, 115));
    hostIdle() = nullptr;
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(effect->parameterValue(OverdriveParam::kSpeaker), 1.0f);
    std::vector<int32_t> opcodes;
    for (const HostEvent& e : hostEvents()) {
        EXPECT_EQ(e.index, OverdriveParam::kSpeaker);
        opcodes.push_back(e.opcode);
    }
    EXPECT_EQ(opcodes, (std::vector<int32_t>{kHostBeginEdit, kHostParameterChanged, kHostParameterChanged,
                                             kHostEndEdit}));
    EXPECT_EQ(lastReported(OverdriveParam::kSpeaker), 1.0f);
    open();
    EXPECT_EQ(editor->speakerSwitch()->value(), 1.0f);
}

// A scripted drag on a knob reaches the host with the edit gesture around it.
TEST_F(OverdriveEditorTest, KnobDragReachesTheHost) {
    open();
    EditorFrame::setKnobMode(2);
    session({{0, Point(34, 178), kPhysicalLeft},
             {20, Point(34, 153), kPhysicalLeft},
             {40, Point(34, 128), kPhysicalLeft},
             {60, Point(34, 128), 0}});
    EXPECT_NEAR(effect->parameterValue(OverdriveParam::kBass), 0.75f, kTolerance);
    EXPECT_NEAR(effect->parameters()->getReal(OverdriveParam::kBass), 7.5f, 1e-3f);
    EXPECT_NEAR(lastReported(OverdriveParam::kBass), 0.75f, kTolerance);
    ASSERT_FALSE(hostEvents().empty());
    EXPECT_EQ(hostEvents().front().opcode, kHostBeginEdit);
    EXPECT_EQ(hostEvents().back().opcode, kHostEndEdit);
    EXPECT_EQ(events(kHostBeginEdit), std::vector<int32_t>{OverdriveParam::kBass});
    EXPECT_STREQ(editor->field(OverdriveParam::kBass)->text(), "7.5dB");
}

TEST_F(OverdriveEditorTest, SliderSpeakerAndFieldEditsReachTheHost) {
    open();
    click(Point(240, 53 + 10 + 119));  // the bottom of the Input slider
    EXPECT_NEAR(effect->parameterValue(OverdriveParam::kInput), 0.0f, kTolerance);
    EXPECT_EQ(events(kHostBeginEdit), std::vector<int32_t>{OverdriveParam::kInput});

    hostEvents().clear();
    click(Point(15, 115));
    EXPECT_EQ(effect->parameterValue(OverdriveParam::kSpeaker), 1.0f);
    // A switch reports its old value first, then the new one.
    EXPECT_EQ(events(kHostParameterChanged), (std::vector<int32_t>{OverdriveParam::kSpeaker, OverdriveParam::kSpeaker}));
    EXPECT_EQ(events(kHostBeginEdit), std::vector<int32_t>{OverdriveParam::kSpeaker});

    click(Point(30, 148));
    ASSERT_TRUE(drive::textEditOpen());
    drive::typeText("3,5");
    drive::pressEnter();
    EXPECT_NEAR(effect->parameters()->getReal(OverdriveParam::kBass), 3.5f, 1e-3f);
    EXPECT_STREQ(editor->field(OverdriveParam::kBass)->text(), "3.5dB");
}

TEST_F(OverdriveEditorTest, StyleMenuAndItsButton) {
    open();
    drive::setMenuChoices({4});
    click(Point(150, 117));
    EXPECT_NEAR(lastReported(OverdriveParam::kStyle), 0.8f, kTolerance);  // "woody"
    EXPECT_EQ(effect->parameters()->getReal(OverdriveParam::kStyle), 4.0f);
    EXPECT_EQ(events(kHostBeginEdit), std::vector<int32_t>{OverdriveParam::kStyle});
    ASSERT_EQ(drive::shownMenus().size(), 1u);
    EXPECT_EQ(drive::shownMenus()[0].screen, Point(113, 111));  // opens at its top edge
    EXPECT_EQ(drive::shownMenus()[0].items[0].flags, platform::kMenuChecked);  // the current style

    drive::setMenuChoices({1});
    click(Point(200, 115));
    ASSERT_EQ(drive::shownMenus().size(), 1u);
    EXPECT_EQ(drive::shownMenus()[0].items[4].flags, platform::kMenuChecked);
    EXPECT_EQ(editor->menuButton()->value(), 0.0f);
    EXPECT_EQ(effect->parameters()->getReal(OverdriveParam::kStyle), 1.0f);
}

TEST_F(OverdriveEditorTest, SpectrumDragMovesDrive) {
    open();
    struct Case {
        int32_t modifiers;
        float expected;
    };
    for (const Case& c : {Case{0, 1.0f}, Case{kInputShift, 1.0f / 3.0f}}) {
        effect->applyParameter(OverdriveParam::kDrive, 0.0f);
        hostEvents().clear();
        session({{0, Point(20, 60), kPhysicalLeft | c.modifiers},
                 {200, Point(20 + 195, 60), kPhysicalLeft | c.modifiers},
                 {400, Point(20 + 195, 60), 0}});
        // Drive is stored in steps of 0.1 %, i.e. 0.001 normalised.
        EXPECT_NEAR(effect->parameterValue(OverdriveParam::kDrive), c.expected, 1e-3f) << c.modifiers;
        EXPECT_EQ(events(kHostBeginEdit), std::vector<int32_t>{OverdriveParam::kDrive});
        EXPECT_EQ(events(kHostEndEdit), std::vector<int32_t>{OverdriveParam::kDrive});
    }
}

TEST_F(OverdriveEditorTest, AboutViewShowsTheVersionOverThePanel) {
    open();
    click(Point(20, 10));
    EXPECT_TRUE(editor->aboutView()->shown());
    EXPECT_EQ(editor->frame()->modalWidget(), editor->aboutView());
    click(Point(150, 150));
    EXPECT_FALSE(editor->aboutView()->shown());
}

// The pictures the editor draws opaquely hold no pure white, the transparent
// colour: drawn opaquely, it would show as white pixels on the panel.
TEST_F(OverdriveEditorTest, PicturesDrawnOpaquelyHoldNoTransparentColour) {
    open();
    EditorFrame* frame = editor->frame();
    // The frame's background, and each widget's own picture unless the widget
    // draws it transparently (knob and slider handles are always drawn so).
    std::vector<Picture*> opaque{frame->background()};
    for (int32_t i = 0; i < frame->widgetCount(); ++i) {
        auto* widget = dynamic_cast<ValueWidget*>(frame->widgetAt(i));
        if (widget && widget->backgroundPicture() && !widget->drawsTransparent()) {
            opaque.push_back(widget->backgroundPicture());
        }
    }
    auto has = [&opaque](const ValueWidget* w) {
        return std::find(opaque.begin(), opaque.end(), w->backgroundPicture()) != opaque.end();
    };
    EXPECT_TRUE(has(editor->speakerSwitch()));
    EXPECT_TRUE(has(editor->menuButton()));
    EXPECT_FALSE(has(editor->knob(OverdriveParam::kBass)));
    for (const Picture* picture : opaque) {
        ASSERT_NE(picture, nullptr);
        const auto* image = dynamic_cast<const platform::SoftImage*>(picture->image());
        ASSERT_NE(image, nullptr) << "picture " << picture->id();
        int32_t white = 0;
        Point first(-1, -1);
        for (int32_t y = 0; y < image->height(); ++y) {
            for (int32_t x = 0; x < image->width(); ++x) {
                if (platform::unpackPixel(image->row(y)[x]) != kTransparentWhite) continue;
                if (white++ == 0) first = Point(x, y);
            }
        }
        EXPECT_EQ(white, 0) << "picture " << picture->id() << ", first at " << first.h << ", " << first.v;
    }
}

TEST_F(OverdriveEditorTest, RendersToPng) {
#ifndef PLUG_HAVE_PNG
    GTEST_SKIP() << "this build writes no PNG files";
#endif
    const std::string path = ::testing::TempDir() + "overdrive_editor.png";
    std::remove(path.c_str());
    std::string error;
    ASSERT_TRUE(renderEditorToPng(effect->record(), path, 2, error)) << error;
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char signature[8] = {};
    EXPECT_EQ(std::fread(signature, 1, sizeof signature, f), sizeof signature);
    std::fclose(f);
    EXPECT_EQ(signature[1], 'P');
    EXPECT_FALSE(editor->isOpen());
}

#ifdef PLUG_HAVE_PNG
using test::readRgb;
using test::unmatchedPixels;

// The editor of the "Default" program against a reference image. The reference
// is this test's own render of a fresh instance, checked by eye: run
// `PLUG_UPDATE_GOLDEN=1 overdrive_editor_tests --gtest_filter='*ReferenceImage*'`
// to write the render over data/OverdriveDefault.png, look at the picture, and
// commit it only when the artwork or the layout changed on purpose.
TEST_F(OverdriveEditorTest, DefaultProgramLooksLikeTheReferenceImage) {
    char name[kMaxProgramNameText + 1] = {};
    effect->dispatch(kOpProgramName, 0, 0, name, 0.0f);
    ASSERT_STREQ(name, "Default");
    const test::RenderedPicture picture = test::renderBesideReference(
        effect->record(), std::string(PLUG_SOURCE_DIR) + "/tests/overdrive/data/OverdriveDefault.png",
        "overdrive_default.png", 311, 220);
    ASSERT_TRUE(picture.valid());
    const std::vector<unsigned char>& reference = picture.reference;
    constexpr size_t kAllowedUnmatched = 8;
    EXPECT_LE(unmatchedPixels(picture.render, reference, 311, 220), kAllowedUnmatched);

    // The comparison sees one step of one knob: Bass 1.5 dB up.
    effect->applyParameter(OverdriveParam::kBass, effect->parameterValue(OverdriveParam::kBass) + 1.5f / 30.0f);
    const std::string path = ::testing::TempDir() + "overdrive_bass.png";
    std::string error;
    ASSERT_TRUE(renderEditorToPng(effect->record(), path, 2, error)) << error;
    png_uint_32 width = 0, height = 0;
    const std::vector<unsigned char> changed = readRgb(path, width, height);
    ASSERT_FALSE(changed.empty());
    EXPECT_GT(unmatchedPixels(changed, reference, 311, 220), kAllowedUnmatched);
}
#endif

}  // namespace
}  // namespace plug

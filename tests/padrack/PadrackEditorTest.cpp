// The Padrack editor driven headless: scripted mouse sessions and typing on
// the soft backend's fake clock, a test kit whose pads sit in known voice
// groups, audio from a second thread for the lamps, and the picture of the
// bundled first kit against a reference image.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifdef PLUG_HAVE_PNG
#include "tests/support/ReferenceImage.h"
#endif

#include "padrack/PadLamp.h"
#include "padrack/Padrack.h"
#include "padrack/PadrackEditor.h"
#include "padrack/ParameterTextField.h"
#include "padrack/VersionSplash.h"
#include "tests/padrack/KitFiles.h"
#include "tests/support/EditorHostEvents.h"
#include "toolkit/AnimatedKnob.h"
#include "toolkit/EditorFrame.h"
#include "toolkit/EditorSnapshot.h"
#include "toolkit/Slider.h"
#include "toolkit/TextField.h"
#include "toolkit/WidgetContainer.h"
#include "toolkit/platform/soft/NativeServicesDriver.h"
#include "toolkit/platform/soft/TestDriver.h"

namespace plug {
namespace {

using test::kitHeading;
using test::kitRecord;
namespace drive = platform::testing;

using test::HostEvent;
using test::hostEvents;
using test::recordingHost;

// One MIDI event as the dispatcher's events call takes it.
struct OneEvent {
    int32_t count = 1;
    AbiWord reserved = 0;
    MidiEventRecord* events[2] = {&record, nullptr};
    MidiEventRecord record{};
    OneEvent(uint8_t status, uint8_t key, uint8_t velocity) {
        record.type = kEventTypeMidi;
        record.byteSize = sizeof record;
        record.midiData[0] = status;
        record.midiData[1] = key;
        record.midiData[2] = velocity;
    }
    EventBlock* block() { return reinterpret_cast<EventBlock*>(this); }
};

constexpr int kSampleFrames = 20000;
// Pad 7 (index 6) plays this note.
constexpr uint8_t kPad7Root = 51;

// Program 0's kit: pads 1-11 with a DC sample each, pad 12 empty; pad 2 in
// voice group 3, pad 3 in group 9. "Other.txt" names pad 1 alike in group 3.
void writeKits(const test::KitFolder& kit) {
    kit.dc("dc.wav", 8000, kSampleFrames);
    std::string first = kitHeading();
    const char* names[11] = {"Kick", "Snare", "Hat", "Tom 1", "Tom 2", "Tom 3", "Tom 4", "Crash", "Ride", "Clap", "Bell"};
    for (int pad = 1; pad <= 11; ++pad) {
        const int group = pad == 2 ? 3 : pad == 3 ? 9 : 0;
        first += kitRecord(pad, 0, 0, 44 + pad, names[pad - 1], "dc.wav", 1, 127, 0, 0, "1.0", "1.0", group, 0);
    }
    kit.kit("Compressor.txt", first);
    kit.kit("Other.txt", kitHeading() + kitRecord(1, 0, 0, 45, "Kick", "dc.wav", 1, 127, 0, 0, "1.0", "1.0", 3, 0));
}

class PadrackEditorTest : public ::testing::Test {
protected:
    PadrackEditorTest() {
        drive::useFakeClock(30000);
        drive::clearInputScript();
        hostEvents().clear();
        writeKits(kit);
        instrument = new Padrack(&recordingHost, &PadrackEditor::attachTo);
        instrument->setKitFolder(kit.folder());
        instrument->dispatch(kOpSetSampleRate, 0, 0, nullptr, 44100.0f);
        instrument->dispatch(kOpSetBlockSize, 0, kBlock, nullptr, 0.0f);
        instrument->dispatch(kOpSwitchProcessing, 0, 1, nullptr, 0.0f);
        editor = static_cast<PadrackEditor*>(instrument->editorObject());
    }
    ~PadrackEditorTest() override {
        instrument->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
        delete instrument;
        drive::clearInputScript();
        drive::loseTextEditFocus();
    }
    void open() {
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(instrument->dispatch(kOpEditorOpen, 0, 0, host.parent(), 0.0f), 1);
        host.pump();
        hostEvents().clear();
    }
    void idle() {
        instrument->dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
        host.pump();
    }
    void click(Point p) { test::clickAt(host, p); }
    void drag(Point from, Point to, int32_t modifiers = 0) { test::dragFrom(host, from, to, modifiers); }
    void type(Point fieldAt, const char* text) { test::typeInto(host, fieldAt, text); }
    std::vector<int32_t> events(int32_t opcode) const { return test::hostEventIndices(opcode); }
    // One block of the instrument's output, left channel.
    std::vector<float> render(Padrack& p) {
        std::vector<float> left(kBlock), right(kBlock);
        float* outputs[2] = {left.data(), right.data()};
        p.processReplace(nullptr, outputs, kBlock);
        return left;
    }
    static Point buttonCentre(int32_t pad) { return Point(36 + 48 * (pad % 6) + 17, (pad < 6 ? 232 : 302) + 17); }
    float value(int32_t index) { return instrument->parameterValue(index); }

    static constexpr int32_t kBlock = 256;
    test::KitFolder kit;
    drive::HeadlessHost host;
    Padrack* instrument;
    PadrackEditor* editor;
};

TEST_F(PadrackEditorTest, OpensWithTheLayoutTheKitsNamesAndTheDefaults) {
    EXPECT_TRUE(instrument->record()->featureFlags & kFlagHasEditor);
    ViewRect* rect = nullptr;
    ASSERT_EQ(instrument->dispatch(kOpEditorRect, 0, 0, &rect, 0.0f), 1);
    EXPECT_EQ(rect->bottom, 380);
    EXPECT_EQ(rect->right, 425);
    open();
    EXPECT_EQ(editor->velocityKnob()->frameCount(), 63);
    EXPECT_EQ(editor->panKnob()->frameHeight(), 32);
    EXPECT_STREQ(editor->velocityText()->text(), "50 %");
    EXPECT_STREQ(editor->masterText()->text(), "-2.49");
    EXPECT_STREQ(editor->panText()->text(), "<C>");
    EXPECT_EQ(editor->masterSlider()->value(), 0.75f);
    EXPECT_EQ(editor->masterSlider()->defaultValue(), 0.5f);
    EXPECT_EQ(editor->padVolumeSlider(0)->defaultValue(), 0.75f);
    EXPECT_EQ(editor->padTuneSlider(11)->defaultValue(), 0.5f);
    // Where one tag names two widgets, the editor keeps both.
    EXPECT_EQ(editor->velocityKnob()->tag(), editor->velocityText()->tag());
    EXPECT_EQ(editor->panKnob()->tag(), editor->panText()->tag());
    EXPECT_EQ(editor->masterSlider()->tag(), editor->masterText()->tag());
    // The sliders' container ends above the first row of lamps, the splash's
    // click area above the sliders; the sliders got the frame from it.
    EXPECT_EQ(editor->sliderContainer()->size().bottom, editor->padLamp(0)->size().top);
    EXPECT_EQ(editor->splash()->size().bottom, editor->padVolumeSlider(0)->size().top);
    EXPECT_EQ(editor->sliderContainer()->childCount(), 24);
    for (int32_t pad = 0; pad < kPadrackPadCount; ++pad) {
        EXPECT_EQ(editor->padVolumeSlider(pad)->ownerFrame(), editor->frame()) << pad;
        EXPECT_TRUE(editor->padTuneSlider(pad)->hasOffscreen()) << pad;
        EXPECT_TRUE(editor->padTuneSlider(pad)->style() & kSliderMinBottom) << pad;
    }
    EXPECT_STREQ(editor->padName(0)->text(), "Kick");
    EXPECT_STREQ(editor->padName(10)->text(), "Bell");
    EXPECT_STREQ(editor->padName(11)->text(), PadrackEditor::kNoSampleName);
    EXPECT_EQ(editor->padLamp(0)->state(), 2);  // selected, silent
    EXPECT_EQ(editor->padLamp(1)->state(), 0);
    EXPECT_FALSE(editor->kitChanged());
}

TEST_F(PadrackEditorTest, APadButtonAuditionsItsSampleAndSelectsThePad) {
    instrument->applyParameter(padPanParameter(6), 0.25f);
    open();
    click(buttonCentre(6));
    EXPECT_EQ(editor->selectedPad(), 6);
    EXPECT_EQ(editor->panKnob()->value(), 0.25f);
    EXPECT_STREQ(editor->panText()->text(), "L 32");
    EXPECT_EQ(editor->padLamp(6)->state(), 2);
    EXPECT_EQ(editor->padLamp(0)->state(), 0);
    // The host hears no note and no parameter of a button.
    EXPECT_TRUE(hostEvents().empty());

    // The next block plays what a note-on of the pad's root at velocity 96
    // on channel 0 plays in a fresh instance.
    const std::vector<float> auditioned = render(*instrument);
    Padrack reference(&recordingHost);
    reference.setKitFolder(kit.folder());
    reference.dispatch(kOpSwitchProcessing, 0, 1, nullptr, 0.0f);
    reference.applyParameter(padPanParameter(6), 0.25f);
    OneEvent note(0x90, kPad7Root, Padrack::kAuditionVelocity);
    reference.dispatch(kOpEvents, 0, 0, note.block(), 0.0f);
    const std::vector<float> expected = render(reference);
    EXPECT_GT(std::fabs(auditioned[10]), 0.01f);
    EXPECT_EQ(auditioned, expected);
    idle();
    EXPECT_EQ(editor->padLamp(6)->state(), 3);

    // A pad without samples is selected and plays nothing.
    click(buttonCentre(11));
    EXPECT_EQ(editor->selectedPad(), 11);
    for (int i = 0; i < 200; ++i) render(*instrument);  // pad 7's sample ends
    EXPECT_EQ(render(*instrument), std::vector<float>(kBlock, 0.0f));
}

TEST_F(PadrackEditorTest, LampsFollowSoundingPadsWhileAudioRunsOnAnotherThread) {
    open();
    std::atomic<bool> running{true};
    std::atomic<int> notesAsked{0};
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        float* outputs[2] = {left.data(), right.data()};
        int notesSent = 0;
        while (running.load(std::memory_order_acquire)) {
            if (notesSent < notesAsked.load(std::memory_order_acquire)) {
                ++notesSent;
                OneEvent note(0x90, 48, 100);  // pad 4
                instrument->receiveEvents(note.block());
            }
            instrument->processReplace(nullptr, outputs, 64);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    auto settle = [&](auto done) {
        for (int i = 0; i < 4000; ++i) {
            idle();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    auto state = [&](int32_t pad) { return editor->padLamp(pad)->state(); };
    // The selected pad, auditioned: lit while it sounds, back to selected after.
    click(buttonCentre(0));
    EXPECT_TRUE(settle([&] { return state(0) == 3; }));
    EXPECT_TRUE(settle([&] { return state(0) == 2; }));
    // Another pad played by a note: dimly lit while it sounds, dark after.
    notesAsked.store(1, std::memory_order_release);
    EXPECT_TRUE(settle([&] { return state(3) == 1; }));
    EXPECT_TRUE(settle([&] { return state(3) == 0; }));
    running.store(false, std::memory_order_release);
    audio.join();
}

TEST_F(PadrackEditorTest, LampStatesFollowTheValueThresholds) {
    struct Case {
        float value;
        int32_t state;
    };
    const Case cases[] = {{0.0f, 0}, {0.33f, 0}, {0.34f, 1}, {0.66f, 1}, {0.67f, 2},
                          {0.999f, 2}, {1.0f, 3}, {7.0f, 3}, {-1.0f, 0}, {std::nanf(""), 0}};
    for (const Case& c : cases) EXPECT_EQ(PadLamp::stateOf(c.value), c.state) << c.value;
}

TEST_F(PadrackEditorTest, SlidersRiseWhenDraggedUpAndReportTheirParameter) {
    open();
    struct Case {
        Point from;
        int32_t parameter;
    };
    // Handle centres at the defaults; every drag goes 15 pixels up.
    const Case cases[] = {
        {Point(374, 244), PadrackParam::kMasterVolume},
        {Point(38, 58), padVolumeParameter(0)},
        {Point(293, 155), padTuneParameter(11)},
        {Point(230, 142), padVolumeParameter(10)},
    };
    for (const Case& c : cases) {
        const float before = value(c.parameter);
        hostEvents().clear();
        drag(c.from, Point(c.from.h, c.from.v - 15));
        EXPECT_GT(value(c.parameter), before + 0.1f) << c.parameter;
        EXPECT_EQ(events(kHostBeginEdit), std::vector<int32_t>{c.parameter}) << c.parameter;
        EXPECT_EQ(events(kHostEndEdit), std::vector<int32_t>{c.parameter}) << c.parameter;
        ASSERT_FALSE(events(kHostParameterChanged).empty());
        EXPECT_EQ(events(kHostParameterChanged).back(), c.parameter);
    }
    // Down lowers.
    const float before = value(padTuneParameter(11));
    drag(Point(293, 140), Point(293, 170));
    EXPECT_LT(value(padTuneParameter(11)), before - 0.1f);
}

TEST_F(PadrackEditorTest, TheHostHearsOnlyParameterIndicesOfTheInstrument) {
    open();
    click(buttonCentre(4));  // pad 5 selected
    hostEvents().clear();
    // The pan knob edits the selected pad's pan and brackets the drag with it.
    drag(Point(375, 152), Point(375, 130), platform::kInputAlt);
    EXPECT_GT(value(padPanParameter(4)), 0.6f);
    EXPECT_EQ(value(padPanParameter(0)), 0.5f);
    EXPECT_EQ(events(kHostBeginEdit), std::vector<int32_t>{padPanParameter(4)});
    EXPECT_EQ(events(kHostEndEdit), std::vector<int32_t>{padPanParameter(4)});
    // Buttons, lamps, names and the splash (shown and hidden) bracket nothing.
    hostEvents().clear();
    for (Point p : {buttonCentre(8), Point(55, 221), Point(200, 20), Point(200, 20)}) click(p);
    click(Point(53, 278));
    drive::pressEnter();
    EXPECT_TRUE(events(kHostBeginEdit).empty());
    EXPECT_TRUE(events(kHostEndEdit).empty());
    EXPECT_TRUE(events(kHostParameterChanged).empty());
    // Every widget's tag is sent through the frame: none reaches the host
    // beyond the instrument's parameters.
    EditorFrame* frame = editor->frame();
    for (int32_t tag : {0, 1, 25, 26, 37, 38, 49, 50, 73, 74, 1000, int32_t{PadrackEditor::kTagSplash}}) {
        frame->beginGesture(tag);
        frame->endGesture(tag);
    }
    for (const HostEvent& e : hostEvents()) {
        EXPECT_GE(e.index, 0);
        EXPECT_LT(e.index, kPadrackParameterCount);
    }
    EXPECT_EQ(events(kHostBeginEdit), (std::vector<int32_t>{0, 1, 25, padPanParameter(8)}));
}

TEST_F(PadrackEditorTest, TypedValuesGoThroughTheInstrumentsParser) {
    open();
    click(buttonCentre(2));  // pad 3 selected
    struct Case {
        Point field;
        const char* typed;
        int32_t parameter;
        float expected;
        bool accepted;
    };
    const Case cases[] = {
        {Point(374, 122), "L32", padPanParameter(2), 0.25f, true},
        {Point(374, 122), "r64", padPanParameter(2), 1.0f, true},
        {Point(374, 122), "65", padPanParameter(2), 1.0f, false},
        {Point(374, 52), "75", PadrackParam::kVelocitySensitivity, 0.755f, true},
        {Point(374, 52), "lots", PadrackParam::kVelocitySensitivity, 0.755f, false},
        {Point(374, 192), "-6", PadrackParam::kMasterVolume, 0.501187f, true},
        {Point(374, 192), "3", PadrackParam::kMasterVolume, 0.501187f, false},
    };
    for (const Case& c : cases) {
        hostEvents().clear();
        type(c.field, c.typed);
        EXPECT_NEAR(value(c.parameter), c.expected, 1e-5f) << c.typed;
        const std::vector<int32_t> reported = events(kHostParameterChanged);
        EXPECT_EQ(reported, c.accepted ? std::vector<int32_t>{c.parameter} : std::vector<int32_t>{}) << c.typed;
        idle();
    }
    // Refused texts were rewritten from the parameters.
    EXPECT_STREQ(editor->panText()->text(), "R 64");
    EXPECT_STREQ(editor->velocityText()->text(), "75 %");
    char masterText[kMaxDisplayText + 1] = {};
    instrument->copyParameterText(PadrackParam::kMasterVolume, masterText);
    EXPECT_STREQ(editor->masterText()->text(), masterText);
    EXPECT_EQ(std::strncmp(masterText, "-6.0", 4), 0) << masterText;
}

TEST_F(PadrackEditorTest, PanTextsShowTheSideAndDistanceFromTheCentre) {
    struct Case {
        float pan;
        const char* text;
    };
    const Case cases[] = {{0.25f, "L 32"}, {0.505f, "<C>"}, {1.0f, "R 64"}, {0.49f, "<C>"}, {0.51f, "<C>"},
                          {0.0f, "L 64"},  {0.75f, "R 32"}, {0.48f, "L 2"}, {std::nanf(""), "<C>"}};
    for (const Case& c : cases) {
        char text[16];
        PadrackEditor::formatPan(c.pan, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.pan;
    }
}

TEST_F(PadrackEditorTest, NamesFollowEveryKitLoadInTheirGroupsColours) {
    open();
    EXPECT_EQ(editor->padName(0)->fontColor(), PadrackEditor::kDefaultTextColor);
    EXPECT_EQ(editor->padName(1)->fontColor(), (Color{128, 255, 128, 0}));  // group 3
    EXPECT_EQ(editor->padName(2)->fontColor(), (Color{210, 210, 240, 0}));  // group 9
    // A name typed over is replaced by the kit's as soon as the edit ends.
    type(Point(53, 278), "Mine");
    EXPECT_STREQ(editor->padName(0)->text(), "Kick");

    // A kit with the same name for pad 1 in another group: rewritten and recoloured.
    instrument->loadKit("Other.txt");
    EXPECT_TRUE(editor->kitChanged());
    idle();
    EXPECT_FALSE(editor->kitChanged());
    EXPECT_STREQ(editor->padName(0)->text(), "Kick");
    EXPECT_EQ(editor->padName(0)->fontColor(), (Color{128, 255, 128, 0}));
    for (int32_t pad = 1; pad < kPadrackPadCount; ++pad) {
        EXPECT_STREQ(editor->padName(pad)->text(), PadrackEditor::kNoSampleName) << pad;
        EXPECT_EQ(editor->padName(pad)->fontColor(), PadrackEditor::kDefaultTextColor) << pad;
    }

    // Closed, the change is kept for the next open; the selection survives.
    click(buttonCentre(5));
    instrument->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
    instrument->loadKit("Compressor.txt");
    editor->refreshPads();
    EXPECT_TRUE(editor->kitChanged());
    open();
    EXPECT_EQ(editor->selectedPad(), 5);
    EXPECT_EQ(editor->padLamp(5)->state(), 2);
    EXPECT_STREQ(editor->padName(1)->text(), "Snare");
    EXPECT_FALSE(editor->kitChanged());
}

// A pad whose samples were all refused shows its name as missing, in the
// missing colour; a pad no record names shows the empty name.
TEST_F(PadrackEditorTest, APadWithItsSampleRefusedShowsItsNameAsMissing) {
    kit.kit("Refused.txt", kitHeading() + kitRecord(1, 0, 0, 45, "Kick", "dc.wav") +
                               kitRecord(2, 0, 0, 46, "Snare", "absent.wav") + kitRecord(3, 0, 0, 47, "Hat", "absent.wav") +
                               kitRecord(3, 0, 0, 48, "Hat", "dc.wav"));
    open();
    instrument->loadKit("Refused.txt");
    idle();
    EXPECT_STREQ(editor->padName(0)->text(), "Kick");
    EXPECT_STREQ(editor->padName(1)->text(), "?Snare");
    EXPECT_EQ(editor->padName(1)->fontColor(), PadrackEditor::kMissingTextColor);
    EXPECT_STREQ(editor->padName(2)->text(), "Hat") << "a pad that kept one of its samples plays it";
    EXPECT_STREQ(editor->padName(3)->text(), PadrackEditor::kNoSampleName);
    EXPECT_EQ(editor->padName(3)->fontColor(), PadrackEditor::kDefaultTextColor);
    // The next kit that fills the pad clears the mark.
    instrument->loadKit("Compressor.txt");
    idle();
    EXPECT_STREQ(editor->padName(1)->text(), "Snare");
}

// A host that never calls the background idle (an LV2 host, plughost's live
// window) still sees the new kit's names one editor idle after the program's
// kit changed; a long name is shown from its start.
TEST_F(PadrackEditorTest, NamesFollowAKitChangeWithinOneEditorIdle) {
    open();
    ASSERT_STREQ(editor->padName(1)->text(), "Snare");
    char other[] = "Other";
    instrument->dispatch(kOpRenameProgram, 0, 0, other, 0.0f);
    idle();
    EXPECT_EQ(instrument->bank().loadedKitName(), "Other.txt");
    EXPECT_STREQ(editor->padName(0)->text(), "Kick");
    EXPECT_STREQ(editor->padName(1)->text(), PadrackEditor::kNoSampleName);
    EXPECT_TRUE(editor->padName(0)->style() & kDisplayEllipsis);
}

TEST_F(PadrackEditorTest, TheTopStripShowsTheVersionSplashUntilTheNextClick) {
    open();
    click(Point(200, 20));
    ASSERT_TRUE(editor->splash()->shown());
    EXPECT_STREQ(editor->splash()->versionText(), "Version 1.0.2 ");
    EXPECT_EQ(editor->splash()->textRect(), Rect(0, 280, 425, 295));
    click(Point(300, 300));
    EXPECT_FALSE(editor->splash()->shown());
    // The top of a slider belongs to the slider.
    click(Point(38, 39));
    EXPECT_FALSE(editor->splash()->shown());
    EXPECT_EQ(value(padVolumeParameter(0)), 1.0f);

    struct Case {
        uint32_t word;
        const char* text;
    };
    const Case cases[] = {{0x10002, "Version 1.0.2 "},          {0x20010, "Version 2.1 "},
                          {0x10002 | 0x1000, "Version 1.0.2 alpha"}, {0x10002 | 0x2000, "Version 1.0.2 beta"},
                          {0x10002 | 0x4000, "Version 1.0.2 RC"},    {0xFFFFFFFF, "Version 65535.255.15 alpha"}};
    for (const Case& c : cases) {
        char text[48];
        VersionSplash::formatVersion(c.word, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.word;
    }
}

#ifdef PLUG_HAVE_PNG
using test::readRgb;
using test::unmatchedPixels;

// The editor with each bundled kit against a reference image. Each reference
// is this test's own render, checked by eye: run
// `PLUG_UPDATE_GOLDEN=1 padrack_editor_tests --gtest_filter='*ReferenceImage*'`
// to write the renders over data/Padrack<Kit>.png, look at the pictures, and
// commit them only when the artwork or the layout changed on purpose.
TEST(PadrackEditorPicture, EachBundledKitLooksLikeItsReferenceImage) {
    drive::useFakeClock(30000);
    constexpr size_t kAllowedUnmatched = 8;
    const char* const kits[] = {"Compressor", "909", "Percussion"};
    std::vector<std::vector<unsigned char>> references;
    for (int32_t program = 0; program < 3; ++program) {
        const std::string kit = kits[program];
        SCOPED_TRACE(kit);
        Padrack instrument(&recordingHost, &PadrackEditor::attachTo);
        instrument.setKitFolder(std::string(PLUG_SOURCE_DIR) + "/padrack/kits/");
        instrument.dispatch(kOpSelectProgram, 0, program, nullptr, 0.0f);
        instrument.dispatch(kOpSwitchProcessing, 0, 1, nullptr, 0.0f);
        ASSERT_EQ(instrument.bank().loadedKitName(), kit + ".txt");
        const test::RenderedPicture picture = test::renderBesideReference(
            instrument.record(), std::string(PLUG_SOURCE_DIR) + "/tests/padrack/data/Padrack" + kit + ".png",
            "padrack_" + kit + ".png", 425, 380);
        ASSERT_TRUE(picture.valid());
        references.push_back(picture.reference);
        EXPECT_LE(unmatchedPixels(picture.render, references.back(), 425, 380), kAllowedUnmatched);

        if (program == 0) {
            // The comparison sees a slider move.
            instrument.applyParameter(padVolumeParameter(3), 0.0f);
            const std::string path = ::testing::TempDir() + "padrack_slider.png";
            std::string error;
            ASSERT_TRUE(renderEditorToPng(instrument.record(), path, 2, error)) << error;
            png_uint_32 width = 0, height = 0;
            const std::vector<unsigned char> changed = readRgb(path, width, height);
            ASSERT_FALSE(changed.empty());
            EXPECT_GT(unmatchedPixels(changed, references.back(), 425, 380), kAllowedUnmatched);
        }
    }
    // Each kit shows its own pad names.
    EXPECT_GT(unmatchedPixels(references[0], references[1], 425, 380), kAllowedUnmatched);
    EXPECT_GT(unmatchedPixels(references[1], references[2], 425, 380), kAllowedUnmatched);
}
#endif

}  // namespace
}  // namespace plug

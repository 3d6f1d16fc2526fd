// The Splitcrush editor driven headless: scripted mouse sessions and dialog
// answers on the soft backend's fake clock, calls that reach a closed editor,
// and the picture of the "Default" program against a reference image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef PLUG_HAVE_PNG
#include "tests/support/ReferenceImage.h"
#endif

#include "splitcrush/BandDisplay.h"
#include "splitcrush/SplitcrushEditor.h"
#include "splitcrush/SplitcrushEffect.h"
#include "splitcrush/SplitcrushParameters.h"
#include "splitcrush/TextLabel.h"
#include "tests/support/EditorHostEvents.h"
#include "toolkit/AnimatedKnob.h"
#include "toolkit/EditorSnapshot.h"
#include "toolkit/FloatingLabel.h"
#include "toolkit/NumberField.h"
#include "toolkit/RadioGroup.h"
#include "toolkit/Slider.h"
#include "toolkit/ToggleButton.h"
#include "toolkit/platform/soft/NativeServicesDriver.h"
#include "toolkit/platform/soft/TestDriver.h"

namespace plug {
namespace {

using P = SplitcrushParameters;
using platform::kPhysicalLeft;
namespace drive = platform::testing;

using test::HostEvent;
using test::hostEvents;
using test::recordingHost;

class SplitcrushEditorTest : public ::testing::Test {
protected:
    SplitcrushEditorTest() {
        drive::useFakeClock(30000);
        drive::clearInputScript();
        drive::setDialogAnswers({});
        hostEvents().clear();
        effect = new SplitcrushEffect(&recordingHost, &SplitcrushEditor::attachTo);
        effect->initialize();
        editor = static_cast<SplitcrushEditor*>(effect->editorObject());
        table = effect->parameters();
    }
    ~SplitcrushEditorTest() override {
        effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
        delete effect;
        drive::clearInputScript();
        drive::setDialogAnswers({});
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
    void drag(Point from, Point to, int32_t modifiers = 0) {
        test::playSession(host, {{0, from, kPhysicalLeft | modifiers},
                                 {10, Point((from.h + to.h) / 2, (from.v + to.v) / 2), kPhysicalLeft | modifiers},
                                 {20, to, kPhysicalLeft | modifiers},
                                 {30, to, 0}});
    }
    std::vector<int32_t> events(int32_t opcode) const { return test::hostEventIndices(opcode); }
    ShapePreset current() const { return table->preset(table->currentPresetIndex()); }
    BandDisplay* bands() const { return editor->bandDisplay(); }

    drive::HeadlessHost host;
    SplitcrushEffect* effect;
    SplitcrushEditor* editor;
    SplitcrushParameters* table;
};

// Buttons: top-left corner plus half the picture's size.
const Point kEditButton(349, 195);
const Point kSoloButton(533, 16);
const Point kCreateButton(469, 16);
const Point kDeleteButton(405, 16);

TEST_F(SplitcrushEditorTest, OpensWithTheLayoutAndTheDefaultPreset) {
    EXPECT_TRUE(effect->record()->featureFlags & kFlagHasEditor);
    ViewRect* rect = nullptr;
    ASSERT_EQ(effect->dispatch(kOpEditorRect, 0, 0, &rect, 0.0f), 1);
    EXPECT_EQ(rect->bottom, 213);
    EXPECT_EQ(rect->right, 730);
    open();
    ASSERT_TRUE(editor->isOpen());
    EXPECT_EQ(host.window()->width(), 730);
    EXPECT_EQ(host.window()->height(), 213);
    const Rect knobs[] = {Rect(41, 65, 83, 107),   Rect(121, 65, 163, 107), Rect(201, 65, 243, 107),
                          Rect(281, 65, 323, 107), Rect(41, 149, 83, 191),  Rect(281, 149, 323, 191)};
    for (int32_t i = 0; i < SplitcrushEditor::kGainCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(editor->knob(i), nullptr);
        ASSERT_NE(editor->field(i), nullptr);
        EXPECT_EQ(editor->knob(i)->size(), knobs[i]);
        EXPECT_FLOAT_EQ(editor->knob(i)->value(), table->getNormalised(i));
        EXPECT_FLOAT_EQ(editor->field(i)->realValue(), 0.0f);
        EXPECT_FLOAT_EQ(editor->field(i)->minimum(), table->minimum(i));
        EXPECT_FLOAT_EQ(editor->field(i)->maximum(), table->maximum(i));
    }
    EXPECT_EQ(editor->knob(SplitcrushEditor::kGainCount), nullptr);
    EXPECT_EQ(editor->knob(-1), nullptr);
    EXPECT_STREQ(editor->nameLabel()->text(), "Default");
    EXPECT_FLOAT_EQ(editor->presetSlider()->value(), 0.0f);
    EXPECT_EQ(editor->editButton()->size(), Rect(337, 187, 362, 203));
    EXPECT_FLOAT_EQ(editor->editButton()->value(), 1.0f);
    EXPECT_FLOAT_EQ(editor->soloButton()->value(), 0.0f);
    EXPECT_FALSE(editor->clipLamp()->isClickable());
    EXPECT_EQ(editor->shapeGroup()->memberCount(), 5);
    ASSERT_NE(bands(), nullptr);
    EXPECT_EQ(bands()->size(), Rect(387, 33, 635, 183));
    EXPECT_FALSE(bands()->soloHighlight());
    // Slot 0 of "Default": 25, 136.241, 742.462, 4046.145 and 22049.998 Hz.
    const float edges[] = {25.0f, 136.241f, 742.462f, 4046.145f, 22049.998f};
    for (int32_t e = 0; e < 5; ++e) EXPECT_NEAR(std::exp2(bands()->edge(e)), edges[e], edges[e] * 1e-4f) << e;
    // The lowest and highest edges sit at the plot's ends, the drives at 0 dB in its middle.
    EXPECT_EQ(bands()->edgeHandle(0), Point(387 + 5, 33 + 125));
    EXPECT_EQ(bands()->edgeHandle(4), Point(387 + 237, 33 + 125));
    EXPECT_EQ(bands()->levelHandle(0).v, 33 + 66);
}

TEST_F(SplitcrushEditorTest, KnobDragsAndTypedValuesReachTheParameters) {
    open();
    drag(Point(62, 96), Point(62, 66), platform::kInputAlt);
    EXPECT_GT(table->getReal(P::kBand1Gain), 1.0f);
    EXPECT_GT(current().bandGainDb[0], 1.0f);
    EXPECT_EQ(events(kHostBeginEdit), std::vector<int32_t>{P::kBand1Gain});
    EXPECT_EQ(events(kHostEndEdit), std::vector<int32_t>{P::kBand1Gain});
    EXPECT_FALSE(events(kHostParameterChanged).empty());
    // A typed value is limited to the parameter's range; a comma reads as a point.
    struct Case {
        int32_t parameter;
        const char* typed;
        float expected;
    };
    const Case cases[] = {{P::kInputGain, "-6,5", -6.5f}, {P::kOutputGain, "99", 20.0f}, {P::kBand4Gain, "-40", -12.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        NumberField* f = editor->field(c.parameter);
        click(Point((f->size().left + f->size().right) / 2, (f->size().top + f->size().bottom) / 2));
        ASSERT_TRUE(drive::textEditOpen());
        drive::typeText(c.typed);
        drive::pressEnter();
        EXPECT_NEAR(table->getReal(c.parameter), c.expected, 1e-4f);
        EXPECT_NEAR(editor->knob(c.parameter)->value(), table->getNormalised(c.parameter), 1e-6f);
    }
    // A transfer-curve button chooses its curve.
    click(Point(700, 108 + 8));
    EXPECT_EQ(current().curve, 2);
    EXPECT_EQ(events(kHostBeginEdit).back(), P::kShape);
}

TEST_F(SplitcrushEditorTest, BandDragsStoreEdgesAndDrivesAsSet) {
    open();
    const ShapePreset before = current();
    // Edge 2 dragged right: stored as dragged, its neighbours untouched.
    const Point e2 = bands()->edgeHandle(2);
    drag(e2, Point(e2.h + 30, e2.v));
    ShapePreset after = current();
    EXPECT_GT(after.edgeHz[2], before.edgeHz[2] * 1.5f);
    EXPECT_NEAR(after.edgeHz[2], std::exp2(bands()->edge(2)), 0.01f);
    for (int32_t e : {0, 1, 3, 4}) EXPECT_EQ(after.edgeHz[e], before.edgeHz[e]) << e;
    EXPECT_EQ(table->getReal(P::kModify), 6.0f);
    // An edge stops half an octave from its neighbour.
    const Point e1 = bands()->edgeHandle(1);
    drag(e1, Point(e2.h + 60, e1.v));
    EXPECT_NEAR(bands()->edge(1), bands()->edge(2) - 0.5f, 1e-5f);
    // Band 1's drive dragged up 40 pixels: about 13 dB (119 pixels span 40 dB).
    const Point l1 = bands()->levelHandle(1);
    drag(l1, Point(l1.h, l1.v - 40));
    EXPECT_NEAR(current().driveDb[1], 40.0f * 40.0f / 119.0f, 0.5f);
    EXPECT_EQ(table->getReal(P::kModify), 1.0f);
    // Shift: 0.01 dB a pixel; Control puts the drive back at 0 dB.
    const float driven = current().driveDb[1];
    const Point l1Now = bands()->levelHandle(1);
    drag(l1Now, Point(l1Now.h, l1Now.v - 20), platform::kInputShift);
    EXPECT_NEAR(current().driveDb[1], driven + 0.2f, 1e-4f);
    click(bands()->levelHandle(1), platform::kInputControl);
    EXPECT_EQ(current().driveDb[1], 0.0f);
    // Control on an edge: its equal-log-step default.
    click(bands()->edgeHandle(3), platform::kInputControl);
    EXPECT_NEAR(bands()->edge(3), bands()->defaultEdge(3), 1e-5f);
    EXPECT_NEAR(current().edgeHz[3], std::exp2(bands()->defaultEdge(3)), 0.05f);
    // The wheel over a handle: half a decibel or a twelfth of an octave a
    // notch, a tenth of that with Shift; away from a handle it does nothing.
    drive::setInputScript({{0, bands()->levelHandle(1), 0}});
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(editor->wheelTurned(1.0f));
    EXPECT_NEAR(current().driveDb[1], 1.0f, 1e-4f);
    drive::setInputScript({{0, bands()->edgeHandle(3), platform::kInputShift}});
    EXPECT_TRUE(editor->wheelTurned(-1.0f));
    EXPECT_NEAR(bands()->edge(3), bands()->defaultEdge(3) - 1.0f / 120.0f, 1e-5f);
    EXPECT_NEAR(current().edgeHz[3], std::exp2(bands()->edge(3)), 0.05f);
    const Point between = bands()->levelHandle(1);
    drive::setInputScript({{0, Point(between.h, between.v + 40), 0}});
    EXPECT_FALSE(editor->wheelTurned(1.0f));
    EXPECT_NEAR(current().driveDb[1], 1.0f, 1e-4f);
    // Only the preset changes; the host is told of no parameter.
    EXPECT_TRUE(events(kHostParameterChanged).empty());
}

TEST_F(SplitcrushEditorTest, EdgeReadoutSwitchesToKilohertzAt1000Hz) {
    open();
    struct Case {
        int32_t edge;
        float hz;
        const char* text;
    };
    // 1000 Hz goes through log2 and back, and lands a hair below 1000.
    const Case cases[] = {{2, 999.0f, " 999 Hz"}, {2, 999.4f, " 999 Hz"}, {2, 1000.0f, " 1.0 kHz"},
                          {0, 25.0f, "  25 Hz"},  {3, 12345.0f, " 12.3 kHz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bands()->setEdge(c.edge, std::log2(c.hz));
        ASSERT_NEAR(std::exp2(bands()->edge(c.edge)), c.hz, 0.01f);
        click(bands()->edgeHandle(c.edge));
        ASSERT_NE(bands()->readout()->line(0), nullptr);
        EXPECT_STREQ(bands()->readout()->line(0), c.text);
    }
    click(bands()->levelHandle(0));
    EXPECT_STREQ(bands()->readout()->line(0), "  0.0 dB");
}

TEST_F(SplitcrushEditorTest, SoloFollowsTheSelectedBand) {
    open();
    click(kSoloButton);
    EXPECT_EQ(table->getReal(P::kSolo), 0.0f);
    EXPECT_TRUE(bands()->soloHighlight());
    EXPECT_EQ(bands()->selectedBand(), 0);
    // A click between handles inside band 2 moves the selection and the solo.
    const int32_t x = (bands()->edgeHandle(2).h + bands()->edgeHandle(3).h) / 2;
    click(Point(x, bands()->levelHandle(2).v + 20));
    EXPECT_EQ(bands()->selectedBand(), 2);
    EXPECT_EQ(table->getReal(P::kSolo), 2.0f);
    // Dragging band 3's drive selects band 3.
    const Point l3 = bands()->levelHandle(3);
    drag(l3, Point(l3.h, l3.v - 5));
    EXPECT_EQ(table->getReal(P::kSolo), 3.0f);
    click(kSoloButton);
    EXPECT_EQ(table->getReal(P::kSolo), -1.0f);
    EXPECT_FALSE(bands()->soloHighlight());
    // Without solo, selecting a band solos nothing.
    click(Point(x, bands()->levelHandle(2).v + 20));
    EXPECT_EQ(table->getReal(P::kSolo), -1.0f);
}

TEST_F(SplitcrushEditorTest, EditToggleAsksTheHostToResize) {
    open();
    click(kEditButton);
    EXPECT_EQ(table->getReal(P::kEdit), 0.0f);
    EXPECT_FALSE(editor->editAreaShown());
    ASSERT_EQ(events(kHostResizeWindow), std::vector<int32_t>{365});
    EXPECT_EQ(hostEvents().back().word, 213);
    ViewRect* rect = nullptr;
    effect->dispatch(kOpEditorRect, 0, 0, &rect, 0.0f);
    EXPECT_EQ(rect->right, 365);
    // Reopened, the editor keeps the half width until Edit is on again.
    effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
    open();
    EXPECT_EQ(host.window()->width(), 365);
    click(kEditButton);
    EXPECT_EQ(table->getReal(P::kEdit), 1.0f);
    EXPECT_EQ(events(kHostResizeWindow), std::vector<int32_t>{730});
    EXPECT_TRUE(editor->editAreaShown());
}

TEST_F(SplitcrushEditorTest, CreateAddsANamedPresetAfterTheCurrentOne) {
    open();
    const int32_t count = table->presetCount();
    struct Case {
        std::vector<std::string> answers;
        bool created;
        const char* name;
    };
    const Case cases[] = {
        {{"cancel"}, false, nullptr},
        {{}, false, nullptr},
        // An empty name keeps the dialog open for the next answer.
        {{"=", "=Crunch"}, true, "Crunch"},
        {{"=ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, true, "ABCDEFGHIJKLMNOPQ"},
    };
    int32_t expectedCount = count;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.empty() ? "none" : c.answers.back());
        const int32_t before = table->currentPresetIndex();
        drive::setDialogAnswers(c.answers);
        click(kCreateButton);
        ASSERT_EQ(drive::shownDialogs().size(), 1u);
        EXPECT_EQ(drive::shownDialogs()[0].title, "Create");
        EXPECT_FLOAT_EQ(editor->createButton()->value(), 0.0f);
        if (c.created) ++expectedCount;
        EXPECT_EQ(table->presetCount(), expectedCount);
        if (!c.created) {
            EXPECT_EQ(table->currentPresetIndex(), before);
            continue;
        }
        EXPECT_EQ(table->currentPresetIndex(), before + 1);
        EXPECT_STREQ(current().name, c.name);
        EXPECT_STREQ(editor->nameLabel()->text(), c.name);
        EXPECT_EQ(current().driveDb[0], 0.0f);
        EXPECT_FLOAT_EQ(editor->presetSlider()->value(),
                        static_cast<float>(before + 1) / static_cast<float>(expectedCount));
    }
    // The preset after the created ones is the former second one.
    EXPECT_STREQ(table->preset(3).name, "DrumSmasher");

    // The created presets live in the program's state: a fresh instance loaded
    // with it has them, and shows the current one.
    void* data = nullptr;
    const int32_t size = effect->saveState(&data, true);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> state(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    SplitcrushEffect fresh(&recordingHost, &SplitcrushEditor::attachTo);
    fresh.initialize();
    fresh.loadState(state.data(), size, true);
    EXPECT_EQ(fresh.parameters()->presetCount(), expectedCount);
    EXPECT_STREQ(fresh.parameters()->preset(1).name, "Crunch");
    EXPECT_STREQ(fresh.parameters()->preset(2).name, "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(fresh.parameters()->currentPresetIndex(), table->currentPresetIndex());
}

TEST_F(SplitcrushEditorTest, DeleteRemovesThePresetOnlyAfterYes) {
    open();
    const int32_t count = table->presetCount();
    // The slider's second position selects "DrumSmasher".
    editor->presetSlider()->setValue(1.0f / static_cast<float>(count));
    editor->valueChanged(nullptr, editor->presetSlider());
    ASSERT_STREQ(editor->nameLabel()->text(), "DrumSmasher");
    drive::setDialogAnswers({"no"});
    click(kDeleteButton);
    ASSERT_EQ(drive::shownDialogs().size(), 1u);
    EXPECT_EQ(drive::shownDialogs()[0].title, "Delete");
    EXPECT_EQ(drive::shownDialogs()[0].question, "Do you realy want to delete \" DrumSmasher \"?");
    EXPECT_EQ(table->presetCount(), count);
    drive::setDialogAnswers({"yes"});
    click(kDeleteButton);
    EXPECT_EQ(table->presetCount(), count - 1);
    EXPECT_EQ(table->currentPresetIndex(), 0);
    EXPECT_STREQ(editor->nameLabel()->text(), "Default");
    EXPECT_STREQ(table->preset(1).name, "AnalogDrums");
    EXPECT_FLOAT_EQ(editor->deleteButton()->value(), 0.0f);
}

// The Create and Delete questions are asked before the table is marked as
// being updated, so the audio keeps taking changes while a dialog is open.
TEST_F(SplitcrushEditorTest, DialogsAskWithTheTableOpenToTheAudio) {
    open();
    std::vector<bool> updating;
    drive::setDialogWitness([&] { updating.push_back(table->isUpdating()); });
    drive::setDialogAnswers({"=Mine"});
    click(kCreateButton);
    drive::setDialogAnswers({"yes"});
    click(kDeleteButton);
    drive::setDialogWitness(nullptr);
    EXPECT_EQ(updating, (std::vector<bool>{false, false}));
    EXPECT_FALSE(table->isUpdating());
}

// Preset counts and names as a damaged state block could leave them: the
// editor opens with its slider on the track and the name cut to its field.
TEST_F(SplitcrushEditorTest, HostilePresetCountsAndNamesOpenWithoutFault) {
    ShapePreset unterminated = table->preset(0);
    std::memset(unterminated.name, 'x', sizeof unterminated.name);
    table->setData(P::kPresetList, &unterminated, ShapePreset::kByteSize, 0);
    for (float count : {0.0f, 200.0f, std::nanf("")}) {
        table->setReal(P::kPresetCount, count);
        open();
        const float slider = editor->presetSlider()->value();
        EXPECT_TRUE(slider >= 0.0f && slider <= 1.0f) << count;
        EXPECT_EQ(std::strlen(editor->nameLabel()->text()), static_cast<size_t>(ShapePreset::kNameBytes - 1)) << count;
        effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
    }
}

// The display takes every band count up to its maximum, the maximum too, and
// a gesture-less notification reads as no flag at all.
TEST_F(SplitcrushEditorTest, BandDisplayTakesCountsUpToItsMaximum) {
    open();
    bands()->setBandCount(ShapePreset::kBandCount - 1, false);
    EXPECT_EQ(bands()->bandCount(), ShapePreset::kBandCount - 1);
    bands()->setBandCount(ShapePreset::kBandCount, false);
    EXPECT_EQ(bands()->bandCount(), ShapePreset::kBandCount);
    bands()->setBandCount(ShapePreset::kBandCount + 1, false);
    bands()->setBandCount(0, false);
    EXPECT_EQ(bands()->bandCount(), ShapePreset::kBandCount);
    bands()->takeNotifyFlags();
    const int32_t none = bands()->takeNotifyFlags();
    EXPECT_EQ(none & (BandDisplay::kNotifyEdge | BandDisplay::kNotifyDrive | BandDisplay::kNotifySelect), 0);
}

TEST_F(SplitcrushEditorTest, PresetSliderIgnoresPositionsPastTheLastPreset) {
    open();
    const int32_t count = table->presetCount();
    struct Case {
        float value;
        int32_t expected;
    };
    const Case cases[] = {{3.0f / count, 3}, {1.0f, 3}, {(count - 0.4f) / count, 3}, {(count - 1.0f) / count, count - 1}};
    for (const Case& c : cases) {
        editor->presetSlider()->setValue(c.value);
        editor->valueChanged(nullptr, editor->presetSlider());
        EXPECT_EQ(table->currentPresetIndex(), c.expected) << c.value;
        EXPECT_EQ(editor->currentPreset(), c.expected) << c.value;
    }
    // A preset chosen by the host moves the knobs, fields and curve buttons too.
    effect->record()->applyParameterEntry(effect->record(), P::kPreset, 1.0f / static_cast<float>(count));
    ASSERT_STREQ(editor->nameLabel()->text(), "DrumSmasher");
    EXPECT_FLOAT_EQ(editor->field(P::kOutputGain)->realValue(), -18.0f);
    EXPECT_FLOAT_EQ(editor->knob(P::kBand3Gain)->value(), 0.0f);
    EXPECT_FLOAT_EQ(editor->shapeGroup()->value(), 0.0f);
    effect->record()->applyParameterEntry(effect->record(), P::kPreset, 2.0f / static_cast<float>(count));
    EXPECT_FLOAT_EQ(editor->shapeGroup()->value(), 0.25f);
    EXPECT_FLOAT_EQ(editor->field(P::kInputGain)->realValue(), -2.0f);
}

// Programs load and the host sets parameters while the editor is closed (the
// first time during the effect's start-up); nothing may touch widgets then,
// and the editor shows the newest state when it opens.
TEST_F(SplitcrushEditorTest, ClosedEditorCallsTouchNoWidgets) {
    for (int32_t i = 0; i < P::kEntryCount; ++i) editor->parameterChanged(i, 0.5f);
    ShapePreset data = table->preset(0);
    data.driveDb[2] = 7.0f;
    editor->dataChanged(P::kPresetList, &data, ShapePreset::kByteSize, 0);
    editor->dataChanged(P::kPresetList, nullptr, ShapePreset::kByteSize, 0);
    EXPECT_EQ(table->preset(0).driveDb[2], 7.0f);
    idle();
    effect->dispatch(kOpSelectProgram, 0, 2, nullptr, 0.0f);
    effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, 48000.0f);
    idle();
    open();
    EXPECT_STREQ(editor->nameLabel()->text(), "Sulking Rhythm");
    EXPECT_EQ(bands()->sampleRate(), 48000.0f);
    EXPECT_NEAR(std::exp2(bands()->edge(1)), 136.241f, 0.01f);
}

// A rate change may come from the audio thread: it is only stored, the band
// display takes it at the next idle, and the preset keeps its edges as set
// (the processor limits them itself).
TEST_F(SplitcrushEditorTest, SampleRateChangeLaysOutAtTheNextIdleAndStoresNothing) {
    open();
    const ShapePreset before = current();
    effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, 22050.0f);
    EXPECT_EQ(bands()->sampleRate(), 44100.0f);
    idle();
    EXPECT_EQ(bands()->sampleRate(), 22050.0f);
    EXPECT_NEAR(std::exp2(bands()->edge(4)), 11025.0f, 0.5f);
    EXPECT_EQ(current().edgeHz[4], before.edgeHz[4]);
    // Dragging another edge stores that edge alone.
    const Point e1 = bands()->edgeHandle(1);
    drag(e1, Point(e1.h + 10, e1.v));
    EXPECT_NE(current().edgeHz[1], before.edgeHz[1]);
    EXPECT_EQ(current().edgeHz[4], before.edgeHz[4]);
    EXPECT_EQ(current().edgeHz[3], before.edgeHz[3]);
}

// The editor's copy of the preset is taken again before it writes: gains, In,
// Out and Shape set by the host meanwhile survive a band edit.
TEST_F(SplitcrushEditorTest, BandEditsKeepNewerHostEdits) {
    open();
    effect->record()->applyParameterEntry(effect->record(), P::kBand2Gain, 0.9f);
    effect->record()->applyParameterEntry(effect->record(), P::kOutputGain, 0.1f);
    effect->record()->applyParameterEntry(effect->record(), P::kShape, 1.0f);
    const ShapePreset edited = current();
    const Point l0 = bands()->levelHandle(0);
    drag(l0, Point(l0.h, l0.v - 20));
    const ShapePreset after = current();
    EXPECT_EQ(after.bandGainDb[1], edited.bandGainDb[1]);
    EXPECT_EQ(after.outputGainDb, edited.outputGainDb);
    EXPECT_EQ(after.curve, 4);
    EXPECT_GT(after.driveDb[0], 1.0f);
}

#ifdef PLUG_HAVE_PNG
using test::readRgb;
using test::unmatchedPixels;

// The editor of "Default", open and with its band-editing half closed, against
// reference images, this test's own renders of a fresh instance, checked by
// eye: run `PLUG_UPDATE_GOLDEN=1 splitcrush_editor_tests --gtest_filter='*ReferenceImage*'`
// to write the renders over data/SplitcrushDefault.png and SplitcrushClosed.png,
// look at them, and commit them only when the artwork or the layout changed on
// purpose.
TEST_F(SplitcrushEditorTest, DefaultLooksLikeItsReferenceImagesOpenAndClosed) {
    constexpr size_t kAllowedUnmatched = 8;
    const std::string data = std::string(PLUG_SOURCE_DIR) + "/tests/splitcrush/data/";
    const test::RenderedPicture open =
        test::renderBesideReference(effect->record(), data + "SplitcrushDefault.png", "splitcrush_default.png", 730, 213);
    ASSERT_TRUE(open.valid());
    EXPECT_LE(unmatchedPixels(open.render, open.reference, 730, 213), kAllowedUnmatched);
    // Another preset's bands and name are seen by the comparison.
    effect->applyParameter(P::kPreset, 2.0f / static_cast<float>(table->presetCount()));
    const std::string other = ::testing::TempDir() + "splitcrush_other.png";
    std::string error;
    ASSERT_TRUE(renderEditorToPng(effect->record(), other, 2, error)) << error;
    png_uint_32 width = 0, height = 0;
    EXPECT_GT(unmatchedPixels(readRgb(other, width, height), open.reference, 730, 213), kAllowedUnmatched);

    // With the band-editing half closed, the editor is its left half alone.
    effect->applyParameter(P::kPreset, 0.0f);
    effect->applyParameter(P::kEdit, 0.0f);
    const test::RenderedPicture closed =
        test::renderBesideReference(effect->record(), data + "SplitcrushClosed.png", "splitcrush_closed.png", 365, 213);
    ASSERT_TRUE(closed.valid());
    EXPECT_LE(unmatchedPixels(closed.render, closed.reference, 365, 213), kAllowedUnmatched);
}
#endif

}  // namespace
}  // namespace plug

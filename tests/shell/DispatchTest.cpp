/*
 * Drives each opcode through the plugin record's dispatch entry, as a host would, against a
 * BareEffect whose host callback is RecordingHost. Each test then checks the answers, the changed
 * state, or the host calls the effect's wrappers made. The fixture resets RecordingHost before
 * every test, so the recorded calls and preset answers of one test never reach another. The last
 * tests check the wrappers with no callback at all, and the capability lists with their whole-word
 * comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "shell/Capabilities.h"
#include "shell/EditorCore.h"
#include "tests/shell/TestEffect.h"

namespace plug::test {
namespace {

class DispatchTest : public ::testing::Test {
protected:
    // RecordingHost keeps its calls and answers in static members shared by every test, so they
    // are cleared here.
    void SetUp() override { RecordingHost::reset(); }
    AbiWord call(int32_t opcode, int32_t index = 0, AbiWord value = 0, void* ptr = nullptr, float option = 0.0f) {
        PluginRecord* r = effect.record();
        // The record is passed back as the first argument, as the dispatch entry expects of a
        // host.
        return r->dispatchEntry(r, opcode, index, value, ptr, option);
    }
    // Built with the recording callback, so every host wrapper call lands in RecordingHost::calls.
    BareEffect effect{&RecordingHost::callback};
};

TEST_F(DispatchTest, DefaultAnswersOfEveryOpcode) {
    // Opcodes whose default answer is not 0.
    struct Case {
        int32_t opcode;
        AbiWord answer;
    };
    // Every opcode missing from this table is expected to answer 0.
    const Case nonZero[] = {
        {kOpIdentify, 0x51644B78}, {kOpProgramCategoryCount, 1}, {kOpInputConnected, 1},
        {kOpOutputConnected, 1},   {kOpBlockSizeAndRate, 1},     {kOpKeysRequired, 1},
        {kOpInterfaceVersion, 2200}, {kOpCurrentMidiProgram, -1}, {kOpCanAutomate, 1},
    };
    char text[64];
    // Opcodes 0 through 68 are checked here; 69 and above are in the next test.
    for (int32_t op = 0; op <= 68; ++op) {
        if (op == kOpClose || op == kOpSaveState || op == kOpLoadState || op == kOpBlockSizeAndRate ||
            op == kOpSetSampleRate || op == kOpSetBlockSize) {
            continue;  // covered by their own tests
        }
        AbiWord expected = 0;
        for (const Case& c : nonZero) {
            if (c.opcode == op) expected = c.answer;
        }
        // Filled with 'x' and terminated, so an opcode reading the buffer finds a string and one
        // writing it has 63 characters of room.
        std::memset(text, 'x', sizeof text);
        text[sizeof text - 1] = '\0';
        EXPECT_EQ(call(op, 0, 0, text), expected) << "opcode " << op;
    }
}

TEST_F(DispatchTest, OpcodesOutsideTheTablesAnswerZero) {
    // INT32_MIN and INT32_MAX are included, so the dispatch must answer 0 even for the extremes.
    for (int32_t op : {69, 70, 100, 1000, -1, -100, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(call(op, 1, 1, nullptr, 1.0f), 0) << "opcode " << op;
    }
}

TEST_F(DispatchTest, IdentifyIgnoresItsArguments) {
    char text[8];
    EXPECT_EQ(call(kOpIdentify, 7, 9, text, 3.0f), 0x51644B78);
}

TEST_F(DispatchTest, ProgramSelectionIgnoresIndicesOutOfRange) {
    // The program index travels in value; 3 is accepted.
    call(kOpSelectProgram, 0, 3);
    EXPECT_EQ(call(kOpCurrentProgram), 3);
    // 4 is already out of range for this effect, as is any negative index, and the current program
    // stays 3.
    for (AbiWord bad : {AbiWord(4), AbiWord(-1), AbiWord(1000)}) {
        call(kOpSelectProgram, 0, bad);
        EXPECT_EQ(call(kOpCurrentProgram), 3);
    }
}

TEST_F(DispatchTest, MeterLevelIsScaledAndTruncated) {
    const struct {
        float level;
        AbiWord answer;
    } cases[] = {{1.0f, 32767}, {0.5f, 16383}, {0.0f, 0}, {-0.5f, -16383}};
    for (const auto& c : cases) {
        effect.meter = c.level;
        EXPECT_EQ(call(kOpMeterLevel), c.answer) << c.level;
    }
}

TEST_F(DispatchTest, RateAndBlockSize) {
    // The sample rate travels in the float option and the block size in value.
    call(kOpSetSampleRate, 0, 0, nullptr, 48000.0f);
    call(kOpSetBlockSize, 0, 256);
    EXPECT_EQ(effect.sampleRate(), 48000.0f);
    EXPECT_EQ(effect.blockSize(), 256);
    // The combined opcode sets both at once and answers 1.
    EXPECT_EQ(call(kOpBlockSizeAndRate, 0, 64, nullptr, 96000.0f), 1);
    EXPECT_EQ(effect.sampleRate(), 96000.0f);
    EXPECT_EQ(effect.blockSize(), 64);
    // Rates and sizes no engine can be built for are ignored; the previous values stay.
    for (float rate : {0.0f, -44100.0f, std::nanf(""), INFINITY}) {
        call(kOpSetSampleRate, 0, 0, nullptr, rate);
        EXPECT_EQ(call(kOpBlockSizeAndRate, 0, 32, nullptr, rate), 1);
    }
    for (AbiWord frames : {AbiWord(0), AbiWord(-1), AbiWord(INT32_MIN)}) {
        call(kOpSetBlockSize, 0, frames);
        // 22050 is a valid rate, yet the final check shows 96000 still set, so a bad block size
        // makes the combined opcode take neither value, though it still answers 1.
        EXPECT_EQ(call(kOpBlockSizeAndRate, 0, frames, nullptr, 22050.0f), 1);
    }
    EXPECT_EQ(effect.sampleRate(), 96000.0f);
    EXPECT_EQ(effect.blockSize(), 64);
}

TEST_F(DispatchTest, SuspendAndResume) {
    struct Switch : BareEffect {
        using BareEffect::BareEffect;
        void onSuspend() override { log += 's'; }
        void onResume() override { log += 'r'; }
        std::string log;
    } sw(nullptr);
    PluginRecord* r = sw.record();
    r->dispatchEntry(r, kOpSwitchProcessing, 0, 1, nullptr, 0.0f);
    r->dispatchEntry(r, kOpSwitchProcessing, 0, 0, nullptr, 0.0f);
    // Any nonzero value counts as on, so -5 resumes again and the log reads "rsr".
    r->dispatchEntry(r, kOpSwitchProcessing, 0, -5, nullptr, 0.0f);
    EXPECT_EQ(sw.log, "rsr");
}

TEST_F(DispatchTest, DefaultTextsAreEmptyAndNullBuffersAreSafe) {
    // These write a text into ptr; by default it is emptied, and a null ptr only makes the answer
    // 0.
    for (int32_t op : {kOpRenameProgram, kOpProgramName, kOpParameterUnit, kOpParameterText, kOpParameterName}) {
        char text[16] = "leftover";
        call(op, 0, 0, text);
        EXPECT_STREQ(text, "") << "opcode " << op;
        EXPECT_EQ(call(op, -1, 0, nullptr), 0);
    }
    for (int32_t op : {kOpEffectName, kOpErrorText, kOpVendorName, kOpProductName, kOpProgramNameAt,
                       kOpParameterFromText, kOpSupports}) {
        EXPECT_EQ(call(op, 1000, 0, nullptr), 0) << "opcode " << op;
    }
}

TEST_F(DispatchTest, StateOpcodesRefuseMissingOrNegativeBlocks) {
    struct Chunky : BareEffect {
        using BareEffect::BareEffect;
        int32_t loadState(void*, int32_t bytes, bool programOnly) override {
            lastBytes = bytes, lastProgramOnly = programOnly;
            return 1;
        }
        int32_t saveState(void** data, bool programOnly) override {
            *data = block;
            lastProgramOnly = programOnly;
            return sizeof block;
        }
        uint8_t block[12] = {};
        int32_t lastBytes = -7;
        bool lastProgramOnly = false;
    } chunky(nullptr);
    PluginRecord* r = chunky.record();
    uint8_t data[4] = {};
    // Index 1 asks for program-only state, value is the byte count and ptr the data.
    EXPECT_EQ(r->dispatchEntry(r, kOpLoadState, 1, 4, data, 0.0f), 1);
    EXPECT_EQ(chunky.lastBytes, 4);
    EXPECT_TRUE(chunky.lastProgramOnly);
    EXPECT_EQ(r->dispatchEntry(r, kOpLoadState, 0, 4, nullptr, 0.0f), 0);
    // Null data or a negative length answers 0 without reaching loadState, as lastBytes still 4
    // shows.
    EXPECT_EQ(r->dispatchEntry(r, kOpLoadState, 0, -1, data, 0.0f), 0);
    EXPECT_EQ(chunky.lastBytes, 4);
    void* out = nullptr;
    // ptr is where the block's address is stored, and the answer is its size in bytes, 12 here.
    EXPECT_EQ(r->dispatchEntry(r, kOpSaveState, 0, 0, &out, 0.0f), 12);
    EXPECT_EQ(out, chunky.block);
    EXPECT_FALSE(chunky.lastProgramOnly);
    // A null out-pointer answers 0.
    EXPECT_EQ(r->dispatchEntry(r, kOpSaveState, 1, 0, nullptr, 0.0f), 0);
}

TEST_F(DispatchTest, EditorOpcodesWithoutAndWithAnEditor) {
    const AbiWord wheel[] = {fourCharCode("wnDV"), fourCharCode("Whee")};
    // Points at itself so that a change by the dispatch can be seen; with an editor it becomes
    // null.
    void* rect = &rect;
    // With no editor every editor opcode, and the wheel vendor call, answers 0.
    EXPECT_EQ(call(kOpEditorRect, 0, 0, &rect), 0);
    EXPECT_EQ(call(kOpEditorOpen, 0, 0, this), 0);
    EXPECT_EQ(call(kOpEditorKeyDown, 'a', 65, nullptr, 1.0f), 0);
    EXPECT_EQ(call(kOpEditorKeyUp, 'a', 65, nullptr, 1.0f), 0);
    EXPECT_EQ(call(kOpEditorKnobMode, 0, 2), 0);
    // The first word goes in index and the second in value; this pair is the one the wheel call
    // must match.
    EXPECT_EQ(call(kOpVendorCall, static_cast<int32_t>(wheel[0]), wheel[1], nullptr, 1.0f), 0);

    struct WheelEditor : EditorCore {
        using EditorCore::EditorCore;
        bool wheelTurned(float d) override {
            distance = d;
            return true;
        }
        int32_t keyPressed(const KeyRecord& key) override {
            lastKey = key;
            return EditorCore::keyPressed(key);
        }
        float distance = 0.0f;
        KeyRecord lastKey{};
    };
    // The constructor attaches the editor to the effect, as effect.editor() shows.
    auto* editor = new WheelEditor(&effect);
    EXPECT_EQ(effect.editor(), editor);
    EXPECT_EQ(call(kOpEditorRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, nullptr);
    // Index carries the character. Of value 0x1241 only 0x41 reaches virtualKey, and the option
    // 3.9 is truncated to modifiers 3. The answer, -1, comes from EditorCore::keyPressed.
    EXPECT_EQ(call(kOpEditorKeyDown, 'a', 0x1241, nullptr, 3.9f), -1);
    EXPECT_EQ(editor->lastKey.character, 'a');
    EXPECT_EQ(editor->lastKey.virtualKey, 0x41);
    EXPECT_EQ(editor->lastKey.modifiers, 3);
    // The wheel distance travels in the option; the answer is 1 because wheelTurned returned true.
    EXPECT_EQ(call(kOpVendorCall, static_cast<int32_t>(wheel[0]), wheel[1], nullptr, -2.0f), 1);
    EXPECT_EQ(editor->distance, -2.0f);
    // A mismatched second word is not the wheel call and answers 0.
    EXPECT_EQ(call(kOpVendorCall, static_cast<int32_t>(wheel[0]), wheel[0], nullptr, 1.0f), 0);
}

TEST_F(DispatchTest, CategoryFollowsTheInstrumentFlag) {
    EXPECT_EQ(call(kOpCategory), 0);
    effect.markInstrument(true);
    // The category is 0 by default and 2 once the effect is marked as an instrument.
    EXPECT_EQ(call(kOpCategory), 2);
}

TEST_F(DispatchTest, ReportingAParameterCallsTheHostWithTheValue) {
    // Applying reports the change to the host: index in index, value in option, and 0 in value.
    effect.applyAndReportParameter(2, 0.25f);
    ASSERT_EQ(RecordingHost::calls.size(), 1u);
    const CallbackCall& c = RecordingHost::calls[0];
    EXPECT_EQ(c.record, effect.record());
    EXPECT_EQ(c.opcode, kHostParameterChanged);
    EXPECT_EQ(c.index, 2);
    EXPECT_EQ(c.value, 0);
    EXPECT_EQ(c.option, 0.25f);
}

TEST_F(DispatchTest, HostWrappersPassTheirArguments) {
    char buffer[8];
    struct Case {
        const char* name;
        std::function<void()> call;
        int32_t opcode;
        int32_t index;
        AbiWord value;
        void* ptr;
        float option;
    };
    // Each wrapper and the single host call, with its arguments, that it must make.
    const Case cases[] = {
        {"requestEvents", [&] { effect.requestEvents(5); }, kHostRequestEvents, 0, 5, nullptr, 0},
        {"queryTransport", [&] { effect.queryTransport(3); }, kHostTransport, 0, 3, nullptr, 0},
        {"queryTempoAt", [&] { effect.queryTempoAt(44); }, kHostTempoAt, 0, 44, nullptr, 0},
        {"hostResizeWindow", [&] { effect.hostResizeWindow(400, 300); }, kHostResizeWindow, 400, 300, nullptr, 0},
        {"hostOfflineRead", [&] { effect.hostOfflineRead(buffer, 6, true); }, kHostOfflineRead, 1, 6, buffer, 0},
        {"hostOfflineWrite", [&] { effect.hostOfflineWrite(buffer, 2); }, kHostOfflineWrite, 0, 2, buffer, 0},
        {"hostOfflineStart", [&] { effect.hostOfflineStart(buffer, 3, 1); }, kHostOfflineStart, 1, 3, buffer, 0},
        {"hostSetOutputRate", [&] { effect.hostSetOutputRate(2.0f); }, kHostSetOutputRate, 0, 0, nullptr, 2.0f},
        {"hostVendorCall", [&] { effect.hostVendorCall(7, 8, buffer, 9.0f); }, kHostVendorCall, 7, 8, buffer, 9.0f},
        {"hostSupports", [&] { effect.hostSupports("sizeWindow"); }, kHostSupports, 0, 0, nullptr, 0},
        {"hostBeginEdit", [&] { effect.hostBeginEdit(4); }, kHostBeginEdit, 4, 0, nullptr, 0},
        {"hostEndEdit", [&] { effect.hostEndEdit(4); }, kHostEndEdit, 4, 0, nullptr, 0},
        {"hostOpenFileSelector", [&] { effect.hostOpenFileSelector(buffer); }, kHostOpenFileSelector, 0, 0, buffer, 0},
        {"inputConnected", [&] { effect.inputConnected(1); }, kHostPinConnected, 1, 0, nullptr, 0},
        {"outputConnected", [&] { effect.outputConnected(1); }, kHostPinConnected, 1, 1, nullptr, 0},
        {"hostIdle", [&] { effect.hostIdle(); }, kHostIdle, 0, 0, nullptr, 0},
        {"refreshSampleRate", [&] { effect.refreshSampleRate(); }, kHostSampleRate, 0, 0, nullptr, 0},
        {"hostUpdateDisplay", [&] { effect.hostUpdateDisplay(); }, kHostUpdateDisplay, 0, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        RecordingHost::calls.clear();
        c.call();
        ASSERT_EQ(RecordingHost::calls.size(), 1u) << c.name;
        const CallbackCall& got = RecordingHost::calls[0];
        EXPECT_EQ(got.record, effect.record()) << c.name;
        EXPECT_EQ(got.opcode, c.opcode) << c.name;
        EXPECT_EQ(got.index, c.index) << c.name;
        EXPECT_EQ(got.value, c.value) << c.name;
        // A null ptr in the table means the pointer is not compared; hostSupports passes its text,
        // whose address the table does not hold.
        if (c.ptr) {
            EXPECT_EQ(got.ptr, c.ptr) << c.name;
        }
        EXPECT_EQ(got.option, c.option) << c.name;
    }
    RecordingHost::calls.clear();
    // A null buffer is turned down at once, with no host call.
    EXPECT_FALSE(effect.hostOpenFileSelector(nullptr));
    EXPECT_TRUE(RecordingHost::calls.empty());
}

TEST_F(DispatchTest, HostAnswersAreConverted) {
    RecordingHost::answers[kHostPinConnected] = 0;
    // The pin answer is inverted: 0 from the host means connected and 1 means not.
    EXPECT_TRUE(effect.inputConnected(0));
    RecordingHost::answers[kHostPinConnected] = 1;
    EXPECT_FALSE(effect.outputConnected(0));
    RecordingHost::answers[kHostBeginEdit] = 77;
    // Any nonzero answer to begin edit counts as true.
    EXPECT_TRUE(effect.hostBeginEdit(0));
    RecordingHost::answers[kHostVersion] = 0;
    // A host answering 0 to the version query is reported as version 1.
    EXPECT_EQ(effect.hostVersion(), 1);
    RecordingHost::answers[kHostVersion] = 2400;
    EXPECT_EQ(effect.hostVersion(), 2400);
    effect.changeBlockSize(333);
    EXPECT_EQ(effect.refreshBlockSize(), 333);
}

TEST(HostWrappers, WithoutACallbackNothingIsCalledAndAnswersAreNeutral) {
    // With no callback the wrappers answer fixed values: version 1, pins connected, and zero,
    // false or null for the rest.
    BareEffect lonely(nullptr);
    EXPECT_EQ(lonely.hostVersion(), 1);
    EXPECT_EQ(lonely.hostCurrentPluginId(), 0);
    EXPECT_EQ(lonely.hostIdle(), 0);
    EXPECT_TRUE(lonely.inputConnected(0));
    EXPECT_TRUE(lonely.outputConnected(0));
    EXPECT_EQ(lonely.queryTransport(0), nullptr);
    EXPECT_FALSE(lonely.hostSupports("sizeWindow"));
    EXPECT_FALSE(lonely.hostBeginEdit(1));
    EXPECT_EQ(lonely.hostDirectory(), nullptr);
    lonely.applyAndReportParameter(0, 0.5f);  // must not call anything
}

TEST(Capabilities, ListsAndWholeWordComparison) {
    // Both lists have fixed lengths, and the indices checked below pin the entries' order.
    EXPECT_EQ(kPluginCapabilityCount, 25u);
    EXPECT_EQ(kHostCapabilityCount, 16u);
    EXPECT_STREQ(kPluginCapabilities[0], "sendZalEvents");
    EXPECT_STREQ(kPluginCapabilities[24], "conformsToWindowRules");
    EXPECT_STREQ(kHostCapabilities[8], "sizeWindow");
    EXPECT_TRUE(isCapability("receiveZalEvents", "receiveZalEvents"));
    // The comparison is whole-word: a longer or shorter word fails, and so does a null text.
    EXPECT_FALSE(isCapability("receiveZalEventsX", "receiveZalEvents"));
    EXPECT_FALSE(isCapability("receiveZal", "receiveZalEvents"));
    EXPECT_FALSE(isCapability(nullptr, "receiveZalEvents"));
}

}  // namespace
}  // namespace plug::test

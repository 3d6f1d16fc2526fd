/*
 * Tests plugShellMain, the shell's entry point, using a factory defined here. The factory builds
 * an InitializingEffect that counts its initialize calls in a global. The entry first asks the
 * host for its version and returns null if the answer is 0 or there is no callback. Otherwise it
 * creates and initializes an effect and returns its record, and close destroys the effect along
 * with any editor. Further tests show that two instances keep separate state and that the record's
 * parameter and processing trampolines reach the object, with null channel arrays and empty blocks
 * dropped.
 */
#include <gtest/gtest.h>

#include "shell/EditorCore.h"
#include "shell/PluginEntry.h"
#include "tests/shell/TestEffect.h"

namespace {
// A global, because the factory gives the test no handle to the effect it makes; SetUp resets it.
int gInitializeCalls = 0;

class InitializingEffect : public plug::test::BareEffect {
public:
    using BareEffect::BareEffect;
    bool initialize() override {
        ++gInitializeCalls;
        return true;
    }
};

// Each call makes a new effect bound to the host callback it was given.
plug::EffectBase* createForTest(plug::HostCallback callback) { return new InitializingEffect(callback); }
}  // namespace

// The factory the shell's `main` uses in this test program.
const plug::PluginFactory plug::kPluginFactory = {&createForTest, true};

namespace plug::test {
namespace {

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecordingHost::reset();
        // liveCount is static in BareEffect and counts the effects alive, so it is zeroed for each
        // test.
        BareEffect::liveCount = 0;
        gInitializeCalls = 0;
    }
};

TEST_F(EntryTest, HostAnsweringZeroToTheVersionQueryGetsNothing) {
    RecordingHost::answers[kHostVersion] = 0;
    // The version query is made with a null record before any effect exists, and a 0 answer stops
    // there: nothing is made and exactly one call is recorded.
    EXPECT_EQ(plugShellMain(&RecordingHost::callback), nullptr);
    EXPECT_EQ(BareEffect::liveCount, 0);
    ASSERT_EQ(RecordingHost::calls.size(), 1u);
    EXPECT_EQ(RecordingHost::calls[0].record, nullptr);
    EXPECT_EQ(RecordingHost::calls[0].opcode, kHostVersion);
}

TEST_F(EntryTest, MainCreatesInitialisesAndAnswersTheRecord) {
    PluginRecord* r = plugShellMain(&RecordingHost::callback);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(gInitializeCalls, 1);
    EXPECT_EQ(BareEffect::liveCount, 1);
    EXPECT_EQ(r->signature, kRecordSignature);
    // Close answers 1 and destroys the effect, as liveCount falling to 0 shows.
    EXPECT_EQ(r->dispatchEntry(r, kOpClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(BareEffect::liveCount, 0);
}

TEST_F(EntryTest, NullCallbackGetsNothing) { EXPECT_EQ(plugShellMain(nullptr), nullptr); }

TEST_F(EntryTest, TwoInstancesShareNoState) {
    PluginRecord* a = plugShellMain(&RecordingHost::callback);
    PluginRecord* b = plugShellMain(&RecordingHost::callback);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a->owner, b->owner);
    a->dispatchEntry(a, kOpSelectProgram, 0, 2, nullptr, 0.0f);
    a->dispatchEntry(a, kOpSetSampleRate, 0, 0, nullptr, 96000.0f);
    EXPECT_EQ(a->dispatchEntry(a, kOpCurrentProgram, 0, 0, nullptr, 0.0f), 2);
    EXPECT_EQ(b->dispatchEntry(b, kOpCurrentProgram, 0, 0, nullptr, 0.0f), 0);
    // b keeps the default 44100 after a was set to 96000, and its program stays 0 while a's is 2.
    EXPECT_EQ(static_cast<EffectCore*>(b->owner)->sampleRate(), 44100.0f);
    a->dispatchEntry(a, kOpClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(BareEffect::liveCount, 1);
    b->dispatchEntry(b, kOpClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(BareEffect::liveCount, 0);
}

TEST_F(EntryTest, CloseDestroysTheEditorWithTheEffect) {
    struct CountingEditor : EditorCore {
        explicit CountingEditor(EffectBase* e, int& count) : EditorCore(e), count_(count) { ++count_; }
        ~CountingEditor() override { --count_; }
        int& count_;
    };
    int editors = 0;
    PluginRecord* r = plugShellMain(&RecordingHost::callback);
    ASSERT_NE(r, nullptr);
    // owner holds an EffectCore; it is cast on to EffectBase for the editor's constructor, which
    // attaches the editor.
    new CountingEditor(static_cast<EffectBase*>(static_cast<EffectCore*>(r->owner)), editors);
    EXPECT_EQ(editors, 1);
    // Attaching an editor sets kFlagHasEditor in the record.
    EXPECT_EQ(r->featureFlags & kFlagHasEditor, kFlagHasEditor);
    r->dispatchEntry(r, kOpClose, 0, 0, nullptr, 0.0f);
    // The editor's destructor ran during close.
    EXPECT_EQ(editors, 0);
}

TEST_F(EntryTest, TrampolinesReachTheObject) {
    struct Probe : BareEffect {
        using BareEffect::BareEffect;
        void applyParameter(int32_t index, float value) override { lastIndex = index, lastValue = value; }
        float parameterValue(int32_t index) override { return index * 0.25f; }
        void processAdd(float**, float**, int32_t frames) override { addFrames = frames; }
        void processReplace(float**, float**, int32_t frames) override { replaceFrames = frames; }
        int32_t lastIndex = -1, addFrames = 0, replaceFrames = 0;
        float lastValue = 0.0f;
    };
    Probe probe(&RecordingHost::callback);
    PluginRecord* r = probe.record();
    float buffer[4] = {};
    float* channels[2] = {buffer, buffer + 2};
    r->applyParameterEntry(r, 2, 0.5f);
    EXPECT_EQ(probe.lastIndex, 2);
    EXPECT_EQ(probe.lastValue, 0.5f);
    // readParameterEntry returns parameterValue: 3 × 0.25 gives 0.75.
    EXPECT_EQ(r->readParameterEntry(r, 3), 0.75f);
    r->accumulateEntry(r, channels, channels, 2);
    r->replaceEntry(r, channels, channels, 1);
    EXPECT_EQ(probe.addFrames, 2);
    EXPECT_EQ(probe.replaceFrames, 1);
    // Null channel arrays and empty blocks never reach the object.
    r->replaceEntry(r, nullptr, channels, 5);
    r->replaceEntry(r, channels, channels, 0);
    EXPECT_EQ(probe.replaceFrames, 1);
    // Without inputs a host may pass no input array at all.
    probe.assignInputCount(0);
    r->replaceEntry(r, nullptr, channels, 3);
    EXPECT_EQ(probe.replaceFrames, 3);
    r->replaceEntry(r, nullptr, nullptr, 4);
    EXPECT_EQ(probe.replaceFrames, 3);
}

}  // namespace
}  // namespace plug::test

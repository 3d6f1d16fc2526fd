// The Tierpress editor driven headless: scripted mouse sessions on the soft
// backend's fake clock, what the host and the effect hear of them, hostile
// state blocks, and the pictures of two programs against reference images.
#include <gtest/gtest.h>

#include "tests/support/EditorHostEvents.h"
#include "tierpress/BandGraph.h"
#include "tierpress/CurveView.h"
#include "tierpress/TierpressEditor.h"
#include "tierpress/TierpressEffect.h"
#include "toolkit/platform/soft/TestDriver.h"

namespace plug {
namespace {

using P = TierpressParam;
namespace drive = platform::testing;
using test::hostEvents;
using test::recordingHost;

class TierpressEditorTest : public ::testing::Test {
protected:
    TierpressEditorTest() {
        drive::useFakeClock(30000);
        drive::clearInputScript();
        hostEvents().clear();
        effect = new TierpressEffect(&recordingHost, &TierpressEditor::attachTo);
        effect->initialize();
        editor = static_cast<TierpressEditor*>(effect->editorObject());
        table = effect->table();
    }
    ~TierpressEditorTest() override {
        effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
        delete effect;
        drive::clearInputScript();
    }
    void open() {
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(effect->dispatch(kOpEditorOpen, 0, 0, host.parent(), 0.0f), 1);
        host.pump();
        hostEvents().clear();
    }

    drive::HeadlessHost host;
    TierpressEffect* effect;
    TierpressEditor* editor;
    TierpressParameterTable* table;
};

TEST_F(TierpressEditorTest, Opens) {
    open();
    EXPECT_TRUE(editor->isOpen());
}

}  // namespace
}  // namespace plug

// The bundles' X11 UIs as a host opens them: found through lilv, loaded from
// their binary, opened in a window of the host, worked with real pointer
// events (XTest) and connected to a plug-in instance only through port writes
// and notifications. Run under Xvfb; without a display the tests are skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "host/HostedPlugin.h"
#include "shell/EditorCore.h"
#include "tests/lv2/Lv2Instance.h"
#include "tests/lv2/Lv2StateBlock.h"
#include "tests/lv2/Lv2UiHost.h"
#include "tests/support/X11Display.h"

namespace plug::lv2test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kRate = 44100.0;
const char* const kPlugins[] = {"Tierpress", "Ferrotone", "Splitcrush", "Overdrive", "Padrack"};

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

test::X11DisplayEnvironment* gDisplay = test::registerX11Display();

std::unique_ptr<host::HostedPlugin> loadRecord(const std::string& name) {
    const char* binary = std::getenv("PLUG_BINARY_DIR");
    std::string error;
    auto plugin = host::HostedPlugin::load(std::string(binary ? binary : ".") + "/plugins/" + name + ".so", error);
    EXPECT_TRUE(plugin) << error;
    if (plugin) plugin->start(kRate, 512);
    return plugin;
}

bool editorSize(const std::string& name, int& width, int& height) {
    auto plugin = loadRecord(name);
    if (!plugin || !(plugin->flags() & kFlagHasEditor)) return false;
    ViewRect* rect = nullptr;
    if (plugin->dispatch(kOpEditorRect, 0, 0, &rect) == 0 || !rect) return false;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return true;
}

// The user's mouse and keyboard, on a connection of its own: the editor may
// track a drag inside its idle call, so the user acts from another thread.
class FakeUser {
public:
    FakeUser() : display_(XOpenDisplay(nullptr)) {}
    ~FakeUser() {
        if (display_) XCloseDisplay(display_);
    }
    // Presses at `from` (window coordinates of `window`), moves to `to` in
    // steps and releases.
    void drag(Window window, int x0, int y0, int x1, int y1) {
        if (!display_) return;
        Window child = 0;
        int sx = 0;
        int sy = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &sx, &sy, &child);
        XTestFakeMotionEvent(display_, -1, sx + x0, sy + y0, CurrentTime);
        XSync(display_, False);
        sleepMs(60);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        sleepMs(60);
        constexpr int kSteps = 8;
        for (int i = 1; i <= kSteps; ++i) {
            XTestFakeMotionEvent(display_, -1, sx + x0 + (x1 - x0) * i / kSteps, sy + y0 + (y1 - y0) * i / kSteps,
                                 CurrentTime);
            XSync(display_, False);
            sleepMs(25);
        }
        sleepMs(60);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }
    void click(Window window, int x, int y) { drag(window, x, y, x, y); }

private:
    Display* display_;
};

// Runs the user's actions while the host keeps calling the UI's idle, then a
// few more idle calls.
void actAsUser(Lv2UiHost& ui, const std::function<void(FakeUser&)>& act) {
    std::atomic<bool> done{false};
    std::thread user([&] {
        FakeUser u;
        act(u);
        done.store(true, std::memory_order_release);
    });
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!done.load(std::memory_order_acquire) && Clock::now() < end) {
        ui.idle();
        sleepMs(10);
    }
    user.join();
    for (int i = 0; i < 20; ++i) {
        ui.idle();
        sleepMs(10);
    }
}

uint32_t portIndex(const LilvPlugin* plugin, Lv2Bundles& bundles, const char* symbol) {
    LilvNode* node = lilv_new_string(bundles.world(), symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, node);
    lilv_node_free(node);
    return port ? lilv_port_get_index(plugin, port) : UINT32_MAX;
}

std::vector<std::vector<float>> stereoSignal(uint32_t frames) {
    std::vector<std::vector<float>> signal(2, std::vector<float>(frames));
    for (uint32_t i = 0; i < frames; ++i) {
        signal[0][i] = 0.5f * std::sin(0.021f * static_cast<float>(i)) + 0.2f * std::sin(0.13f * static_cast<float>(i));
        signal[1][i] = signal[0][i];
    }
    return signal;
}

class Lv2UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gDisplay->display) GTEST_SKIP() << "no X display";
    }
    Display* display() const { return gDisplay->display; }
    Lv2Bundles bundles;
};

// Every plug-in whose record has an editor has an X11 UI in its bundle, with
// its binary there; no other plug-in has one.
TEST_F(Lv2UiTest, EveryEditorAndOnlyAnEditorHasAnX11Ui) {
    for (const char* name : kPlugins) {
        SCOPED_TRACE(name);
        auto record = loadRecord(name);
        ASSERT_TRUE(record);
        UiDescription ui;
        const bool found = findX11Ui(bundles, bundles.plugin(name), ui);
        EXPECT_EQ(found, (record->flags() & kFlagHasEditor) != 0);
        if (found) {
            EXPECT_EQ(ui.uri, std::string("urn:plugsuite:lv2:") + name + "#ui");
            EXPECT_EQ(std::getenv("PLUG_BINARY_DIR") + std::string("/lv2/") + name + ".lv2/plugsuite_lv2ui.so",
                      ui.binary);
        }
    }
}

// The UI opens the editor as a child of the host's window, tells the host its
// size, idles while the window lives and answers non-zero once it is gone.
TEST_F(Lv2UiTest, OpensInTheParentWindowAtTheEditorsSize) {
    int opened = 0;
    for (const char* name : kPlugins) {
        SCOPED_TRACE(name);
        int width = 0;
        int height = 0;
        UiDescription description;
        if (!editorSize(name, width, height) || !findX11Ui(bundles, bundles.plugin(name), description)) continue;
        Lv2Instance dsp(bundles, bundles.plugin(name), kRate, 512);
        Lv2UiHost ui(display(), bundles.plugin(name), description, dsp.urids());
        ASSERT_TRUE(ui.valid());
        ++opened;
        ASSERT_FALSE(ui.resizes().empty());
        EXPECT_EQ(ui.resizes().front(), std::make_pair(width, height));
        ASSERT_NE(ui.widget(), 0u);
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        ASSERT_TRUE(XQueryTree(display(), ui.widget(), &root, &parent, &children, &count));
        if (children) XFree(children);
        EXPECT_EQ(parent, ui.parent());
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(display(), ui.widget(), &attributes));
        EXPECT_EQ(attributes.width, width);
        EXPECT_EQ(attributes.height, height);
        for (int i = 0; i < 30; ++i) EXPECT_EQ(ui.idle(), 0);
        ui.destroyParent();
        int idles = 0;
        while (ui.idle() == 0 && idles < 100) ++idles;
        EXPECT_LT(idles, 100) << "the UI went on idling without its window";
    }
    EXPECT_GE(opened, 4);
}

// A value the host sends moves the editor's control without being written
// back; the user's drag then starts from it, and comes back as the port's
// value with the gesture's touches around it.
TEST_F(Lv2UiTest, PortEventsMoveTheEditorAndDragsComeBackAsPortWrites) {
    const LilvPlugin* plugin = bundles.plugin("Overdrive");
    UiDescription description;
    ASSERT_TRUE(findX11Ui(bundles, plugin, description));
    Lv2Instance dsp(bundles, plugin, kRate, 512);
    Lv2UiHost ui(display(), plugin, description, dsp.urids());
    ASSERT_TRUE(ui.valid());
    const uint32_t bass = portIndex(plugin, bundles, "bass");
    for (int i = 0; i < 5; ++i) ui.idle();
    ui.takeWrites();

    auto dragBassFrom = [&](float start) {
        ui.portEvent(bass, start);
        for (int i = 0; i < 10; ++i) ui.idle();
        for (const UiWrite& w : ui.takeWrites()) {
            EXPECT_FALSE(w.port == bass) << "the host's value was written back";
        }
        actAsUser(ui, [&](FakeUser& user) { user.drag(ui.widget(), 34, 178, 34, 148); });
        float last = -1.0f;
        for (const UiWrite& w : ui.takeWrites()) {
            if (w.port != bass) continue;
            EXPECT_EQ(w.format, 0u);
            // The port carries the dB the knob shows.
            EXPECT_GE(w.value(), -15.0f);
            EXPECT_LE(w.value(), 15.0f);
            last = w.value();
        }
        return last;
    };
    const float fromLow = dragBassFrom(-9.0f);
    const float fromHigh = dragBassFrom(3.0f);
    EXPECT_GT(fromLow, -9.0f);
    EXPECT_GT(fromHigh, 3.0f);
    EXPECT_NEAR(fromHigh - 3.0f, fromLow + 9.0f, 0.6f);
    // Each drag is one gesture on the port.
    std::vector<std::pair<uint32_t, bool>> expected = {{bass, true}, {bass, false}, {bass, true}, {bass, false}};
    EXPECT_EQ(ui.touches(), expected);
}

// An edit no port carries (a band's drive in Splitcrush's band display) goes
// from the UI to the plug-in as its state block, is loaded by the worker, and
// is in the state the host saves and in what the plug-in then plays. A state
// the host restores goes back to the UI, which shows it without echoing it.
TEST_F(Lv2UiTest, EditorOnlyEditsReachThePluginsStateAndRestoredStateReachesTheUi) {
    const LilvPlugin* plugin = bundles.plugin("Splitcrush");
    UiDescription description;
    ASSERT_TRUE(findX11Ui(bundles, plugin, description));
    Lv2Instance dsp(bundles, plugin, kRate, 512);
    ASSERT_GE(dsp.controlPort(), 0);
    Lv2UiHost ui(display(), plugin, description, dsp.urids());
    ASSERT_TRUE(ui.valid());
    UridMap& urids = dsp.urids();
    const auto control = static_cast<uint32_t>(dsp.controlPort());

    // At start the UI asks for the block.
    std::vector<UiWrite> writes = ui.exchange(dsp);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front().port, control);
    EXPECT_EQ(writes.front().format, urids.map(LV2_ATOM__eventTransfer));
    EXPECT_TRUE(readBlockMessage(urids, writes.front().bytes).get);
    const std::vector<uint8_t> before = savedBlock(dsp);
    ASSERT_FALSE(before.empty());

    auto raiseBand2Drive = [&] {
        actAsUser(ui, [&](FakeUser& user) { user.drag(ui.widget(), 479, 99, 479, 40); });
        std::vector<uint8_t> sent;
        for (const UiWrite& w : ui.exchange(dsp)) {
            if (w.port == control) sent = readBlockMessage(urids, w.bytes).block;
        }
        return sent;
    };
    const std::vector<uint8_t> sent = raiseBand2Drive();
    ASSERT_EQ(sent.size(), before.size());
    EXPECT_NE(sent, before);
    EXPECT_EQ(savedBlock(dsp), sent);

    // What a listener hears: the state played by a new instance differs from
    // the untouched one.
    Lv2Instance untouched(bundles, plugin, kRate, 512);
    Lv2Instance edited(bundles, plugin, kRate, 512);
    ASSERT_EQ(restoreBlock(edited, sent), LV2_STATE_SUCCESS);
    const auto input = stereoSignal(8192);
    EXPECT_NE(edited.process(input, 8192, 512), untouched.process(input, 8192, 512));

    // The host restores the old state: the plug-in tells the UI, which sends
    // nothing back and shows it, so the same drag gives the same block again.
    ASSERT_EQ(restoreBlock(dsp, before), LV2_STATE_SUCCESS);
    for (const UiWrite& w : ui.exchange(dsp)) EXPECT_NE(w.port, control) << "the restored block was echoed";
    for (int i = 0; i < 20; ++i) ui.idle();
    for (const UiWrite& w : ui.exchange(dsp)) EXPECT_NE(w.port, control) << "the restored block was echoed";
    EXPECT_EQ(savedBlock(dsp), before);

    // Damaged notifications change nothing the UI shows: a block of the wrong
    // size (the plug-in refuses it), a message cut short and a value that
    // claims more bytes than were sent.
    const uint32_t notify = static_cast<uint32_t>(dsp.notifyPort());
    const uint32_t transfer = urids.map(LV2_ATOM__eventTransfer);
    std::vector<uint8_t> shortBlock(sent.begin(), sent.end() - 1);
    const std::vector<uint8_t> wrongSize = blockMessage(urids, &shortBlock);
    ui.portEvent(notify, static_cast<uint32_t>(wrongSize.size()), transfer, wrongSize.data());
    const std::vector<uint8_t> whole = blockMessage(urids, &sent);
    ui.portEvent(notify, static_cast<uint32_t>(whole.size() / 2), transfer, whole.data());
    std::vector<uint8_t> claiming = whole;
    const uint32_t claimed = static_cast<uint32_t>(whole.size()) * 4;
    std::memcpy(claiming.data(), &claimed, 4);
    ui.portEvent(notify, static_cast<uint32_t>(claiming.size()), transfer, claiming.data());
    for (int i = 0; i < 20; ++i) ui.idle();
    for (const UiWrite& w : ui.takeWrites()) EXPECT_NE(w.port, control) << "a damaged block was taken";
    EXPECT_EQ(raiseBand2Drive(), sent);

    // Edit hides the band editing half: the editor asks for its narrower size.
    actAsUser(ui, [&](FakeUser& user) { user.click(ui.widget(), 348, 195); });
    ASSERT_GE(ui.resizes().size(), 2u);
    EXPECT_EQ(ui.resizes().back().first, 365);
}

}  // namespace
}  // namespace plug::lv2test

/*
 * Exercises text fields, number fields, popup menus, the splash view and module version texts
 * through the software platform driver. The driver scripts typing, clicks, the clock and menu
 * choices, and records shown menus and the open line editor. Each test places widgets on the
 * fixture's frame, drives input, then checks widget state, listener reports and gesture begins and
 * ends. The fixture's destructor drops editor focus and clears scripted menu choices, so no test
 * leaks them into the next.
 */
#include <string>

#include "tests/toolkit/WidgetFixture.h"
#include "toolkit/AboutView.h"
#include "toolkit/ModuleVersion.h"
#include "toolkit/NumberField.h"
#include "toolkit/PopupMenu.h"
#include "toolkit/SplashView.h"
#include "toolkit/TextField.h"
#include "toolkit/platform/soft/NativeServicesDriver.h"
#include "toolkit/platform/soft/SoftTextEdit.h"

namespace plug {
namespace {

using platform::kInputShift;
using platform::kPhysicalLeft;
using test::hostLog;
using test::solidPicture;
namespace drive = platform::testing;

// Normalised values of float arithmetic on steps of 0.01 and 0.0015.
constexpr float kTolerance = 1e-5f;

class TextMenuWidgetTest : public test::WidgetTest {
protected:
    // The driver state is shared between tests, so it is reset after each one.
    ~TextMenuWidgetTest() override {
        drive::loseTextEditFocus();
        drive::setMenuChoices({});
    }
};

// Records the widgets reported, and what they held then.
struct WidgetLog : ValueListener {
    // Keeps widget pointers, not tags, so a submenu's report can be told apart from its parent
    // menu's.
    void valueChanged(Canvas*, ValueWidget* w) override { widgets.push_back(w); }
    std::vector<ValueWidget*> widgets;
};

TEST_F(TextMenuWidgetTest, TextFieldEditsWithEnterEscapeAndFocusLoss) {
    auto* field = new TextField(Rect(10, 10, 100, 24), &listener, 2, "start", nullptr, 0);
    frame->addWidget(field);

    // A single click opens the line editor over exactly the field's rect, and the field takes
    // focus.
    click(Point(20, 15));
    ASSERT_TRUE(drive::textEditOpen());
    EXPECT_EQ(drive::textEditText(), "start");
    EXPECT_EQ(drive::textEditArea(), Rect(10, 10, 100, 24));
    EXPECT_EQ(frame->focusWidget(), field);
    drive::typeText("hello");
    drive::pressEnter();
    EXPECT_FALSE(drive::textEditOpen());
    EXPECT_TRUE(field->enterPressed());
    EXPECT_STREQ(field->text(), "hello");
    // Only Enter commits: one report with tag 2, and focus is released.
    EXPECT_EQ(listener.changes, std::vector<int32_t>{2});
    EXPECT_EQ(frame->focusWidget(), nullptr);

    // Escape restores the text: nothing changed, nothing reported.
    click(Point(20, 15));
    drive::typeText("discarded");
    drive::pressEscape();
    EXPECT_STREQ(field->text(), "hello");
    EXPECT_EQ(listener.changes.size(), 1u);

    // A click elsewhere ends the edit and keeps the typed text.
    click(Point(20, 15));
    drive::typeText("kept");
    click(Point(200, 200));
    EXPECT_FALSE(drive::textEditOpen());
    EXPECT_STREQ(field->text(), "kept");
    EXPECT_EQ(listener.changes.size(), 2u);
    // Only the three clicks on the field begin a gesture; the click at (200,200) adds none.
    EXPECT_EQ(begins(), (std::vector<int32_t>{2, 2, 2}));
}

// The open editor shows the field's colours: its background, and its font
// colour for the caret and for text that is not selected.
TEST_F(TextMenuWidgetTest, LineEditorTakesTheFieldsColours) {
    const Color ink(250, 220, 20);
    const Color paper(20, 30, 90);
    auto* field = new TextField(Rect(10, 10, 100, 24), &listener, 2, "", nullptr, 0);
    field->setFontColor(ink);
    field->setBackgroundColor(paper);
    frame->addWidget(field);
    click(Point(20, 15));
    ASSERT_TRUE(drive::textEditOpen());
    // (60,17) lies inside the field away from the caret, and (11,17) sits at the caret's place in
    // an empty text.
    EXPECT_EQ(pixel(60, 17), paper);
    EXPECT_EQ(pixel(11, 17), ink) << "the caret of an empty edit";
}

// The line editor's keys as a live keyboard sends them: the whole text is
// selected on opening, and the caret keys collapse the selection first.
TEST_F(TextMenuWidgetTest, LineEditorKeysEditAtTheCaret) {
    using platform::LineEditKey;
    struct Step {
        const char* text;  // typed when not null, else `key` is pressed
        LineEditKey key;
    };
    struct Case {
        std::vector<Step> steps;
        const char* expected;
    };
    // A typed step carries an Enter key only to fill the struct; it is ignored because text is not
    // null.
    const auto type = [](const char* t) { return Step{t, LineEditKey::Enter}; };
    const auto key = [](LineEditKey k) { return Step{nullptr, k}; };
    // Each case starts from "start" fully selected. Typing replaces the selection ("ab"), and Left
    // or Right first collapses it to an end ("Xstart", "startX"). Delete or Backspace on the
    // selection clears it. Home then Left stays at 0, so Backspace there removes nothing.
    const Case cases[] = {
        {{type("ab")}, "ab"},
        {{key(LineEditKey::Left), type("X")}, "Xstart"},
        {{key(LineEditKey::Right), type("X")}, "startX"},
        {{key(LineEditKey::End), key(LineEditKey::Backspace), key(LineEditKey::Backspace)}, "sta"},
        {{key(LineEditKey::Home), key(LineEditKey::Delete)}, "tart"},
        {{key(LineEditKey::End), key(LineEditKey::Left), key(LineEditKey::Left), type("-")}, "sta-rt"},
        {{key(LineEditKey::Delete)}, ""},
        {{key(LineEditKey::Backspace), type("1")}, "1"},
        {{key(LineEditKey::Home), key(LineEditKey::Left), key(LineEditKey::Backspace)}, "start"},
        {{key(LineEditKey::End), key(LineEditKey::Right), key(LineEditKey::Delete)}, "start"},
        // Control characters are not text.
        {{type("1\t2\x7f" "3\r")}, "123"},
    };
    auto* field = new TextField(Rect(10, 10, 100, 24), &listener, 2, "start", nullptr, 0);
    frame->addWidget(field);
    // Each case reopens the editor with a click and ends with Escape, so the field keeps "start"
    // throughout.
    for (const Case& c : cases) {
        click(Point(20, 15));
        platform::SoftTextEdit* edit = platform::SoftTextEdit::active();
        ASSERT_NE(edit, nullptr);
        for (const Step& step : c.steps) {
            if (step.text) {
                edit->type(step.text);
            } else {
                edit->press(step.key);
            }
        }
        EXPECT_EQ(edit->value(), c.expected);
        edit->press(LineEditKey::Escape);
        EXPECT_EQ(platform::SoftTextEdit::active(), nullptr);
        EXPECT_STREQ(field->text(), "start");
    }

    // Inserting in the middle of a full text stops at 255 characters.
    field->setText(std::string(254, 'x').c_str());
    click(Point(20, 15));
    platform::SoftTextEdit* edit = platform::SoftTextEdit::active();
    ASSERT_NE(edit, nullptr);
    edit->press(LineEditKey::Home);
    edit->type("abc");
    EXPECT_EQ(edit->value(), "a" + std::string(254, 'x'));
    EXPECT_EQ(edit->caret(), 1u);
    edit->press(LineEditKey::Enter);
    EXPECT_EQ(std::string(field->text()).size(), 255u);
}

TEST_F(TextMenuWidgetTest, DoubleClickStyleOpensOnlyOnTheSecondClick) {
    auto* field = new TextField(Rect(10, 10, 100, 24), &listener, 2, "", nullptr, kFieldDoubleClick);
    frame->addWidget(field);
    click(Point(20, 15));
    EXPECT_FALSE(drive::textEditOpen());
    EXPECT_EQ(begins(), std::vector<int32_t>{2});
    EXPECT_EQ(ends(), std::vector<int32_t>{2});
    // 600 ms is past the double-click window, so this click starts a new pair; the next, 100 ms
    // later, completes it.
    drive::advanceClock(600);
    click(Point(20, 15));
    EXPECT_FALSE(drive::textEditOpen());  // too late: this one is a first click again
    drive::advanceClock(100);
    click(Point(20, 15));
    EXPECT_TRUE(drive::textEditOpen());
}

TEST_F(TextMenuWidgetTest, DoubleClickTimeIsTheSystemsButAtLeast250Ms) {
    struct Case {
        uint32_t systemMs;
        uint32_t gapMs;
        bool opens;
    };
    // The window is the larger of the system time and 250 ms. A system time of 100 gives 250, so
    // 200 ms opens and 300 ms does not; with 500, 450 opens and 550 does not.
    const Case cases[] = {{500, 450, true}, {500, 550, false}, {900, 850, true}, {100, 200, true}, {100, 300, false}};
    for (const Case& c : cases) {
        drive::setDoubleClickTime(c.systemMs);
        auto* field = new TextField(Rect(10, 10, 100, 24), &listener, 2, "", nullptr, kFieldDoubleClick);
        frame->addWidget(field);
        click(Point(20, 15));
        drive::advanceClock(c.gapMs);
        click(Point(20, 15));
        EXPECT_EQ(drive::textEditOpen(), c.opens) << c.systemMs << " ms, clicks " << c.gapMs << " ms apart";
        drive::loseTextEditFocus();
        frame->removeWidget(field, true);
    }
    // Restores the time used by the other tests.
    drive::setDoubleClickTime(500);
}

TEST_F(TextMenuWidgetTest, TextsAreCutAt255Characters) {
    const std::string longText(400, 'x');
    auto* field = new TextField(Rect(10, 10, 100, 24), &listener, 2, longText.c_str(), nullptr, 0);
    frame->addWidget(field);
    EXPECT_EQ(std::string(field->text()).size(), 255u);
    click(Point(20, 15));
    drive::typeText(longText.c_str());
    drive::pressEnter();
    EXPECT_EQ(std::string(field->text()).size(), 255u);
    char small[8];
    // Copies at most size minus one characters plus a terminator: seven x's into eight bytes.
    field->text(small, sizeof small);
    EXPECT_STREQ(small, "xxxxxxx");

    auto* menu = new PopupMenu(Rect(10, 30, 100, 44), &listener, 3, nullptr, nullptr, 0);
    frame->addWidget(menu);
    ASSERT_TRUE(menu->addEntry(longText.c_str()));
    // Menu entry texts have their own limit, kMaxEntryText, not the field's 255.
    EXPECT_EQ(std::string(menu->entryText(0)).size(), PopupMenu::kMaxEntryText);
}

TEST_F(TextMenuWidgetTest, NumberFieldTakesACommaAndReportsTheChange) {
    auto* field = new NumberField(Rect(10, 10, 60, 22), &listener, 4, "", nullptr, 0);
    field->setMinimum(0.0f);
    field->setMaximum(10.0f);
    frame->addWidget(field);
    click(Point(20, 15));
    ASSERT_TRUE(drive::textEditOpen());
    drive::typeText("2,5");
    drive::pressEnter();
    EXPECT_FLOAT_EQ(field->realValue(), 2.5f);
    // 2.5 in the range 0 to 10 normalises to 0.25.
    EXPECT_FLOAT_EQ(field->value(), 0.25f);
    EXPECT_EQ(listener.changes, std::vector<int32_t>{4});

    char shown[16];
    NumberField::formatNumber("2,5", shown, sizeof shown);
    EXPECT_STREQ(shown, "2.5");
    NumberField::formatNumber("abc", shown, sizeof shown);
    // Unparseable text is shown as 0.0.
    EXPECT_STREQ(shown, "0.0");

    // Out of range text is limited to the range.
    click(Point(20, 15));
    drive::typeText("99");
    drive::pressEnter();
    // 99 is clamped to the maximum, 10.
    EXPECT_FLOAT_EQ(field->realValue(), 10.0f);

    field->setFontSize(12);
    // Size 12 gives font 3, size 0 leaves the font unchanged, and size 10 gives font 5.
    EXPECT_EQ(field->font(), 3);
    field->setFontSize(0);
    EXPECT_EQ(field->font(), 3);
    field->setFontSize(10);
    EXPECT_EQ(field->font(), 5);
}

TEST_F(TextMenuWidgetTest, NumberFieldDragsAndStaysResponsive) {
    auto* field = new NumberField(Rect(10, 10, 60, 22), &listener, 1, "", nullptr, kNumberDraggable);
    frame->addWidget(field);
    struct Case {
        int32_t modifiers;
        float expected;
    };
    // The drag moves 10 pixels down. Without shift the value falls 0.01 per pixel, from 0.5 to
    // 0.4. With shift it falls 0.0015 per pixel, giving 0.485.
    for (const Case& c : {Case{0, 0.4f}, Case{kInputShift, 0.485f}}) {
        field->setValue(0.5f);
        // Cleared so the idle check sees only this drag's host calls.
        hostLog().calls.clear();
        session({{0, Point(20, 15), kPhysicalLeft | c.modifiers},
                 {300, Point(20, 25), kPhysicalLeft | c.modifiers},
                 {600, Point(20, 25), 0}});
        EXPECT_NEAR(field->value(), c.expected, kTolerance) << c.modifiers;
        EXPECT_TRUE(field->dragged());
        EXPECT_FALSE(drive::textEditOpen());  // a drag does not open the editor
        // The drag loop lets the host idle while it tracks.
        EXPECT_FALSE(hostLog().of(kHostIdle).empty());
    }
    // A plain click (no movement) opens the editor.
    click(Point(20, 15));
    EXPECT_TRUE(drive::textEditOpen());
}

TEST_F(TextMenuWidgetTest, PopupMenuCountsAndSelectsEntries) {
    auto* menu = new PopupMenu(Rect(10, 30, 100, 44), &listener, 3, nullptr, nullptr, 0);
    frame->addWidget(menu);
    // An empty menu has no current entry; the first entry added becomes current 0.
    EXPECT_EQ(menu->current(), -1);
    menu->addEntry("one");
    menu->addEntry("-");
    menu->addEntry("-Ttitle");
    menu->addEntry("two");
    EXPECT_EQ(menu->current(), 0);
    // Without hidden entries, the separator "-" and the title "-T" are not counted, leaving "one"
    // and "two"; with them all four count.
    EXPECT_EQ(menu->entryCount(false), 2);
    EXPECT_EQ(menu->entryCount(true), 4);
    // With false, index 1 counts only selectable entries, so it selects "two" at 3. With true,
    // index 1 is the separator and fails, and index 4 is out of range.
    EXPECT_TRUE(menu->setCurrent(1, false));
    EXPECT_EQ(menu->current(), 3);
    EXPECT_FALSE(menu->setCurrent(1, true));
    EXPECT_FALSE(menu->setCurrent(4, true));
    EXPECT_EQ(menu->indexOf("two"), 3);

    // Inserting at 0 shifts the current entry from 3 to 4. Removing that entry leaves current at
    // 3.
    menu->addEntry("zero", 0);
    EXPECT_EQ(menu->current(), 4);  // the current entry moves along
    EXPECT_TRUE(menu->removeEntry(4));
    EXPECT_EQ(menu->current(), 3);
    while (menu->entryCount(true) > 0) menu->removeEntry(0);
    EXPECT_EQ(menu->current(), -1);

    // After kMaxEntries entries any further addEntry fails.
    for (int32_t i = 0; i < PopupMenu::kMaxEntries; ++i) ASSERT_TRUE(menu->addEntry("e"));
    EXPECT_FALSE(menu->addEntry("one too many"));
}

// Paints each entry as a bar of its own colour, recording what it was asked.
struct BarPainter : PopupMenuPainter {
    Point measureEntry(PopupMenu* menu, int32_t entry) override {
        measured.emplace_back(menu, entry);
        // Every entry measures 60 by 18.
        return Point(60, 18);
    }
    void drawEntry(PopupMenu* menu, int32_t entry, int32_t state, Canvas* canvas, const Rect& box) override {
        drawn.push_back({menu, entry, state, box});
        // Entry n is painted with red 40*(n+1), so entry 0 is (40,100,200).
        canvas->setFillColor(Color(static_cast<uint8_t>(40 * (entry + 1)), 100, 200));
        canvas->fillRect(box);
    }
    struct Drawn {
        PopupMenu* menu;
        int32_t entry;
        int32_t state;
        Rect box;
    };
    std::vector<std::pair<PopupMenu*, int32_t>> measured;
    std::vector<Drawn> drawn;
};

TEST_F(TextMenuWidgetTest, PopupMenuWithAPainterHasEveryEntryButSeparatorsOwnerDrawn) {
    WidgetLog log;
    auto* menu = new PopupMenu(Rect(10, 30, 100, 44), &log, 3, nullptr, nullptr, kMenuCheckCurrent);
    frame->addWidget(menu);
    auto* sub = new PopupMenu(Rect(0, 0, 0, 0), nullptr, 0, nullptr, nullptr, 0);
    sub->addEntry("deep");
    menu->addEntry("one");
    menu->addEntry("-");
    menu->addEntry("-Ggrey");
    menu->addSubmenu(sub, "more");
    sub->releaseRef();
    BarPainter painter;
    menu->setEntryPainter(&painter);

    drive::setMenuChoices({4});  // "deep", in the submenu
    click(Point(20, 35));
    ASSERT_EQ(drive::shownMenus().size(), 1u);
    const auto& shown = drive::shownMenus()[0];
    for (const auto& item : shown.items) {
        const bool drawnByPainter = (item.flags & platform::kMenuOwnerDraw) != 0;
        const bool plain = (item.flags & (platform::kMenuSeparator | platform::kMenuSubmenuEnd)) != 0;
        EXPECT_NE(drawnByPainter, plain) << item.text;
    }
    // The top level: "one" (current, so checked), "grey" (disabled) and the submenu entry.
    const std::vector<std::pair<PopupMenu*, int32_t>> expected = {{menu, 0}, {menu, 2}, {menu, 3}};
    EXPECT_EQ(painter.measured, expected);
    ASSERT_EQ(painter.drawn.size(), 3u);
    EXPECT_EQ(painter.drawn[0].state, platform::kMenuItemChecked);
    EXPECT_EQ(painter.drawn[1].state, platform::kMenuItemDisabled);
    EXPECT_EQ(painter.drawn[2].state, 0);
    const Rect first = painter.drawn[0].box;
    EXPECT_GE(first.width(), 60) << "at least the measured width (menus align their columns)";
    EXPECT_EQ(first.height(), 18 + 1) << "the item's rectangle with its bottom one row lower";
    // The painter's bars are what the menu shows.
    ASSERT_TRUE(shown.picture);
    // Samples the middle of the first entry's bar to see the painter's colour in the shown
    // picture.
    const uint32_t inside = shown.picture->row(first.top + 9)[first.left + 30];
    EXPECT_EQ(platform::unpackPixel(inside), Color(40, 100, 200));
    // Choosing works as without a painter.
    EXPECT_EQ(menu->lastMenu(), sub);
    EXPECT_EQ(menu->lastResult(), 0);
}

TEST_F(TextMenuWidgetTest, PopupMenuNumbersSubmenusAndReportsTheChosenOne) {
    WidgetLog log;
    auto* menu = new PopupMenu(Rect(10, 30, 100, 44), &log, 3, nullptr, nullptr, kMenuCheckCurrent);
    auto* sub = new PopupMenu(Rect(0, 0, 0, 0), nullptr, 0, nullptr, nullptr, 0);
    frame->addWidget(menu);
    menu->addEntry("a");
    menu->addEntry("-Gb");
    menu->addSubmenu(sub, "more");
    menu->addEntry("d");
    sub->addEntry("x");
    sub->addEntry("y");
    sub->addEntry("z");
    sub->releaseRef();
    menu->setEntriesPerColumn(2);

    drive::setMenuChoices({4});
    click(Point(20, 35));
    ASSERT_EQ(drive::shownMenus().size(), 1u);
    const drive::ShownMenu& shown = drive::shownMenus()[0];
    // The menu opens at the widget's bottom-left, (10,44).
    EXPECT_EQ(shown.screen, Point(10, 44));
    ASSERT_EQ(shown.items.size(), 8u);
    EXPECT_EQ(shown.items[0].flags, platform::kMenuChecked);
    EXPECT_EQ(shown.items[1].text, "b");
    EXPECT_EQ(shown.items[1].flags, platform::kMenuGreyed);
    EXPECT_EQ(shown.items[2].text, "more");
    // With two entries per column, the third top-level item starts a new column.
    EXPECT_EQ(shown.items[2].flags, platform::kMenuSubmenuBegin | platform::kMenuNewColumn);
    // Commands run 3 to 5 through the submenu and 6 for "d". So choice 4 is "y", the submenu's
    // index 1, and later choice 1 is the greyed "b".
    EXPECT_EQ(shown.items[3].command, 3);
    EXPECT_EQ(shown.items[4].command, 4);
    EXPECT_EQ(shown.items[5].command, 5);
    EXPECT_EQ(shown.items[6].flags, platform::kMenuSubmenuEnd);
    EXPECT_EQ(shown.items[7].command, 6);
    EXPECT_EQ(shown.items[7].text, "d");

    EXPECT_EQ(sub->current(), 1);
    EXPECT_EQ(menu->current(), 0);
    EXPECT_EQ(menu->lastMenu(), sub);
    EXPECT_EQ(menu->lastResult(), 1);
    // Only the submenu is reported, and the main menu's current entry stays 0.
    EXPECT_EQ(log.widgets, std::vector<ValueWidget*>{sub});
    EXPECT_EQ(begins(), std::vector<int32_t>{3});
    EXPECT_EQ(frame->focusWidget(), nullptr);

    // A main entry: it becomes current and is shown checked next time; a
    // greyed entry cannot be chosen.
    drive::setMenuChoices({6, 1});
    click(Point(20, 35));
    EXPECT_EQ(menu->current(), 3);
    click(Point(20, 35));
    EXPECT_EQ(menu->current(), 3);
    EXPECT_EQ(drive::shownMenus()[1].items[7].flags, platform::kMenuChecked);
    // Only the choice of "d" is reported; the greyed choice adds nothing.
    EXPECT_EQ(log.widgets.size(), 2u);
}

TEST_F(TextMenuWidgetTest, MultipleCheckStyleTogglesTheChosenEntry) {
    auto* menu = new PopupMenu(Rect(10, 30, 100, 44), &listener, 3, nullptr, nullptr,
                               kMenuMultipleChecks | kMenuOpensAtTop);
    frame->addWidget(menu);
    menu->addEntry("a");
    menu->addEntry("b");
    // Two choices of entry 1: the first checks it, and the second, from the right-button session,
    // unchecks it.
    drive::setMenuChoices({1, 1});
    click(Point(20, 35));
    EXPECT_TRUE(menu->isChecked(1));
    // kMenuOpensAtTop places the menu at the widget's top-left, (10,30).
    EXPECT_EQ(drive::shownMenus()[0].screen, Point(10, 30));
    platform::testing::setInputScript({});
    session({{0, Point(20, 35), platform::kPhysicalRight}, {10, Point(20, 35), 0}});
    EXPECT_TRUE(drive::shownMenus()[1].rightButton);
    // The second menu shows entry 1 checked before the choice toggles it off.
    EXPECT_EQ(drive::shownMenus()[1].items[1].flags, platform::kMenuChecked);
    EXPECT_FALSE(menu->isChecked(1));
}

TEST_F(TextMenuWidgetTest, SplashViewIsModalUntilClickedAgain) {
    Picture* picture = solidPicture(300, 200, kBlue);
    auto* splash = new AboutView(Rect(11, 7, 103, 22), &listener, 0, picture, Rect(0, 0, 300, 200), Point());
    picture->release();
    splash->setLine1("Version: 1.1.1", Rect(125, 175, 225, 190), kWhite, 0);
    frame->addWidget(splash);
    host.pump();
    click(Point(20, 10));
    EXPECT_TRUE(splash->shown());
    EXPECT_EQ(frame->modalWidget(), splash);
    EXPECT_EQ(pixel(150, 100), kBlue);
    // The listener hears tag 0 on showing and again on hiding.
    click(Point(250, 150));  // anywhere on the picture hides it
    EXPECT_FALSE(splash->shown());
    EXPECT_EQ(frame->modalWidget(), nullptr);
    // Hiding leaves the widget at its own rect.
    EXPECT_EQ(splash->size(), Rect(11, 7, 103, 22));
    EXPECT_EQ(listener.changes, (std::vector<int32_t>{0, 0}));

    // While another widget is modal the splash stays hidden.
    auto* other = new test::BarWidget(Rect(200, 200, 210, 210), nullptr, 9);
    frame->addWidget(other);
    ASSERT_TRUE(frame->setModalWidget(other));
    platform::testing::setInputScript({{0, Point(20, 10), kPhysicalLeft}});
    {
        Canvas canvas(frame, nullptr, frame->window());
        // Pressed directly while another widget is modal, the splash must not show.
        splash->handleMouseDown(&canvas, Point(20, 10));
    }
    EXPECT_FALSE(splash->shown());
    // Hiding a splash that is not shown leaves the other widget modal.
    splash->hideSplash();
    EXPECT_EQ(frame->modalWidget(), other);
}

TEST_F(TextMenuWidgetTest, ModuleVersionCopiesBoundedTexts) {
    ModuleVersion version;
    version.create();
    char text[4] = {'x', 'x', 'x', 'x'};
    // Whatever the version text, the result is terminated within the four bytes.
    version.fileVersion(text, sizeof text);
    EXPECT_LT(std::string(text).size(), sizeof text);
    version.legalNotice(text, 0);  // nothing written, nothing read
}

}  // namespace
}  // namespace plug

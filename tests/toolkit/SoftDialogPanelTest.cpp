// The soft backend's dialog panel without a window: what typing keeps, what
// answers it, and that it draws its buttons where it reports them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/platform/soft/SoftDialogPanel.h"

namespace plug::platform {
namespace {

using State = SoftDialogPanel::State;
using Key = SoftDialogPanel::Key;

TEST(SoftDialogPanel, TypingKeepsWholeCharactersWithinTheLimit) {
    struct Case {
        size_t limit;
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {5, "abcdefg", "abcde"},
        {5, "abcd\xc3\xa9", "abcd"},          // a two-byte character that would not fit is left out whole
        {6, "abcd\xc3\xa9x", "abcd\xc3\xa9"},  // ... and one that fits is kept whole
        {17, "a\tb\x7f\nc", "abc"},            // control characters are no text
        {0, "abc", ""},
    };
    for (const Case& c : cases) {
        SoftDialogPanel panel("Create", "Name :", "", c.limit);
        panel.type(c.typed);
        EXPECT_EQ(panel.text(), c.kept) << c.typed;
    }
    SoftDialogPanel panel("Create", "Name :", "", 17);
    panel.type("x\xc3\xa9");
    panel.press(Key::Backspace);
    EXPECT_EQ(panel.text(), "x") << "Backspace removes a whole character";
}

TEST(SoftDialogPanel, AnEmptyNameKeepsItOpenAndEachAnswerIsFinal) {
    SoftDialogPanel text("Create", "Name :", "note", 17);
    text.press(Key::Enter);
    text.click(Point(text.confirmButton().left + 2, text.confirmButton().top + 2));
    EXPECT_EQ(text.state(), State::Open);
    text.type("ok");
    text.click(Point(text.confirmButton().left + 2, text.confirmButton().top + 2));
    EXPECT_EQ(text.state(), State::Confirmed);
    text.press(Key::Escape);
    text.type("more");
    EXPECT_EQ(text.state(), State::Confirmed);
    EXPECT_EQ(text.text(), "ok");

    SoftDialogPanel question("Delete", "Delete it?");
    question.type("y");
    question.click(Point(1, 1));
    EXPECT_EQ(question.state(), State::Open);
    question.click(Point(question.cancelButton().right, question.cancelButton().bottom));
    EXPECT_EQ(question.state(), State::Cancelled);
}

TEST(SoftDialogPanel, DrawsItsButtonsWhereItReportsThem) {
    for (const bool asksText : {true, false}) {
        SoftDialogPanel panel = asksText ? SoftDialogPanel("Create", "Name :", "note", 17)
                                         : SoftDialogPanel("Delete", "Delete it?");
        SoftImage image(panel.width(), panel.height(), kWhite);
        panel.draw(image);
        const Rect confirm = panel.confirmButton();
        const Rect cancel = panel.cancelButton();
        ASSERT_TRUE(image.inside(confirm.right - 1, confirm.bottom - 1));
        ASSERT_TRUE(image.inside(cancel.right - 1, cancel.bottom - 1));
        EXPECT_FALSE(confirm.overlaps(cancel));
        // Each button has its dark frame at its top-left corner and its face inside.
        for (const Rect& b : {confirm, cancel}) {
            const Color frame = unpackPixel(image.row(b.top)[b.left]);
            const Color face = unpackPixel(image.row(b.top + 3)[b.left + 3]);
            EXPECT_LT(frame.red, 140) << asksText;
            EXPECT_GT(face.red, 180) << asksText;
        }
    }
}

// A name wider than the field scrolls: its last character is what shows
// at the field's right end (two names differing only there look different).
TEST(SoftDialogPanel, ALongNameShowsItsEndInTheField) {
    auto fieldPixels = [](const char* typed) {
        SoftDialogPanel panel("Create", "Name :", "note", 63);
        panel.type(typed);
        SoftImage image(panel.width(), panel.height(), kWhite);
        panel.draw(image);
        const Rect f = panel.textField();
        std::vector<uint32_t> pixels;
        for (int32_t y = f.top; y < f.bottom; ++y) {
            pixels.insert(pixels.end(), image.row(y) + f.left, image.row(y) + f.right);
        }
        return pixels;
    };
    const std::string wide(40, 'W');
    EXPECT_NE(fieldPixels((wide + "x").c_str()), fieldPixels((wide + "o").c_str()));
    EXPECT_EQ(fieldPixels((std::string("x") + wide).c_str()), fieldPixels((std::string("o") + wide).c_str()));
}

}  // namespace
}  // namespace plug::platform

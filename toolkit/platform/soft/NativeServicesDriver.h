// Test control of the soft backend's line editor and popup menus: the open
// line editor takes typed text and keys (through the same SoftTextEdit
// operations a live window's keyboard uses), and popup menus of headless
// windows answer scripted choices while recording what they would have shown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/Point.h"
#include "toolkit/platform/NativeServices.h"
#include "toolkit/platform/soft/SoftImage.h"

namespace plug::platform::testing {

// The line editor open at the moment, if any.
bool textEditOpen();
std::string textEditText();
Rect textEditArea();
// Replaces the selection (the whole text right after opening) or inserts at the caret.
void typeText(const char* text);
void pressBackspace();
// End the edit: Enter keeps the text, Escape restores the text it opened
// with, a focus loss keeps the text.
void pressEnter();
void pressEscape();
void loseTextEditFocus();

struct ShownMenuItem {
    std::string text;
    int32_t flags;
    int32_t command;
};
struct ShownMenu {
    std::vector<ShownMenuItem> items;
    Point screen;
    bool rightButton = false;
    // The menu as a live one draws it, when it came with an item painter.
    std::shared_ptr<SoftImage> picture;
};
// Answers of the next popup menus in order; a menu without an answer left is
// dismissed (-1). While answers are pending, live windows use them too.
void setMenuChoices(const std::vector<int32_t>& commands);
// The menus tracked since the last setMenuChoices, in order.
const std::vector<ShownMenu>& shownMenus();

// Answers of the next dialogs in order: "yes" or "no" for a question, "=TEXT"
// for a text dialog confirmed with TEXT (an empty one keeps it open for the
// next answer), anything else cancels. A dialog without an answer left is
// cancelled. While answers are pending, live windows use them too.
void setDialogAnswers(const std::vector<std::string>& answers);
struct ShownDialog {
    std::string title;
    std::string question;  // empty for a text dialog
};
// The dialogs shown since the last setDialogAnswers, in order.
const std::vector<ShownDialog>& shownDialogs();
// Called while each scripted dialog is shown, before it is answered (null: none).
void setDialogWitness(std::function<void()> witness);

}  // namespace plug::platform::testing

// The soft backend's modal services: its own line editor drawn over the
// widget, and popup menus that show in live X11 windows or, for headless
// windows, take their answers from the test driver.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>

#include "toolkit/platform/NativeServices.h"
#include "toolkit/platform/soft/NativeServicesDriver.h"
#include "toolkit/platform/soft/SoftDialogPanel.h"
#include "toolkit/platform/soft/SoftMenuPanel.h"
#include "toolkit/platform/soft/SoftTextEdit.h"

#ifdef PLUG_HAVE_X11
#include "toolkit/platform/x11/X11Backend.h"
#endif

namespace plug::platform {

namespace {

struct MenuScript {
    std::deque<int32_t> choices;
    std::vector<testing::ShownMenu> shown;
};

MenuScript& menuScript() {
    static MenuScript script;
    return script;
}

struct DialogScript {
    std::deque<std::string> answers;
    std::vector<testing::ShownDialog> shown;
    std::function<void()> witness;
};

DialogScript& dialogScript() {
    static DialogScript script;
    return script;
}

// A scripted dialog is on screen: the test may look at its world now.
void recordShown(const char* title, const char* question) {
    DialogScript& script = dialogScript();
    script.shown.push_back({title ? title : "", question ? question : ""});
    if (script.witness) script.witness();
}

// The next scripted answer; none left cancels.
bool nextAnswer(std::string& answer) {
    DialogScript& script = dialogScript();
    if (script.answers.empty()) return false;
    answer = script.answers.front();
    script.answers.pop_front();
    return true;
}

int32_t scriptedMenuChoice(const MenuItem* items, int32_t count, Point screen, bool rightButton,
                           MenuItemPainter* painter) {
    MenuScript& script = menuScript();
    testing::ShownMenu shown;
    shown.screen = screen;
    shown.rightButton = rightButton;
    for (int32_t i = 0; items && i < count; ++i) {
        shown.items.push_back({items[i].text ? items[i].text : "", items[i].flags, items[i].command});
    }
    // A painter draws its items as in a live menu, into a picture the test can read.
    if (painter && items && count > 0) {
        SoftMenuPanel panel(items, count, 0, SoftImage::kMaxSide, painter);
        shown.picture = std::make_shared<SoftImage>(panel.width(), panel.height());
        panel.draw(*shown.picture, -1);
    }
    script.shown.push_back(std::move(shown));
    if (script.choices.empty()) return -1;
    const int32_t command = script.choices.front();
    script.choices.pop_front();
    // Only enabled, ordinary items can be chosen, as in a native menu.
    for (int32_t i = 0; items && i < count; ++i) {
        const int32_t blocked = kMenuSeparator | kMenuGreyed | kMenuDisabled | kMenuSubmenuBegin | kMenuSubmenuEnd;
        if (items[i].command == command) return (items[i].flags & blocked) ? -1 : command;
    }
    return -1;
}

}  // namespace

std::unique_ptr<NativeTextEdit> openTextEdit(NativeWindow& window, const TextEditRequest& request,
                                             TextEditListener* listener) {
    // One line editor at a time, as the keyboard focus allows.
    if (SoftTextEdit* open = SoftTextEdit::active()) open->loseFocus();
    return std::make_unique<SoftTextEdit>(window, request, listener);
}

int32_t trackPopupMenu(NativeWindow& window, const MenuItem* items, int32_t count, Point screen, bool rightButton,
                       MenuItemPainter* painter) {
#ifdef PLUG_HAVE_X11
    // A live window shows a real menu unless a test scripted the answer.
    if (x11::isLiveWindow(window) && menuScript().choices.empty()) {
        return x11::trackPopupMenu(window, items, count, screen, painter);
    }
#else
    (void)window;
#endif
    return scriptedMenuChoice(items, count, screen, rightButton, painter);
}

// A live window shows the backend's own dialog panel unless a test scripted
// the answers; headless windows answer from the script.
bool askYesNo(NativeWindow* owner, const char* title, const char* question) {
#ifdef PLUG_HAVE_X11
    if (owner && x11::isLiveWindow(*owner) && dialogScript().answers.empty()) {
        SoftDialogPanel panel(title, question);
        return x11::runDialog(*owner, panel);
    }
#else
    (void)owner;
#endif
    recordShown(title, question);
    std::string answer;
    return nextAnswer(answer) && answer == "yes";
}

bool askText(NativeWindow* owner, const char* title, const char* prompt, const char* note, char* text,
             size_t capacity) {
    if (!text || capacity == 0) return false;
#ifdef PLUG_HAVE_X11
    if (owner && x11::isLiveWindow(*owner) && dialogScript().answers.empty()) {
        SoftDialogPanel panel(title, prompt, note, capacity - 1);
        if (!x11::runDialog(*owner, panel)) return false;
        std::memcpy(text, panel.text().c_str(), panel.text().size() + 1);
        return true;
    }
#else
    (void)owner;
    (void)prompt;
    (void)note;
#endif
    recordShown(title, "");
    std::string answer;
    // An empty text keeps the dialog open.
    while (nextAnswer(answer)) {
        if (answer.empty() || answer[0] != '=') return false;
        if (answer.size() == 1) continue;
        size_t n = std::min(answer.size() - 1, capacity - 1);
        // A text cut to the capacity ends before a whole UTF-8 character, never inside one.
        while (n > 0 && n < answer.size() - 1 && (static_cast<unsigned char>(answer[1 + n]) & 0xC0) == 0x80) --n;
        std::memcpy(text, answer.data() + 1, n);
        text[n] = '\0';
        return true;
    }
    return false;
}

namespace testing {

void setDialogAnswers(const std::vector<std::string>& answers) {
    dialogScript().answers.assign(answers.begin(), answers.end());
    dialogScript().shown.clear();
}

const std::vector<ShownDialog>& shownDialogs() { return dialogScript().shown; }

void setDialogWitness(std::function<void()> witness) { dialogScript().witness = std::move(witness); }

bool textEditOpen() { return SoftTextEdit::active() != nullptr; }
std::string textEditText() { return SoftTextEdit::active() ? SoftTextEdit::active()->value() : std::string(); }
Rect textEditArea() { return SoftTextEdit::active() ? SoftTextEdit::active()->area() : Rect(); }

void typeText(const char* text) {
    if (SoftTextEdit* edit = SoftTextEdit::active()) edit->type(text);
}

void pressBackspace() {
    if (SoftTextEdit* edit = SoftTextEdit::active()) edit->press(LineEditKey::Backspace);
}

void pressEnter() {
    if (SoftTextEdit* edit = SoftTextEdit::active()) edit->press(LineEditKey::Enter);
}

void pressEscape() {
    if (SoftTextEdit* edit = SoftTextEdit::active()) edit->press(LineEditKey::Escape);
}

void loseTextEditFocus() {
    if (SoftTextEdit* edit = SoftTextEdit::active()) edit->loseFocus();
}

void setMenuChoices(const std::vector<int32_t>& commands) {
    menuScript().choices.assign(commands.begin(), commands.end());
    menuScript().shown.clear();
}

const std::vector<ShownMenu>& shownMenus() { return menuScript().shown; }

}  // namespace testing

}  // namespace plug::platform

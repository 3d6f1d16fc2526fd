// The soft backend's modal services: its own line editor drawn over the
// widget, and popup menus that take their answers from the test driver.
#include <algorithm>
#include <cstring>
#include <deque>

#include "toolkit/platform/NativeServices.h"
#include "toolkit/platform/soft/NativeServicesDriver.h"

namespace plug::platform {

namespace {

class SoftTextEdit;
SoftTextEdit* gOpenEdit = nullptr;

struct MenuScript {
    std::deque<int32_t> choices;
    std::vector<testing::ShownMenu> shown;
};

MenuScript& menuScript() {
    static MenuScript script;
    return script;
}

class SoftTextEdit : public NativeTextEdit {
public:
    SoftTextEdit(NativeWindow& window, const TextEditRequest& request, TextEditListener* listener)
        : window_(window), request_(request), listener_(listener) {
        const char* text = request.text ? request.text : "";
        original_.assign(text, std::min(std::strlen(text), kMaxEditText));
        text_ = original_;
        request_.text = nullptr;
        gOpenEdit = this;
        paint();
    }
    ~SoftTextEdit() override {
        if (gOpenEdit == this) gOpenEdit = nullptr;
        // Let the window show what lies under the editor again.
        Rect area(request_.area.left, request_.area.top, request_.area.right + 1, request_.area.bottom + 1);
        window_.invalidate(&area);
    }

    void text(char* out, size_t capacity) const override {
        if (!out || capacity == 0) return;
        const size_t n = std::min({text_.size(), capacity - 1, kMaxEditText});
        std::memcpy(out, text_.data(), n);
        out[n] = '\0';
    }

    void type(const char* text) {
        if (selectedAll_) text_.clear();
        selectedAll_ = false;
        text_ += text ? text : "";
        if (text_.size() > kMaxEditText) text_.resize(kMaxEditText);
        paint();
    }
    void backspace() {
        if (selectedAll_) {
            text_.clear();
        } else if (!text_.empty()) {
            text_.pop_back();
        }
        selectedAll_ = false;
        paint();
    }
    void restore() { text_ = original_; }
    // The listener usually destroys this editor: nothing is touched after it.
    void end(bool enter) {
        TextEditListener* listener = listener_;
        listener_ = nullptr;
        if (gOpenEdit == this) gOpenEdit = nullptr;
        if (listener) listener->onTextEditEnded(enter);
    }
    const std::string& value() const { return text_; }
    const Rect& area() const { return request_.area; }

private:
    // A white box with the text and a caret, in the field's font.
    void paint() {
        std::unique_ptr<Surface> surface = window_.acquireSurface();
        if (!surface) return;
        const Rect& a = request_.area;
        surface->setBrush(kWhite);
        surface->fillRect(Rect(a.left, a.top, a.right + 1, a.bottom + 1));
        FontRequest font;
        font.id = request_.fontId;
        surface->setFont(font);
        surface->setTextColor(selectedAll_ ? kWhite : kBlack);
        const int32_t length = static_cast<int32_t>(text_.size());
        const Point extent = surface->measureText(text_.c_str(), length);
        if (selectedAll_ && length > 0) {
            surface->setBrush(kBlue);
            surface->fillRect(Rect(a.left + 1, a.top + 1, std::min(a.left + 1 + extent.h, a.right), a.bottom));
        }
        surface->setBackgroundTransparent(true);
        surface->drawText(text_.c_str(), length, Rect(a.left + 1, a.top, a.right, a.bottom + 1), kAlignLeft, false);
        const int32_t caret = std::min(a.left + 1 + extent.h, a.right - 1);
        surface->setPen(PenStyle::Solid, 1, kBlack);
        surface->moveTo(Point(caret, a.top + 1));
        surface->lineTo(Point(caret, a.bottom));
    }

    NativeWindow& window_;
    TextEditRequest request_;
    TextEditListener* listener_;
    std::string original_;
    std::string text_;
    bool selectedAll_ = true;
};

}  // namespace

std::unique_ptr<NativeTextEdit> openTextEdit(NativeWindow& window, const TextEditRequest& request,
                                             TextEditListener* listener) {
    // One line editor at a time, as the keyboard focus allows.
    if (gOpenEdit) gOpenEdit->end(false);
    return std::make_unique<SoftTextEdit>(window, request, listener);
}

int32_t trackPopupMenu(NativeWindow&, const MenuItem* items, int32_t count, Point screen, bool rightButton) {
    MenuScript& script = menuScript();
    testing::ShownMenu shown;
    shown.screen = screen;
    shown.rightButton = rightButton;
    for (int32_t i = 0; items && i < count; ++i) {
        shown.items.push_back({items[i].text ? items[i].text : "", items[i].flags, items[i].command});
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

namespace testing {

bool textEditOpen() { return gOpenEdit != nullptr; }
std::string textEditText() { return gOpenEdit ? gOpenEdit->value() : std::string(); }
Rect textEditArea() { return gOpenEdit ? gOpenEdit->area() : Rect(); }

void typeText(const char* text) {
    if (gOpenEdit) gOpenEdit->type(text);
}

void pressBackspace() {
    if (gOpenEdit) gOpenEdit->backspace();
}

void pressEnter() {
    if (gOpenEdit) gOpenEdit->end(true);
}

void pressEscape() {
    if (!gOpenEdit) return;
    gOpenEdit->restore();
    gOpenEdit->end(false);
}

void loseTextEditFocus() {
    if (gOpenEdit) gOpenEdit->end(false);
}

void setMenuChoices(const std::vector<int32_t>& commands) {
    menuScript().choices.assign(commands.begin(), commands.end());
    menuScript().shown.clear();
}

const std::vector<ShownMenu>& shownMenus() { return menuScript().shown; }

}  // namespace testing

}  // namespace plug::platform

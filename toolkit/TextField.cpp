/*
 * The field holds up to kMaxWidgetText characters, shown through optional converters and edited in
 * a native edit. A click, or in double-click style a second click within the double-click time,
 * takes the frame's focus and opens the edit. The edit ends either from the platform through
 * onTextEditEnded or from the frame through endTextEdit. That method takes the edited text, lets
 * textEdited refuse it, reports a change and sends "LooseFocus".
 */
#include "toolkit/TextField.h"

#include <algorithm>
#include <cstring>

#include "toolkit/Canvas.h"
#include "toolkit/platform/System.h"

namespace plug {

TextField::TextField(const Rect& size, ValueListener* listener, int32_t tag, const char* text, Picture* background,
                     int32_t style)
    : ValueDisplay(size, background, style) {
    listener_ = listener;
    tag_ = tag;
    copyBounded(text_, sizeof text_, text);
    // The system's double-click time is used unless it is shorter than 250 ms.
    doubleClickMs_ = std::max(kMinDoubleClickMs, platform::doubleClickTimeMs());
}

TextField::~TextField() = default;

void TextField::setText(const char* text) {
    // Copying through a bounded buffer first compares the truncated text, so a text equal to the
    // current one marks nothing.
    char copy[sizeof text_];
    copyBounded(copy, sizeof copy, text);
    if (std::strcmp(copy, text_) == 0) return;
    std::memcpy(text_, copy, sizeof text_);
    markForRedraw(true);
}

void TextField::text(char* out, size_t capacity) const { copyBounded(out, capacity, text_); }

void TextField::setTextConverter(TextToText converter) { textConverter_ = converter; }

void TextField::setTextConverterWithData(TextToTextWithData converter, void* userData) {
    textConverterWithData_ = converter;
    textUserData_ = userData;
}

void TextField::displayText(char* out, size_t capacity) const {
    if (!out || capacity == 0) return;
    out[0] = '\0';
    // The converter with data wins over the plain one; out starts empty and its last byte is
    // forced to a terminator, whichever path wrote it.
    if (textConverterWithData_) {
        textConverterWithData_(text_, out, capacity, textUserData_);
    } else if (textConverter_) {
        textConverter_(text_, out, capacity);
    } else {
        copyBounded(out, capacity, text_);
    }
    out[capacity - 1] = '\0';
}

void TextField::draw(Canvas* canvas) {
    // Nothing is drawn while the native edit is open over the field.
    if (edit_) return;
    char shown[kDisplayTextCapacity];
    displayText(shown, sizeof shown);
    drawBoxWithText(canvas, shown);
}

void TextField::handleMouseDown(Canvas* canvas, Point) {
    if (!canvas || !clickable_ || !(canvas->pressButtons() & kButtonLeft)) return;
    beginWidgetGesture(this);
    EditorFrame* frame = frame_;
    if (frame && frame->focusWidget() != this) {
        bool open = true;
        if (style_ & kFieldDoubleClick) {
            const uint32_t now = frame->tickCount();
            // Example: last click 1000, double-click time 250, now 1200: 1200 - 1250 is negative,
            // so the edit opens. The signed difference still holds when the tick count wraps, and
            // after an open the next click starts a new pair.
            open = lastClickRecorded_ && static_cast<int32_t>(now - (lastClickMs_ + doubleClickMs_)) < 0;
            lastClickRecorded_ = !open;
            lastClickMs_ = now;
        }
        if (open) {
            frame->setFocusWidget(this);
            beginTextEdit(canvas);
        }
    }
    endWidgetGesture(this);
}

void TextField::beginTextEdit(Canvas* canvas) {
    enterPressed_ = false;
    if (edit_ || !frame_ || !frame_->window()) return;
    platform::TextEditRequest request;
    request.area = size_;
    // The field's rectangle is shifted by the canvas offset for the native edit.
    if (canvas) request.area.offset(canvas->offset().h, canvas->offset().v);
    request.text = text_;
    request.alignment = alignment_;
    request.fontId = fontId_;
    request.textColor = fontColor_;
    request.backgroundColor = backgroundColor_;
    edit_ = platform::openTextEdit(*frame_->window(), request, this);
    // An edit that failed to open gives the focus back.
    if (!edit_ && frame_->focusWidget() == this) frame_->setFocusWidget(nullptr);
}

void TextField::onTextEditEnded(bool enterPressed) {
    enterPressed_ = enterPressed;
    endTextEdit(nullptr);
}

// The frame clears its focus before it ends an edit on a click elsewhere, so
// the edit ends whenever it is open; the focus is cleared when it is still ours.
void TextField::endTextEdit(Canvas* canvas) {
    if (!edit_) return;
    // Taken first: clearing the frame's focus ends the edit of the focus widget again.
    std::unique_ptr<platform::NativeTextEdit> edit = std::move(edit_);
    EditorFrame* frame = frame_;
    if (frame && frame->focusWidget() == this) frame->setFocusWidget(nullptr);
    char before[sizeof text_];
    std::memcpy(before, text_, sizeof text_);
    edit->text(text_, sizeof text_);
    // The terminator is forced at the last byte whatever the edit wrote.
    text_[kMaxWidgetText] = '\0';
    edit.reset();
    // A refused text gives way to the one the edit began with.
    if (!textEdited()) std::memcpy(text_, before, sizeof text_);
    markForRedraw(true);
    std::unique_ptr<Canvas> own;
    // Without a caller's canvas, a temporary one is made on the window surface, offset by the
    // parent's position, and freed on return.
    if (!canvas && frame && frame->window()) {
        own = std::make_unique<Canvas>(frame, frame->window()->acquireSurface(), frame->window());
        if (parent_) own->setOffset(parent_->size().topLeft());
        canvas = own.get();
    }
    // Only a changed text is reported, but "LooseFocus" is sent in every case, to the parent or
    // else to the frame.
    if (std::strcmp(before, text_) != 0) reportChange(this, canvas);
    if (parent_) {
        parent_->notify(this, "LooseFocus");
    } else if (frame) {
        frame->notify(this, "LooseFocus");
    }
}

}  // namespace plug

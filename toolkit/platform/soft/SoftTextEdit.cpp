/*
 * Runs a one-line text editor drawn directly into its window's surface, and one editor at a time
 * holds the keyboard through a file-wide pointer. The constructor copies the starting text,
 * selects all of it, takes the focus and paints. After that, type, press and placeCaret change the
 * text or caret and repaint each time. Enter, Escape and loseFocus go through end, which gives up
 * the focus and tells the listener once. Text and caret are counted in bytes, and the caret
 * indexes text_.
 */
#include "toolkit/platform/soft/SoftTextEdit.h"

#include <algorithm>

#include "toolkit/FontTable.h"
#include "toolkit/TextCopy.h"

#ifdef PLUG_HAVE_X11
#include "toolkit/platform/x11/X11Backend.h"
#endif

namespace plug::platform {

namespace {
// Set by the constructor and cleared by end or the destructor, but only while it still points at
// that editor, so a newer editor's claim is never wiped.
SoftTextEdit* gActiveEdit = nullptr;

// Rejects bytes below 0x20 and DEL. Bytes of 0x80 and above pass, so the bytes of UTF-8 sequences
// are inserted one at a time.
bool printable(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7F;
}
}  // namespace

SoftTextEdit::SoftTextEdit(NativeWindow& window, const TextEditRequest& request, TextEditListener* listener)
    : window_(window), request_(request), listener_(listener) {
    // The length scan stops at kMaxEditText, so a longer starting text is cut there before it
    // becomes the text Escape restores.
    const char* text = request.text ? request.text : "";
    size_t length = 0;
    while (length < kMaxEditText && text[length] != '\0') ++length;
    original_.assign(text, length);
    text_ = original_;
    caret_ = text_.size();
    // The copy of the request keeps no pointer into the caller's text. The text lives on in
    // original_ and text_.
    request_.text = nullptr;
    gActiveEdit = this;
#ifdef PLUG_HAVE_X11
    x11::takeKeyboardFocus(window_);
#endif
    paint();
}

SoftTextEdit::~SoftTextEdit() {
    if (gActiveEdit == this) gActiveEdit = nullptr;
#ifdef PLUG_HAVE_X11
    x11::releaseKeyboardFocus(window_);
#endif
    // Let the window show what lies under the editor again.
    Rect area(request_.area.left, request_.area.top, request_.area.right + 1, request_.area.bottom + 1);
    // The area's right and bottom edges are inclusive, so the rectangle reaches one past them, as
    // the fill in paint does.
    window_.invalidate(&area);
}

SoftTextEdit* SoftTextEdit::active() { return gActiveEdit; }

void SoftTextEdit::text(char* out, size_t capacity) const {
    // The copy is bounded by the caller's capacity and by kMaxEditText + 1, the longest text plus
    // its terminator.
    copyBounded(out, std::min(capacity, kMaxEditText + 1), text_.c_str());
}

void SoftTextEdit::type(const char* text) {
    // While everything is selected, the first typed text replaces it all, even if every character
    // turns out unprintable.
    if (selectedAll_) {
        text_.clear();
        caret_ = 0;
        selectedAll_ = false;
    }
    // Characters are inserted one at a time at the caret. Once the text reaches kMaxEditText, the
    // rest of the input is dropped.
    for (const char* c = text ? text : ""; *c != '\0' && text_.size() < kMaxEditText; ++c) {
        if (!printable(*c)) continue;
        text_.insert(caret_, 1, *c);
        ++caret_;
    }
    paint();
}

void SoftTextEdit::press(LineEditKey key) {
    switch (key) {
        case LineEditKey::Enter:
            // Returns without painting: the listener called from end may have destroyed the
            // editor.
            end(true);
            return;
        case LineEditKey::Escape:
            text_ = original_;
            end(false);
            return;
        case LineEditKey::Backspace:
        case LineEditKey::Delete:
            // With the whole text selected, either key clears it all, whatever the caret position.
            if (selectedAll_) {
                text_.clear();
                caret_ = 0;
            } else if (key == LineEditKey::Backspace && caret_ > 0) {
                text_.erase(--caret_, 1);
            } else if (key == LineEditKey::Delete && caret_ < text_.size()) {
                text_.erase(caret_, 1);
            }
            break;
        case LineEditKey::Left:
            // With the whole text selected the caret goes to the selection's edge.
            if (selectedAll_) {
                caret_ = 0;
            } else if (caret_ > 0) {
                --caret_;
            }
            break;
        case LineEditKey::Right:
            if (selectedAll_) {
                caret_ = text_.size();
            } else if (caret_ < text_.size()) {
                ++caret_;
            }
            break;
        case LineEditKey::Home:
            // Home and End also drop the selection, through the reset after the switch.
            caret_ = 0;
            break;
        case LineEditKey::End:
            caret_ = text_.size();
            break;
    }
    // Any key that does not end the editor removes the selection.
    selectedAll_ = false;
    paint();
}

void SoftTextEdit::loseFocus() { end(false); }

void SoftTextEdit::placeCaret(int32_t x) {
    std::unique_ptr<Surface> surface = window_.acquireSurface();
    if (!surface) return;
    surface->setFont(font());
    const size_t first = firstShown(*surface);
    // Offset from the text's start, which sits one pixel inside the box's left edge. For example,
    // a click at x 53 in a box with left 40 gives 12.
    const int32_t offset = x - (request_.area.left + 1);
    size_t best = first;
    int32_t bestDistance = offset < 0 ? -offset : offset;
    // Tries each boundary after the first shown character. With offset 12 and prefix widths 10
    // then 16, the distances are 2 and 4, so the caret goes after one character. On a tie the
    // strict comparison keeps the boundary further left.
    for (size_t i = first + 1; i <= text_.size(); ++i) {
        const int32_t width = surface->measureText(text_.c_str() + first, static_cast<int32_t>(i - first)).h;
        const int32_t distance = width > offset ? width - offset : offset - width;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    // The surface is released here, before paint acquires a surface of its own.
    surface.reset();
    caret_ = best;
    selectedAll_ = false;
    paint();
}

void SoftTextEdit::end(bool enter) {
    TextEditListener* listener = listener_;
    // Clearing the listener before the call means a later end, such as loseFocus after Enter,
    // notifies nobody.
    listener_ = nullptr;
    if (gActiveEdit == this) gActiveEdit = nullptr;
#ifdef PLUG_HAVE_X11
    x11::releaseKeyboardFocus(window_);
#endif
    // The callback comes last, because the listener may destroy this editor.
    if (listener) listener->onTextEditEnded(enter);
}

FontRequest SoftTextEdit::font() const {
    const FontEntry& entry = fontEntry(request_.fontId);
    FontRequest font;
    font.id = request_.fontId;
    // Height and symbol flag come from the font table entry for the request's font id.
    font.heightPixels = entry.heightPixels;
    font.symbol = entry.symbol;
    return font;
}

size_t SoftTextEdit::firstShown(Surface& surface) const {
    // One pixel of margin on each side. A box 102 pixels wide leaves 100 for text.
    const int32_t room = std::max(0, request_.area.width() - 2);
    size_t first = 0;
    // Drops characters from the left until the measured extent from first to the caret fits the
    // room. With the caret at 0 the loop never runs.
    while (first < caret_ &&
           surface.measureText(text_.c_str() + first, static_cast<int32_t>(caret_ - first)).h > room) {
        ++first;
    }
    return first;
}

// A box in the field's background colour with the text in its font colour and
// a caret; the selection shows as white text on blue.
void SoftTextEdit::paint() {
    std::unique_ptr<Surface> surface = window_.acquireSurface();
    if (!surface) return;
    const Rect& a = request_.area;
    surface->setBrush(request_.backgroundColor);
    surface->fillRect(Rect(a.left, a.top, a.right + 1, a.bottom + 1));
    surface->setFont(font());
    // With the whole text selected, the view starts at the first character even if the text is
    // wider than the box.
    const size_t first = selectedAll_ ? 0 : firstShown(*surface);
    const char* shown = text_.c_str() + first;
    const auto length = static_cast<int32_t>(text_.size() - first);
    surface->setTextColor(selectedAll_ ? kWhite : request_.textColor);
    if (selectedAll_ && length > 0) {
        const Point extent = surface->measureText(shown, length);
        surface->setBrush(kBlue);
        // The highlight starts inside the one-pixel margin and stops at the box's right edge when
        // the text is wider.
        surface->fillRect(Rect(a.left + 1, a.top + 1, std::min(a.left + 1 + extent.h, a.right), a.bottom));
    }
    // The text is drawn over the fill and the highlight without painting its own background.
    surface->setBackgroundTransparent(true);
    surface->drawText(shown, length, Rect(a.left + 1, a.top, a.right, a.bottom + 1), kAlignLeft, false);
    const int32_t caretWidth =
        selectedAll_ ? surface->measureText(shown, length).h
                     : surface->measureText(shown, static_cast<int32_t>(caret_ - first)).h;
    // The caret stays one pixel inside the right edge even when the text up to it overflows.
    const int32_t caret = std::min(a.left + 1 + caretWidth, a.right - 1);
    surface->setPen(PenStyle::Solid, 1, request_.textColor);
    surface->moveTo(Point(caret, a.top + 1));
    surface->lineTo(Point(caret, a.bottom));
}

}  // namespace plug::platform

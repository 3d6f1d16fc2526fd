/*
 * Lays out, draws and drives a software-rendered modal dialog in one of two forms: a yes/no
 * question whose width follows its text, or a fixed-size text dialog with an entry field, a note
 * and OK/Cancel buttons. The constructor chooses the form, and layout() fixes the size and the
 * field and button rectangles that draw() and click() then use. Typing, keys and clicks edit text_
 * and move state_ from Open to Confirmed or Cancelled. Once the state leaves Open, all further
 * input is ignored.
 */
#include "toolkit/platform/soft/SoftDialogPanel.h"

#include <algorithm>

#include "toolkit/Color.h"
#include "toolkit/FontTable.h"
#include "toolkit/platform/soft/SoftText.h"

namespace plug::platform {

namespace {

// All dialog text uses this font table entry at its listed height, with no style bits set.
constexpr int32_t kFontId = 3;
constexpr int32_t kTitleHeight = 18;
constexpr int32_t kMargin = 16;
constexpr int32_t kButtonWidth = 75;
constexpr int32_t kButtonHeight = 23;
// The text dialog's layout: 186 x 84 dialog units of an 8-point dialog font,
// 1.5 pixels a unit across and 1.625 down, below a title strip.
constexpr int32_t kTextWidth = 279;
constexpr int32_t kTextHeight = 137 + kTitleHeight;
constexpr Color kFace{212, 208, 200};
constexpr Color kTitleFace{10, 36, 106};
constexpr Color kShadow{128, 128, 128};

FontRequest dialogFont() {
    FontRequest font;
    font.id = kFontId;
    font.heightPixels = fontEntry(kFontId).heightPixels;
    return font;
}

// The rectangle is clipped to the image on every side, so callers need no bounds checks, and an
// empty or inverted rectangle draws nothing.
void fill(SoftImage& image, const Rect& r, Color color) {
    const uint32_t pixel = packPixel(color);
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, image.height()); ++y) {
        uint32_t* row = image.row(y);
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, image.width()); ++x) row[x] = pixel;
    }
}

// Each pass draws the four one-pixel edges of the rectangle inset by t. For example, thickness 2
// on (0,0,75,23) draws rings at (0,0,75,23) and (1,1,74,22).
void outline(SoftImage& image, const Rect& r, Color color, int32_t thickness) {
    for (int32_t t = 0; t < thickness; ++t) {
        const Rect o(r.left + t, r.top + t, r.right - t, r.bottom - t);
        fill(image, Rect(o.left, o.top, o.right, o.top + 1), color);
        fill(image, Rect(o.left, o.bottom - 1, o.right, o.bottom), color);
        fill(image, Rect(o.left, o.top, o.left + 1, o.bottom), color);
        fill(image, Rect(o.right - 1, o.top, o.right, o.bottom), color);
    }
}

// One line of text; centred in `box` or from its left edge, vertically centred.
// One line of text starting at x (or centred in the box), clipped to the box.
void drawLineAt(SoftImage& image, const std::string& s, const Rect& box, Color color, const int32_t* x) {
    if (s.empty()) return;
    const FontRequest font = dialogFont();
    const TextMetrics m = measureSoftText(font, s.c_str(), static_cast<int32_t>(s.size()));
    // For a centred line, a box 75 wide with text 27 wide starts the text at box.left + 24. The
    // baseline in a box 23 high, for text 13 high with ascent 10, lands at top + 5 + 10.
    const int32_t left = x ? *x : box.left + (box.width() - m.width) / 2;
    const int32_t baseline = box.top + (box.height() - m.height) / 2 + m.ascent;
    drawSoftText(image, font, s.c_str(), static_cast<int32_t>(s.size()), left, baseline, color, box);
}

void drawLine(SoftImage& image, const std::string& s, const Rect& box, Color color, bool centred) {
    // Left-aligned text starts exactly at box.left, so any padding must come from the box itself.
    drawLineAt(image, s, box, color, centred ? nullptr : &box.left);
}

void button(SoftImage& image, const Rect& r, const char* label, bool isDefault) {
    fill(image, r, kFace);
    // The default button gets a 2-pixel black frame, and the other gets a 1-pixel grey one.
    outline(image, r, isDefault ? kBlack : kShadow, isDefault ? 2 : 1);
    drawLine(image, label, r, kBlack, true);
}

}  // namespace

// This constructor makes the question form; a null title or question becomes empty text.
SoftDialogPanel::SoftDialogPanel(const char* title, const char* question)
    : title_(title ? title : ""), message_(question ? question : ""), asksText_(false) {
    layout();
}

// This constructor makes the text form, where maxChars_ caps text_ in bytes, as type() counts
// them.
SoftDialogPanel::SoftDialogPanel(const char* title, const char* prompt, const char* note, size_t maxChars)
    : title_(title ? title : ""), message_(prompt ? prompt : ""), note_(note ? note : ""), maxChars_(maxChars),
      asksText_(true) {
    layout();
}

void SoftDialogPanel::layout() {
    if (asksText_) {
        width_ = kTextWidth;
        height_ = kTextHeight;
        // The text form has fixed rectangles: the field spans x 33..162, 50 pixels below the
        // title, and the two buttons are stacked at x 194.
        field_ = Rect(33, kTitleHeight + 50, 33 + 129, kTitleHeight + 50 + 21);
        confirm_ = Rect(194, kTitleHeight + 11, 194 + kButtonWidth, kTitleHeight + 11 + kButtonHeight);
        cancel_ = Rect(194, kTitleHeight + 37, 194 + kButtonWidth, kTitleHeight + 37 + kButtonHeight);
        return;
    }
    // Only the first 512 bytes of the question count toward the width, which is clamped between
    // room for two buttons (198) and SoftImage::kMaxSide. For example, text 300 wide gives 332.
    const TextMetrics m =
        measureSoftText(dialogFont(), message_.c_str(), static_cast<int32_t>(std::min<size_t>(message_.size(), 512)));
    width_ = std::clamp(m.width + 2 * kMargin, 2 * kButtonWidth + 3 * kMargin, SoftImage::kMaxSide);
    // The height is 18 + 48 + 20 + 23 = 109, which puts the buttons' top at 70.
    height_ = kTitleHeight + 3 * kMargin + 20 + kButtonHeight;
    const int32_t buttonsTop = height_ - kMargin - kButtonHeight;
    // The button pair is centred. At width 198, left is 16, so Yes spans 16..91 and No spans
    // 107..182.
    const int32_t left = (width_ - 2 * kButtonWidth - kMargin) / 2;
    confirm_ = Rect(left, buttonsTop, left + kButtonWidth, buttonsTop + kButtonHeight);
    cancel_ = Rect(confirm_.right + kMargin, buttonsTop, confirm_.right + kMargin + kButtonWidth,
                   buttonsTop + kButtonHeight);
}

void SoftDialogPanel::draw(SoftImage& image) const {
    fill(image, Rect(0, 0, width_, height_), kFace);
    fill(image, Rect(0, 0, width_, kTitleHeight), kTitleFace);
    drawLine(image, title_, Rect(6, 0, width_ - 6, kTitleHeight), kWhite, false);
    outline(image, Rect(0, 0, width_, height_), kBlack, 1);
    if (asksText_) {
        drawLine(image, message_, Rect(33, kTitleHeight + 23, 33 + 150, kTitleHeight + 39), kBlack, false);
        fill(image, field_, kWhite);
        outline(image, field_, kShadow, 1);
        const Rect inner(field_.left + 3, field_.top, field_.right - 3, field_.bottom);
        // A text wider than the field scrolls left, keeping its end and the caret in view.
        const TextMetrics m = measureSoftText(dialogFont(), text_.c_str(), static_cast<int32_t>(text_.size()));
        // When the text is too wide, it scrolls left. For example, with inner width 123 and text
        // 150 wide, start is inner.left - 29, the text ends at inner.left + 121, and the caret
        // falls at inner.right - 1.
        const int32_t start = inner.left - std::max(0, m.width + 2 - inner.width());
        drawLineAt(image, text_, inner, kBlack, &start);
        // The caret after the text.
        const int32_t caret = std::min(start + m.width + 1, inner.right - 1);
        fill(image, Rect(caret, field_.top + 4, caret + 1, field_.bottom - 4), kBlack);
        drawLine(image, note_, Rect(35, kTitleHeight + 98, width_ - 8, kTitleHeight + 111), kBlack, false);
        button(image, confirm_, "OK", true);
        button(image, cancel_, "Cancel", false);
    } else {
        drawLine(image, message_, Rect(kMargin, kTitleHeight + kMargin, width_ - kMargin, kTitleHeight + kMargin + 20),
             kBlack, true);
        button(image, confirm_, "Yes", true);
        button(image, cancel_, "No", false);
    }
}

void SoftDialogPanel::type(const char* typed) {
    if (!asksText_ || state_ != State::Open || !typed) return;
    // Whole UTF-8 sequences only, as long as they fit.
    for (const char* c = typed; *c;) {
        // n counts the lead byte plus every continuation byte that follows it (top bits 10).
        size_t n = 1;
        while ((static_cast<unsigned char>(c[n]) & 0xC0) == 0x80) ++n;
        // Control characters, meaning bytes below 0x20 and DEL, are skipped and never stored.
        const bool control = static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F;
        if (!control) {
            // A character that would pass maxChars_ ends the typing, so a multi-byte character is
            // never split. For example, with a limit of 10 and 9 bytes stored, a 2-byte character
            // stops the loop.
            if (text_.size() + n > maxChars_) break;
            text_.append(c, n);
        }
        c += n;
    }
}

void SoftDialogPanel::confirm() {
    // An empty name keeps the dialog open.
    if (asksText_ && text_.empty()) return;
    // The question form always confirms.
    state_ = State::Confirmed;
}

void SoftDialogPanel::press(Key key) {
    if (state_ != State::Open) return;
    switch (key) {
        case Key::Enter:
            confirm();
            break;
        case Key::Escape:
            state_ = State::Cancelled;
            break;
        case Key::Backspace:
            while (!text_.empty() && (static_cast<unsigned char>(text_.back()) & 0xC0) == 0x80) text_.pop_back();
            if (!text_.empty()) text_.pop_back();
            break;
    }
}

// Points outside both buttons, the field included, are ignored.
void SoftDialogPanel::click(Point p) {
    if (state_ != State::Open) return;
    if (confirm_.contains(p)) {
        confirm();
    } else if (cancel_.contains(p)) {
        state_ = State::Cancelled;
    }
}

}  // namespace plug::platform

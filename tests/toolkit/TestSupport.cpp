/*
 * Implements the shared test fixtures. A host callback appends every call to one process-wide
 * HostLog and answers a few opcodes from that log's settings. A bar widget counts its draws,
 * clicks, wheel turns and tracking steps.
 */
#include "tests/toolkit/TestSupport.h"

#include <string>

namespace plug::test {

std::vector<int32_t> HostLog::of(int32_t opcode) const {
    std::vector<int32_t> out;
    for (const auto& c : calls) {
        if (c.opcode == opcode) out.push_back(c.index);
    }
    return out;
}

HostLog& hostLog() {
    // A function-local static, so all tests share one log and must clear its calls themselves.
    static HostLog log;
    return log;
}

AbiWord PLUG_CDECL testHostCallback(PluginRecord*, int32_t opcode, int32_t index, AbiWord, void* ptr, float) {
    HostLog& log = hostLog();
    log.calls.push_back({opcode, index});
    switch (opcode) {
        case kHostVersion:
            return 2400;
        case kHostIdle:
            if (log.onIdle) log.onIdle();
            return 1;
        case kHostSupports:
            // Yields 1 only when enabled and ptr holds the text sizeWindow; a null ptr gives 0.
            return log.supportsSizeWindow && ptr && std::string(static_cast<const char*>(ptr)) == "sizeWindow";
        case kHostResizeWindow:
            return log.resizeAnswer ? 1 : 0;
        default:
            return 0;
    }
}

BarWidget::BarWidget(const Rect& size, ValueListener* listener, int32_t tag, Color color)
    : ValueWidget(size, listener, tag, nullptr), color_(color) {}

BarWidget::~BarWidget() {
    if (destroyed) *destroyed = true;
}

void BarWidget::draw(Canvas* canvas) {
    ++draws;
    if (canvas) {
        canvas->setFillColor(kBlack);
        canvas->fillRect(Rect(size_.left - 1, size_.top - 1, size_.right, size_.bottom));
        // The filled width is value times width, rounded. For example, 0.5 on a 138-wide bar fills
        // 69 pixels.
        const int32_t filled = static_cast<int32_t>(value_ * static_cast<float>(size_.width()) + 0.5f);
        canvas->setFillColor(color_);
        canvas->fillRect(Rect(size_.left - 1, size_.top - 1, size_.left + filled, size_.bottom));
    }
    markForRedraw(false);
}

void BarWidget::handleMouseDown(Canvas* canvas, Point) {
    ++clicks;
    // The press is counted even when ignored. Tracking needs a canvas, a clickable widget and a
    // held left button.
    if (!canvas || !isClickable() || !(canvas->mouseButtons() & kButtonLeft)) return;
    EditorFrame* frame = ownerFrame();
    if (frame) frame->beginGesture(tag_);
    while (canvas->mouseButtons() & kButtonLeft) {
        ++trackingSteps;
        Point where;
        canvas->mouseLocation(where);
        // The value follows the horizontal offset from the left edge and is clamped next, so
        // positions past either edge give 0 or 1.
        value_ = static_cast<float>(where.h - size_.left) / static_cast<float>(size_.width());
        clampValue();
        if (needsRedraw() && listener_) listener_->valueChanged(canvas, this);
        // After a close nothing of the frame or of this widget may be used
        // beyond leaving the loop.
        if (!keepResponsive()) return;
    }
    // Reached only when the button is released, so the early return after a close skips
    // endGesture.
    if (frame) frame->endGesture(tag_);
}

bool BarWidget::handleWheel(Canvas*, Point, float distance) {
    ++wheels;
    value_ += distance * wheelStep_;
    clampValue();
    return true;
}

bool BarWidget::handleDrop(const char* const* list, int32_t count, int32_t kind, Point) {
    if (kind == 1) {
        // Kind 1 passes one buffer of count characters instead of count separate strings.
        dropped.emplace_back(list[0], static_cast<size_t>(count));
    } else {
        for (int32_t i = 0; i < count; ++i) dropped.emplace_back(list[i]);
    }
    return true;
}

}  // namespace plug::test


/*
 * Checks that a widget container hands clicks, wheel turns and drops to the child under the point,
 * giving that point relative to the container's top left corner. It also checks that the container
 * paints its background and children the same way with and without an off-screen buffer, repaints
 * only an invalidated part, and that removed children lose their parent and frame. ProbeWidget
 * only records what reaches it, and the fixture's build puts a container at (100, 50) holding a
 * probe into the frame that the test::WidgetTest base supplies, along with the editor, host
 * window, click and pixel helpers. A recording surface then lets the about-text view's drawing be
 * checked call by call.
 */
#include <string>
#include <vector>

#include "tests/toolkit/WidgetFixture.h"
#include "toolkit/AboutTextView.h"
#include "toolkit/WidgetContainer.h"
#include "toolkit/platform/Surface.h"

namespace plug {
namespace {

using test::BarWidget;
using test::solidPicture;
namespace drive = platform::testing;

// Records where it was clicked, turned or dropped on, and the canvas origin
// it saw then.
class ProbeWidget : public Widget {
public:
    using Widget::Widget;
    void handleMouseDown(Canvas* canvas, Point where) override {
        clicks.push_back(where);
        // A null canvas leaves the sentinel (-1, -1), so the tests can tell a missing canvas from
        // the container's origin (100, 50).
        origin = canvas ? canvas->offset() : Point(-1, -1);
    }
    bool handleWheel(Canvas* canvas, Point where, float) override {
        wheels.push_back(where);
        origin = canvas ? canvas->offset() : Point(-1, -1);
        // Returning true claims the turn, and the editor's wheelTurned reports that back to its
        // caller.
        return true;
    }
    bool handleDrop(const char* const*, int32_t, int32_t, Point where) override {
        drops.push_back(where);
        // Claiming the drop makes the window's dropText return true.
        return true;
    }
    std::vector<Point> clicks;
    std::vector<Point> wheels;
    std::vector<Point> drops;
    Point origin{-1, -1};
};

class ContainerWidgetTest : public test::WidgetTest {
protected:
    // A container at (100, 50) with a probe child at (10, 10).
    void build() {
        // The container rectangle is in frame coordinates; its children's rectangles are relative
        // to its top left corner.
        container = new WidgetContainer(Rect(100, 50, 250, 150));
        // In the frame the probe covers (110, 60) to (140, 80).
        probe = new ProbeWidget(Rect(10, 10, 40, 30));
        // A failed ASSERT returns from build only; the calling test then goes on with whatever was
        // set up.
        ASSERT_TRUE(container->addChild(probe));
        ASSERT_TRUE(frame->addWidget(container));
    }
    WidgetContainer* container = nullptr;
    ProbeWidget* probe = nullptr;
};

TEST_F(ContainerWidgetTest, ClickReachesTheChildInContainerCoordinates) {
    build();
    EXPECT_EQ(probe->ownerFrame(), frame);
    EXPECT_EQ(probe->parentWidget(), container);
    // (112, 62) less the container origin (100, 50) is (12, 12): the child gets container
    // coordinates, not the (2, 2) it would get relative to its own corner.
    click(Point(112, 62));
    ASSERT_EQ(probe->clicks.size(), 1u);
    EXPECT_EQ(probe->clicks[0], Point(12, 12));
    EXPECT_EQ(probe->origin, Point(100, 50));
    click(Point(105, 55));  // inside the container, beside the child
    EXPECT_EQ(probe->clicks.size(), 1u);

    // The first clickable child in insertion order wins an overlap.
    auto* later = new ProbeWidget(Rect(0, 0, 50, 50));
    // This child covers the whole of the probe's area, so both lie under (112, 62).
    ASSERT_TRUE(container->addChild(later));
    click(Point(112, 62));
    EXPECT_EQ(probe->clicks.size(), 2u);
    EXPECT_TRUE(later->clicks.empty());
    // An unclickable child is passed over, and the click falls to the next child under the point,
    // with the same container point (12, 12).
    probe->setClickable(false);
    click(Point(112, 62));
    EXPECT_EQ(probe->clicks.size(), 2u);
    ASSERT_EQ(later->clicks.size(), 1u);
    EXPECT_EQ(later->clicks[0], Point(12, 12));
}

TEST_F(ContainerWidgetTest, WheelAndDropReachTheChildUnderThePoint) {
    build();
    // Each script step is a time, a mouse position and the buttons held. The wheel is routed by
    // the scripted position (115, 65), which is (15, 15) in the container.
    drive::setInputScript({{0, Point(115, 65), 0}});
    EXPECT_TRUE(editor->wheelTurned(1.0f));
    ASSERT_EQ(probe->wheels.size(), 1u);
    EXPECT_EQ(probe->wheels[0], Point(15, 15));
    EXPECT_EQ(probe->origin, Point(100, 50));
    drive::setInputScript({{0, Point(200, 120), 0}});
    // (200, 120) is inside the container but over no child, and the container itself does not
    // claim the turn.
    EXPECT_FALSE(editor->wheelTurned(1.0f));

    // The buffer is not terminated: the length passed to dropText bounds the text.
    const char text[3] = {'a', 'b', 'c'};
    EXPECT_TRUE(host.window()->dropText(text, 3, Point(112, 62)));
    ASSERT_EQ(probe->drops.size(), 1u);
    EXPECT_EQ(probe->drops[0], Point(12, 12));
    // This point is again inside the container but beside the probe, so the drop is refused and
    // the probe records nothing more.
    EXPECT_FALSE(host.window()->dropText(text, 3, Point(200, 120)));
    EXPECT_EQ(probe->drops.size(), 1u);
}

// Drawing gives the same pixels composed off-screen and drawn in place.
TEST_F(ContainerWidgetTest, DrawsBackgroundAndChildrenAndRedrawsChangedChildren) {
    // Both passes run in one test, so the frame is emptied first and each pass builds its own box.
    for (bool offscreen : {true, false}) {
        SCOPED_TRACE(offscreen);
        frame->removeAllWidgets(true);
        auto* box = new WidgetContainer(Rect(100, 50, 250, 150));
        box->setUseOffscreen(offscreen);
        box->setBackgroundColor(kBlue);
        // In the frame the bar covers (110, 60) to (150, 80). At value 1 it is green over (120,
        // 70); at 0 that pixel is black.
        auto* bar = new BarWidget(Rect(10, 10, 50, 30), nullptr, 1, kGreen);
        bar->setValue(1.0f);
        ASSERT_TRUE(box->addChild(bar));
        ASSERT_TRUE(frame->addWidget(box));
        EXPECT_EQ(box->hasOffscreen(), offscreen);
        // Invalidating the whole window and pumping the host paints everything once, whatever was
        // drawn before.
        host.window()->invalidate(nullptr);
        host.pump();
        // Right and bottom edges are exclusive: (249, 149) is the container's last pixel, and (99,
        // 70) and (250, 70) lie just outside it.
        EXPECT_EQ(pixel(100, 50), kBlue);
        EXPECT_EQ(pixel(249, 149), kBlue);
        EXPECT_EQ(pixel(120, 70), kGreen);
        EXPECT_NE(pixel(99, 70), kBlue);
        EXPECT_NE(pixel(250, 70), kBlue);
        EXPECT_FALSE(box->needsRedraw());

        // A child's change makes the container redraw at the next idle.
        bar->setValue(0.0f);
        EXPECT_TRUE(box->needsRedraw());
        // Changing a child only flags the container; this idle call does the drawing and clears
        // the flag.
        frame->idle();
        EXPECT_EQ(pixel(120, 70), kBlack);
        EXPECT_FALSE(box->needsRedraw());
    }
}

TEST_F(ContainerWidgetTest, PartialRepaintCopiesOnlyThatPart) {
    // The picture is exactly the container's size, 150 by 100, so it fills the whole background
    // red.
    Picture* picture = solidPicture(150, 100, kRed);
    auto* box = new WidgetContainer(Rect(100, 50, 250, 150), picture);
    // The test gives up its own reference right after construction, yet the picture is still drawn
    // below, so the container must hold one of its own.
    picture->release();
    // Left at its initial value, the bar paints black over its whole area, (110, 60) to (150, 80).
    auto* bar = new BarWidget(Rect(10, 10, 50, 30), nullptr, 1, kGreen);
    ASSERT_TRUE(box->addChild(bar));
    ASSERT_TRUE(frame->addWidget(box));
    host.pump();
    EXPECT_EQ(pixel(105, 55), kRed);
    EXPECT_EQ(pixel(115, 65), kBlack);
    EXPECT_EQ(pixel(145, 75), kBlack);

    bar->setValue(1.0f);
    // The part covers only the left half of the bar. After the repaint (115, 65) is green, while
    // (145, 75) in the right half keeps the black of the first paint.
    const Rect part(110, 60, 130, 80);
    host.window()->invalidate(&part);
    host.pump();
    EXPECT_EQ(pixel(115, 65), kGreen);
    EXPECT_EQ(pixel(145, 75), kBlack);  // outside the repainted part
}

TEST_F(ContainerWidgetTest, RemovedChildrenAreDetachedAndReleasedOnRequest) {
    build();
    bool destroyed = false;
    // A second child beside the probe, at (150, 60) to (160, 70) in the frame.
    auto* bar = new BarWidget(Rect(50, 10, 60, 20), nullptr, 2);
    // The bar's destructor sets this flag, so the test can see exactly when the last reference
    // goes.
    bar->destroyed = &destroyed;
    ASSERT_TRUE(container->addChild(bar));
    // Adding a child that is already present, or adding a container to itself, is refused, and the
    // count stays at 2.
    EXPECT_FALSE(container->addChild(bar));  // already there
    EXPECT_FALSE(container->addChild(container));
    EXPECT_EQ(container->childCount(), 2);
    // Indices run from 0 in insertion order; an index at or past the count, or a negative one,
    // gives null.
    EXPECT_EQ(container->childAt(1), bar);
    EXPECT_EQ(container->childAt(2), nullptr);
    EXPECT_EQ(container->childAt(-1), nullptr);

    // A child with the frame's focus gives it up before it goes.
    frame->setFocusWidget(bar);
    // The extra reference keeps the bar alive when removeChild with true releases the container's
    // reference. The test's own release below then destroys it.
    bar->addRef();
    EXPECT_TRUE(container->removeChild(bar, true));
    EXPECT_EQ(frame->focusWidget(), nullptr);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(bar->parentWidget(), nullptr);
    EXPECT_EQ(bar->ownerFrame(), nullptr);
    EXPECT_FALSE(container->containsChild(bar));
    // A child that is no longer there cannot be removed a second time.
    EXPECT_FALSE(container->removeChild(bar, true));
    bar->releaseRef();
    EXPECT_TRUE(destroyed);

    // Children of a detached container keep no pointer to the frame.
    container->addRef();
    // The addRef above keeps the container alive after this removal releases the frame's
    // reference.
    ASSERT_TRUE(frame->removeWidget(container, true));
    // Leaving the frame drops the off-screen buffer and clears the frame pointer down through the
    // children.
    EXPECT_FALSE(container->hasOffscreen());
    EXPECT_EQ(probe->ownerFrame(), nullptr);
    // Releases the probe, the only child left, before the test drops its last reference to the
    // container.
    container->removeAllChildren(true);
    EXPECT_EQ(container->childCount(), 0);
    container->releaseRef();
}

// Records the texts and pictures drawn on it.
class RecordingSurface : public platform::Surface {
public:
    // One drawText call, together with the font and colour the surface held at that moment.
    struct Text {
        std::string text;
        Rect box;
        int32_t alignment;
        bool opaque;
        platform::FontRequest font;
        Color color;
    };
    // The size is fixed. None of these stubs draws pixels, so pixel always answers black.
    int32_t width() const override { return 400; }
    int32_t height() const override { return 300; }
    void setPen(platform::PenStyle, int32_t, Color) override {}
    bool setBrush(Color) override { return true; }
    void setFont(const platform::FontRequest& f) override { font = f; }
    void setTextColor(Color c) override { color = c; }
    void setBackgroundColor(Color) override {}
    void setBackgroundTransparent(bool) override {}
    void moveTo(Point) override {}
    void lineTo(Point) override {}
    void polyline(const Point*, int32_t) override {}
    void fillPolygon(const Point*, int32_t) override {}
    void fillRect(const Rect&) override {}
    void fillEllipse(const Rect&) override {}
    void arc(const Rect&, Point, Point) override {}
    void setPixel(Point, Color) override {}
    Color pixel(Point) const override { return kBlack; }
    void drawText(const char* text, int32_t length, const Rect& box, int32_t alignment, bool opaque) override {
        // The text is copied with its given length, so an unterminated buffer is recorded only up
        // to that length.
        texts.push_back({std::string(text, static_cast<size_t>(length)), box, alignment, opaque, font, color});
    }
    Point measureText(const char*, int32_t) override { return Point(); }
    // Both image calls record only the destination rectangle, so the test can count pictures and
    // see where they went.
    void drawImage(const platform::Image&, const Rect& dst, Point) override { images.push_back(dst); }
    void drawImageTransparent(const platform::Image&, const Rect& dst, Point, Color) override {
        images.push_back(dst);
    }
    void drawSurface(const Surface&, const Rect&, Point) override {}

    std::vector<Text> texts;
    std::vector<Rect> images;
    platform::FontRequest font;
    // A colour no test uses, so a text drawn before any setTextColor call would show up as wrong.
    Color color{1, 2, 3};
};

TEST(AboutTextViewTest, DrawsThreeBoundedLinesOnlyWhileShownAndComplete) {
    Picture* picture = solidPicture(300, 200, kBlue);
    // The view's area is (339, 6) to (423, 27) in the frame; when shown, the picture is drawn into
    // the rectangle (0, 0, 300, 200).
    auto* view = new AboutTextView(Rect(339, 6, 423, 27), nullptr, 0, picture, Rect(0, 0, 300, 200), Point());
    picture->release();
    // Longer than kMaxDrawnText, so the second line is cut to that many characters when drawn.
    const std::string longText(400, 'x');
    const Rect areas[3] = {Rect(10, 100, 200, 112), Rect(10, 115, 200, 127), Rect(10, 130, 200, 142)};
    view->setLines("Tape model", longText.c_str(), "Version 1.1.1", areas[0], areas[1], areas[2]);
    EXPECT_EQ(view->textColor(), kBlack);

    RecordingSurface surface;
    // A canvas over the recording surface only; the other two arguments are null.
    Canvas canvas(nullptr, &surface, nullptr);
    // At value 0 the view draws neither the picture nor any text.
    view->draw(&canvas);  // hidden: nothing
    EXPECT_TRUE(surface.images.empty());
    EXPECT_TRUE(surface.texts.empty());

    // Value 1 shows the view.
    view->setValue(1.0f);
    view->draw(&canvas);
    ASSERT_EQ(surface.images.size(), 1u);
    EXPECT_EQ(surface.images[0], Rect(0, 0, 300, 200));
    ASSERT_EQ(surface.texts.size(), 3u);
    const std::string expected[3] = {"Tape model", std::string(AboutTextView::kMaxDrawnText, 'x'), "Version 1.1.1"};
    for (int32_t i = 0; i < 3; ++i) {
        const RecordingSurface::Text& t = surface.texts[static_cast<size_t>(i)];
        EXPECT_EQ(t.text, expected[i]) << i;
        // Left alignment starts one pixel inside the rectangle.
        EXPECT_EQ(t.box, Rect(areas[i].left + 1, areas[i].top, areas[i].right, areas[i].bottom)) << i;
        EXPECT_EQ(t.alignment, platform::kAlignLeft) << i;
        EXPECT_FALSE(t.opaque) << i;
        // Each line uses font 3 at 10 pixels high in black, whatever the surface held before.
        EXPECT_EQ(t.font.id, 3) << i;
        EXPECT_EQ(t.font.heightPixels, 10) << i;
        EXPECT_EQ(t.color, kBlack) << i;
    }

    // Without a third text only the picture is drawn.
    surface.texts.clear();
    // A null third text stops all three lines from being drawn, while the picture still is, which
    // makes two pictures in all.
    view->setLines("Tape model", "second", nullptr, areas[0], areas[1], areas[2]);
    view->draw(&canvas);
    EXPECT_TRUE(surface.texts.empty());
    EXPECT_EQ(surface.images.size(), 2u);
    // The view was never added to a frame, so the test releases it itself.
    view->releaseRef();
}

}  // namespace
}  // namespace plug

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/platform/soft/SoftMenuPanel.h"
#include "toolkit/platform/soft/SoftText.h"

namespace plug::platform {
namespace {

// A menu with every kind of item: entry 4 opens a submenu of two entries.
const MenuItem kItems[] = {
    {"one", 0, 0},
    {"two", kMenuChecked, 1},
    {"", kMenuSeparator, 2},
    {"three", kMenuGreyed, 3},
    {"more", kMenuSubmenuBegin, 4},
    {"a", 0, 5},
    {"b", kMenuChecked, 6},
    {"", kMenuSubmenuEnd, -1},
    {"Title", kMenuDisabled, 7},
    {"four", 0, 8},
};
constexpr int32_t kItemCount = static_cast<int32_t>(sizeof kItems / sizeof kItems[0]);

int32_t darkPixels(const SoftImage& image, const Rect& area) {
    int32_t n = 0;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        for (int32_t x = area.left; x < area.right; ++x) {
            const Color c = unpackPixel(image.row(y)[x]);
            n += c.red < 120 && c.green < 120 && c.blue < 120;
        }
    }
    return n;
}

// The darkest channel value in an area (255 when it is blank).
int32_t darkest(const SoftImage& image, const Rect& area) {
    int32_t m = 255;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        for (int32_t x = area.left; x < area.right; ++x) {
            const Color c = unpackPixel(image.row(y)[x]);
            m = std::min<int32_t>({m, c.red, c.green, c.blue});
        }
    }
    return m;
}

TEST(SoftMenuPanel, LaysOutOneLevelAndTellsWhatCanBeChosen) {
    const SoftMenuPanel menu(kItems, kItemCount, 0, 1000);
    ASSERT_EQ(menu.entryCount(), 7);  // the submenu's entries and its end are not part of this level
    const int32_t commands[] = {0, 1, 2, 3, 4, 7, 8};
    for (int32_t e = 0; e < 7; ++e) EXPECT_EQ(menu.item(e).command, commands[e]) << e;

    // One column, stacked from the top; a separator is lower than an entry.
    EXPECT_EQ(menu.entryBox(0).top, SoftMenuPanel::kEntriesTop);
    for (int32_t e = 1; e < 7; ++e) {
        EXPECT_EQ(menu.entryBox(e).top, menu.entryBox(e - 1).bottom) << e;
        EXPECT_EQ(menu.entryBox(e).left, menu.entryBox(0).left) << e;
    }
    EXPECT_EQ(menu.entryBox(2).height(), SoftMenuPanel::kSeparatorHeight);
    EXPECT_EQ(menu.entryBox(3).height(), SoftMenuPanel::kItemHeight);
    EXPECT_EQ(menu.height(), menu.entryBox(6).bottom + SoftMenuPanel::kEntriesTop);
    EXPECT_GT(menu.width(), menu.entryBox(0).width());

    for (int32_t e = 0; e < 7; ++e) {
        const Rect b = menu.entryBox(e);
        EXPECT_EQ(menu.entryAt(Point((b.left + b.right) / 2, (b.top + b.bottom) / 2)), e) << e;
    }
    EXPECT_EQ(menu.entryAt(Point(0, 0)), -1);  // the border
    EXPECT_EQ(menu.entryAt(Point(menu.width() / 2, menu.height() + 5)), -1);

    const bool choosable[] = {true, true, false, false, false, false, true};
    const bool opens[] = {false, false, false, false, true, false, false};
    for (int32_t e = 0; e < 7; ++e) {
        EXPECT_EQ(menu.choosable(e), choosable[e]) << e;
        EXPECT_EQ(menu.opensSubmenu(e), opens[e]) << e;
    }
    EXPECT_FALSE(menu.choosable(-1));
    EXPECT_FALSE(menu.choosable(7));

    // Keyboard order skips what cannot be highlighted and wraps around.
    EXPECT_EQ(menu.nextHighlightable(-1, 1), 0);
    EXPECT_EQ(menu.nextHighlightable(1, 1), 4);
    EXPECT_EQ(menu.nextHighlightable(4, 1), 6);
    EXPECT_EQ(menu.nextHighlightable(6, 1), 0);
    EXPECT_EQ(menu.nextHighlightable(-1, -1), 6);
    EXPECT_EQ(menu.nextHighlightable(4, -1), 1);

    const SoftMenuPanel sub(kItems, kItemCount, menu.submenuFirst(4), 1000);
    ASSERT_EQ(sub.entryCount(), 2);
    EXPECT_EQ(sub.item(0).command, 5);
    EXPECT_EQ(sub.item(1).command, 6);
}

TEST(SoftMenuPanel, StartsColumnsOnRequestAndWhenAColumnIsFull) {
    std::vector<MenuItem> items;
    for (int32_t i = 0; i < 6; ++i) items.push_back({"entry", i == 3 ? kMenuNewColumn : 0, i});
    const SoftMenuPanel two(items.data(), 6, 0, 1000);
    EXPECT_EQ(two.entryBox(3).top, SoftMenuPanel::kEntriesTop);
    EXPECT_GT(two.entryBox(3).left, two.entryBox(2).right - 1);
    EXPECT_EQ(two.height(), two.entryBox(2).bottom + SoftMenuPanel::kEntriesTop);

    // 40 entries in at most 200 pixels: every entry inside, in several columns.
    items.assign(40, MenuItem{"entry", 0, 0});
    const SoftMenuPanel tall(items.data(), 40, 0, 200);
    EXPECT_LE(tall.height(), 200);
    int32_t columns = 1;
    for (int32_t e = 0; e < 40; ++e) {
        EXPECT_LE(tall.entryBox(e).bottom, tall.height()) << e;
        EXPECT_LE(tall.entryBox(e).right, tall.width()) << e;
        if (e > 0 && tall.entryBox(e).left != tall.entryBox(e - 1).left) ++columns;
    }
    EXPECT_GE(columns, 5);
}

TEST(SoftMenuPanel, ToleratesUnbalancedSubmenusAndUnterminatedTexts) {
    // A stray end in the whole menu is skipped; an unclosed submenu runs to the end.
    const MenuItem stray[] = {{"", kMenuSubmenuEnd, -1}, {"x", 0, 0}, {"sub", kMenuSubmenuBegin, 1}, {"y", 0, 2}};
    const SoftMenuPanel menu(stray, 4, 0, 1000);
    ASSERT_EQ(menu.entryCount(), 2);
    EXPECT_EQ(menu.item(0).command, 0);
    const SoftMenuPanel sub(stray, 4, menu.submenuFirst(1), 1000);
    ASSERT_EQ(sub.entryCount(), 1);
    EXPECT_EQ(sub.item(0).command, 2);

    const SoftMenuPanel none(nullptr, 3, 0, 1000);
    EXPECT_EQ(none.entryCount(), 0);
    EXPECT_GT(none.width(), 0);

    // Texts are read up to the longest shown, never further (caught by the sanitizer build).
    std::vector<char> unterminated(SoftMenuPanel::kMaxEntryChars, 'w');
    const MenuItem longItem[] = {{unterminated.data(), kMenuChecked, 0}};
    const SoftMenuPanel wide(longItem, 1, 0, 1000);
    SoftImage image(wide.width(), wide.height());
    wide.draw(image, 0);
    EXPECT_LE(wide.width(), SoftImage::kMaxSide);
}

TEST(SoftMenuPanel, DrawsHighlightChecksArrowsAndGreyedText) {
    const SoftMenuPanel menu(kItems, kItemCount, 0, 1000);
    SoftImage image(menu.width(), menu.height(), kBlack);
    menu.draw(image, 1);
    auto gutter = [&](int32_t e, bool left) {
        const Rect b = menu.entryBox(e);
        return left ? Rect(b.left, b.top, b.left + 24, b.bottom) : Rect(b.right - 24, b.top, b.right, b.bottom);
    };
    // A check mark only beside the checked entry, an arrow only beside the submenu entry.
    EXPECT_GT(darkPixels(image, gutter(1, true)), 6);
    EXPECT_EQ(darkPixels(image, gutter(0, true)), 0);
    EXPECT_EQ(darkPixels(image, gutter(6, true)), 0);
    EXPECT_GT(darkPixels(image, gutter(4, false)), 6);
    EXPECT_EQ(darkPixels(image, gutter(0, false)), 0);

    // The highlight bar fills the highlighted entry only; the border frames the panel.
    const Rect h = menu.entryBox(1);
    const Color bar = unpackPixel(image.row(h.top + 2)[h.right - 5]);
    EXPECT_NE(bar, unpackPixel(image.row(menu.entryBox(0).top + 2)[h.right - 5]));
    EXPECT_GT(bar.blue, bar.red);
    EXPECT_EQ(unpackPixel(image.row(0)[0]), unpackPixel(image.row(menu.height() - 1)[menu.width() - 1]));
    EXPECT_NE(unpackPixel(image.row(0)[0]), kBlack);

    // A separator is a line across the middle of its box, lighter than text.
    const Rect s = menu.entryBox(2);
    const Color line = unpackPixel(image.row((s.top + s.bottom) / 2)[(s.left + s.right) / 2]);
    EXPECT_NE(line, unpackPixel(image.row(s.top)[(s.left + s.right) / 2]));
    EXPECT_GT(line.red, 150);

    // Ordinary text is near black; greyed and disabled text stays grey.
    if (!softTextAvailable()) GTEST_SKIP() << "no font files: text is not drawn";
    auto textArea = [&](int32_t e) {
        const Rect b = menu.entryBox(e);
        return Rect(b.left + 24, b.top, b.right - 24, b.bottom);
    };
    EXPECT_LT(darkest(image, textArea(0)), 60);
    EXPECT_GT(darkest(image, textArea(3)), 120);
    EXPECT_LT(darkest(image, textArea(3)), 200);
    EXPECT_GT(darkest(image, textArea(5)), 120);
}

}  // namespace
}  // namespace plug::platform

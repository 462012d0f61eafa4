#include "engine/VideoCacheService.h"
#include "screens/browse/HeroSlideView.h"
#include "screens/detail/FootBarTitleBlock.h"
#include "screens/search/GhostTextField.h"
#include "ui/BrowseContext.h"
#include "ui/TitleBand.h"
#include "ui/VideoPlayerPool.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

const QString kRightToLeft = QStringLiteral("שקיעה על הים 4K");
const QString kLeftToRight = QStringLiteral("Sunset at sea 4K");

// The columns a text's ink spans in `area` of `image`: pixels bright (or, on a transparent
// image, opaque) enough to be a glyph's.
struct Ink {
    int left = -1;
    int right = -1;
    bool any() const { return left >= 0; }
};

Ink inkIn(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& isInk)
{
    Ink ink;
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const QRect inside = area.intersected(pixels.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (!isInk(pixels.pixel(x, y)))
                continue;
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
    }
    return ink;
}

bool bright(QRgb pixel) { return qGray(pixel) > 150; }
bool opaque(QRgb pixel) { return qAlpha(pixel) > 40; }

// Where a surface draws a title: the image it made and the box the text is given.
struct Drawn {
    QImage image;
    QRect box;
};

Drawn cardBand(const QString& title)
{
    QImage image(300, 170, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    TitleBand::paint(painter, QRectF(image.rect()), title, QString(), 1, TitleBand::kCard);
    painter.end();
    const int inset = int(TitleBand::kCard.inset);
    // The title's line, under the caption's.
    return {image, QRect(inset, image.height() - 40, image.width() - 2 * inset, 40)};
}

Drawn footBar(const QString& title)
{
    FootBarTitleBlock block(title, {{QStringLiteral("clock"), QStringLiteral("0:04")}});
    block.resize(FootBarTitleBlock::kMaxWidth, block.sizeHint().height());
    QImage image(block.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // Without the window's background, which the test's palette makes light.
    block.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The title's line, above the details.
    return {image, QRect(0, 0, block.width(), block.height() / 2)};
}

Drawn heroSlide(const QString& title)
{
    BrowseContext context;
    VideoPlayerPool players(1);
    WallpaperModel wallpaper;
    wallpaper.id = QUuid::createUuid();
    wallpaper.title = title;
    HeroSlideView slide(wallpaper, &context, VideoCacheService::shared(), players);
    slide.resize(1000, 500);
    QImage image(slide.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    slide.render(&image);
    // The text column, right of the buttons and the featured line's word; only the title reaches
    // this far.
    constexpr int kLeading = 50;
    return {image, QRect(kLeading + 260, 0, slide.width() - 2 * kLeading - 260, slide.height())};
}

// Each surface that shows a catalogue title lays it out in the title's own direction: a
// right-to-left title starts at the right of its box, a left-to-right one at the left.
TEST(DirectedTextTest, TitlesStartOnTheSideOfTheirOwnDirection)
{
    const struct {
        const char* name;
        std::function<Drawn(const QString&)> draw;
    } surfaces[] = {
        {"a card's hover title", cardBand},
        {"the full-screen foot bar", footBar},
        {"the hero", heroSlide},
    };
    for (const auto& surface : surfaces) {
        SCOPED_TRACE(surface.name);
        const Drawn rtl = surface.draw(kRightToLeft);
        const Ink rtlInk = inkIn(rtl.image, rtl.box, bright);
        ASSERT_TRUE(rtlInk.any());
        EXPECT_GE(rtlInk.right, rtl.box.right() - 6) << "ends against the box's right edge";

        const Drawn ltr = surface.draw(kLeftToRight);
        const Ink ltrInk = inkIn(ltr.image, ltr.box, bright);
        EXPECT_LT(ltrInk.right, ltr.box.right() - 40) << "a left-to-right title stays at the left";
    }
}

// The search box's completion goes on from where the typed text ends: right of a left-to-right
// query, left of a right-to-left one, and never over it.
TEST(DirectedTextTest, TheCompletionFollowsTheTypedText)
{
    const struct {
        const char* name;
        QString typed;
        QString ghost;
        bool leftwards;
    } cases[] = {
        {"left to right", QStringLiteral("Sunset"), QStringLiteral(" at sea"), false},
        {"right to left", QStringLiteral("שקיעה"), QStringLiteral(" על הים"), true},
        {"right to left with a number", QStringLiteral("שקיעה על"), QStringLiteral(" הים 4K"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GhostTextField field;
        field.resize(400, 40);
        field.setText(c.typed);
        const auto render = [&field] {
            QImage image(field.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            field.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        const QImage typedOnly = render();
        field.setGhostSuffix(c.ghost);
        const QImage withGhost = render();
        const Ink typed = inkIn(typedOnly, typedOnly.rect(), opaque);
        ASSERT_TRUE(typed.any());
        // The completion's ink: what the typed text alone did not draw.
        QImage ghostOnly = withGhost.convertToFormat(QImage::Format_ARGB32);
        const QImage typedPixels = typedOnly.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < ghostOnly.height(); ++y)
            for (int x = 0; x < ghostOnly.width(); ++x)
                if (opaque(typedPixels.pixel(x, y)))
                    ghostOnly.setPixel(x, y, 0);
        const Ink ghost = inkIn(ghostOnly, ghostOnly.rect(), opaque);
        ASSERT_TRUE(ghost.any());
        const int space = field.fontMetrics().horizontalAdvance(u' ') + 4;
        if (c.leftwards) {
            EXPECT_LT(ghost.right, typed.left) << "left of the typed text";
            EXPECT_GE(ghost.right, typed.left - space) << "right beside it";
        } else {
            EXPECT_GT(ghost.left, typed.right) << "right of the typed text";
            EXPECT_LE(ghost.left, typed.right + space) << "right beside it";
        }
    }
}

} // namespace

#include "engine/VideoCacheService.h"
#include "screens/browse/HeroSlideView.h"
#include "screens/detail/FootBarTitleBlock.h"
#include "screens/search/GhostTextField.h"
#include "support/ReviewPicture.h"
#include "ui/LabelButton.h"
#include "ui/LikeButton.h"
#include "ui/BrowseContext.h"
#include "ui/TitleBand.h"
#include "ui/VideoPlayerPool.h"

#include <QImage>
#include <QPainter>
#include <QUuid>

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

constexpr int kHeroLeading = 50;

WallpaperModel heroWallpaper(const QString& title)
{
    WallpaperModel wallpaper;
    wallpaper.id = QUuid::createUuid();
    wallpaper.title = title;
    wallpaper.category = QStringLiteral("Nature");
    wallpaper.resolution = QStringLiteral("4K");
    wallpaper.fileSize = QStringLiteral("120 MB");
    return wallpaper;
}

// The slide as it paints over a black picture.
QImage heroPicture(HeroSlideView& slide)
{
    QImage image(slide.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    slide.render(&image);
    return image;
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

// A hero title stands in the text block beside its FEATURED line, facts and buttons: a short
// right-to-left one at the block's right edge, where the buttons end, not at the slide's far
// right; a long one fills the column (on one line, from its left edge), wrapping within it at the
// smallest size; a left-to-right one
// starts at the block's left edge. At the smallest, the default and a full-HD window, each
// picture kept for a reviewer.
TEST(DirectedTextTest, AHeroTitleStandsInItsTextColumnOnTheSideOfItsDirection)
{
    // Where the title's ink stands in the column.
    enum class Stands { atTheButtonsEnd, fillingTheColumn, atTheLeft };
    const struct {
        const char* name;
        QString title;
        Stands stands;
    } titles[] = {
        {"rtl-short", QStringLiteral("ים"), Stands::atTheButtonsEnd},
        {"rtl-long", QStringLiteral("שקיעה על הים הצפוני בערב של סתיו ארוך 4K"), Stands::fillingTheColumn},
        {"ltr-short", QStringLiteral("Sea"), Stands::atTheLeft},
    };
    for (const QSize size : {QSize(640, 400), QSize(922, 576), QSize(1920, 1080)}) {
        for (const auto& t : titles) {
            SCOPED_TRACE(QStringLiteral("%1, %2x%3").arg(QLatin1String(t.name)).arg(size.width()).arg(size.height()).toStdString());
            BrowseContext context;
            VideoPlayerPool players(1);
            HeroSlideView slide(heroWallpaper(t.title), &context, VideoCacheService::shared(), players);
            slide.resize(size);
            const QImage picture = heroPicture(slide);
            keepReviewPicture(picture, QStringLiteral("ui-screenshots"),
                QStringLiteral("hero-%1-title-%2x%3").arg(QLatin1String(t.name)).arg(size.width()).arg(size.height()));
            const QRect buttons = slide.viewButton()->geometry().united(slide.likeButton()->geometry());
            const QRect titleRows(0, int(slide.titleBox().top()), slide.width(), int(slide.titleBox().height()));
            const Ink title = inkIn(picture, titleRows, bright);
            ASSERT_TRUE(title.any());
            EXPECT_GE(title.left, kHeroLeading - 2) << "starts left of the block";
            EXPECT_LE(title.right, slide.width() - kHeroLeading + 2) << "runs past the slide's margin";
            switch (t.stands) {
            case Stands::atTheButtonsEnd:
                EXPECT_NEAR(title.right, buttons.right(), 6) << "ends where the buttons end, the column's right edge";
                EXPECT_GT(title.left, kHeroLeading + 40) << "starts at the left, as a left-to-right title";
                break;
            case Stands::fillingTheColumn:
                EXPECT_LT(title.left, buttons.right()) << "stands apart from the block";
                EXPECT_GE(title.right, buttons.right()) << "narrower than the buttons";
                if (size.width() > 900) {
                    EXPECT_LE(title.left, kHeroLeading + 12) << "one line as wide as the column, from its left edge";
                }
                break;
            case Stands::atTheLeft:
                EXPECT_LE(title.left, kHeroLeading + 6) << "a left-to-right title starts at the block's left edge";
                EXPECT_LT(title.right, buttons.right() - 20);
                break;
            }
        }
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

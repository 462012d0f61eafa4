/*
 * Drives the home hero strip. setWallpapers builds or refreshes the HeroSlideView children, and
 * setCurrentIndex (called by the timer's advanceSlide or by outside callers) freezes the slides on
 * the way, marks the current one and springs offset_ towards that slide. Every step of offset_
 * re-places the slides through placeSlides, and its finish calls land, which hands players to the
 * current and next slide and unfreezes them all. renderShade paints the one shade_ image that
 * every slide reads through a pointer. The timer runs only while the carousel is visible, and each
 * index change starts its interval anew.
 */
#include "screens/browse/HomeHeroCarousel.h"

#include "screens/browse/HeroSlideView.h"
#include "ui/BrowseContext.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// The strip moves like a critically damped spring that takes about a second.
const AnimatedValue::Curve kSlideSpring = AnimatedValue::Curve::spring(1.0, 1.0);
} // namespace

HomeHeroCarousel::HomeHeroCarousel(BrowseContext* context, VideoCacheService& videoCache, VideoPlayerPool& players,
    int slideIntervalMs, QWidget* parent)
    : QWidget(parent), context_(context), videoCache_(videoCache), players_(players)
{
    timer_.setInterval(slideIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &HomeHeroCarousel::advanceSlide);
    connect(&offset_, &AnimatedValue::valueChanged, this, &HomeHeroCarousel::placeSlides);
    connect(&offset_, &AnimatedValue::finished, this, &HomeHeroCarousel::land);
}

void HomeHeroCarousel::setWallpapers(const QList<WallpaperModel>& wallpapers)
{
    // The slides are the same when the lengths are equal and, pair by pair, the key tests true,
    // equals the slide's key and comes with the same preview address. A key that tests false never
    // matches, so such a list always rebuilds.
    const bool sameSlides = wallpapers.size() == slides_.size()
        && std::equal(wallpapers.cbegin(), wallpapers.cend(), slides_.cbegin(), [](const WallpaperModel& wallpaper, HeroSlideView* slide) {
               return wallpaper.key && wallpaper.key == slide->wallpaper().key && wallpaper.previewhdUrl == slide->wallpaper().previewhdUrl;
           });
    if (sameSlides) {
        for (int i = 0; i < count(); ++i)
            slides_[i]->setWallpaper(wallpapers[i]);
        return;
    }
    // The old slides are deleted before the new ones are made, so no two slides for one wallpaper
    // hold players at once.
    qDeleteAll(std::exchange(slides_, {}));
    for (const WallpaperModel& wallpaper : wallpapers) {
        auto* slide = new HeroSlideView(wallpaper, context_, videoCache_, players_, this);
        // Every slide paints through a pointer to this one member, so renderShade's reassignment
        // of shade_ reaches all slides without a new call.
        slide->setShade(&shade_);
        slide->setCoveredBottom(coveredBottom_);
        slide->setCoveredTop(coveredTop_);
        slide->show();
        slides_.append(slide);
    }
    // The new slides are placed at the current offset, then the current and next slide get their
    // players, then the interval starts anew.
    placeSlides();
    updateSlides();
    restartTimer();
}

HeroSlideView* HomeHeroCarousel::slide(int index) const { return slides_.value(index); }

bool HomeHeroCarousel::shouldLoadVideo(int index) const
{
    if (slides_.isEmpty())
        return false;
    // The next slide wraps around: with 5 slides and current_ 4, slides 4 and 0 hold players.
    return index == current_ || index == (current_ + 1) % count();
}

void HomeHeroCarousel::setPull(double pull)
{
    for (HeroSlideView* slide : slides_)
        slide->setPull(pull);
}

void HomeHeroCarousel::setCoveredBottom(int covered)
{
    coveredBottom_ = covered;
    for (HeroSlideView* slide : slides_)
        slide->setCoveredBottom(covered);
}

int HomeHeroCarousel::textRoom() const
{
    int block = 0;
    for (const HeroSlideView* slide : slides_)
        // At the carousel's width: a hidden carousel's slides take it only once it shows.
        block = std::max(block, slide->textBlockHeight(width()));
    // Without slides the block stays 0, and no clearance is added.
    if (block == 0)
        return 0;
    // Example: covered top 40 and tallest block 200 give 40+16+200+16 = 272; with nothing covered
    // at the top, 216.
    const int top = coveredTop_ > 0 ? coveredTop_ + HeroSlideView::kCoverClearance : 0;
    return top + block + HeroSlideView::kCoverClearance;
}

void HomeHeroCarousel::setCoveredTop(int covered)
{
    coveredTop_ = covered;
    for (HeroSlideView* slide : slides_)
        slide->setCoveredTop(covered);
}

// offset_ is in pixels, so dividing gives slide widths: 1920 at width 1280 is 1.5.
qreal HomeHeroCarousel::position() const { return width() > 0 ? offset_.value() / width() : 0; }

bool HomeHeroCarousel::isTurning() const { return offset_.state() == QAbstractAnimation::Running; }

void HomeHeroCarousel::setCurrentIndex(int index)
{
    if (index == current_)
        return;
    current_ = index;
    // Moving full-size live video costs a copy of each frame and a blend of its shade for every
    // step of the move; frozen pictures are blitted. Players wait for the landing.
    freezeTowards(current_);
    for (int i = 0; i < count(); ++i)
        slides_[i]->setCurrent(i == current_);
    // The target is in pixels: the slide's index times the carousel's width.
    offset_.animateTo(double(current_) * width(), kSlideSpring);
    // When the offset is not running after animateTo, land is called at once so the frozen slides
    // do not wait for a landing.
    if (!isTurning())
        land();
    restartTimer();
    Q_EMIT currentIndexChanged(current_);
}

void HomeHeroCarousel::freezeTowards(int index)
{
    if (slides_.isEmpty())
        return;
    const qreal at = position();
    // Example: moving from 1.4 to 3 freezes slides 1 to 3, and moving from 2.6 to 0 freezes 0 to
    // 3. The clamp keeps an index that is out of range inside the list.
    const int first = std::clamp(std::min(int(std::floor(at)), index), 0, count() - 1);
    const int last = std::clamp(std::max(int(std::ceil(at)), index), 0, count() - 1);
    for (int i = first; i <= last; ++i)
        slides_[i]->setFrozen(true);
}

void HomeHeroCarousel::land()
{
    // Players are handed out first, so a slide that leaves the current or next place drops its
    // player while still frozen.
    updateSlides();
    for (HeroSlideView* slide : slides_)
        slide->setFrozen(false);
}

void HomeHeroCarousel::advanceSlide()
{
    // Nothing moves while the window is minimised: the next tick tries again.
    if (slides_.isEmpty() || window()->isMinimized())
        return;
    setCurrentIndex((current_ + 1) % count());
}

void HomeHeroCarousel::restartTimer()
{
    timer_.stop();
    // Stopping first resets the interval. An empty or hidden carousel leaves the timer stopped.
    if (!slides_.isEmpty() && isVisible())
        timer_.start();
}

void HomeHeroCarousel::updateSlides()
{
    for (int i = 0; i < count(); ++i) {
        slides_[i]->setShouldLoadVideo(shouldLoadVideo(i));
        slides_[i]->setCurrent(i == current_);
    }
}

void HomeHeroCarousel::placeSlides()
{
    // Offsets are rounded to whole pixels, and slide i lies i widths right of the strip's origin:
    // offset 1280 at width 1280 puts slide 1 at x 0.
    const int offset = int(std::lround(offset_.value()));
    for (int i = 0; i < count(); ++i)
        slides_[i]->setGeometry(i * width() - offset, 0, width(), height());
}

void HomeHeroCarousel::renderShade()
{
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels and carries the ratio, so painting in logical
    // coordinates fills it at full resolution.
    shade_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    shade_.setDevicePixelRatio(ratio);
    shade_.fill(Qt::transparent);
    if (size().isEmpty())
        return;
    QPainter painter(&shade_);
    const QRectF area = rect();
    // The vignette's radius is 0.8 times the longer side, so the corners reach close to its
    // darkest stop.
    QRadialGradient vignette(area.center(), 0.8 * std::max(area.width(), area.height()));
    vignette.setColorAt(0, Theme::withOpacity(Qt::black, 0));
    vignette.setColorAt(0.5, Theme::withOpacity(Qt::black, 0.1));
    vignette.setColorAt(1, Theme::withOpacity(Qt::black, 0.3));
    painter.fillRect(area, vignette);
    // The lower half fades into the page.
    QLinearGradient fade(area.center(), QPointF(area.center().x(), area.bottom()));
    const QColor page = Theme::appBackgroundColor();
    fade.setColorAt(0, Theme::withOpacity(page, 0));
    fade.setColorAt(1.0 / 3, Theme::withOpacity(page, 0.2));
    fade.setColorAt(2.0 / 3, Theme::withOpacity(page, 0.6));
    fade.setColorAt(1, page);
    painter.fillRect(QRectF(0, area.center().y(), area.width(), area.height() / 2), fade);
}

void HomeHeroCarousel::resizeEvent(QResizeEvent*)
{
    renderShade();
    // A resize ends a turn where it was going.
    offset_.setValue(double(current_) * width());
    placeSlides();
    land();
}

void HomeHeroCarousel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Minimising only tells the top-level widget.
    if (QWidget* top = window(); top != this && top != watchedWindow_) {
        // On a move to another top-level window, the filter leaves the old one so that window no
        // longer restarts the timer.
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        top->installEventFilter(this);
    }
    restartTimer();
}

void HomeHeroCarousel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer_.stop();
}

bool HomeHeroCarousel::eventFilter(QObject* watched, QEvent* event)
{
    // Back from the task bar the interval starts anew, as when the carousel comes on screen.
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange && !watchedWindow_->isMinimized())
        restartTimer();
    // Events pass on unchanged; the filter only watches them.
    return QWidget::eventFilter(watched, event);
}

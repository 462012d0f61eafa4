#include "screens/browse/SlideFramePresenter.h"
#include "screens/sheets/OnboardingSheet.h"
#include "support/ImageCompare.h"
#include "ui/SheetHost.h"

#include <QApplication>
#include <QBackingStore>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>


namespace {

constexpr QSize kSlide(160, 100);

QImage frameOf(int seed, QSize size = kSlide)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 3 + seed) % 256, (y * 5 + seed * 7) % 256, (x * y + seed) % 256));
    return image;
}

QImage coverImage(QSize size = kSlide)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QLinearGradient shade(0, 0, 0, size.height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(29, 33, 35, 255));
    painter.fillRect(image.rect(), shade);
    return image;
}

// Paints its frame under its cover whenever Qt repaints it, as a hero slide does.
class Slide : public QWidget {
public:
    explicit Slide(QWidget* parent, QSize size = kSlide)
        : QWidget(parent), frame(frameOf(0, size)), cover(coverImage(size)), presenter(this)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(size);
    }
    // A slide that has the ratio of a new scale already, which its window's picture takes only
    // once Qt repaints the window, as after a change of the output's scale.
    int metric(PaintDeviceMetric metric) const override
    {
        if (newRatio > 0 && metric == PdmDevicePixelRatio)
            return newRatio;
        if (newRatio > 0 && metric == PdmDevicePixelRatioScaled)
            return int(newRatio * devicePixelRatioFScale());
        return QWidget::metric(metric);
    }
    void paintEvent(QPaintEvent* event) override
    {
        presenter.invalidate(event->region());
        QPainter painter(this);
        painter.drawImage(0, 0, frame);
        painter.drawImage(0, 0, cover);
    }
    QImage frame;
    QImage cover;
    int newRatio = 0;
    SlideFramePresenter presenter;
};

// A translucent piece over the slide that counts its paintings.
class Glass : public QWidget {
public:
    Glass(QWidget* parent, const QRect& geometry) : QWidget(parent) { setGeometry(geometry); }
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    QColor color{255, 255, 255, 90};
    int paints = 0;
};

// A window with a slide under its own child, a sibling across its corner, in a strip stacked
// above it a piece that the strip cuts short, and a layer whose mask leaves out its upper half,
// under a child that covers it whole.
class SlideFramePresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_.resize(220, 140);
        slide_ = new Slide(&window_);
        slide_->setGeometry(QRect(QPoint(10, 10), kSlide));
        child_ = new Glass(slide_, QRect(10, 10, 40, 24));
        corner_ = new Glass(&window_, QRect(120, 70, 80, 50));
        auto* strip = new QWidget(&window_);
        strip->setGeometry(0, 40, 90, 30);
        cut_ = new Glass(strip, QRect(-20, -10, 140, 60));
        auto* masked = new QWidget(&window_);
        masked->setGeometry(100, 12, 60, 44);
        masked->setMask(QRegion(0, 22, 60, 22));
        maskedChild_ = new Glass(masked, masked->rect());
        maskedChild_->color = QColor(255, 214, 10, 220);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    int paints() const { return corner_->paints + child_->paints + cut_->paints + maskedChild_->paints; }
    QImage onScreen() { return static_cast<QImage*>(window_.backingStore()->paintDevice())->copy(); }
    // What Qt paints with the slide showing `frame`.
    QImage repainted(const QImage& frame)
    {
        slide_->frame = frame;
        return window_.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QWidget window_;
    Slide* slide_ = nullptr;
    Glass* child_ = nullptr;
    Glass* corner_ = nullptr;
    Glass* cut_ = nullptr;
    Glass* maskedChild_ = nullptr;
};

} // namespace

// A presented frame looks as a repaint of the whole window would, and what lies over the
// slide is painted once for all frames, again only where Qt painted it anew.
TEST_F(SlideFramePresenterTest, FramesLookAsARepaintWouldAndPaintWhatLiesAboveOnlyWhenItChanged)
{
    for (int seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        ASSERT_TRUE(slide_->presenter.present(frameOf(seed), slide_->cover));
        // Blending the cover and the pieces together first, each piece apart, rounds two steps
        // apart at most.
        EXPECT_LE(largestDifference(onScreen(), repainted(frameOf(seed))), 2);
    }
    // A grab repaints the slide too, so what lies above is taken again once.
    ASSERT_TRUE(slide_->presenter.present(frameOf(4), slide_->cover));
    const int before = paints();
    for (int seed = 5; seed <= 6; ++seed)
        ASSERT_TRUE(slide_->presenter.present(frameOf(seed), slide_->cover));
    EXPECT_EQ(paints(), before) << "frames do not repaint what lies above";

    corner_->color = QColor(200, 40, 40, 160);
    corner_->repaint();
    ASSERT_TRUE(slide_->presenter.present(frameOf(7), slide_->cover));
    EXPECT_LE(largestDifference(onScreen(), repainted(frameOf(7))), 2) << "the changed piece shows over later frames";
    EXPECT_EQ(slide_->presenter.framesPresented(), 7);
}

// A welcome sheet scrolled so its greeting lies half under the strip kept clear at the window's
// top, over a playing slide: the frames show the greeting cut where the sheet is, as a repaint
// would, however much of the slide Qt painted anew before them (all of it, the room under the
// strip, a band across the sheet's words).
TEST(SlideUnderSheet, FramesCutASheetsWordsWhereItsRoomEnds)
{
    constexpr QSize kWindow(400, 240);
    constexpr int kKeptClear = 64;
    QWidget window;
    window.resize(kWindow);
    auto* slide = new Slide(&window, kWindow);
    auto* sheets = new SheetHost(&window);
    sheets->setKeptClear(kKeptClear);
    const OnboardingSheet::Texts texts{QStringLiteral("Hey there"), QStringLiteral("Welcome"),
        QStringLiteral("Discover stunning live wallpapers and curated collections - all in one place."), QStringLiteral("Get Started")};
    sheets->present(new OnboardingSheet(texts, std::nullopt, [] {}, [] {}));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QLabel* greeting = nullptr;
    for (QLabel* label : sheets->findChildren<QLabel*>())
        greeting = label->text() == texts.subtitle ? label : greeting;
    ASSERT_NE(greeting, nullptr);
    const int greetingTop = greeting->mapTo(&window, QPoint()).y();
    const QPointF middle(kWindow.width() / 2.0, kWindow.height() / 2.0);
    QWheelEvent scroll(middle, middle, QPoint(0, kKeptClear - greeting->height() / 2 - greetingTop), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(sheets, &scroll);
    ASSERT_EQ(greeting->mapTo(&window, QPoint()).y(), kKeptClear - greeting->height() / 2) << "the sheet did not scroll there";

    const QRect parts[] = {QRect(QPoint(), kWindow), QRect(0, kKeptClear, kWindow.width(), kWindow.height() - kKeptClear),
        QRect(0, kKeptClear + 30, kWindow.width(), 40)};
    int seed = 0;
    for (const QRect& part : parts) {
        SCOPED_TRACE(seed);
        slide->repaint(part);
        const QImage frame = frameOf(++seed, kWindow);
        ASSERT_TRUE(slide->presenter.present(frame, slide->cover));
        const QImage shown = static_cast<QImage*>(window.backingStore()->paintDevice())->copy();
        slide->frame = frame;
        EXPECT_LE(largestDifference(shown, window.grab().toImage().convertToFormat(QImage::Format_RGB32)), 2);
    }
}

// Where the window's picture cannot be written in place, nothing is, and the caller repaints.
TEST_F(SlideFramePresenterTest, LeavesTheRepaintToQtWhereItCannotPresent)
{
    const QImage before = onScreen();
    EXPECT_FALSE(slide_->presenter.present(frameOf(1).scaled(80, 50), slide_->cover)) << "a frame of another size";
    EXPECT_EQ(onScreen(), before);
    slide_->newRatio = 2;
    QImage cover = coverImage(kSlide * 2);
    cover.setDevicePixelRatio(2);
    EXPECT_FALSE(slide_->presenter.present(frameOf(1, kSlide * 2), cover)) << "a picture of the old scale";
    EXPECT_EQ(onScreen(), before) << "a frame of the new scale went into a picture of the old one";
    slide_->newRatio = 0;
    slide_->hide();
    EXPECT_FALSE(slide_->presenter.present(frameOf(1), slide_->cover)) << "a hidden slide";
    EXPECT_EQ(slide_->presenter.framesPresented(), 0);
}

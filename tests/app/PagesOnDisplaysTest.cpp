#include "AnimationFrames.h"
#include "OverlaysFixture.h"

#include "platform/VideoPlayer.h"

#include "support/Eventually.h"
#include "support/HeadlessSway.h"
#include "support/ImageCompare.h"
#include "support/ReviewPicture.h"
#include "support/SwayTree.h"
#include "support/XvfbServer.h"

#include <QDate>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Set in the child that runs the pages on a display server: the name of its display.
constexpr char kDisplayVariable[] = "QUORVELLE_PAGES_DISPLAY";
// A day's number, to run another share of the sizes than today's; "all" runs every size.
constexpr char kRotationVariable[] = "QUORVELLE_PAGES_ROTATION";
const QString kOutput = QStringLiteral("HEADLESS-1");
// The size of sway's outputs as it starts.
const QSize kStockOutput(640, 360);
// Room on the output around a floating window of the largest size.
const QSize kFloatingOutput(560, 480);

enum class WindowSystem { X11, SwayTiled, SwayFloating };

// How a user's window is given its size: by the program on an X server without a window manager,
// by sway as the one tile of an output of that size, or as a floating window sway resizes.
struct Display {
    const char* name;
    WindowSystem system;
    int scale;
};

const Display kDisplays[] = {
    {"x11-1x", WindowSystem::X11, 1},
    {"x11-2x", WindowSystem::X11, 2},
    {"sway-tiled-1x", WindowSystem::SwayTiled, 1},
    {"sway-tiled-2x", WindowSystem::SwayTiled, 2},
    {"sway-floating-1x", WindowSystem::SwayFloating, 1},
    {"sway-floating-2x", WindowSystem::SwayFloating, 2},
};

// The pages and what opens over them, but the quit's question: a dialog the window manager places.
const std::vector<const char*> kShown = [] {
    std::vector<const char*> shown(std::begin(kPageNames), std::end(kPageNames));
    std::copy_if(std::begin(kOverlayNames), std::end(kOverlayNames), std::back_inserter(shown),
        [](const char* name) { return std::string_view(name) != "quit-question"; });
    return shown;
}();

bool isPage(const QString& name)
{
    return std::any_of(std::begin(kPageNames), std::end(kPageNames), [&](const char* page) { return name == QLatin1String(page); });
}

const Display* displayNamed(const QString& name)
{
    for (const Display& display : kDisplays)
        if (name == QLatin1String(display.name))
            return &display;
    return nullptr;
}

// The pages table on a real window system, in the child its parent started on the display server,
// what opens over the pages with it. Each page is judged at the least size and the largest, and at one size between that changes
// from day to day and from page to page and display to display, so that the cases stay short and
// each day's runs together cover the table; the sheets and the banner also in a sway tile 209
// and 240 wide, narrower than the window asks. A failure names its size; QUORVELLE_PAGES_ROTATION
// set to that day's number, or to "all", runs it again.
class PageOnDisplay : public OverlaysFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        display_ = displayNamed(qEnvironmentVariable(kDisplayVariable));
        if (!display_) {
            GTEST_SKIP() << "runs on a display server, in the child PagesOnDisplays starts";
        }
        picturePrefix_ = QStringLiteral("pages-") + QLatin1String(display_->name);
        ASSERT_NO_FATAL_FAILURE(OverlaysFixture::SetUp());
        if (display_->system == WindowSystem::X11) {
            ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
            return;
        }
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
        // The window alone on the first output, no bar beside it, opened at the display's scale:
        // the sizes change the output's resolution only.
        ASSERT_TRUE(HeadlessSway::giveWindowsTheFirstOutput());
        ASSERT_TRUE(useOutput(display_->system == WindowSystem::SwayFloating ? kFloatingOutput : kStockOutput));
    }

    QList<QSize> sizes(const QString& page) const override
    {
        const QList<QSize> all = allSizes();
        const QString rotation = qEnvironmentVariable(kRotationVariable);
        if (rotation == u"all")
            return all;
        const QSize least(kPageWidths.first(), kPageHeights.first());
        const QSize largest(kPageWidths.last(), kPageHeights.last());
        const qsizetype table = kPageWidths.size() * kPageHeights.size();
        QList<QSize> chosen{least, largest};
        // The least the window asks for, when the table holds no such size.
        if (all.size() > table)
            chosen.append(all.last());
        QList<QSize> between = all.mid(0, table);
        between.removeAll(least);
        between.removeAll(largest);
        const qint64 day = rotation.isEmpty() ? QDate::currentDate().toJulianDay() : rotation.toLongLong();
        const qint64 pages = qint64(kShown.size());
        qint64 pageIndex = 0;
        while (pageIndex < pages && page != QLatin1String(kShown[pageIndex]))
            ++pageIndex;
        const qint64 displayIndex = display_ - std::begin(kDisplays);
        chosen.append(between.at(int((day + pageIndex + displayIndex * pages) % between.size())));
        // A tile narrower than the window asks, as a tiling window manager makes it on either
        // window system: the sheets, the popovers and the banner narrow to it.
        if (kNarrowedToATile.contains(page))
            for (const int width : kTileWidths)
                chosen.append({width, kPageHeights.first()});
        return chosen;
    }

    void giveSize(QSize size) override
    {
        switch (display_->system) {
        case WindowSystem::X11:
            // No window manager: the program's own resize is what the server does; narrower than
            // the window asks, the server is told the size a tiling window manager gives.
            if (size.expandedTo(root_->minimumSize()) == size)
                root_->resize(size);
            else
                ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QString::number(root_->winId()),
                              QString::number(size.width() * display_->scale), QString::number(size.height() * display_->scale)}), 0);
            ASSERT_EVENTUALLY(root_->size() == size, kHungMs) << "the window is " << root_->width() << "x" << root_->height();
            return;
        case WindowSystem::SwayTiled:
            // The one tile of an output of that size: sway gives the window the output whole.
            ASSERT_TRUE(useOutput(size));
            ASSERT_TRUE(placedBySway(size, [] {})) << "sway never gave the window the output";
            return;
        case WindowSystem::SwayFloating:
            ASSERT_TRUE(resizeFloating(size));
            return;
        }
    }

    // The window as the server shows it and as its widgets draw it now are alike, at the size the
    // window has in the server's pixels, once that picture holds still (the window's videos held
    // still so that it can) over two of Qt's animation frames: a fade under way (a tab's capsule)
    // is not taken for the page at rest.
    void judgeShown(const QString& name) override
    {
        const QSize pixels = root_->size() * display_->scale;
        QImage shown;
        QImage drawn;
        AnimationFrames frames;
        int quietFrames = 0;
        double difference = 255;
        double differing = 1;
        const bool alike = QTest::qWaitFor([&] {
            for (VideoPlayer* player : root_->findChildren<VideoPlayer*>())
                player->setPaused(true);
            const QImage now = serverPicture();
            if (now.isNull() || now != shown) {
                shown = now;
                quietFrames = 0;
                frames.restart();
            } else if (frames.passed()) {
                ++quietFrames;
                frames.restart();
            }
            drawn = root_->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const bool sized = now.size() == pixels && drawn.size() == pixels;
            difference = sized ? meanChannelDifference(now, drawn) : 255;
            differing = sized ? differingShare(now, drawn) : 1;
            return quietFrames >= 2 && difference < 3.0 && differing <= 0.002;
        }, kHungMs);
        keepReviewPicture(shown, QStringLiteral("ui-screenshots"), name);
        EXPECT_TRUE(alike) << "the server shows " << shown.width() << "x" << shown.height() << " of a " << pixels.width() << "x"
                           << pixels.height() << " window, the widgets draw " << drawn.width() << "x" << drawn.height()
                           << ", differing by " << difference << " on average, " << differing * 100 << " % of the pixels";
    }

private:
    // The window's area as the display server shows it, in its pixels.
    QImage serverPicture() const
    {
        if (display_->system == WindowSystem::X11)
            return root_->screen()->grabWindow(root_->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const std::optional<QRect> area = SwayTree::windowArea(root_->windowTitle());
        if (!area)
            return {};
        const int scale = display_->scale;
        return HeadlessSway::grab(kOutput).copy(QRect(area->topLeft() * scale, area->size() * scale));
    }

    // The first output at `logical` size and the display's scale, once Qt has heard of it.
    bool useOutput(QSize logical) const
    {
        const int scale = display_->scale;
        if (!HeadlessSway::swaymsg({QStringLiteral("output"), kOutput, QStringLiteral("resolution"),
                QStringLiteral("%1x%2").arg(logical.width() * scale).arg(logical.height() * scale), QStringLiteral("scale"),
                QString::number(scale)}))
            return false;
        const bool heard = QTest::qWaitFor([&] { return QGuiApplication::primaryScreen()->size() == logical; }, kHungMs);
        EXPECT_TRUE(heard) << "Qt never heard of the output's size";
        return heard;
    }

    // Sway shows the window at `size` and the window has that size; while it rests at another
    // size, `askAgain` runs.
    bool placedBySway(QSize size, const std::function<void()>& askAgain) const
    {
        std::optional<QRect> area;
        const bool placed = QTest::qWaitFor([&] {
            area = SwayTree::windowArea(root_->windowTitle());
            if (area && area->size() == size && root_->size() == size)
                return true;
            if (area && area->size() == root_->size())
                askAgain();
            return false;
        }, kHungMs);
        EXPECT_TRUE(placed) << "sway shows " << (area ? area->width() : 0) << "x" << (area ? area->height() : 0) << ", the window is "
                            << root_->width() << "x" << root_->height() << ", not " << size.width() << "x" << size.height();
        return placed;
    }

    // Floating at `size` in the output's corner, as `floating enable, resize set` leaves it.
    bool resizeFloating(QSize size)
    {
        if (criteria_.isEmpty()) {
            std::optional<QJsonObject> node;
            if (!QTest::qWaitFor([&] { return (node = SwayTree::windowNode(root_->windowTitle())).has_value(); }, kHungMs))
                return false;
            criteria_ = QStringLiteral("[con_id=%1]").arg(node->value(QStringLiteral("id")).toInteger());
            if (!HeadlessSway::swaymsg({criteria_, QStringLiteral("floating"), QStringLiteral("enable")}))
                return false;
        }
        // A frame of the earlier size still on its way when sway resized the window makes sway
        // take that size back: once the window rests at another size, the resize is asked again.
        const auto ask = [&] {
            HeadlessSway::swaymsg({criteria_, QStringLiteral("resize"), QStringLiteral("set"), QString::number(size.width()),
                QString::number(size.height()), QStringLiteral(","), QStringLiteral("move"), QStringLiteral("position"),
                QStringLiteral("0"), QStringLiteral("0")});
        };
        ask();
        return placedBySway(size, ask);
    }

    const Display* display_ = nullptr;
    // Sway's criteria for the window, once it floats.
    QString criteria_;
};

TEST_P(PageOnDisplay, ShowsAsDrawnAndInReach)
{
    open();
    const QString shown = QString::fromLatin1(GetParam());
    if (isPage(shown)) {
        expectPageInReach(shown);
        return;
    }
    fillLibrary();
    expectOverlayInReach(shown);
}

INSTANTIATE_TEST_SUITE_P(Pages, PageOnDisplay, ::testing::ValuesIn(kShown), pageCaseName);

class PagesOnDisplays : public ::testing::TestWithParam<Display> {};

// Every page on a real window system, as a user's window is given its size there: what the
// server shows of the window is what its widgets draw, at the window's size, and every control
// is in reach. The pages run in a child on the display server started here.
TEST_P(PagesOnDisplays, EveryPageShowsAsDrawnAndInReach)
{
    if (qEnvironmentVariableIsSet(kDisplayVariable))
        GTEST_SKIP() << "the child runs the pages";
    const Display& display = GetParam();
    QProcessEnvironment environment;
    std::unique_ptr<XvfbServer> xvfb;
    std::unique_ptr<HeadlessSway> sway;
    if (display.system == WindowSystem::X11) {
        if (!XvfbServer::isInstalled())
            GTEST_SKIP() << "needs Xvfb (scripts/setup installs it)";
        xvfb = std::make_unique<XvfbServer>();
        ASSERT_TRUE(xvfb->isRunning());
        environment = xvfb->environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Qt's own scale, the one an X11 user sets: the server knows of none.
        if (display.scale != 1)
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(display.scale));
    } else {
        sway = std::make_unique<HeadlessSway>();
        if (!sway->isRunning())
            GTEST_SKIP() << sway->failure().toStdString();
        environment = sway->environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    }
    environment.insert(QLatin1String(kDisplayVariable), QLatin1String(display.name));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    startTestChild(child, environment, QStringLiteral("Pages/PageOnDisplay.*"));
    ASSERT_TRUE(child.waitForFinished(kHungMs * 4)) << "hung: " << child.readAll().toStdString();
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    const QByteArray passed = QByteArray("[  PASSED  ] ") + QByteArray::number(int(kShown.size())) + QByteArray(" tests.");
    EXPECT_TRUE(output.contains(passed))
        << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Displays, PagesOnDisplays, ::testing::ValuesIn(kDisplays),
    [](const ::testing::TestParamInfo<Display>& row) { return QString::fromLatin1(row.param.name).remove(u'-').toStdString(); });

} // namespace

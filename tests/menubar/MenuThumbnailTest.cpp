/*
 * Tests the menu bar's thumbnail row: where its picture comes from (the poster cache, the asset
 * host, or a frame of the video), what a failing or slow poster does, and how the picture is laid
 * out in the open menu. The loader numbers each load with a generation and emits loadEnded with
 * it. ended_ collects those numbers, so waitForLoad can wait for a particular load instead of just
 * the latest state. Most tests show a wallpaper through the fixture, wait for the load, then read
 * the shown image, the row's visibility and the catalogue server's request counts.
 */
#include "menubar/MenuBarFixture.h"
#include "support/Eventually.h"
#include "support/FileBytes.h"

#include <QFile>
#include <QSet>
#include <QTest>

namespace {

using samplecatalogue::Fault;

class MenuThumbnailTest : public MenuBarFixture {
protected:
    MenuThumbnailTest()
    {
        // Connected in the constructor, before any test starts a load, so no loadEnded is missed.
        QObject::connect(&loader(), &MenuThumbnailLoader::loadEnded, &loader(), [this](quint64 generation) { ended_.insert(generation); });
    }

    MenuThumbnailLoader& loader() const { return manager_->thumbnailLoader(); }
    // Strips the server's base URL from the poster's asset URL, leaving the path under which the
    // server counts requests.
    QString posterPath(qint64 key) { return assetUrl(key, QStringLiteral("poster.webp")).mid(catalogue_.server().baseUrl().size()); }
    const QImage& shown() const { return menu().thumbnailView()->thumbnailImage(); }
    bool rowVisible() const { return menu().thumbnailItem()->isVisible(); }

    // Waits until the newest load (or the given one) has ended.
    void waitForLoad(std::optional<quint64> generation = std::nullopt)
    {
        // The default reads the generation at call time, that of the newest load started so far; a
        // load started later needs its own wait.
        const quint64 awaited = generation.value_or(loader().generation());
        ASSERT_TRUE(waitUntil([&] { return ended_.contains(awaited); }));
    }
    // A one-colour picture in the key's poster cache.
    static void cachePoster(qint64 key, const QColor& color)
    {
        // Writes a 64x36 PNG at the key's cache path, creating its folder. Later tests use that
        // 64x36 size to tell a cached poster from a 320x180 video frame.
        const QString path = *MenuThumbnailLoader::posterCachePath(key);
        QDir().mkpath(QFileInfo(path).path());
        QImage picture(64, 36, QImage::Format_RGB32);
        picture.fill(color);
        ASSERT_TRUE(picture.save(path, "PNG"));
    }
    // Compares only the centre pixel, so a scaled picture still shows its single fill colour
    // there.
    static QColor centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

    QSet<quint64> ended_;
};

TEST_F(MenuThumbnailTest, ACachedPosterIsShownWithoutAnyRequest)
{
    cachePoster(kCatalogueKey, Qt::red);
    showOnDesktop(cachedRequest(kCatalogueKey));
    waitForLoad();

    EXPECT_TRUE(rowVisible());
    EXPECT_EQ(centre(shown()), QColor(Qt::red));
    EXPECT_EQ(catalogue_.server().requestCount(posterPath(kCatalogueKey)), 0);
}

// The kept file must equal a fresh GET's body byte for byte, so the poster is stored as it came
// and not re-encoded. A second update then adds no request.
TEST_F(MenuThumbnailTest, AFetchedPosterIsKeptAsItCameForNextTime)
{
    // The launch's first load names the asset host the poster comes from.
    waitForTask(store_.initializeIfNeeded());
    showOnDesktop(cachedRequest(kCatalogueKey));
    waitForLoad();
    ASSERT_FALSE(shown().isNull());

    const QNetworkRequest request(QUrl(assetUrl(kCatalogueKey, QStringLiteral("poster.webp"))));
    EXPECT_EQ(readFile(*MenuThumbnailLoader::posterCachePath(kCatalogueKey)), waitForTask(Http::shared().send(request)).body);

    const int fetched = catalogue_.server().requestCount(posterPath(kCatalogueKey));
    manager_->updateThumbnail();
    waitForLoad();
    EXPECT_EQ(catalogue_.server().requestCount(posterPath(kCatalogueKey)), fetched) << "the kept poster serves the next time";
}

// A poster that does not come (a reply that is no picture, one without end) takes the previous
// wallpaper's picture away, is kept nowhere, and the log says why.
TEST_F(MenuThumbnailTest, APosterThatFailsClearsThePreviousPictureAndIsNotKept)
{
    // Initialising the store first names the asset host; without it no poster is fetched at all,
    // as the test further down shows.
    waitForTask(store_.initializeIfNeeded());
    const struct {
        const char* name;
        Fault fault;
        QString why;
        // Asked for again while it came, it is fetched once.
        bool fetchedOnce;
    } cases[] = {
        {"refused", Fault{.status = 404}, QStringLiteral(": not a picture (status 404)"), false},
        {"without end", Fault{.endless = true}, QStringLiteral(": The reply is longer than"), true},
    };
    // Each case first shows a red cached poster for the first key, so there is an earlier picture
    // that the failing poster must clear.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cachePoster(kCatalogueKey, Qt::red);
        showOnDesktop(cachedRequest(kCatalogueKey));
        waitForLoad();
        ASSERT_TRUE(rowVisible());
        catalogue_.server().clearRequests();
        catalogue_.server().setFault(posterPath(kOtherCatalogueKey), c.fault);

        showOnDesktop(cachedRequest(kOtherCatalogueKey));
        waitForLoad();
        // Only the endless reply is asked for again while it is still arriving; the check proves
        // that both asks share one fetch.
        if (c.fetchedOnce) {
            EXPECT_EQ(catalogue_.server().requestCount(posterPath(kOtherCatalogueKey)), 1);
        }
        EXPECT_TRUE(shown().isNull());
        EXPECT_FALSE(rowVisible());
        EXPECT_FALSE(QFileInfo::exists(*MenuThumbnailLoader::posterCachePath(kOtherCatalogueKey)));
        EXPECT_TRUE(log_.contains(QStringLiteral("⚠️ [MenuBarManager] Menu thumbnail not read from ")
            + assetUrl(kOtherCatalogueKey, QStringLiteral("poster.webp")) + c.why));
    }
    // Checked once after both cases: the catalogue reports that the endless reply was cut off and
    // not read forever.
    EXPECT_TRUE(catalogue_.endlessRepliesCutOff());
}

TEST_F(MenuThumbnailTest, ASlowPosterOfAnEarlierWallpaperNeverReplacesTheCurrentOne)
{
    // The first poster is delayed by 1000 ms and its generation is kept. The second wallpaper's
    // blue poster comes from the cache and lands first. After the slow load ends, the picture must
    // still be blue and the row still visible.
    catalogue_.server().setFault(posterPath(kCatalogueKey), Fault{.delayMs = 1000});
    showOnDesktop(cachedRequest(kCatalogueKey));
    const quint64 slow = loader().generation();
    cachePoster(kOtherCatalogueKey, Qt::blue);

    showOnDesktop(cachedRequest(kOtherCatalogueKey));
    waitForLoad();
    EXPECT_EQ(centre(shown()), QColor(Qt::blue));
    waitForLoad(slow);

    EXPECT_EQ(centre(shown()), QColor(Qt::blue));
    EXPECT_TRUE(rowVisible());
}

// Applying through the service without initialising the store leaves no asset host, so the row
// stays hidden until a poster is in the cache.
TEST_F(MenuThumbnailTest, WithoutAnyAssetHostOnlyTheCachedPosterCanBeShown)
{
    // The engine records the local file; no statistics have named the asset host.
    waitForTask(service_.applyWallpaper(cachedRequest(kCatalogueKey)));
    manager_->updateThumbnail();
    waitForLoad();
    EXPECT_FALSE(rowVisible());

    cachePoster(kCatalogueKey, Qt::green);
    manager_->updateThumbnail();
    waitForLoad();
    EXPECT_TRUE(rowVisible());
    EXPECT_EQ(centre(shown()), QColor(Qt::green));
}

TEST_F(MenuThumbnailTest, TheStoresAssetHostNamesThePoster)
{
    waitForTask(store_.initializeIfNeeded());
    ASSERT_TRUE(store_.baseUrl());
    waitForTask(service_.applyWallpaper(cachedRequest(kCatalogueKey)));
    manager_->updateThumbnail();
    waitForLoad();

    EXPECT_FALSE(shown().isNull());
    EXPECT_GE(catalogue_.server().requestCount(posterPath(kCatalogueKey)), 1);
}

TEST_F(MenuThumbnailTest, AnOwnWallpaperShowsAFrameOfItsVideoUntilTheVideoIsGone)
{
    const WallpaperModel own = ownWallpaper(71);
    showOnDesktop(WallpaperApplyRequest{.key = 71, .videoURL = *own.masterUrl, .wallpaper = own, .isCustom = true});
    waitForLoad();
    // A frame taken from the own video is 320x180, unlike the 64x36 cached poster.
    EXPECT_EQ(shown().size(), QSize(320, 180));

    QFile::remove(own.masterUrl->toLocalFile());
    manager_->updateThumbnail();
    waitForLoad();
    EXPECT_FALSE(rowVisible());
    EXPECT_TRUE(shown().isNull());
}

TEST_F(MenuThumbnailTest, OnlyAPartnerSitesLikedWallpaperShowsAFrameInsteadOfThePoster)
{
    // Without the partner flag the cached 64x36 poster is shown; with it, a frame of another size
    // replaces the poster.
    for (const bool partner : {false, true}) {
        WallpaperModel liked = record(kCatalogueKey);
        liked.isFromGravelnook = partner;
        liked_.addWallpaper(liked, true);
        cachePoster(kCatalogueKey, Qt::red);
        showOnDesktop(cachedRequest(kCatalogueKey));
        waitForLoad();
        EXPECT_EQ(shown().size() == QSize(64, 36), !partner) << "partner " << partner;
    }
}

TEST_F(MenuThumbnailTest, NoWallpaperHidesTheRow)
{
    showOnDesktop(cachedRequest(kCatalogueKey));
    waitForLoad();
    engine_.stopAll();
    settle();

    EXPECT_FALSE(rowVisible());
    EXPECT_TRUE(shown().isNull());
}

// The picture spans the open menu between its margins, the same on both sides, whatever the
// menu's width: the one its items ask for, or a window wider than that (a menu kept at its size
// in device pixels on a display of another scale); and a picture decoded for a doubled-density
// screen lands where a single-density one does.
TEST_F(MenuThumbnailTest, ThePictureSpansTheOpenMenuBetweenItsMargins)
{
    // readout widens the menu through its items; widerBy is added to the window after it is shown;
    // pictureScale is the picture's device pixel ratio.
    struct Case {
        const char* name;
        QString readout;
        int widerBy;
        qreal pictureScale;
    };
    const QString longReadout = QStringLiteral("Cache: a readout long enough to widen the whole menu");
    const Case cases[] = {
        {"narrow", QStringLiteral("Cache: 1 MB"), 0, 1},
        {"narrow, doubled-density picture", QStringLiteral("Cache: 1 MB"), 0, 2},
        {"wide", longReadout, 0, 1},
        {"narrow, window wider than its items", QStringLiteral("Cache: 1 MB"), 160, 1},
        {"wide, window wider than its items, doubled-density picture", longReadout, 90, 2},
    };
    QMenu* popup = menu().popupMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pixel size is scaled and the ratio is set to match, so every case has a logical size
        // of 240x135.
        QImage picture(QSize(240, 135) * c.pictureScale, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.setDevicePixelRatio(c.pictureScale);
        menu().thumbnailItem()->setVisible(true);
        menu().thumbnailView()->setThumbnailImage(picture);
        menu().cacheUsageItem()->setText(c.readout);
        popup->popup(QPoint(0, 0));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup, kExposeMs));
        // Resizing after exposure makes the window wider than its items ask for, as a menu kept at
        // its device-pixel size on a display of another scale would be.
        if (c.widerBy > 0)
            popup->resize(popup->width() + c.widerBy, popup->height());

        const QImage shown = popup->grab().toImage();
        // Samples the grab along the thumbnail view's vertical centre and collects every red x
        // position.
        const int y = menu().thumbnailView()->geometry().center().y();
        QList<int> red;
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixelColor(x, y) == QColor(Qt::red))
                red.append(x);
        popup->close();
        ASSERT_FALSE(red.isEmpty());
        // The text items start at the menu's margin.
        const int margin = popup->actionGeometry(menu().versionItem()).left();
        EXPECT_EQ(red.first(), margin) << "menu " << popup->width() << " wide";
        // The last red pixel must sit the same margin from the right edge: for a menu 300 wide
        // with margin 6, that is x 287.
        EXPECT_EQ(red.last(), popup->width() - 1 - margin) << "menu " << popup->width() << " wide";
        EXPECT_EQ(red.size(), red.last() - red.first() + 1) << "one unbroken run";
    }
}

// pictureRect scales the picture to the full bounds width and sets its height from the aspect
// ratio. When that height is short it centres it: 200x100 in 240x135 gives height 120 and top
// (135-120)/2 = 7.5. When it is tall it anchors the bottom and cuts the top: 90x160 gives height
// 426.67 and top 135-426.67, and 1920x1080 in 300x135 gives height 168.75 and top -33.75.
TEST(ThumbnailMenuItemViewLayout, ThePictureSpansTheWidthAndIsCutAtTheTopWhenTaller)
{
    struct Case {
        QSizeF bounds;
        QSizeF picture;
        QRectF expected;
    };
    const Case cases[] = {
        {{240, 135}, {1920, 1080}, {0, 0, 240, 135}},
        {{240, 135}, {200, 100}, {0, 7.5, 240, 120}},       // wider: centred
        {{240, 135}, {90, 160}, {0, 135 - 426.6666666666667, 240, 426.6666666666667}}, // portrait: bottom-anchored
        {{300, 135}, {1920, 1080}, {0, -33.75, 300, 168.75}}, // a wider menu keeps the full width
    };
    for (const Case& c : cases) {
        const QRectF rect = ThumbnailMenuItemView::pictureRect(c.bounds, c.picture);
        EXPECT_NEAR(rect.top(), c.expected.top(), 1e-9);
        EXPECT_NEAR(rect.height(), c.expected.height(), 1e-9);
        EXPECT_EQ(rect.left(), 0);
        EXPECT_EQ(rect.width(), c.bounds.width());
    }
}

} // namespace

/*
 * Drives the real root view through the library tab, from seeding liked wallpapers and a playlist
 * with the fixture to creating a second playlist through the name sheet and the wallpaper picker
 * sheet. After each step it waits for the UI, then checks the grids, the playlist store, the
 * recorded signals and the rendered pill colours in a screenshot. The fixture's flag members reset
 * process-wide shared state and run in declaration order before `root` is built, so the root view
 * starts with no loader, no onboarding sheet and nothing presented.
 */
#include "app/AppRootView.h"
#include "app/ShellDefaults.h"
#include "foundation/UserDefaults.h"
#include "screens/library/CreatePlaylistCardView.h"
#include "screens/library/CreatePlaylistPickerThumbnail.h"
#include "screens/library/CreatePlaylistSheet.h"
#include "screens/library/CreatePlaylistWallpaperPickerSheet.h"
#include "screens/library/LibraryScreensFixture.h"
#include "screens/library/PlaylistCardView.h"
#include "state/HomePageService.h"
#include "state/OnboardingSheetState.h"
#include "support/Eventually.h"
#include "support/TaskWait.h"
#include "ui/LoopingVideo.h"
#include "ui/NavigationTabLabel.h"
#include "ui/PosterCardView.h"
#include "ui/Screenshot.h"
#include "ui/Theme.h"
#include "ui/TopNavigationBar.h"

#include <QLineEdit>

namespace {

// The library tab of the real root view, over the real stores and apply pipeline.
class LibraryTabEndToEndTest : public LibraryScreensFixture {
protected:
    LibraryTabEndToEndTest()
    {
        // The theme palette is set so the screenshot's capsule colours are the themed ones the
        // lightness checks measure.
        root.setPalette(Theme::palette());
        root.resize(1280, 860);
    }
    // The loader flag lives in a process-wide singleton, so it is cleared again for any later
    // test.
    ~LibraryTabEndToEndTest() override { HomePageService::shared().setShowingLoader(false); }

    // `findChild` returns null if the tab page holds no `LikedView` yet, which the test asserts
    // against.
    LikedView* libraryPage() const { return root.tabPage(AppTab::Library)->findChild<LikedView*>(); }

    // What the user sees once the tab has come to rest: the pill on Library alone, each playlist
    // card's picture, the create card's front video.
    bool settled(const LikedView& page, const QList<QUuid>& playlists) const
    {
        const TopNavigationBar* bar = root.tabBar();
        // The Library capsule must match the opacity `NavigationTabLabel` computes for (1, 0), and
        // the Home capsule must be fully hidden.
        const bool pill = bar->capsuleOpacity(AppTab::Library) == NavigationTabLabel::capsuleOpacity(1, 0)
            && bar->capsuleOpacity(AppTab::Home) == 0;
        // `all_of` over an empty list is true, so with no playlists only the pill and the create
        // card decide the result.
        const bool pictures = std::all_of(playlists.begin(), playlists.end(), [&](const QUuid& id) {
            // A missing cell, or a cell that is not a `PlaylistCardView`, casts to null and fails
            // the check.
            const auto* card = qobject_cast<PlaylistCardView*>(page.playlistGrid()->cellForKey(id));
            return card && card->hasPreviewPicture();
        });
        CreatePlaylistCardView* create = page.createCard();
        return pill && pictures && create->layerVideo(create->cycle().visibleLayer())->isReady();
    }
    // The lightness of the screenshot at the left end of a tab's capsule.
    int capsuleLightness(const QImage& shot, AppTab tab) const
    {
        const QRectF label = root.tabBar()->tabRect(tab);
        // The sample point is 6 px inside the tab rect's left edge at its vertical centre, mapped
        // into root coordinates to match the screenshot.
        const QPoint at = root.tabBar()->mapTo(&root, QPointF(label.left() + 6, label.center().y()).toPoint());
        // The screenshot is in device pixels, so the point is scaled; at ratio 2, (100, 20)
        // becomes (200, 40).
        return shot.pixelColor(at * shot.devicePixelRatio()).lightness();
    }

    // Each comma expression performs its side effect and yields true, so it can run as a member
    // initializer.
    bool loaderOff = (HomePageService::shared().setShowingLoader(false), true);
    // A returning user: the onboarding sheet stays away.
    bool onboarded = (UserDefaults::standard().setBool(ShellDefaults::onboardingSheetCompleted, true), true);
    // The sheet's state is shared by the process: a root view of an earlier test may have left it
    // presented.
    bool notPresented = (OnboardingSheetState::shared().setPresented(false), true);
    // Declared last so that it is constructed only after the shared state above has been reset.
    AppRootView root;
};

TEST_F(LibraryTabEndToEndTest, TheTabShowsLikedWallpapersAndPlaylistsAndAPlaylistMadeThroughTheSheet)
{
    like(1718000000137, QStringLiteral("Misty Pine Valley"));
    like(1718000000211, QStringLiteral("Coral Reef"));
    const WallpaperPlaylist existing = makePlaylist(QStringLiteral("Forests"), {1718000000137});
    // As at launch, the store learns the asset host, which the playlist cards' posters come from.
    waitForTask(store_.initializeIfNeeded());
    root.show();
    TopNavigationBar* bar = root.tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(AppTab::Library).center().toPoint());
    ASSERT_EQ(root.selectedTab(), AppTab::Library);
    LikedView* page = libraryPage();
    ASSERT_TRUE(page);
    ASSERT_EVENTUALLY(page->isVisible(), kHungMs);
    EXPECT_EQ(page->savedGrid()->keys().size(), 2);
    // The first saved cell may be a placeholder at first, so the test waits until it is a poster
    // card.
    ASSERT_EVENTUALLY(qobject_cast<PosterCardView*>(page->savedGrid()->cellForKey(page->savedGrid()->keys().first())), kHungMs);
    EXPECT_TRUE(page->playlistGrid()->cellForKey(existing.id));

    QTest::mouseClick(page->createCard(), Qt::LeftButton, {}, page->createCard()->rect().center());
    ASSERT_EVENTUALLY(qobject_cast<CreatePlaylistSheet*>(root.sheetHost()->sheet()), kHungMs);
    auto* create = qobject_cast<CreatePlaylistSheet*>(root.sheetHost()->sheet());
    QTest::keyClicks(create->nameField(), QStringLiteral("Reefs"));
    // Return submits the name, which replaces the sheet with the wallpaper picker.
    QTest::keyClick(create->nameField(), Qt::Key_Return);
    ASSERT_EVENTUALLY(qobject_cast<CreatePlaylistWallpaperPickerSheet*>(root.sheetHost()->sheet()), kHungMs);
    auto* picker = qobject_cast<CreatePlaylistWallpaperPickerSheet*>(root.sheetHost()->sheet());
    ASSERT_EVENTUALLY(picker->thumbnailOf(1718000000211), kHungMs);
    QTest::mouseClick(picker->thumbnailOf(1718000000211), Qt::LeftButton);
    saveScreenshot(root, QStringLiteral("library-tab-picker"));
    // Return on the picker confirms the one selected thumbnail and closes the sheets.
    QTest::keyClick(picker, Qt::Key_Return);

    ASSERT_EVENTUALLY(root.sheetHost()->depth() == 0, kHungMs);
    ASSERT_EQ(playlists_.playlists().size(), 2);
    // The new playlist is listed first, ahead of the existing one.
    const WallpaperPlaylist created = playlists_.playlists().first();
    EXPECT_EQ(created.name, QStringLiteral("Reefs"));
    EXPECT_EQ(created.wallpaperKeys, QList<qint64>{1718000000211});
    // Only the creation emits a signal, because the existing playlist is left untouched.
    EXPECT_EQ(signals_, QStringList{QStringLiteral("Playlist.created")});
    ASSERT_EVENTUALLY(page->playlistGrid()->cellForKey(created.id), kHungMs);
    EXPECT_EQ(playlists_.playlist(existing.id)->name, QStringLiteral("Forests"));
    ASSERT_EVENTUALLY(settled(*page, {created.id, existing.id}), kHungMs);
    const QImage shot = saveScreenshot(root, QStringLiteral("library-tab"));
    // A lit Library capsule reads above 200, while Home's unlit spot stays below 100.
    EXPECT_GT(capsuleLightness(shot, AppTab::Library), 200);
    EXPECT_LT(capsuleLightness(shot, AppTab::Home), 100);
}

} // namespace

/*
 * Opens each overlay the way a user reaches it (popovers, sheets, the quit question and the upload
 * form) and passes it to expectInReachAtEverySize with the height it reserves at the top.
 * fillLibrary seeds liked wallpapers and eight playlists from the home hero slides, so library
 * cards exist to click. The helpers poll up to kHungMs for the interface to settle and record a
 * failed expectation on timeout rather than aborting. sheet presents only when its sheet type is
 * not already up, so later size passes reuse the shown one.
 */
#include "OverlaysFixture.h"

#include "screens/browse/HeroSlideView.h"
#include "screens/browse/HomeHeroCarousel.h"
#include "screens/browse/HomeView.h"
#include "screens/browse/LikedView.h"
#include "screens/detail/FootBarApplyControl.h"
#include "screens/detail/FootBarIconButton.h"
#include "screens/detail/FullScreenFootBar.h"
#include "screens/detail/FullScreenView.h"
#include "screens/detail/MonitorPickerPopoverContent.h"
#include "screens/detail/PlaylistAddPopoverContent.h"
#include "screens/own/CommunityUploadForm.h"
#include "screens/library/AddWallpapersToPlaylistSheet.h"
#include "screens/library/CreatePlaylistCardView.h"
#include "screens/library/CreatePlaylistSheet.h"
#include "screens/library/PlaylistCardPopoverView.h"
#include "screens/library/PlaylistCardView.h"
#include "screens/sheets/ReportWallpaperSheet.h"
#include "ui/AlertSheet.h"
#include "ui/BrowseContext.h"
#include "ui/HeaderRow.h"
#include "ui/LazyGridView.h"
#include "ui/NavigationHost.h"
#include "ui/SheetHost.h"

#include "support/Eventually.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

void OverlaysFixture::TearDown()
{
    // The quit question goes before the base teardown runs, because it was created with root_ as
    // its first argument.
    question_.reset();
    PagesFixture::TearDown();
}

void OverlaysFixture::fillLibrary()
{
    // Every hero slide becomes a liked wallpaper, and its key is collected for the playlists
    // below.
    const HomeHeroCarousel* hero = root_->tabPage(AppTab::Home)->findChild<HomeView*>()->hero();
    QList<qint64> keys;
    for (int i = 0; i < hero->count(); ++i) {
        const WallpaperModel wallpaper = hero->slide(i)->wallpaper();
        liked_.addWallpaper(wallpaper, true);
        // Dereferences the optional key, so each hero slide must carry one.
        keys.append(*wallpaper.key);
    }
    // Eight playlists, each holding every hero key, are enough cards to make the library grid need
    // scrolling.
    for (const char* name : {"Forests", "Night Drives", "Oceans", "Cities", "Rain", "Snow", "Space", "Deserts"})
        playlists_.setWallpaperKeys(keys, playlists_.createPlaylist(QString::fromLatin1(name), 300).id);
}

WallpaperModel OverlaysFixture::heroWallpaper() const
{
    return root_->tabPage(AppTab::Home)->findChild<HomeView*>()->hero()->slide(0)->wallpaper();
}

FullScreenView* OverlaysFixture::fullScreen(const WallpaperModel& wallpaper)
{
    root_->context()->setSelectedWallpaper(wallpaper);
    FullScreenView* view = nullptr;
    // The assignment inside the predicate keeps the page found; on timeout view stays null and the
    // expectation fails.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (view = qobject_cast<FullScreenView*>(root_->navigationHost()->currentPage())); }, kHungMs));
    return view;
}

template <typename Card>
Card* OverlaysFixture::playlistCard(const std::function<Card*(const LikedView&)>& find)
{
    tab(AppTab::Library);
    const LikedView* page = root_->tabPage(AppTab::Library)->findChild<LikedView*>();
    Card* card = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // On each poll, every enclosing scroll area is scrolled so the playlist grid's top is in
        // view before find runs again.
        for (QWidget* above = page->playlistGrid()->parentWidget(); above; above = above->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(above))
                area->verticalScrollBar()->setValue(page->playlistGrid()->mapTo(area->widget(), QPoint()).y());
        return (card = find(*page));
    }, kHungMs)) << "no card";
    return card;
}

PlaylistCardView* OverlaysFixture::firstPlaylistCard()
{
    // Picks whichever PlaylistCardView findChild reaches first in the grid.
    return playlistCard<PlaylistCardView>([](const LikedView& page) { return page.playlistGrid()->findChild<PlaylistCardView*>(); });
}

FullScreenView* OverlaysFixture::heroFullScreen()
{
    auto* shown = qobject_cast<FullScreenView*>(root_->navigationHost()->currentPage());
    // Reuses a full-screen page that is already shown instead of navigating to the hero wallpaper
    // again.
    return shown ? shown : fullScreen(heroWallpaper());
}

template <typename Sheet>
PagesFixture::ShownPage OverlaysFixture::sheet(const std::function<void()>& present)
{
    // Presents only when this sheet type is absent, so one shown sheet serves every size pass.
    if (!qobject_cast<Sheet*>(root_->sheetHost()->sheet()))
        present();
    Sheet* shown = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (shown = qobject_cast<Sheet*>(root_->sheetHost()->sheet())); }, kHungMs));
    // Sheets sit below the header row, so its reserved height is reported as the covered top.
    return {shown, HeaderRow::kReservedHeight};
}

// Clicks at the widget's centre with no modifiers.
void OverlaysFixture::click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

QWidget* OverlaysFixture::openPopover(const QString& name)
{
    // Closes any open popup first, because the click below would otherwise land on it rather than
    // on the intended control.
    if (QWidget* shown = QApplication::activePopupWidget())
        shown->close();
    QWidget* content = nullptr;
    if (name == u"set-wallpaper") {
        FootBarApplyControl* apply = heroFullScreen()->footBar()->applyControl();
        click(apply);
        content = apply->picker();
    } else if (name == u"add-to-playlist") {
        FullScreenFootBar* bar = heroFullScreen()->footBar();
        click(bar->playlistButton());
        content = bar->playlistPopover();
    } else if (name == u"playlist-menu") {
        PlaylistCardView* card = firstPlaylistCard();
        card->openPopover();
        content = card->popoverView();
    } else {
        ADD_FAILURE() << "no popover " << name.toStdString();
    }
    // Returns the popover's top-level window, not its content; an unknown name gives null after
    // the failure is recorded.
    return content ? content->window() : nullptr;
}

void OverlaysFixture::expectOverlayInReach(const QString& overlay)
{
    if (kPopoverNames.contains(overlay)) {
        // Popovers reserve no top height.
        expectInReachAtEverySize(overlay, [&]() -> ShownPage { return {openPopover(overlay), 0}; });
    } else if (overlay == u"new-playlist") {
        expectInReachAtEverySize(overlay, [&] {
            return sheet<CreatePlaylistSheet>([&] {
                click(playlistCard<CreatePlaylistCardView>([](const LikedView& page) { return page.createCard(); }));
            });
        });
    } else if (overlay == u"playlist-wallpapers") {
        expectInReachAtEverySize(overlay, [&] {
            // As the user asks for it: "Add wallpapers" in the card's popover.
            return sheet<AddWallpapersToPlaylistSheet>([&] {
                PlaylistCardView* card = firstPlaylistCard();
                card->openPopover();
                click(card->popoverView()->addWallpapersButton());
            });
        });
    } else if (overlay == u"delete-alert") {
        expectInReachAtEverySize(overlay, [&] {
            // As the user asks for it: "Delete" in the card's popover.
            return sheet<AlertSheet>([&] {
                PlaylistCardView* card = firstPlaylistCard();
                card->openPopover();
                click(card->popoverView()->deleteButton());
            });
        });
    } else if (overlay == u"report") {
        // As the user asks for it: the flag on the full-screen page.
        FullScreenView* view = fullScreen(heroWallpaper());
        expectInReachAtEverySize(overlay, [&] { return sheet<ReportWallpaperSheet>([&] { click(view->reportButton()); }); });
    } else if (overlay == u"quit-question") {
        // A quit while the disk refuses changes: the question over the main window, asked anew at
        // each size as a quit asks it.
        expectInReachAtEverySize(overlay, [&]() -> ShownPage {
            // A fresh question each pass; assigning replaces and destroys the previous one.
            question_ = std::make_unique<UnsavedChangesQuestion>(root_.get(), QStringLiteral("the disk is full"), 5);
            question_->open();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(question_.get(), kExposeMs));
            return {question_.get(), 0};
        });
    } else if (overlay == u"upload-form") {
        // A video the user chose for the community, as the Upload tab hands it over.
        ASSERT_TRUE(chosen_.isValid());
        WallpaperModel candidate = heroWallpaper();
        const QString video = chosen_.filePath(QStringLiteral("Night Drive.mp4"));
        const QDir media(TestPaths::sampleMediaFolder() + QLatin1Char('/') + QString::number(*candidate.key));
        // Copies the first master-*.mp4 from the sample folder named by the hero's key; if none
        // matches, value(0) yields an empty path, the copy fails and the assertion stops the test.
        ASSERT_TRUE(QFile::copy(media.filePath(media.entryList({QStringLiteral("master-*.mp4")}).value(0)), video));
        // Without its key and with a local master file, the hero wallpaper stands in for a video
        // the user chose.
        candidate.key.reset();
        candidate.category = QStringLiteral("Custom");
        candidate.title = QStringLiteral("Night Drive");
        candidate.masterUrl = QUrl::fromLocalFile(video);
        FullScreenView* view = fullScreen(candidate);
        // The full-screen page must offer an upload form for this candidate, or the size passes
        // would check nothing.
        ASSERT_NE(view->uploadForm(), nullptr);
        expectInReachAtEverySize(overlay, [&]() -> ShownPage { return {view->uploadForm(), 0}; });
    } else {
        // Any other overlay name is recorded as a failure.
        ADD_FAILURE() << "no overlay " << overlay.toStdString();
    }
}

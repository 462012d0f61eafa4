#pragma once

#include "PagesFixture.h"

#include "backend/WallpaperCounterService.h"
#include "foundation/Clock.h"
#include "foundation/Shared.h"
#include "library/LikedWallpapersService.h"
#include "library/WallpaperPlaylistService.h"
#include "menubar/UnsavedChangesQuestion.h"
#include "model/WallpaperModel.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class FullScreenView;
class LikedView;
class PlaylistCardView;

// What opens over the pages as a user opens it, judged as the pages are, by the names the cases
// and pictures use: the popovers of the full-screen page (the displays and lock screen to set a
// wallpaper on, the playlists to add it to) and of a playlist's card, the playlist sheets (a new
// one, a playlist's wallpapers), the alert that asks before a playlist is deleted, the report
// sheet, the upload form over a chosen video, and the question a quit asks about changes not saved.
inline constexpr const char* kOverlayNames[] = {"set-wallpaper", "add-to-playlist", "playlist-menu", "new-playlist",
    "playlist-wallpapers", "delete-alert", "report", "upload-form", "quit-question"};

// Those of them that are popovers: windows of their own over the window.
inline const QStringList kPopoverNames{QStringLiteral("set-wallpaper"), QStringLiteral("add-to-playlist"), QStringLiteral("playlist-menu")};

// The pages' fixture over a library someone fills: the hero's wallpapers liked, and the
// playlists of someone who keeps many (more than a short window holds in a list).
class OverlaysFixture : public PagesFixture {
protected:
    // The quit's question goes before the window it belongs to.
    void TearDown() override;

    void fillLibrary();
    // Every control of `overlay` in reach at each of its sizes, opened anew where a size closed it.
    void expectOverlayInReach(const QString& overlay);

    WallpaperModel heroWallpaper() const;
    // The full-screen page of `wallpaper`, opened as a card opens it.
    FullScreenView* fullScreen(const WallpaperModel& wallpaper);
    // The full-screen page shown, or the hero's first wallpaper's opened.
    FullScreenView* heroFullScreen();
    // The popover `name` of kPopoverNames opened as the user opens it, one left open from before
    // closed first: its window.
    QWidget* openPopover(const QString& name);
    // The card `find` finds in the library's playlist grid, the grid's top brought into the
    // page's view so it makes its first cards.
    template <typename Card>
    Card* playlistCard(const std::function<Card*(const LikedView&)>& find);
    PlaylistCardView* firstPlaylistCard();
    // The sheet of type `Sheet` on top, presented by `present` unless it is up already.
    template <typename Sheet>
    ShownPage sheet(const std::function<void()>& present);

    static void click(QWidget* widget);

    WallpaperPlaylistService playlists_{defaults_, Clock::system()};
    Shared<WallpaperPlaylistService>::Override playlistsOverride_{playlists_};
    WallpaperCounterService counter_{session_.api()};
    LikedWallpapersService liked_{defaults_, playlists_, counter_};
    Shared<LikedWallpapersService>::Override likedOverride_{liked_};
    QTemporaryDir chosen_;
    std::unique_ptr<UnsavedChangesQuestion> question_;
};

#pragma once

#include "app/AppRootView.h"
#include "backend/APIService.h"
#include "foundation/Clock.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"
#include "state/AppStore.h"
#include "state/Delays.h"
#include "state/ExplorePageService.h"
#include "state/ExploreWallpapersService.h"
#include "state/HomePageService.h"

#include "RootViewServices.h"

#include "support/CatalogueSession.h"
#include "support/FakeDesktopNotifications.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>

// Every size the window takes down to the least it asks for: tiles beside other windows, 30 %
// of a laptop's width, a small float, at a short height too.
inline const QList<int> kPageWidths{298, 320, 360, 409, 480};
inline const QList<int> kPageHeights{240, 300, 400};
// Narrower than the window asks, as a tiling compositor may make it (a third of a 640-wide
// output): the tab pages and the sheets still lay out to the width, nothing cut.
inline const QList<int> kTileWidths{209, 240};
// What narrows to a tile besides the tab pages: the sheets, the popovers, the upload form and the
// banner.
inline const QStringList kNarrowedToATile{QStringLiteral("welcome"), QStringLiteral("new-playlist"), QStringLiteral("playlist-wallpapers"),
    QStringLiteral("add-to-playlist"), QStringLiteral("wallpaper-picker"), QStringLiteral("banner"), QStringLiteral("set-wallpaper"),
    QStringLiteral("playlist-menu"), QStringLiteral("upload-form"), QStringLiteral("report"),
    QStringLiteral("delete-alert")};
// The pages of the window, by the names the cases and pictures use, the sheets presented on their
// own and the loss banner over Settings among them.
inline constexpr const char* kPageNames[] = {"home", "explore", "library", "upload", "settings", "fullscreen", "search", "welcome",
    "wallpaper-picker", "banner"};

// A page's name as a case's name: a dash is not allowed there.
inline std::string pageCaseName(const ::testing::TestParamInfo<const char*>& page)
{
    std::string name(page.param);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// The real root view over the sample catalogue, Home loaded, for a user who has seen the welcome;
// its pages judged at each size the window is given. How the window gets a size and how what it
// shows is judged are the fixture's to change: on a real window system the server gives the size
// and has the picture.
class PagesFixture : public ::testing::Test, protected RootViewServices {
protected:
    // Toasts held up: one that shows lies over every page and is a page control of none.
    PagesFixture() { keepToastsUp_ = true; }

    // A page shown: its widget, and the strip at its top another widget covers.
    using ShownPage = std::pair<QWidget*, int>;

    void SetUp() override;
    void TearDown() override;

    void open();

    // The sizes of the table, and the least the window asks for.
    QList<QSize> allSizes() const;
    // The sizes `page` is judged at: the table's and the least; a tab page's, a sheet's and the
    // banner's at the tiles' widths too.
    virtual QList<QSize> sizes(const QString& page) const;
    // Gives the window `size` as the user's window system would, and answers once it has it.
    virtual void giveSize(QSize size);
    // Once what the window lays out has settled: a round of the posted layout requests moves
    // nothing in it (a page made or resized just now lays out in a few rounds: a wrapping row
    // asks again for its height, a bar that came narrows the page), and a hero that shows rests
    // with its slide over the whole of it. False, a failure told, when it never settles.
    bool layoutSettles();
    // What the window shows of the page laid out at its size, kept as a picture `name`.
    virtual void judgeShown(const QString& name);

    // The window as the user sees it, with a popover or a dialog (a window of its own) where it
    // lies over it.
    void saveWithWindowOver(QWidget& over, const QString& name) const;
    // A popover opens inside the window it belongs to, whole: nothing of it hangs past an edge. A
    // dialog, which the window manager may place past the window, lies whole on the screen.
    void expectPlaced(const QWidget& over) const;

    // Every control of the page `show` opens in reach at each of the page's sizes; pictures of each.
    void expectInReachAtEverySize(const QString& pageName, const std::function<ShownPage()>& show);
    // The same for one of kPageNames, brought up as the user brings it up.
    void expectPageInReach(const QString& page);

    // The header's controls, tested on their own, and those of the hero's slides not shown.
    bool isLeftOut(const QWidget* control) const;
    ShownPage tab(AppTab tab);

    // Where the pictures' names start.
    QString picturePrefix_ = QStringLiteral("pages");

    bool loaderOff_ = (HomePageService::shared().setShowingLoader(false), HomePageService::shared().setHasShownReadyMessage(false), true);
    CatalogueSession session_;
    Shared<APIService>::Override api_{session_.api()};
    HomePageService home_{session_.api()};
    AppStore store_{session_.api(), home_, Delays::real()};
    Shared<HomePageService>::Override homeOverride_{home_};
    Shared<AppStore>::Override storeOverride_{store_};
    // Explore and Upload read the catalogue's explore page through it: one of this case's own,
    // not a shared one an earlier case made over a catalogue gone since.
    ExplorePageService explore_{session_.api()};
    Shared<ExplorePageService>::Override exploreOverride_{explore_};
    ExploreWallpapersService lists_{session_.api(), Clock::system()};
    Shared<ExploreWallpapersService>::Override listsOverride_{lists_};
    FakeDesktopNotifications desktop_;
    std::unique_ptr<AppRootView> root_;
    std::unique_ptr<UserDefaults> lossStore_;
};

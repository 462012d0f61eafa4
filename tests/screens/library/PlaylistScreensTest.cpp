/*
 * Drives the library page's playlist screens through LibraryScreensFixture. The create card opens
 * a name-and-interval sheet, which leads to a wallpaper picker sheet, and confirming the picker
 * stores a playlist and shows its card. Each test seeds own and liked wallpapers, or builds
 * playlists directly with makePlaylist, then shows the page and acts through clicks, keys, emitted
 * signals or direct calls. Sheets, popovers and the rotation answer asynchronously, so results are
 * awaited with ASSERT_EVENTUALLY or waitUntil. Checks read the fixture's sheet stack, popup,
 * playlist store, rotation and its timer, and the recorded signals_ list. One test reruns itself
 * as a child process on a virtual X server so that xdotool can drive a real pointer.
 */
#include "LibraryScreensFixture.h"
#include "screens/library/AddWallpapersToPlaylistSheet.h"
#include "screens/library/CreatePlaylistCardView.h"
#include "screens/library/CreatePlaylistPickerThumbnail.h"
#include "screens/library/CreatePlaylistSheet.h"
#include "screens/library/CreatePlaylistWallpaperPickerSheet.h"
#include "screens/library/PlaylistCardPopoverView.h"
#include "support/Eventually.h"
#include "support/ReviewPicture.h"
#include "support/XvfbServer.h"
#include "ui/FormControls.h"
#include "ui/LoopingVideo.h"
#include "ui/Pointer.h"
#include "ui/PopoverHost.h"
#include "ui/Screenshot.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

namespace {

// kOwnKey + 1 serves as a second own key in the rotation tests, so no other key here may equal it.
constexpr qint64 kOwnKey = 1718000000301;
constexpr qint64 kLikedKey = 1718000000137;
constexpr qint64 kOtherLikedKey = 1718000000211; // the two keys the sample catalogue serves
// Set only in the child process that the X server test starts through rerunCurrentTestOn; its
// presence tells that test it already runs on Xvfb.
constexpr char kX11ChildVariable[] = "QUORVELLE_PLAYLIST_TIP_X11_CHILD";

using PlaylistScreensTest = LibraryScreensFixture;

// Types text as the keyboard would, emoji included.
void type(QWidget* field, const QString& text)
{
    // One press carries the whole string as its text under Qt::Key_unknown, so the field gets
    // every character, surrogate pairs included, in a single event; no release is sent.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
}

// Shared by the create picker and the add sheet through their common base. ASSERT_TRUE here
// returns only from this helper, not from the calling test, and it streams the missing key into
// the failure message.
void tickThumbnail(PlaylistPickerSheet& sheet, qint64 key)
{
    CreatePlaylistPickerThumbnail* thumbnail = sheet.thumbnailOf(key);
    ASSERT_TRUE(thumbnail) << key;
    QTest::mouseClick(thumbnail, Qt::LeftButton, {}, thumbnail->rect().center());
}

TEST_F(PlaylistScreensTest, ACreatedPlaylistHoldsTheTickedOwnAndLikedWallpapersAndShowsItsCard)
{
    like(kLikedKey);
    like(kOtherLikedKey, QStringLiteral("Coral Reef"));
    own(kOwnKey);
    LikedView& page = showPage();
    // The window must be active for the sheet's name field to own keyboard focus, which the
    // focusWidget check below relies on.
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));

    // The create card asks for the popup; the page answers with the sheet.
    click(page.createCard());
    ASSERT_EVENTUALLY(topSheet<CreatePlaylistSheet>(), kHungMs);
    auto* create = topSheet<CreatePlaylistSheet>();
    // Create stays disabled while the name is empty.
    EXPECT_FALSE(create->createButton()->isEnabled());
    // Typing goes to the name at once, without a click into it. A third word is cut as soon as
    // it begins; the space before it stays, so nothing glues on.
    ASSERT_EQ(QApplication::focusWidget(), create->nameField());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Sunset beach dunes"));
    EXPECT_EQ(create->nameField()->text(), QStringLiteral("Sunset beach "));
    // Index 3 is the option later stored as 3600 seconds, as checked on the stored playlist.
    create->intervalPicker()->setCurrentIndex(3);
    saveScreenshot(window_, QStringLiteral("library-create-playlist-sheet"));
    // Return in the name field moves on to the wallpaper picker instead of closing the flow.
    QTest::keyClick(create->nameField(), Qt::Key_Return);

    ASSERT_EVENTUALLY(topSheet<CreatePlaylistWallpaperPickerSheet>(), kHungMs);
    auto* picker = topSheet<CreatePlaylistWallpaperPickerSheet>();
    // One own and two liked wallpapers are offered, with the own one first before any ticking.
    EXPECT_EQ(picker->offered().size(), 3);
    EXPECT_EQ(picker->offered().first().key, kOwnKey);
    // Nothing is ticked yet, so the confirm button is not visible.
    EXPECT_FALSE(picker->confirmButton()->isVisible());
    tickThumbnail(*picker, kOwnKey);
    tickThumbnail(*picker, kOtherLikedKey);
    // Ticked wallpapers lead.
    EXPECT_EQ(picker->offered().at(0).key, kOwnKey);
    EXPECT_EQ(picker->offered().at(1).key, kOtherLikedKey);
    EXPECT_EQ(picker->countLabel()->text(), QStringLiteral("2 selected"));
    ASSERT_TRUE(picker->thumbnailOf(kOwnKey)->videoUrl().isLocalFile());
    // The own video's first frame is decoded asynchronously, so the name check waits for the
    // picture.
    ASSERT_EVENTUALLY(picker->thumbnailOf(kOwnKey)->hasPicture(), kHungMs);
    // The own video's frame carries its name; the liked wallpapers' posters stay clear.
    EXPECT_TRUE(picker->thumbnailOf(kOwnKey)->showsName());
    EXPECT_FALSE(picker->thumbnailOf(kOtherLikedKey)->showsName());
    saveScreenshot(window_, QStringLiteral("library-wallpaper-picker-sheet"));
    click(picker->confirmButton());

    // Both the sheet stack and the popup must be gone before the store is read.
    ASSERT_EVENTUALLY(sheets_.depth() == 0 && !popup_.isPresented(), kHungMs);
    ASSERT_EQ(playlists_.playlists().size(), 1);
    const WallpaperPlaylist stored = playlists_.playlists().first();
    // The name field held "Sunset beach " with its trailing space; the stored name is trimmed.
    EXPECT_EQ(stored.name, QStringLiteral("Sunset beach"));
    EXPECT_EQ(stored.autoChangeIntervalSeconds, 3600);
    // Keys are stored in the order they were ticked, which here is also the order offered.
    EXPECT_EQ(stored.wallpaperKeys, (QList<qint64>{kOwnKey, kOtherLikedKey}));
    EXPECT_EQ(signals_, QStringList{QStringLiteral("Playlist.created")});
    ASSERT_EVENTUALLY(cardOf(stored.id), kHungMs);
    // Its first wallpaper is an own video: the card shows its first frame.
    EXPECT_EQ(cardOf(stored.id)->preview(), PlaylistCardView::Preview::Video);
}

// A frame of an own video does not say which video it is: its name is painted over the frame's
// foot, at full strength whether ticked or not.
TEST_F(PlaylistScreensTest, AnOwnVideosThumbnailCarriesItsName)
{
    // The renamed copy shares the same video, so both thumbnails decode the same frame and only
    // the painted name can differ.
    const WallpaperModel mine = own(kOwnKey);
    WallpaperModel renamed = mine;
    renamed.title = QStringLiteral("Quite Another \x1b[1mName\x1b[0m");
    for (const bool ticked : {true, false}) {
        SCOPED_TRACE(ticked);
        CreatePlaylistPickerThumbnail one(mine, ticked, std::nullopt, &window_);
        CreatePlaylistPickerThumbnail other(renamed, ticked, std::nullopt, &window_);
        for (CreatePlaylistPickerThumbnail* thumbnail : {&one, &other}) {
            // Both thumbnails get the same size so their grabs can be compared row for row.
            thumbnail->resize(192, 120);
            thumbnail->show();
        }
        ASSERT_EVENTUALLY(one.hasPicture() && other.hasPicture(), kHungMs);
        const QImage first = one.grab().toImage();
        const QImage second = other.grab().toImage();
        // With a height of 120, rows 0 to 89 must match and the bottom 30 rows, where the name is
        // painted, must differ.
        const int foot = first.height() - 30;
        EXPECT_EQ(first.copy(0, 0, first.width(), foot), second.copy(0, 0, second.width(), foot)) << "the same frame";
        EXPECT_NE(first.copy(0, foot, first.width(), 30), second.copy(0, foot, second.width(), 30)) << "each its own name";
        // The escape sequences in the title are dropped from the tooltip text.
        EXPECT_EQ(other.toolTip(), QStringLiteral("Quite Another Name")) << "no escape sequence shows";
    }
}

// Two rounds: first leaving through the picker and back, then pressing Escape in the name field;
// neither may store a playlist or record a signal.
TEST_F(PlaylistScreensTest, CancelOrEscapeCreateNothingAndTheNextSheetStartsEmpty)
{
    like(kLikedKey);
    showPage();
    for (const bool escape : {false, true}) {
        // Showing the popup directly presents the create sheet without a click on the card.
        popup_.show();
        ASSERT_EVENTUALLY(topSheet<CreatePlaylistSheet>(), kHungMs);
        auto* create = topSheet<CreatePlaylistSheet>();
        EXPECT_TRUE(create->nameField()->text().isEmpty());
        // The previous round typed "Abandoned" and picked index 5, so a fresh name and the "5
        // minutes" default prove the sheet was not reused with old state.
        EXPECT_EQ(create->intervalPicker()->currentText(), QStringLiteral("5 minutes"));
        QTest::keyClicks(create->nameField(), QStringLiteral("Abandoned"));
        create->intervalPicker()->setCurrentIndex(5);
        if (escape) {
            QTest::keyClick(create->nameField(), Qt::Key_Escape);
        } else {
            create->showWallpaperPicker();
            ASSERT_EVENTUALLY(topSheet<CreatePlaylistWallpaperPickerSheet>(), kHungMs);
            QTest::keyClick(topSheet<CreatePlaylistWallpaperPickerSheet>(), Qt::Key_Escape);
            // Escape on the picker pops back to the same create sheet instance; a second Escape
            // then dismisses the whole flow.
            ASSERT_EVENTUALLY(topSheet<CreatePlaylistSheet>() == create, kHungMs);
            QTest::keyClick(create, Qt::Key_Escape);
        }
        ASSERT_EVENTUALLY(sheets_.depth() == 0 && !popup_.isPresented(), kHungMs);
    }
    EXPECT_TRUE(playlists_.playlists().isEmpty());
    EXPECT_TRUE(signals_.isEmpty());
}

// Buttons that wear style sheets get no spacing from the style: the header lays its own gap.
TEST_F(PlaylistScreensTest, TheCreateSheetsCancelAndCreateStandApart)
{
    showPage();
    popup_.show();
    ASSERT_EVENTUALLY(topSheet<CreatePlaylistSheet>(), kHungMs);
    auto* create = topSheet<CreatePlaylistSheet>();
    QTest::keyClicks(create->nameField(), QStringLiteral("Dunes"));
    // Lets pending layout work run after typing, before the button geometries are read.
    QCoreApplication::processEvents();
    QPushButton* cancel = nullptr;
    // Cancel has no accessor, so it is found among the sheet's buttons by its text.
    for (QPushButton* button : create->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Cancel"))
            cancel = button;
    ASSERT_TRUE(cancel);
    const QRect left = cancel->geometry();
    const QRect right = create->createButton()->geometry();
    EXPECT_FALSE(left.intersects(right));
    // QRect::right() is left + width - 1, hence the extra 1: a Cancel spanning x 10 to 89 and a
    // Create starting at 98 leave a gap of 8.
    EXPECT_EQ(right.left() - left.right() - 1, FormControls::kButtonSpacing);
    EXPECT_EQ(left.center().y(), right.center().y());
    saveScreenshot(window_, QStringLiteral("library-create-playlist-buttons"));
}

TEST_F(PlaylistScreensTest, TheCardControlRotatesThePlaylistOnTheDesktopAndStopsIt)
{
    own(kOwnKey);
    own(kOwnKey + 1);
    // Beaches rotates through both own keys; Other holds only the second, so a takeover can be
    // told apart.
    const WallpaperPlaylist beaches = makePlaylist(QStringLiteral("Beaches"), {kOwnKey, kOwnKey + 1});
    const WallpaperPlaylist other = makePlaylist(QStringLiteral("Other"), {kOwnKey + 1});
    showPage();
    PlaylistCardView* card = cardOf(beaches.id);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->preview(), PlaylistCardView::Preview::Video);
    EXPECT_FALSE(card->isControlShown());
    // The control shows only while the pointer is over an idle card.
    hoverOver(*card, true);
    EXPECT_EQ(card->controlSymbol(), QStringLiteral("play.circle.fill"));
    click(card, card->controlRect().center());
    ASSERT_TRUE(waitUntil([&] { return shownKey() == kOwnKey; }));
    settle(rotation_);
    // Once the playlist plays, the control stays shown as a pause symbol after the pointer leaves.
    hoverOver(*card, false);
    EXPECT_TRUE(card->isControlShown());
    EXPECT_EQ(card->controlSymbol(), QStringLiteral("pause.circle.fill"));
    // The rotation goes on from its timer.
    rotationTimer_->fire();
    ASSERT_TRUE(waitUntil([&] { return shownKey() == kOwnKey + 1; }));
    settle(rotation_);

    // Starting another card's playlist takes over; the first card's control goes.
    cardOf(other.id)->toggleRotation();
    settle(rotation_);
    EXPECT_TRUE(rotation_.isPlaylistActive(other.id));
    // The first card's control disappears because its playlist is no longer the active one.
    EXPECT_FALSE(card->isControlShown());
    cardOf(other.id)->toggleRotation();
    // A second toggle on the active card stops the rotation at once, and the desktop then shows no
    // key.
    EXPECT_EQ(rotation_.activePlaylistId(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !shownKey().has_value(); }));
    // Stopping a rotation removes no playlist.
    EXPECT_EQ(playlists_.playlists().size(), 2);
}

// A playlist card's tip never takes the click meant for its play control. With the real pointer
// on an X server, as a user meets it: rested on the card just above and left of the control until
// the tip shows, then moved onto the control and clicked. Qt's own tip stood just below the
// pointer, over the control, and took that click.
TEST_F(PlaylistScreensTest, OnAnXServerTheRealPointerClicksThroughTheTipToTheControl)
{
    if (!qEnvironmentVariableIsSet(kX11ChildVariable)) {
        // Missing tools fail the test rather than skip it.
        if (!XvfbServer::isInstalled() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_FAIL() << "needs Xvfb and xdotool (scripts/setup installs both)";
        const XvfbServer server;
        // The child run gets the server's environment plus the variable above, with a limit of
        // 120000 ms; the parent only reports its result and output.
        const ChildTestRun run = rerunCurrentTestOn(server.environment(), kX11ChildVariable, 120'000);
        EXPECT_TRUE(run.passed()) << run.output.toStdString();
        return;
    }
    // Moves the real pointer to global screen coordinates and optionally clicks button 1; it
    // returns true only when xdotool exits with 0.
    const auto pointer = [](const QPoint& at, bool click) {
        QStringList arguments{QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())};
        if (click)
            arguments << QStringLiteral("click") << QStringLiteral("1");
        return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
    };
    own(kOwnKey);
    const WallpaperPlaylist beaches = makePlaylist(QStringLiteral("Beaches"), {kOwnKey});
    showPage();
    // Tips show in the active window only.
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    PlaylistCardView* card = cardOf(beaches.id);
    ASSERT_TRUE(card);
    // xdotool works in screen coordinates, so the control's centre is mapped to global ones.
    const QPoint control = card->mapToGlobal(card->controlRect().center().toPoint());
    // The pointer rests 12 px left of and 20 px above the control's centre, still on the card,
    // until the tip appears.
    ASSERT_TRUE(pointer(control - QPoint(12, 20), false));
    QWidget* tip = nullptr;
    // The tip is found as a visible top-level widget of type Qt::ToolTip.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowType() == Qt::ToolTip && window->isVisible())
                tip = window;
        return tip != nullptr;
    }, kHungMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tip, kExposeMs));
    QCoreApplication::processEvents();
    keepReviewPicture(QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1280, 900).toImage(),
        QStringLiteral("ui-screenshots"), QStringLiteral("library-playlist-card-tip-x11"));
    // The test passes only if this click reaches the control and the rotation shows the playlist's
    // key.
    ASSERT_TRUE(pointer(control, true));
    ASSERT_TRUE(waitUntil([&] { return shownKey() == kOwnKey; }));
    settle(rotation_);
}

TEST_F(PlaylistScreensTest, ThePopoverRenamesTrimmedKeepsABlankNameAndStoresOnlyAPickedInterval)
{
    like(kLikedKey);
    // The playlist is stored with an interval of 1000 seconds.
    const WallpaperPlaylist playlist = makePlaylist(QStringLiteral("Beaches"), {kLikedKey}, 1000);
    showPage();
    PlaylistCardView* card = cardOf(playlist.id);
    // A click on the card's body, away from the control, opens the popover.
    click(card, card->rect().topLeft() + QPointF(40, 40));
    ASSERT_EVENTUALLY(card->popover()->isVisible(), kHungMs);
    PlaylistCardPopoverView* popover = card->popoverView();
    EXPECT_EQ(popover->intervalPicker()->currentText(), QStringLiteral("15 minutes"));
    saveScreenshot(*card->popover(), QStringLiteral("library-playlist-popover"));

    QLineEdit* name = popover->nameField();
    name->selectAll();
    // Typing over the selection stores the name at once, with its surrounding spaces trimmed.
    type(name, QStringLiteral("  Evening 🌅  "));
    EXPECT_EQ(playlists_.playlist(playlist.id)->name, QStringLiteral("Evening 🌅"));
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    // A name of spaces only trims to nothing, and the stored name stays as it was.
    QTest::keyClicks(name, QStringLiteral("   "));
    EXPECT_EQ(playlists_.playlist(playlist.id)->name, QStringLiteral("Evening 🌅"));
    // The card shows the stored name.
    EXPECT_EQ(card->playlist().name, QStringLiteral("Evening 🌅"));

    // The option shown for 1000 s picked again stores nothing; another stores its seconds.
    Q_EMIT popover->intervalPicker()->activated(1);
    EXPECT_EQ(playlists_.playlist(playlist.id)->autoChangeIntervalSeconds, 1000);
    Q_EMIT popover->intervalPicker()->activated(3);
    EXPECT_EQ(playlists_.playlist(playlist.id)->autoChangeIntervalSeconds, 3600);
    EXPECT_EQ(playlists_.playlist(playlist.id)->wallpaperKeys, (QList<qint64>{kLikedKey}));
}

TEST_F(PlaylistScreensTest, DeletingAsksOnceThePopoverClosedStopsItsRotationAndKeepsTheOthers)
{
    own(kOwnKey);
    const WallpaperPlaylist keep = makePlaylist(QStringLiteral("Keep"), {kOwnKey});
    const WallpaperPlaylist doomed = makePlaylist(QStringLiteral("Doomed"), {kOwnKey});
    showPage();
    // The doomed playlist rotates, so deleting it must also stop the rotation.
    rotation_.startPlaylist(doomed);
    settle(rotation_);
    PlaylistCardView* card = cardOf(doomed.id);

    // The first round answers Cancel and keeps the playlist; the second answers Delete.
    for (const QString& answer : {QStringLiteral("Cancel"), QStringLiteral("Delete")}) {
        card->openPopover();
        ASSERT_EVENTUALLY(card->popover()->isVisible(), kHungMs);
        click(card->popoverView()->deleteButton());
        // The popover closes as soon as Delete is pressed, before the alert is answered.
        EXPECT_FALSE(card->popover()->isVisible());
        ASSERT_TRUE(answerAlert(answer));
    }
    EXPECT_EQ(rotation_.activePlaylistId(), std::nullopt);
    ASSERT_EQ(playlists_.playlists().size(), 1);
    EXPECT_EQ(playlists_.playlists().first().id, keep.id);
    ASSERT_EVENTUALLY(!cardOf(doomed.id), kHungMs);
    EXPECT_TRUE(cardOf(keep.id));
}

TEST_F(PlaylistScreensTest, APlaylistDeletedWhileItsPopoverIsOpenOrItRotatesEndsQuietly)
{
    own(kOwnKey);
    const WallpaperPlaylist playlist = makePlaylist(QStringLiteral("Gone"), {kOwnKey});
    const WallpaperPlaylist other = makePlaylist(QStringLiteral("Stays"), {kOwnKey});
    showPage();
    rotation_.startPlaylist(playlist);
    settle(rotation_);
    PlaylistCardView* card = cardOf(playlist.id);
    card->openPopover();
    ASSERT_EVENTUALLY(card->popover()->isVisible(), kHungMs);
    // The guarded pointer turns null once the popover view is destroyed, which the wait below
    // relies on.
    QPointer<PlaylistCardPopoverView> popover = card->popoverView();

    playlists_.deletePlaylist(playlist.id);
    // Deleting from the store stops the rotation synchronously, with no wait.
    EXPECT_EQ(rotation_.activePlaylistId(), std::nullopt);
    ASSERT_EVENTUALLY(!popover, kHungMs);
    EXPECT_EQ(playlists_.playlists().size(), 1);
    EXPECT_EQ(playlists_.playlist(other.id)->name, QStringLiteral("Stays"));
}

TEST_F(PlaylistScreensTest, AddWallpapersTicksThePlaylistsOwnAddsRemovesAndKeepsKeysItCannotShow)
{
    like(kLikedKey);
    like(kOtherLikedKey, QStringLiteral("Coral Reef"));
    own(kOwnKey);
    // This key is neither own nor liked, so the sheet has no thumbnail for it.
    constexpr qint64 kUnlikedKey = 555;
    const WallpaperPlaylist playlist = makePlaylist(QStringLiteral("Mixed"), {kLikedKey, kUnlikedKey});
    showPage();
    PlaylistCardView* card = cardOf(playlist.id);
    card->openPopover();
    ASSERT_EVENTUALLY(card->popover()->isVisible(), kHungMs);
    click(card->popoverView()->addWallpapersButton());
    ASSERT_EVENTUALLY(topSheet<AddWallpapersToPlaylistSheet>(), kHungMs);
    auto* sheet = topSheet<AddWallpapersToPlaylistSheet>();
    EXPECT_EQ(sheet->offered().first().key, kLikedKey);
    // The count includes both of the playlist's keys, the one with no thumbnail too.
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("2 selected"));
    // Ticking a key the playlist already holds unticks it, removing it on confirm.
    tickThumbnail(*sheet, kLikedKey);
    tickThumbnail(*sheet, kOwnKey);
    ASSERT_EVENTUALLY(sheet->thumbnailOf(kOwnKey)->hasPicture(), kHungMs);
    // Ticking does not move a thumbnail here.
    EXPECT_EQ(sheet->offered().first().key, kLikedKey);
    saveScreenshot(window_, QStringLiteral("library-add-wallpapers-sheet"));
    // A wallpaper added from the full-screen view meanwhile is kept.
    playlists_.addWallpapers({kOtherLikedKey}, playlist.id);
    QTest::keyClick(sheet, Qt::Key_Return);

    ASSERT_EVENTUALLY(sheets_.depth() == 0, kHungMs);
    // The liked key is removed, the unshown key is kept, the own key is added and the outside
    // addition is kept.
    EXPECT_EQ(playlists_.playlist(playlist.id)->wallpaperKeys, (QList<qint64>{kUnlikedKey, kOwnKey, kOtherLikedKey}));
    // Editing a playlist's wallpapers records no signal.
    EXPECT_TRUE(signals_.isEmpty());
    // The card's first wallpaper is not known any more: the gradient stands in.
    ASSERT_EVENTUALLY(cardOf(playlist.id)->preview() == PlaylistCardView::Preview::Placeholder, kHungMs);
}

TEST_F(PlaylistScreensTest, NoOwnOrLikedWallpapersShowTheEmptyStateAndDoneStillKeepsThePlaylist)
{
    const WallpaperPlaylist playlist = makePlaylist(QStringLiteral("Orphans"), {7, 8});
    showPage();
    // Opening the add sheet directly is synchronous, so the sheet is checked without waiting.
    page_->showAddWallpapers(playlist.id);
    auto* sheet = topSheet<AddWallpapersToPlaylistSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isEmptyStateShown());
    saveScreenshot(window_, QStringLiteral("library-add-wallpapers-empty"));
    // Deleted meanwhile: nothing is stored, the sheet closes.
    playlists_.deletePlaylist(playlist.id);
    click(sheet->confirmButton());
    ASSERT_EVENTUALLY(sheets_.depth() == 0, kHungMs);
    EXPECT_TRUE(playlists_.playlists().isEmpty());
}

} // namespace

namespace {

TEST_F(PlaylistScreensTest, TheCreateCardCrossFadesBackAndForthBetweenTwoRealPreviews)
{
    // Two addresses of the same clip: the players load each once and never report again.
    const QString second = temp_.file(QStringLiteral("second.mp4"));
    // The copy gives the card a second address for the same clip.
    ASSERT_TRUE(QFile::copy(clipPath(), second));
    CreatePlaylistCardView card;
    card.resize(484, 274);
    card.setMedia({QUrl::fromLocalFile(clipPath()), QUrl::fromLocalFile(second)}, {});
    card.show();
    // appeared starts the cross-fade cycle.
    card.appeared();
    // The index goes to 1, back to 0, then to 1 again with the visible layer's video ready,
    // proving the cycle alternates both ways.
    ASSERT_EVENTUALLY(card.cycle().currentIndex() == 1, kHungMs);
    ASSERT_EVENTUALLY(card.cycle().currentIndex() == 0, kHungMs);
    ASSERT_EVENTUALLY(card.cycle().currentIndex() == 1 && card.layerVideo(card.cycle().visibleLayer())->isReady(), kHungMs);
    // Both play all along, the hidden one too, so each comes back in motion.
    for (int layer = 0; layer < 2; ++layer)
        EXPECT_TRUE(card.layerVideo(layer)->isRunning()) << layer;
    saveScreenshot(card, QStringLiteral("library-create-card-playing"));
    // disappeared stops the cycle and both layers' videos.
    card.disappeared();
    EXPECT_FALSE(card.cycle().isRunning());
    for (int layer = 0; layer < 2; ++layer)
        EXPECT_FALSE(card.layerVideo(layer)->isRunning()) << layer;
}

} // namespace

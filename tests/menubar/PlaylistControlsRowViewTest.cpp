/*
 * Tests the row of playlist icons in two layers: the bare widget's hit geometry, and then the row
 * inside the menu fixture, where clicks drive the rotation and the engine. Each fixture test first
 * builds a rotation with rotate(ownPlaylist(...)), then clicks an icon at its centre. It then
 * checks the row's enabled, symbol, opacity and pressed state against the rotation's state.
 */
#include "menubar/MenuBarFixture.h"

#include <QTest>

namespace {

using Row = PlaylistControlsRowView;

// The row alone: where its icons are, what each draws like in each state.
TEST(PlaylistControlsRowViewGeometry, IconsStayCentredAsAGroupAndTheGapsHitNothing)
{
    struct Case {
        int width;
        qreal firstLeft;
    };
    // The expected positions fit a group 160 wide, centred: (240 - 160) / 2 = 40 and (300 - 160) /
    // 2 = 70.
    for (const Case c : {Case{240, 40}, Case{300, 70}}) {
        Row row;
        row.resize(c.width, Row::kSize.height());
        for (int index = 0; index < Row::kIconCount; ++index) {
            const QRectF rect = row.iconRect(index);
            EXPECT_EQ(rect, QRectF(c.firstLeft + 36 * index, 4, 16, 16)) << c.width << " icon " << index;
            EXPECT_EQ(row.iconIndex(rect.center()), index);
        }
        // The point at firstLeft + 26 lies past the first icon's right edge at +16 and before the
        // second's left edge at +36.
        EXPECT_FALSE(row.iconIndex(QPointF(c.firstLeft + 16 + 10, 12))) << "gap between the first two icons";
        EXPECT_FALSE(row.iconIndex(QPointF(c.firstLeft - 1, 12)));
    }
}

// The row in the menu, driving the real rotation and desktop video.
class PlaylistControlsRowTest : public MenuBarFixture {
protected:
    // The row is sized to its own kSize so that iconRect gives the same positions the geometry
    // test checks.
    PlaylistControlsRowTest() { row().resize(Row::kSize); }

    // The centre is rounded to a whole point, because QTest takes integer positions.
    void click(int index) { QTest::mouseClick(&row(), Qt::LeftButton, {}, row().iconRect(index).center().toPoint()); }
};

TEST_F(PlaylistControlsRowTest, WithoutAWallpaperOnlyNothingReacts)
{
    for (int index = 0; index < Row::kIconCount; ++index) {
        EXPECT_FALSE(row().isEnabled(index)) << index;
        click(index);
    }
    // Queued work runs first, so that a click that started anything would show up in the checks
    // below.
    settle();
    EXPECT_EQ(manager_->activeRuns(), 0);
    EXPECT_FALSE(log_.contains(QStringLiteral("Reapply wallpaper called")));
    EXPECT_FALSE(rotation_.isShuffleEnabled());
}

// Pause stops the video and the rotation together, and play resumes both, a rotation paused on
// its own included.
TEST_F(PlaylistControlsRowTest, PauseStopsTheVideoAndTheRotationTogetherAndPlayResumesBoth)
{
    // Each run rebuilds the rotation, so the second run starts from a paused rotation with the
    // video still playing.
    for (const bool rotationPausedAlone : {false, true}) {
        SCOPED_TRACE(rotationPausedAlone ? "the rotation paused on its own" : "both playing");
        rotate(ownPlaylist(QStringLiteral("Evenings"), {71, 72, 73}));
        if (rotationPausedAlone)
            rotation_.togglePause();
        ASSERT_TRUE(row().isEnabled(Row::pausePlay));
        EXPECT_EQ(row().symbolName(Row::pausePlay), QStringLiteral("pause.fill"));

        click(Row::pausePlay);
        EXPECT_TRUE(engine_.isPaused());
        EXPECT_TRUE(rotation_.isPaused());
        EXPECT_FALSE(rotationTimer_->isActive());
        EXPECT_EQ(row().symbolName(Row::pausePlay), QStringLiteral("play.fill"));

        click(Row::pausePlay);
        EXPECT_FALSE(engine_.isPaused());
        EXPECT_FALSE(rotation_.isPaused());
        EXPECT_TRUE(rotationTimer_->isActive());
    }
}

TEST_F(PlaylistControlsRowTest, NextAndPreviousStepThroughThePlaylist)
{
    const WallpaperPlaylist playlist = ownPlaylist(QStringLiteral("Evenings"), {71, 72, 73});
    rotate(playlist);
    const qsizetype start = rotation_.currentIndex();

    click(Row::next);
    // The step wraps at the playlist's length of 3: a start at index 2 expects key 71 at index 0.
    const qint64 nextKey = playlist.wallpaperKeys.value((start + 1) % 3);
    // Applying a wallpaper finishes later, so the check polls until it is done and the key is
    // shown.
    EXPECT_TRUE(waitUntil([&] { return !rotation_.isApplying() && shownKey() == nextKey; }));

    click(Row::previous);
    EXPECT_TRUE(waitUntil([&] { return !rotation_.isApplying() && shownKey() == playlist.wallpaperKeys.value(start); }));
}

TEST_F(PlaylistControlsRowTest, ShuffleLightsUpWhenTurnedOn)
{
    rotate(ownPlaylist(QStringLiteral("Evenings"), {71, 72}));
    // Shuffle starts off and is drawn at half opacity until it is turned on.
    EXPECT_EQ(row().opacity(Row::shuffle), 0.5);

    click(Row::shuffle);
    EXPECT_TRUE(rotation_.isShuffleEnabled());
    EXPECT_TRUE(row().isActive(Row::shuffle));
    EXPECT_EQ(row().opacity(Row::shuffle), 1.0);
}

TEST_F(PlaylistControlsRowTest, ASingleWallpaperPlaylistCannotStep)
{
    rotate(ownPlaylist(QStringLiteral("Solo"), {71}));
    EXPECT_FALSE(row().isEnabled(Row::previous));
    EXPECT_FALSE(row().isEnabled(Row::next));
    EXPECT_TRUE(row().isEnabled(Row::reapply));
    EXPECT_TRUE(row().isEnabled(Row::shuffle));
}

TEST_F(PlaylistControlsRowTest, APressIsHighlightedUntilTheButtonIsReleased)
{
    rotate(ownPlaylist(QStringLiteral("Evenings"), {71, 72}));
    const QPoint shuffle = row().iconRect(Row::shuffle).center().toPoint();

    // The press and release are sent apart, so the highlight can be seen between them.
    QTest::mousePress(&row(), Qt::LeftButton, {}, shuffle);
    EXPECT_EQ(row().pressedIconIndex(), Row::shuffle);
    QTest::mouseRelease(&row(), Qt::LeftButton, {}, shuffle);
    EXPECT_FALSE(row().pressedIconIndex());
}

} // namespace

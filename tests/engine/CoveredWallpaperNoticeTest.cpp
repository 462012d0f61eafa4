#include "EngineFixture.h"

#include "engine/CoveredWallpaperNotice.h"
#include "foundation/Shared.h"
#include "support/FakeLiveWallpaperSupport.h"

#include <QSignalSpy>

#include <functional>

namespace {

const QString kSwaybg = QStringLiteral("swaybg covers the live wallpaper: remove the \"exec swaybg\" line.");
const QString kOutputBg = QStringLiteral("sway's own background covers the live wallpaper: remove the \"output * bg\" line.");

// What the window says of a hidden wallpaper through a life of applies, dismissals and another
// program's picture coming and going, on a desktop that draws live wallpapers.
class CoveredWallpaperNoticeTest : public EngineFixture {
protected:
    FakeLiveWallpaperSupport support{true, kSwaybg};
    Shared<LiveWallpaperSupport>::Override supportOverride{support};
    CoveredWallpaperNotice notice{engine, support};
};

struct Step {
    const char* what;
    std::function<void()> act;
    QString expected;
};

TEST_F(CoveredWallpaperNoticeTest, SaysWhyUntilTheWallpaperShowsOrTheWordIsDismissed)
{
    const QUrl video = clip();
    const std::vector<Step> steps{
        {"nothing on the desktop yet", [] {}, QString()},
        {"an apply lands under swaybg", [&] { engine.start(video, 7); }, kSwaybg},
        {"dismissed", [&] { notice.dismiss(); }, QString()},
        {"the picture over it says it anew, still dismissed", [&] { support.setObstacle(kSwaybg); }, QString()},
        {"a display's re-apply (a wake) puts it back", [&] { engine.applyToScreen(displayA(), 1, video, 7); }, kSwaybg},
        {"swaybg goes: the wallpaper shows", [&] { support.setObstacle(std::nullopt); }, QString()},
        {"sway's own background comes over it", [&] { support.setObstacle(kOutputBg); }, kOutputBg},
        {"dismissed again", [&] { notice.dismiss(); }, QString()},
        {"seen, then hidden again: news again", [&] {
             support.setObstacle(std::nullopt);
             support.setObstacle(kOutputBg);
         }, kOutputBg},
        {"the wallpaper removed", [&] { engine.stopAll(); }, QString()},
    };
    QSignalSpy changes(&notice, &CoveredWallpaperNotice::textChanged);
    QString before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const qsizetype heard = changes.size();
        step.act();
        EXPECT_EQ(notice.text(), step.expected);
        // Every page showing the line follows the signal: a change unheard leaves it stale.
        EXPECT_EQ(changes.size() > heard, step.expected != before);
        before = step.expected;
    }
}

// Where the desktop draws no live wallpaper, the still picture is what shows: nothing is hidden.
TEST_F(CoveredWallpaperNoticeTest, SaysNothingWhereNoLiveWallpaperIsDrawn)
{
    FakeLiveWallpaperSupport still(false, kSwaybg);
    Shared<LiveWallpaperSupport>::Override stillOverride(still);
    CoveredWallpaperNotice onStill(engine, still);
    engine.start(clip(), 7);
    EXPECT_EQ(onStill.text(), QString());
}

} // namespace

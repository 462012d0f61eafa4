/*
 * Unit tests for the browse sections of the home screen: carousel paging with its chevrons,
 * section-title layout and clicks, the popular section's requests for more, list sections reusing
 * their cards when records change, grid truncation, the categories section, and the loading
 * screen's progress bar. Each test builds its widgets directly, feeds them `wallpapers()` records
 * and then waits on the event loop with `qWaitFor` or `ASSERT_EVENTUALLY`. `kHungMs` bounds every
 * wait, so layout, animation and lazily made cells get time to settle before the checks run.
 */
#include "foundation/Log.h"
#include "screens/browse/CategoriesSection.h"
#include "screens/browse/HomeCarouselSection.h"
#include "screens/browse/HomeGridSection.h"
#include "screens/browse/LoadingScreenView.h"
#include "screens/browse/PopularScrollableSection.h"
#include "screens/browse/ProgressBarView.h"
#include "screens/browse/SectionTitleComponent.h"
#include "state/AppStore.h"
#include "state/NotificationManager.h"
#include "support/Eventually.h"
#include "ui/BrowseContext.h"
#include "ui/LazyGridView.h"
#include "ui/NotificationToast.h"
#include "ui/NotificationToastOverlay.h"
#include "ui/PosterCardView.h"
#include "ui/SymbolButton.h"
#include "ui/Theme.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds `count` records, each with a fresh random id, key 1000 + i and title "Wallpaper i". A
// count of 0 gives an empty list. The ids differ on every call, and rows look cells up by id.
QList<WallpaperModel> wallpapers(int count)
{
    QList<WallpaperModel> list;
    for (int i = 0; i < count; ++i) {
        WallpaperModel model;
        model.id = QUuid::createUuid();
        model.key = 1000 + i;
        model.title = QStringLiteral("Wallpaper %1").arg(i);
        list.append(model);
    }
    return list;
}

// The fixture owns one context and one plain window. Sections are parented to `window_`, so any a
// test does not delete goes when the fixture does.
class CarouselTest : public ::testing::Test {
protected:
    // Each call adds a new "Trending" section to the same window and sizes it 1280 wide at the
    // height it asks for. Callers that make several must delete the earlier one.
    HomeCarouselSection* carousel(int count, bool ranked = false)
    {
        auto* section = new HomeCarouselSection(QStringLiteral("Trending"), {}, false, ranked, 20, &context_, &window_);
        section->setWallpapers(wallpapers(count));
        section->setGeometry(0, 0, 1280, section->heightForWidth(1280));
        window_.resize(1280, 600);
        window_.show();
        return section;
    }
    // Clicks one chevron and waits for the scroll to stop, so the next press and any read of
    // `scrollTargetIndex` see a settled row. A timeout fails the test without aborting it.
    static void page(HomeCarouselSection& section, bool right)
    {
        QTest::mouseClick(right ? section.rightChevron() : section.leftChevron(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !section.isScrolling(); }, kHungMs));
    }

    BrowseContext context_;
    QWidget window_;
};

TEST_F(CarouselTest, ChevronsPageTwoCardsAtATimeAndStopAtTheEnds)
{
    struct Case {
        int count;
        QList<bool> presses; // true: right
        QList<int> targets;  // after each press
        bool leftEnabled;
        bool rightEnabled;
    };
    // Right presses move the target two cards and clamp at the last index. With 10 cards that
    // gives 2, 4, 6, 8, then 9, not 10. Going back from 9 gives 7, 5, 3, 1, 0. With 0 or 1 card
    // there is nowhere to page, so both chevrons are off.
    const Case cases[] = {
        {0, {}, {}, false, false},
        {1, {}, {}, false, false},
        {2, {true, false}, {1, 0}, false, true},
        {10, {true, true, true, true, true}, {2, 4, 6, 8, 9}, true, false},
        {10, {true, true, true, true, true, false, false, false, false, false}, {2, 4, 6, 8, 9, 7, 5, 3, 1, 0}, false, true},
    };
    for (const Case& c : cases) {
        HomeCarouselSection* section = carousel(c.count);
        for (int i = 0; i < c.presses.size(); ++i) {
            page(*section, c.presses[i]);
            EXPECT_EQ(section->scrollTargetIndex(), c.targets[i]) << c.count << " press " << i;
        }
        EXPECT_EQ(section->leftChevron()->isEnabled(), c.leftEnabled) << c.count;
        EXPECT_EQ(section->rightChevron()->isEnabled(), c.rightEnabled) << c.count;
        // Without this, the next case's section would sit over this one in the shared window.
        delete section;
    }
}

TEST_F(CarouselTest, AfterAHandScrollTheChevronsPageOnFromThere)
{
    HomeCarouselSection* section = carousel(10);
    QScrollBar* bar = section->scrollArea()->horizontalScrollBar();
    // The test takes one card step as (1280 - 100 - 40) / 3 = 380 plus 20, which is 400. The
    // offset 50 + 5 * 400 + 30 = 2080 then lands a little past card 5.
    const int step = (1280 - 100 - 40) / 3 + 20;
    bar->setValue(50 + 5 * step + 30); // by hand, a little past card 5
    const int handOffset = bar->value();
    // Paging right from a hand offset counts from the card reached, 5 + 2 = 7, rather than from
    // the last chevron target.
    page(*section, true);
    EXPECT_EQ(section->scrollTargetIndex(), 7);
    EXPECT_GT(bar->value(), handOffset) << "never backwards";

    bar->setValue(50 + 5 * step + 30);
    // From the same offset, a left press goes to 4, the card left of the one partly shown, and the
    // bar moves back.
    page(*section, false);
    EXPECT_EQ(section->scrollTargetIndex(), 4);
    EXPECT_LT(bar->value(), 50 + 5 * step + 30);
}

TEST_F(CarouselTest, TheRowFollowsItsWidthAndCardsCarryTheirRanks)
{
    HomeCarouselSection* section = carousel(6, true);
    // The card width is (width - 140) / 3 and the row height is card * 21 / 37, rounded. At 1280
    // that is 380 and round(215.7) = 216. At 1000 it is 286 and 162.
    for (int width : {1280, 1000, 1600}) {
        const int card = (width - 100 - 40) / 3;
        EXPECT_EQ(section->rowHeightFor(width), qRound(card * 21.0 / 37.0)) << width;
        section->resize(width, section->heightForWidth(width));
        EXPECT_EQ(section->row()->cellRect(0).size(), QSize(card, section->rowHeightFor(width))) << width;
    }
    // The row makes its cells on the next turn of the event loop after the resize.
    ASSERT_EVENTUALLY(section->row()->cellForKey(section->wallpapers().first().id) != nullptr, kHungMs);
    // `qobject_cast` gives null if the cell is some other widget type, and the assertion below
    // catches that.
    auto* first = qobject_cast<PosterCardView*>(section->row()->cellForKey(section->wallpapers().first().id));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->wallpaper().key, section->wallpapers().first().key);
}

// A row low in a 922 x 576 window puts its chevrons where a toast rests: the card rests above
// them instead, so the user still pages the row.
TEST_F(CarouselTest, AToastRestsClearOfTheChevrons)
{
    NotificationManager toasts;
    // Made before the row shows, as the window's overlay is before its pages.
    auto* overlay = new NotificationToastOverlay(toasts, &window_);
    HomeCarouselSection* section = carousel(6);
    window_.resize(922, 576);
    section->resize(922, section->heightForWidth(922));
    const int chevronTop = section->rightChevron()->mapTo(section, QPoint()).y();
    // This puts the chevrons' top 30 px above the overlay's bottom margin, in the band where a
    // resting toast sits.
    section->move(0, window_.height() - NotificationToastOverlay::kBottom - 30 - chevronTop);
    toasts.show(QString(), QStringLiteral("Downloading..."), QImage(), 0.4, true);
    NotificationToast* card = overlay->toast();
    // Checks are only meaningful once the toast has finished coming in: visible, at its resting
    // geometry and fully opaque. A mid-flight geometry would miss the overlap.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return card->isVisible() && card->geometry() == overlay->restingGeometry() && card->opacity() == 1;
    }, kHungMs));
    // The casts give both chevrons one common type, so the braced list can be iterated.
    for (QWidget* chevron : {static_cast<QWidget*>(section->leftChevron()), static_cast<QWidget*>(section->rightChevron())}) {
        const QRect at(chevron->mapTo(&window_, QPoint()), chevron->size());
        EXPECT_TRUE(window_.rect().contains(at));
        EXPECT_FALSE(at.intersects(card->geometry())) << "chevron " << at.x() << ',' << at.y() << ", card " << card->x() << ','
                                                      << card->y() << ' ' << card->width() << 'x' << card->height();
    }
}

TEST(SectionTitle, OnlyAClickableTitleTakesClicksAndAnEmptySubtitleTakesNoRoom)
{
    SectionTitleComponent plain(QStringLiteral("Trending"), {}, false);
    SectionTitleComponent withEmpty(QStringLiteral("Trending"), QStringLiteral(""), false);
    SectionTitleComponent withSubtitle(QStringLiteral("Trending"), QStringLiteral("This week"), false);
    // A null subtitle and an empty one must lay out the same.
    EXPECT_EQ(plain.heightForWidth(600), withEmpty.heightForWidth(600));
    EXPECT_GT(withSubtitle.heightForWidth(600), plain.heightForWidth(600));
    // A title that is not clickable has no hit area at all.
    EXPECT_TRUE(plain.titleHitRect().isEmpty());

    SectionTitleComponent clickable(QStringLiteral("Most Popular Wallpapers"), {}, true);
    clickable.resize(600, clickable.heightForWidth(600));
    clickable.show();
    QSignalSpy clicks(&clickable, &SectionTitleComponent::titleClicked);
    const QPoint onTitle = clickable.titleHitRect().center();
    QTest::mouseMove(&clickable, onTitle);
    // The dimming runs 150 ms; a loaded machine stretches it, so the test waits for its end.
    ASSERT_EVENTUALLY(qAbs(clickable.titleOpacity() - 0.7) < 0.01, kHungMs) << clickable.titleOpacity();
    QTest::mouseClick(&clickable, Qt::LeftButton, {}, onTitle);
    // x = 590 lies outside the hit rect at the same height. A count of 1 shows that only the title
    // area emits.
    QTest::mouseClick(&clickable, Qt::LeftButton, {}, QPoint(590, onTitle.y())); // beside the title
    EXPECT_EQ(clicks.count(), 1);

    // A long title wraps rather than being cut.
    SectionTitleComponent longTitle(QStringLiteral("Wallpapers loved by the community this week ").repeated(4), {}, false);
    EXPECT_GT(longTitle.heightForWidth(300), plain.heightForWidth(300));
}

// A trailing control takes room from the title only while it shows (the Library's Clear All,
// hidden without playlists): hidden, in a narrow window, it left the title too little room and
// broke "Wallpaper" inside the word.
TEST(SectionTitle, AHiddenTrailingControlLeavesTheTitleItsRoom)
{
    const QString title = QStringLiteral("Wallpaper Playlists");
    SectionTitleComponent alone(title, {}, false);
    auto* clearAll = new QPushButton(QStringLiteral("Clear All"));
    SectionTitleComponent beside(title, {}, false, clearAll);
    // The height at unlimited width is the one-line height to compare against.
    const int oneLine = alone.heightForWidth(QWIDGETSIZE_MAX);
    // Just wide enough for the title on one line.
    int width = 1;
    // A linear search for the narrowest width at which the title alone stays on one line.
    while (alone.heightForWidth(width) > oneLine)
        ++width;
    const struct {
        bool shown;
        bool oneLine;
    } steps[] = {{false, true}, {true, false}, {false, true}};
    for (const auto& step : steps) {
        clearAll->setVisible(step.shown);
        EXPECT_EQ(beside.heightForWidth(width) == oneLine, step.oneLine) << "Clear All shown: " << step.shown;
    }
}

// Where beside the title its longest word would not fit (Upload's heading beside Personal Use in
// a narrow window read "Sh a…", the control past the window's edge), the trailing control goes
// under the heading, whole and inside the heading's height.
TEST(SectionTitle, ATrailingControlGoesUnderTheHeadingWhereTheTitleWouldBreakInsideAWord)
{
    auto* control = new QPushButton(QStringLiteral("Personal Use +"));
    SectionTitleComponent heading(QStringLiteral("Share with the Community"), QStringLiteral("Upload your favorite wallpapers."), false,
        control);
    const struct {
        int width;
        bool beside;
    } cases[] = {{600, true}, {180, false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.width);
        const int height = heading.heightForWidth(row.width);
        heading.resize(row.width, height);
        heading.show();
        const QRect at = control->geometry();
        EXPECT_TRUE(heading.rect().contains(at)) << at.x() << ',' << at.y() << ' ' << at.width() << 'x' << at.height();
        // Beside means flush with the heading's right edge, width - 1. Under means its top is in
        // the lower half of the heading.
        EXPECT_EQ(at.right() == row.width - 1, row.beside);
        EXPECT_EQ(at.top() > height / 2, !row.beside);
    }
}

TEST(PopularSection, EachOfTheLastNineCardsAsksForMoreAsItComesIntoView)
{
    BrowseContext context;
    QScrollArea window;
    window.setWidgetResizable(true);
    auto* section = new PopularScrollableSection(QStringLiteral("Most Popular"), {}, 3, 20, 24, &context);
    window.setWidget(section);
    // At 5000 px tall, all 20 cells are made at once, so each of them comes into view.
    window.resize(1200, 5000); // every card in view at once
    section->setWallpapers(wallpapers(20));
    QSignalSpy asks(section, &PopularScrollableSection::loadMore);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->grid()->liveCellCount() == 20; }, kHungMs));
    // Of indices 0 to 19, only the last nine, 11 to 19, emit `loadMore`, once each.
    EXPECT_EQ(asks.count(), 9) << "cards 11 to 19";

    EXPECT_FALSE(section->isLoadingMore());
    const int before = section->sizeHint().height();
    section->setLoadingMore(true);
    EXPECT_TRUE(section->isLoadingMore());
    // The loading state adds height to the section's size hint.
    EXPECT_GT(section->sizeHint().height(), before);
}

// The same wallpapers come back with new counts and from another asset host (the page's memo
// keeps their ids): the cards on screen show the new records, not the ones they were made with.
TEST(ListSections, CardsOnScreenTakeTheNewRecordOfTheirWallpaper)
{
    BrowseContext context;
    using Setter = std::function<void(const QList<WallpaperModel>&)>;
    // Each section and how its owner hands it a list.
    const std::function<QWidget*(Setter&)> makers[] = {
        [&](Setter& set) -> QWidget* {
            auto* section = new PopularScrollableSection(QStringLiteral("Most Popular"), {}, 3, 20, 24, &context);
            set = [section](const QList<WallpaperModel>& list) { section->setWallpapers(list); };
            return section;
        },
        [&](Setter& set) -> QWidget* {
            auto* section = new HomeGridSection(QStringLiteral("New"), {}, false, {2, 3, 20, 24}, &context);
            set = [section](const QList<WallpaperModel>& list) { section->setWallpapers(list); };
            return section;
        },
    };
    // Takes the list by value and rewrites each poster URL's host and the like count. Ids stay as
    // they were, so the second list names the same wallpapers.
    const auto onHost = [](QList<WallpaperModel> list, const QString& host, int likes) {
        for (WallpaperModel& model : list) {
            model.posterUrl = QUrl(QStringLiteral("https://%1/wallpaper/%2/poster.webp").arg(host).arg(*model.key));
            model.likes = likes;
        }
        return list;
    };
    for (const auto& make : makers) {
        const QList<WallpaperModel> first = onHost(wallpapers(6), QStringLiteral("old.example"), 3);
        Setter set;
        QScrollArea window;
        window.setWidgetResizable(true);
        window.setWidget(make(set));
        window.resize(1200, 2000);
        set(first);
        window.show();
        auto cards = [&] { return window.widget()->findChildren<PosterCardView*>(); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return cards().size() == 6; }, kHungMs));
        const QList<PosterCardView*> before = cards();

        set(onHost(first, QStringLiteral("new.example"), 41));
        // The lists hold pointers, so equality means the very same card objects were kept, not
        // rebuilt.
        EXPECT_EQ(cards(), before) << "the cards stay";
        for (const PosterCardView* card : cards()) {
            EXPECT_EQ(card->wallpaper().likes, 41);
            EXPECT_EQ(card->wallpaper().posterUrl->host(), QStringLiteral("new.example"));
        }
    }
}

TEST(HomeGrid, ShowsTheFirstRowsTimesColumnsWallpapers)
{
    BrowseContext context;
    const struct {
        int rows;
        int count;
        int shown;
    } cases[] = {{2, 10, 6}, {2, 4, 4}, {0, 10, 0}};
    for (const auto& c : cases) {
        HomeGridSection grid(QStringLiteral("New"), {}, false, {c.rows, 3, 20, 24}, &context);
        grid.setWallpapers(wallpapers(c.count));
        EXPECT_EQ(grid.shownWallpapers().size(), c.shown) << c.rows << " rows of " << c.count;
        EXPECT_EQ(grid.grid()->keys().size(), c.shown);
    }
}

TEST(Categories, NineCardsAtMostCoversOnlyWithKeyAndHostAndOneLogLinePerShowing)
{
    AppStore store;
    QList<CategoryItem> categories;
    for (int i = 1; i <= 12; ++i)
        categories.append(CategoryItem{QStringLiteral("Category %1").arg(i), i, i == 3 ? std::nullopt : std::optional<qint64>(40 + i)});
    CategoriesSection section(store, 20);
    section.setCategories(categories);
    // Twelve categories go in, nine cells come out.
    EXPECT_EQ(section.grid()->keys().size(), 9);

    const QString host = QStringLiteral("assets.example");
    // The URL joins host and key. Without either one, the result is empty rather than a partial
    // URL.
    EXPECT_EQ(CategoriesSection::posterUrl(categories[1], host), QUrl(QStringLiteral("https://assets.example/wallpaper/42/poster.webp")));
    EXPECT_FALSE(CategoriesSection::posterUrl(categories[2], host)) << "no cover key";
    EXPECT_FALSE(CategoriesSection::posterUrl(categories[1], std::nullopt)) << "no host yet";

    LogCapture log;
    section.show();
    section.hide();
    section.show();
    // Two showings give two lines and the hide gives none. The line reports all 12 categories, not
    // the 9 shown.
    EXPECT_EQ(log.lines().count(QStringLiteral("✅ [CategoriesSection] Loaded 12 categories with wallpaper_key from get-categories endpoint")), 2);
}

TEST(LoadingScreen, TheBarHeadsForWhatHasArrived)
{
    using Parts = LoadingScreenView::Parts;
    const struct {
        Parts parts;
        double target;
    } cases[] = {
        {{}, 0.0},
        {{false, false, true}, 0.3},
        {{false, false, true, true}, 0.6},
        {{false, false, true, true, true}, 0.8},
        {{false, false, true, true, true, true}, 1.0},
        {{false, true, true, true, true, true}, 0.0}, // a failed connection empties it
        {{true, true, false, false, false, false}, 1.0}, // the ready moment fills it anyway
    };
    // Parts are read in order as flags. The third to sixth arriving give 0.3, 0.6, 0.8 and 1.0.
    // The second flag forces 0 whatever else has arrived, and the first forces 1.0 alone.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LoadingScreenView::targetProgress(c.parts), c.target);
}

TEST(LoadingScreen, TheBarIsFullTheMomentItsMessageSaysReady)
{
    // A part that arrives is animated to; the end is shown at once, whatever was drawn before.
    const struct {
        const char* name;
        double before;
        double target;
        double drawnAtOnce;
    } cases[] = {
        {"a part arrives", 0.3, 0.6, 0.3},
        {"ready from part way", 0.3, 1.0, 1.0},
        {"ready from nothing", 0.0, 1.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bar for each case, so no earlier animation carries over.
        ProgressBarView bar;
        bar.resize(200, 4);
        bar.setProgress(c.before);
        bar.show();
        // Waits for the drawn value to reach the starting point before the change is made.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar.animatedProgress() == c.before; }, kHungMs));
        bar.setProgress(c.target);
        // Read at once, with no wait. A rise to 0.6 is still drawn at 0.3 as it animates, but a
        // target of 1.0 is drawn at once.
        EXPECT_DOUBLE_EQ(bar.animatedProgress(), c.drawnAtOnce);
    }
}

} // namespace

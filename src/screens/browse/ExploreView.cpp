/*
 * Lays out the Explore page as one scroll area holding the hero, the filter chips, a loading row
 * and a sections column. The sections come from ExplorePageService. Each of them except the
 * popular one becomes a HomeGridSection placed ahead of the categories section. The popular one
 * becomes a PopularScrollableSection added after it, first filled from the service's popular
 * section, then page by page from APIService. showEvent starts the first load, and followLoading
 * swaps the loading row and the sections. open() marks that a category was opened, so the next
 * showing clears the resolution chip.
 */
#include "screens/browse/ExploreView.h"

#include "backend/APIService.h"
#include "foundation/AppError.h"
#include "foundation/Async.h"
#include "foundation/Log.h"
#include "screens/browse/CategoriesSection.h"
#include "screens/browse/ExploreFilterChips.h"
#include "screens/browse/ExploreHero.h"
#include "screens/browse/HomeGridSection.h"
#include "screens/browse/PopularScrollableSection.h"
#include "state/AppStore.h"
#include "state/ExplorePageService.h"
#include "state/ExploreWallpapersService.h"
#include "ui/BrowseContext.h"
#include "ui/LoadingWallpapersRow.h"
#include "ui/MainWrapper.h"
#include "ui/Theme.h"

#include <QGuiApplication>
#include <QPointer>
#include "ui/OverscrollStretch.h"

#include <QScrollArea>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// Used as the log tag and as the label for each fireAndForget task.
const QString kType = QStringLiteral("ExploreView");
// The bottom margin below the last section.
constexpr int kGridRowsSpacer = 60;

// How a section title opens its full list: the rows handed over and the order it keeps.
struct SectionRoute {
    QString title;
    std::optional<QString> mode; // a catalogue-wide list; none: the monochrome category
    CategoryFilter filter;
};

// A grid whose title has an entry here gets a clickable title, and openSection uses the entry to
// open its list.
const QList<SectionRoute>& sectionRoutes()
{
    static const QList<SectionRoute> routes{
        {QStringLiteral("Latest Wallpapers"), QStringLiteral("recent"), CategoryFilter::Latest},
        {ExploreView::kPopularTitle, QStringLiteral("download"), CategoryFilter::Popular},
        {ExplorePageService::kDiscoverTitle, QStringLiteral("random"), CategoryFilter::Random},
        {QStringLiteral("Monochrome Wallpapers"), std::nullopt, CategoryFilter::Latest},
    };
    return routes;
}

int screenSpacing()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the spacing falls back to the full 60.
    return ExploreView::sectionSpacing(screen ? std::optional(screen->availableGeometry().height()) : std::nullopt);
}
} // namespace

ExploreView::ExploreView(BrowseContext* context, OpenCategory openCategory, QWidget* parent)
    : QWidget(parent), context_(context), openCategory_(std::move(openCategory)), appStore_(AppStore::shared()),
      service_(ExplorePageService::shared()), lists_(ExploreWallpapersService::shared()), api_(APIService::shared()),
      scroll_(new QScrollArea(this)), hero_(new ExploreHero(appStore_)), chips_(new ExploreFilterChips(appStore_)),
      loading_(new LoadingWallpapersRow), sections_(new QWidget), sectionsLayout_(new QVBoxLayout(sections_)),
      categories_(new CategoriesSection(appStore_, 20))
{
    setPalette(Theme::palette());
    setAutoFillBackground(true);
    // Computed once, from the primary screen at construction time.
    const int spacing = screenSpacing();
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(hero_);
    auto* column = new QWidget;
    auto* blocks = new QVBoxLayout(column);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(spacing);
    blocks->addWidget(chips_);
    blocks->addWidget(loading_);
    blocks->addWidget(sections_);
    sectionsLayout_->setContentsMargins(0, 0, 0, kGridRowsSpacer);
    sectionsLayout_->setSpacing(spacing);
    // categories_ is added first. rebuildSections inserts the grids in front of it and showPopular
    // appends after it, so the order is grids, categories, popular.
    sectionsLayout_->addWidget(categories_);
    categories_->setCategories(appStore_.categories());
    connect(categories_, &CategoriesSection::categoryTapped, this, [this](const CategoryItem& category) {
        open(CategoryNavigationItem::named(int(category.id), category.categoryName));
    });
    page->addWidget(new MainWrapper(column, 50, 120, MainWrapperStyle::Home));
    page->addStretch();
    scroll_->setWidget(content);
    // The scroll's overscroll pull stretches the hero's backdrop.
    connect(new OverscrollStretch(scroll_), &OverscrollStretch::pullChanged, hero_, &HeroBackdrop::setPull);

    // The hero's height is refitted on every window size change.
    const auto fitHero = [this] { hero_->setFixedHeight(hero_->heightFor(context_->windowSizeOrFallback())); };
    fitHero();
    connect(context_, &BrowseContext::windowSizeChanged, this, fitHero);
    connect(chips_, &ExploreFilterChips::categoryRequested, this, &ExploreView::open);
    connect(&service_, &ExplorePageService::sectionsChanged, this, &ExploreView::rebuildSections);
    connect(&service_, &ExplorePageService::isLoadedChanged, this, &ExploreView::followLoading);
    // A new asset host rebuilds every card's addresses.
    connect(&appStore_, &AppStore::baseUrlChanged, this, [this] {
        rebuildSections();
        showPopular();
    });
    connect(&appStore_, &AppStore::categoriesChanged, this, [this] {
        categories_->setCategories(appStore_.categories());
        rebuildSections();
        showPopular();
    });
    // The first build uses whatever the service already holds; sectionsChanged brings later
    // sections.
    rebuildSections();
    followLoading();
}

int ExploreView::sectionSpacing(std::optional<int> availableHeight)
{
    // With no screen height the spacing is the full 60.
    if (!availableHeight)
        return 60;
    const double usable = 0.8 * *availableHeight;
    // Example: an available height of 900 gives usable 720, and 0.065 × 720 = 46.8, so the spacing
    // is 46. At 1300, usable is 1040, which is over 1000, so the spacing is 60; the 60 cap is
    // already reached from about 923 usable.
    return usable > 1000 ? 60 : int(std::min(0.065 * usable, 60.0));
}

void ExploreView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The scroll area is not in a layout, so it is sized by hand to fill the view.
    scroll_->setGeometry(rect());
}

void ExploreView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Reads and resets the flag, so returning from a category opened here deselects the resolution
    // chip only once.
    if (std::exchange(categoryOpen_, false))
        chips_->clearSelectedResolution();
    // There are three cases: nothing loaded or loading starts the load; loaded hides the loading
    // row; a load already running changes nothing.
    if (!service_.isLoaded() && !service_.isLoading()) {
        isLoadingInitial_ = true;
        followLoading();
        fireAndForget(loadPage(), kType);
    } else if (service_.isLoaded()) {
        isLoadingInitial_ = false;
        followLoading();
    }
    if (popularWallpapers_.isEmpty())
        seedPopularFromSections();
}

QCoro::Task<> ExploreView::loadPage()
{
    // The coroutine can outlive the view; after the await, members are touched only while self is
    // still alive.
    QPointer<ExploreView> self(this);
    bool loaded = true;
    try {
        co_await service_.loadExplorePage();
    } catch (const std::exception& error) {
        // On failure the loading row is still hidden below, and the sections show whatever the
        // service holds.
        loaded = false;
        logLine(QStringLiteral("❌"), kType, QStringLiteral("Failed to load explore page: ") + describeError(error));
    }
    if (!self)
        co_return;
    isLoadingInitial_ = false;
    followLoading();
    if (loaded)
        seedPopularFromSections();
}

void ExploreView::followLoading()
{
    // The loading row appears only for the first load with nothing loaded; later reloads keep the
    // sections visible.
    const bool loadingBlock = isLoadingInitial_ && !service_.isLoaded();
    loading_->setVisible(loadingBlock);
    sections_->setVisible(!loadingBlock);
}

QList<WallpaperModel> ExploreView::wallpaperModels(const QList<WallpaperResponseItem>& items)
{
    QList<WallpaperModel> models;
    models.reserve(items.size());
    for (const WallpaperResponseItem& item : items) {
        WallpaperModel model = item.toWallpaperModel(appStore_.baseUrl(),
            appStore_.categoryName(item.categoryId).value_or(QStringLiteral("Unknown")));
        // The first model built for a key fixes its id, and later rebuilds reuse it, so a
        // wallpaper keeps one id across base-URL or category changes.
        if (const auto known = idOfKey_.constFind(item.key); known != idOfKey_.constEnd())
            model.id = *known;
        else
            idOfKey_.insert(item.key, model.id);
        models.append(std::move(model));
    }
    return models;
}

void ExploreView::rebuildSections()
{
    // Only the grids are replaced; categories_ and popular_ stay in the layout.
    qDeleteAll(grids_);
    grids_.clear();
    int at = 0;
    for (const ExplorePageSection& section : service_.sections()) {
        // The popular section is shown through seedPopularFromSections and the paged section
        // instead.
        if (section.title == kPopularTitle)
            continue;
        const bool routed = std::any_of(sectionRoutes().begin(), sectionRoutes().end(),
            [&](const SectionRoute& route) { return route.title == section.title; });
        auto* grid = new HomeGridSection(section.title, section.subtitle, routed, {int(section.rows), 3, 20, 24}, context_);
        grid->setWallpapers(wallpaperModels(section.wallpapers));
        // The section is captured by value, so the title opens the wallpapers this grid was built
        // with.
        connect(grid, &HomeGridSection::titleClicked, this, [this, section] { openSection(section); });
        // at++ keeps the service's order, ahead of categories_.
        sectionsLayout_->insertWidget(at++, grid);
        grids_.append(grid);
    }
}

void ExploreView::seedPopularFromSections()
{
    for (const ExplorePageSection& section : service_.sections()) {
        if (section.title != kPopularTitle)
            continue;
        // Clearing first makes re-seeding replace any pages fetched earlier.
        popularWallpapers_.clear();
        ExploreWallpapersService::appendUnseen(popularWallpapers_, section.wallpapers);
        popularCurrentPage_ = 1;
        // A section shorter than kPopularPageSize means there is no further page to ask for.
        hasMorePopularPages_ = section.wallpapers.size() >= kPopularPageSize;
        showPopular();
        return;
    }
}

void ExploreView::showPopular()
{
    // No popular section is created until it has wallpapers.
    if (popularWallpapers_.isEmpty())
        return;
    // Created once and appended after categories_; later calls only refill it.
    if (!popular_) {
        popular_ = new PopularScrollableSection(kPopularTitle, tr("Trending wallpapers loved by the community"),
            3, 20, 24, context_);
        connect(popular_, &PopularScrollableSection::loadMore, this, &ExploreView::loadMorePopular);
        sectionsLayout_->addWidget(popular_);
    }
    popular_->setWallpapers(wallpaperModels(popularWallpapers_));
    popular_->setLoadingMore(isLoadingMorePopular_);
}

void ExploreView::loadMorePopular()
{
    // This stops a second request while one is running, and any request after the last page.
    if (isLoadingMorePopular_ || !hasMorePopularPages_)
        return;
    isLoadingMorePopular_ = true;
    // Shows the loading-more state before the request starts.
    showPopular();
    fireAndForget(fetchPopularPage(popularCurrentPage_ + 1), kType);
}

QCoro::Task<> ExploreView::fetchPopularPage(qint64 page)
{
    QPointer<ExploreView> self(this);
    std::optional<QList<WallpaperResponseItem>> items;
    try {
        // Uses the "download" order, the same mode as the popular route.
        items = co_await api_.getWallpapers(QStringLiteral("download"), kPopularPageSize, page, std::nullopt);
    } catch (...) {
        // Dropped without a message: the next ask tries the same page again.
    }
    if (!self)
        co_return;
    // The flag is cleared on failure too. The page number only advances on success, so after page
    // 2 fails, popularCurrentPage_ stays 1 and the next ask is again page 2.
    isLoadingMorePopular_ = false;
    if (items) {
        ExploreWallpapersService::appendUnseen(popularWallpapers_, *items);
        popularCurrentPage_ = page;
        hasMorePopularPages_ = items->size() >= kPopularPageSize;
    }
    showPopular();
}

void ExploreView::openSection(const ExplorePageSection& section)
{
    const auto route = std::find_if(sectionRoutes().begin(), sectionRoutes().end(),
        [&](const SectionRoute& candidate) { return candidate.title == section.title; });
    // A section title with no route opens nothing.
    if (route == sectionRoutes().end())
        return;
    if (!route->mode) {
        // The monochrome route opens the monochrome category with this section's wallpapers cached
        // under the "latest" order.
        lists_.prepopulateSortedCache(CategoryNavigationItem::kMonochrome, section.wallpapers, QStringLiteral("latest"));
        open(CategoryNavigationItem::named(CategoryNavigationItem::kMonochrome, QStringLiteral("Monochrome")));
        return;
    }
    // The list is cached under the route's mode and the section's seed before it opens, then
    // marked as coming from a section with the route's filter.
    lists_.prepopulateCache(CategoryNavigationItem::kSectionList, section.wallpapers, route->mode, section.listSeed);
    CategoryNavigationItem item = CategoryNavigationItem::named(CategoryNavigationItem::kSectionList, section.title);
    item.customTitle = section.title;
    item.isFromSection = true;
    item.sectionFilter = route->filter;
    if (section.shuffleSeed)
        item.shuffleSeed = int(*section.shuffleSeed);
    open(item);
}

void ExploreView::open(const CategoryNavigationItem& item)
{
    // Set even when no callback is given, so the next showing still clears the resolution.
    categoryOpen_ = true;
    if (openCategory_)
        openCategory_(item);
}

/*
 * Builds the Explore page's filter block: a wrapping row of resolution chips, a row of category
 * chips fed from the AppStore, and a lockscreen chip on its own row. Every choice ends in
 * categoryRequested with a CategoryNavigationItem. Only the resolution chips keep a selection:
 * selectedResolution_ holds at most one value and is mirrored onto the chips' selected states.
 * Picking a category or the lockscreen chip clears it. resolutionChips_ is filled in the order of
 * resolutions(), so index i of one matches index i of the other, which the lookups below rely on.
 */
#include "screens/browse/ExploreFilterChips.h"

#include "state/AppStore.h"
#include "ui/FilterChip.h"
#include "ui/FilterChipsRow.h"
#include "ui/FlowLayout.h"
#include "ui/LockscreenExclusiveChip.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
constexpr int kSpacing = 12;

// The layout is returned without a parent; the layout the caller adds it to takes ownership.
QHBoxLayout* leadingRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    return row;
}
} // namespace

const QList<ExploreFilterChips::Resolution>& ExploreFilterChips::resolutions()
{
    // A function-local static, built on the first call, so the tr() labels are translated once,
    // with the language in effect at that moment.
    static const QList<Resolution> list{
        {tr("Ultrawide (21:9)"), QStringLiteral("21:9")},
        {tr("Landscape (16:9)"), QStringLiteral("16:9")},
        {tr("HD (1920x1080)"), QStringLiteral("HD")},
        {tr("4K (3840x2160)"), QStringLiteral("4K")},
    };
    return list;
}

ExploreFilterChips::ExploreFilterChips(AppStore& appStore, QWidget* parent)
    : QWidget(parent), appStore_(appStore), categories_(new FilterChipsRow(this)),
      lockScreen_(new LockscreenExclusiveChip(this))
{
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 10);
    rows->setSpacing(kSpacing);

    // Wrapping as the categories' row does: side by side, the four chips are wider than a small
    // window's column, which they widened past the window's edge.
    auto* resolutionRow = new FlowLayout(kSpacing);
    // Appending in the list's order keeps resolutionChips_.at(i) paired with resolutions().at(i).
    for (const Resolution& resolution : resolutions()) {
        auto* chip = new FilterChip(resolution.label, false, this);
        // The resolution is captured by value, so each chip toggles its own entry.
        connect(chip, &FilterChip::clicked, this, [this, resolution] { toggleResolution(resolution); });
        resolutionChips_.append(chip);
        resolutionRow->addWidget(chip);
    }
    rows->addLayout(resolutionRow);

    // A chip whose category went away since only clears the resolution.
    connect(categories_, &FilterChipsRow::itemSelected, this, [this](const QString& title) {
        clearSelectedResolution();
        if (const auto category = FilterChipsRow::categoryFor(title, appStore_.categories()))
            Q_EMIT categoryRequested(CategoryNavigationItem::named(int(category->id), category->categoryName));
    });
    categories_->setItems(categoryChipItems());
    // The category row is rebuilt whenever the store's categories change, so it never lists a
    // category the store has dropped.
    connect(&appStore_, &AppStore::categoriesChanged, this, [this] { categories_->setItems(categoryChipItems()); });
    rows->addWidget(categories_);

    QHBoxLayout* lockScreenRow = leadingRow();
    lockScreenRow->addWidget(lockScreen_);
    // The stretch keeps the lockscreen chip at the row's leading edge instead of centred.
    lockScreenRow->addStretch();
    rows->addLayout(lockScreenRow);
    connect(lockScreen_, &FilterChip::clicked, this, [this] {
        clearSelectedResolution();
        Q_EMIT categoryRequested(
            CategoryNavigationItem::named(CategoryNavigationItem::kLockScreenExclusives, QStringLiteral("Lockscreen Exclusive")));
    });
}

QStringList ExploreFilterChips::categoryChipItems() const
{
    QStringList items;
    for (const CategoryItem& category : appStore_.categories())
        items.append(category.categoryName);
    // The monochrome chip always comes last, after the store's categories.
    items.append(FilterChipsRow::kMonochromeTitle);
    return items;
}

FilterChip* ExploreFilterChips::resolutionChip(const QString& value) const
{
    for (qsizetype i = 0; i < resolutions().size(); ++i) {
        if (resolutions().at(i).value == value)
            return resolutionChips_.at(i);
    }
    // A value not in resolutions() has no chip.
    return nullptr;
}

void ExploreFilterChips::toggleResolution(const Resolution& resolution)
{
    // Clicking the selected chip again only deselects it and emits nothing; for example, 4K
    // clicked twice selects and navigates, then clears.
    if (selectedResolution_ == resolution.value) {
        clearSelectedResolution();
        return;
    }
    setSelectedResolution(resolution.value);
    CategoryNavigationItem item = CategoryNavigationItem::named(CategoryNavigationItem::kResolutionList, resolution.label);
    item.isFromSection = false;
    item.customTitle = resolution.label;
    // resolutionFilter carries the short value, such as "4K", while the titles carry the label.
    item.resolutionFilter = resolution.value;
    Q_EMIT categoryRequested(item);
}

void ExploreFilterChips::clearSelectedResolution() { setSelectedResolution(std::nullopt); }

// With std::nullopt no entry compares equal, so every chip is shown unselected.
void ExploreFilterChips::setSelectedResolution(const std::optional<QString>& value)
{
    selectedResolution_ = value;
    for (qsizetype i = 0; i < resolutions().size(); ++i)
        resolutionChips_.at(i)->setSelected(resolutions().at(i).value == value);
}

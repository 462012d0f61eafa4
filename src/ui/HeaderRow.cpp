#include "ui/HeaderRow.h"

#include "state/HomePageService.h"
#include "ui/AppLogo.h"
#include "ui/HeaderBackdrop.h"
#include "ui/TopNavigationBar.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>

#include <algorithm>

HeaderRow::HeaderRow(HomePageService& homePage, const QList<QWidget*>& trailing, QWidget* parent)
    : QWidget(parent), homePage_(homePage), logo_(new AppLogo(this)), bar_(new TopNavigationBar(AppTab::Home, this)),
      trailing_(trailing), fade_(new QGraphicsOpacityEffect(this)), backdrop_(new HeaderBackdrop(parent))
{
    setAttribute(Qt::WA_TranslucentBackground);
    for (QWidget* group : trailing_)
        group->setParent(this);
    setGraphicsEffect(fade_);
    parent->installEventFilter(this);
    connect(bar_, &TopNavigationBar::selectedTabChanged, this, &HeaderRow::follow);
    connect(&homePage_, &HomePageService::isShowingLoaderChanged, this, &HeaderRow::follow);
    connect(&presentation_, &AnimatedValue::valueChanged, this, &HeaderRow::place);
    connect(&presentation_, &QAbstractAnimation::finished, this, [this] {
        setVisible(wanted_);
        backdrop_->setVisible(wanted_);
    });

    wanted_ = !(bar_->selectedTab() == AppTab::Home && homePage_.isShowingLoader());
    presentation_.setValue(wanted_ ? 1 : 0);
    setVisible(wanted_);
    backdrop_->setVisible(wanted_);
    backdrop_->raise();
    raise();
    place();
}

void HeaderRow::follow()
{
    const bool wanted = !(bar_->selectedTab() == AppTab::Home && homePage_.isShowingLoader());
    if (wanted == wanted_)
        return;
    wanted_ = wanted;
    if (wanted) {
        show();
        backdrop_->show();
    }
    presentation_.animateTo(wanted ? 1 : 0, AnimatedValue::Curve());
}

void HeaderRow::setMenuControl(QWidget* control)
{
    menuControl_ = control;
    menuControl_->setParent(this);
    arrange();
}

void HeaderRow::setMenuWanted(bool wanted)
{
    menuWanted_ = wanted;
    arrange();
}

QList<QWidget*> HeaderRow::gathered() const { return trailing_.mid(trailing_.size() - gathered_); }

bool HeaderRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

// Away, the row sits just above the top edge; on the way it moves and fades together.
void HeaderRow::place()
{
    int height = std::max({logo_->sizeHint().height(), bar_->sizeHint().height(),
        menuControl_ ? menuControl_->sizeHint().height() : 0});
    for (const QWidget* group : trailing_)
        height = std::max(height, group->sizeHint().height());
    const qreal shown = std::clamp(presentation_.value(), 0.0, 1.0);
    const int top = qRound(-height + (kTop + height) * presentation_.value());
    setGeometry(0, top, parentWidget()->width(), height);
    backdrop_->setRowBottom(top + height);
    fade_->setOpacity(shown);
    // The effect renders the row offscreen; at rest in place it is not needed.
    fade_->setEnabled(shown < 1);
}

void HeaderRow::resizeEvent(QResizeEvent*) { arrange(); }

bool HeaderRow::showsMenu(const Way& way) const
{
    return menuControl_ && (menuWanted_ || way.gathered > 0 || !way.tabs);
}

int HeaderRow::leftLeast(const Way& way) const
{
    int least = way.logo ? logo_->compactSizeHint().width() + kSpacing : 0;
    if (showsMenu(way))
        least += menuControl_->sizeHint().width() + kSpacing;
    return least;
}

int HeaderRow::rightLeast(int gathered) const
{
    int least = 0;
    for (qsizetype i = 0; i < trailing_.size() - gathered; ++i)
        least += kSpacing + trailing_[i]->sizeHint().width();
    return least;
}

int HeaderRow::widthFor(const Way& way) const
{
    int bar = 0;
    if (way.tabs)
        bar = way.tight ? bar_->compactSizeHint().width() : bar_->sizeHint().width();
    return 2 * kNarrowSidePadding + leftLeast(way) + bar + rightLeast(way.gathered);
}

HeaderRow::Way HeaderRow::leastWithTabs() const { return {menuControl_ ? int(trailing_.size()) : 0, false, true}; }

int HeaderRow::leastWidth() const { return widthFor(leastWithTabs()); }

// What gives way once the padding and the bar's place have: the tab bar's capsules tighten, the
// logo's picture goes, then the trailing groups are gathered one by one, the picture and the
// roomier capsules coming back beside the menu where that leaves room for them. Below the least
// width the tab bar is gathered as well, with every group: the menu then holds the whole row.
HeaderRow::Way HeaderRow::wayToFit() const
{
    const Way least = leastWithTabs();
    for (int gathered = 0; gathered <= least.gathered; ++gathered)
        for (const bool logo : {true, false})
            for (const bool tight : {false, true})
                if (const Way way{gathered, logo, tight}; widthFor(way) <= width())
                    return way;
    if (!menuControl_)
        return least;
    const Way withLogo{least.gathered, true, true, false};
    return widthFor(withLogo) <= width() ? withLogo : Way{least.gathered, false, true, false};
}

void HeaderRow::arrange()
{
    const auto centred = [this](QWidget* widget, int x, QSize size) {
        widget->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
    };
    const Way way = wayToFit();
    gathered_ = way.gathered;
    tabsGathered_ = !way.tabs;
    const int gathered = way.gathered;
    const QSize barSize = !way.tabs ? QSize() : way.tight ? bar_->compactSizeHint() : bar_->sizeHint();
    const int barWidth = barSize.width();
    // Every control keeps its whole size: the padding at the sides gives way first, then the
    // bar's place in the middle.
    const int leftLeastWidth = leftLeast(way);
    const int rightLeastWidth = rightLeast(gathered);
    const int middle = (width() - barWidth) / 2;
    const int padding = std::clamp(middle - std::max(leftLeastWidth, rightLeastWidth), kNarrowSidePadding, kSidePadding);
    const int leftmost = padding + leftLeastWidth;
    const int barX = std::clamp(middle, leftmost, std::max(leftmost, width() - padding - rightLeastWidth - barWidth));
    bar_->setVisible(way.tabs);
    if (way.tabs)
        centred(bar_, barX, barSize);
    // Where the left side ends: at the bar, or without it at the groups on the right.
    const int leftEnd = way.tabs ? barX : width() - padding - rightLeastWidth;

    int x = padding;
    logo_->setVisible(way.logo);
    if (way.logo) {
        // In a narrow window the name would run into the tab bar: the picture stands alone there.
        const QSize whole = logo_->sizeHint();
        const bool named = whole.width() + leftLeastWidth - logo_->compactSizeHint().width() <= leftEnd - padding;
        const QSize shown = named ? whole : logo_->compactSizeHint();
        centred(logo_, x, shown);
        x += shown.width() + kSpacing;
    }
    if (menuControl_) {
        menuControl_->setVisible(showsMenu(way));
        centred(menuControl_, x, menuControl_->sizeHint());
    }
    // The first group right of the bar, the others at the far right.
    int right = width() - padding;
    for (qsizetype i = trailing_.size() - 1; i >= 0; --i) {
        QWidget* group = trailing_[i];
        const bool shown = i < trailing_.size() - gathered;
        group->setVisible(shown);
        if (!shown)
            continue;
        const QSize size = group->sizeHint();
        const int groupX = i == 0 && way.tabs ? barX + barWidth + kSpacing : right - size.width();
        centred(group, groupX, size);
        right = groupX - kSpacing;
    }
}

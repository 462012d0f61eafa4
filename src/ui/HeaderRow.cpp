#include "ui/HeaderRow.h"

#include "state/HomePageService.h"
#include "ui/AppLogo.h"
#include "ui/HeaderBackdrop.h"
#include "ui/TopNavigationBar.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>

#include <algorithm>

HeaderRow::HeaderRow(HomePageService& homePage, QWidget* trailing, QWidget* parent)
    : QWidget(parent), homePage_(homePage), logo_(new AppLogo(this)), bar_(new TopNavigationBar(AppTab::Home, this)),
      trailing_(trailing), fade_(new QGraphicsOpacityEffect(this)), backdrop_(new HeaderBackdrop(parent))
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (trailing_)
        trailing_->setParent(this);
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

void HeaderRow::setLeading(QWidget* leading)
{
    leading_ = leading;
    leading_->setParent(this);
    leading_->installEventFilter(this);
    arrange();
}

bool HeaderRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    if (watched == leading_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        arrange();
    return QWidget::eventFilter(watched, event);
}

// Away, the row sits just above the top edge; on the way it moves and fades together.
void HeaderRow::place()
{
    const int height = std::max({logo_->sizeHint().height(), bar_->sizeHint().height(),
        trailing_ ? trailing_->sizeHint().height() : 0});
    const qreal shown = std::clamp(presentation_.value(), 0.0, 1.0);
    const int top = qRound(-height + (kTop + height) * presentation_.value());
    setGeometry(0, top, parentWidget()->width(), height);
    backdrop_->setRowBottom(top + height);
    fade_->setOpacity(shown);
    // The effect renders the row offscreen; at rest in place it is not needed.
    fade_->setEnabled(shown < 1);
}

void HeaderRow::resizeEvent(QResizeEvent*) { arrange(); }

void HeaderRow::arrange()
{
    const auto centred = [this](QWidget* widget, int x, QSize size) {
        widget->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
    };
    const int barWidth = bar_->sizeHint().width();
    const QSize logo = logo_->sizeHint();
    const bool leads = leading_ && !leading_->isHidden();
    const int leadingWidth = leads ? kSpacing + leading_->sizeHint().width() : 0;
    const int trailingWidth = trailing_ ? trailing_->sizeHint().width() : 0;
    // The least each side of the tab bar holds: the logo's picture and the leading control; the
    // trailing controls. Every control keeps its whole size: the padding at the sides gives way
    // first, then the bar's place in the middle.
    const int leftLeast = logo_->compactSizeHint().width() + leadingWidth + kSpacing;
    const int rightLeast = trailing_ ? kSpacing + trailingWidth : 0;
    const int middle = (width() - barWidth) / 2;
    const int padding = std::clamp(middle - std::max(leftLeast, rightLeast), kNarrowSidePadding, kSidePadding);
    const int leftmost = padding + leftLeast;
    const int barX = std::clamp(middle, leftmost, std::max(leftmost, width() - padding - rightLeast - barWidth));
    centred(bar_, barX, bar_->sizeHint());
    // In a narrow window the name would run into the tab bar: the picture stands alone there.
    const bool named = logo.width() + leadingWidth + kSpacing <= barX - padding;
    const QSize shownLogo = named ? logo : logo_->compactSizeHint();
    centred(logo_, padding, shownLogo);
    if (leads)
        centred(leading_, padding + shownLogo.width() + kSpacing, leading_->sizeHint());
    // The trailing controls take the whole width right of the bar, as the logo's side does left.
    if (trailing_) {
        const int x = barX + barWidth + kSpacing;
        const int height = trailing_->sizeHint().height();
        trailing_->setGeometry(x, (this->height() - height) / 2, std::max(trailingWidth, width() - padding - x), height);
    }
}

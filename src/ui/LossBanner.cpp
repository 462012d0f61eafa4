#include "ui/LossBanner.h"

#include "foundation/Log.h"
#include "foundation/LossSummary.h"
#include "session/LaunchLosses.h"
#include "ui/HeaderRow.h"
#include "ui/LabelButton.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {
const QColor kAmber(0xff, 0xc8, 0x6b);
constexpr int kSpacing = 4;
// Between the counts and when and why, and between that and the names.
constexpr int kGap = 8;
// Above the title and below the lines: less than at the sides, to leave the lines the height.
constexpr int kEdge = 10;
// Narrower than this, the window is a tile.
constexpr int kNarrow = 298;
} // namespace

LossBanner::LossBanner(LaunchLosses& losses, QWidget* host, HeaderRow* header)
    : QWidget(host), losses_(losses), host_(host), header_(header)
{
    setObjectName(QStringLiteral("lossBanner"));
    title_ = (new TextLabel(QString(), QFont(), kAmber, this))->elided();
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The lines wrap to the width: nothing lies beside them. A bar shows while more lies below.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_ = new QWidget;
    scroll_->setWidget(body_);
    // After setWidget, which turns it on: the banner's own fill shows through.
    body_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    heading_ = (new TextLabel(QString(), Theme::systemFont(13), Theme::withOpacity(Qt::white, 0.85), body_))->wrapped();
    dismiss_ = new LabelButton(tr("Dismiss"), LabelButton::Look::outlined(0.9, 0.08, 0.3, 13), this);
    connect(dismiss_, &LabelButton::clicked, &losses_, [this] { losses_.dismiss(); });
    connect(&losses_, &LaunchLosses::lossesChanged, this, &LossBanner::follow);
    host_->installEventFilter(this);
    if (header_)
        header_->installEventFilter(this);
    follow();
}

void LossBanner::follow()
{
    qDeleteAll(counts_);
    qDeleteAll(names_);
    counts_.clear();
    names_.clear();
    const QList<LossRecord> losses = losses_.losses();
    const qsizetype changes = LossSummary::total(losses);
    logged_ = logged_ && changes == changes_;
    changes_ = changes;
    heading_->setText(LossSummary::heading(losses));
    for (const LossSummary::Told& kind : LossSummary::kinds(losses)) {
        auto* count = (new TextLabel(QStringLiteral("• ") + kind.count, Theme::systemFont(13, QFont::Medium), Qt::white, body_))->wrapped();
        count->show();
        counts_.append(count);
        if (!kind.names.isEmpty()) {
            auto* names = (new TextLabel(kind.names, Theme::systemFont(12), Theme::withOpacity(Qt::white, 0.6), body_))->elided();
            names->show();
            names_.append(names);
        }
    }
    setVisible(!losses.isEmpty());
    place();
}

void LossBanner::place()
{
    const int top = (header_ ? header_->mapTo(host_, QPoint(0, header_->height())).y() : 0) + kGap;
    // A tile keeps half the margins at the sides, for the title's total beside Dismiss.
    const bool narrow = host_->width() < kNarrow;
    const int side = narrow ? kMargin / 2 : kMargin;
    const int padding = narrow ? kPadding - 4 : kPadding;
    const int width = std::min(host_->width() - 2 * side, kWidest);
    // The page beneath keeps room of its own to use, a short window's half at the least; the
    // counts take more where they need it, down to a row of controls left to the page. What the
    // banner cannot show scrolls inside it.
    const int room = host_->height() - top - kMargin;
    const int share = std::max(room - kPageRoom, room / 2);
    const int most = std::max(room + kMargin - kGap - kLeastPageRoom, share);
    const int inner = std::max(width - 2 * padding, 1);
    int y = kEdge;

    const QSize button = dismiss_->sizeHint();
    dismiss_->setGeometry(padding + inner - button.width(), y, button.width(), button.height());
    // How many in all, first: it stays in sight where the counts of each kind scroll, in fewer
    // words and then smaller where the title has little room beside Dismiss.
    const int titleWidth = std::max(inner - button.width() - kGap, 0);
    const QString total = QLocale().toString(qlonglong(changes_));
    const QString title = changes_ == 1 ? tr("1 Change Lost") : tr("%1 Changes Lost").arg(total);
    const auto fits = [titleWidth](const QString& text, const QFont& font) { return QFontMetrics(font).horizontalAdvance(text) <= titleWidth; };
    const QString shortTitle = tr("%1 Lost").arg(total);
    const QFont large = Theme::systemFont(15, QFont::DemiBold);
    title_->setFont(fits(shortTitle, large) ? large : Theme::systemFont(12, QFont::DemiBold));
    title_->setText(fits(title, large) ? title : shortTitle);
    const int titleHeight = std::max(title_->sizeHint().height(), button.height());
    title_->setGeometry(padding, y, titleWidth, titleHeight);
    y += titleHeight + kSpacing;

    const int frame = y + kEdge;
    int countsEnd = 0;
    int bodyWidth = inner;
    int bodyHeight = layBody(bodyWidth, countsEnd);
    const auto shownOf = [&] { return std::min({bodyHeight, std::max(share - frame, countsEnd), std::max(most - frame, 0)}); };
    int shown = shownOf();
    const bool scrolls = bodyHeight > shown;
    if (scrolls) {
        // The bar shows that more lies below; it takes its width off the lines, which may wrap anew.
        bodyWidth = std::max(inner - scroll_->verticalScrollBar()->sizeHint().width(), 1);
        bodyHeight = layBody(bodyWidth, countsEnd);
        shown = shownOf();
    }
    scroll_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    body_->resize(bodyWidth, bodyHeight);
    scroll_->setGeometry(padding, y, inner, shown);
    // A turn of the wheel moves the lines by a line.
    scroll_->verticalScrollBar()->setSingleStep(QFontMetrics(heading_->font()).lineSpacing());
    setGeometry((host_->width() - width) / 2, top, width, y + shown + kEdge);
    if (const int offset = pageOffset(); offset != std::exchange(pageOffset_, offset))
        emit pageOffsetChanged();
}

int LossBanner::layBody(int inner, int& countsEnd)
{
    // Every count takes the height its lines need, before anything else.
    int y = 0;
    for (TextLabel* count : std::as_const(counts_)) {
        const int height = count->heightForWidth(inner);
        count->setGeometry(0, y, inner, height);
        y += height + kSpacing;
    }
    countsEnd = std::max(y - kSpacing, 0);
    y = countsEnd + kGap;
    const int headingHeight = heading_->heightForWidth(inner);
    heading_->setGeometry(0, y, inner, headingHeight);
    y += headingHeight + kGap;
    for (TextLabel* names : std::as_const(names_)) {
        const int height = names->sizeHint().height();
        names->setGeometry(0, y, inner, height);
        y += height + kSpacing;
    }
    return y - (names_.isEmpty() ? kGap : kSpacing);
}

int LossBanner::pageOffset() const
{
    if (isHidden())
        return 0;
    // Where the banner lies once the header is in place, not where it is on its way.
    const int top = (header_ ? HeaderRow::kTop + header_->height() : 0) + kGap;
    return std::max(0, top + height() + kGap - (header_ ? HeaderRow::kReservedHeight : 0));
}

bool LossBanner::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: the header's own destruction passes through here, where it is no longer a
    // HeaderRow to compare with.
    const bool resized = event->type() == QEvent::Resize;
    if ((resized && watched == host_) || ((resized || event->type() == QEvent::Move) && watched == header_))
        place();
    return QWidget::eventFilter(watched, event);
}

void LossBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, QColor(0x2a, 0x21, 0x14));
    painter.setPen(QPen(Theme::withOpacity(kAmber, 0.55), 1));
    painter.drawPath(shape);
}

void LossBanner::wheelEvent(QWheelEvent* event)
{
    // Anywhere over the banner, its title and its margins too, the wheel scrolls what it tells;
    // never the page beneath.
    QCoreApplication::sendEvent(scroll_->verticalScrollBar(), event);
    event->accept();
}

void LossBanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!std::exchange(logged_, true))
        logLine(QStringLiteral("📣"), QStringLiteral("LossBanner"), QStringLiteral("Told in the window: %1 changes lost").arg(changes_));
}

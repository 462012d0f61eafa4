/*
 * Lays out and paints a section heading from geometryFor(width), which is worked out again from
 * the current width on every call by heightForWidth, sizeHint, titleHitRect, resizeEvent and
 * paintTitle, so no layout is kept between calls. Painting goes through cache_; setSubtitle and a
 * trailing control's show or hide invalidate it and ask for a new layout. The trailing widget
 * becomes a child that resizeEvent places, and the widget watches it for shows and hides. On a
 * clickable title, pointer moves drive the hover animation, and a left press and a left release
 * both inside the title emit titleClicked.
 */
#include "screens/browse/SectionTitleComponent.h"

#include "ui/ElidedText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

namespace {
constexpr int kRowSpacing = 12;
constexpr int kChevronSpacing = 8;
constexpr int kSubtitleSpacing = 4;
constexpr qreal kHoveredOpacity = 0.7;
const int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
// A title wraps rather than being cut, but a catalogue's title may be any length.
constexpr int kMaxTitleLines = 2;

// Splits on runs of whitespace and skips empty parts, so spaces at either end count for nothing
// and an empty title gives 0.
int longestWordWidth(const QString& text, const QFontMetrics& metrics)
{
    int widest = 0;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}
} // namespace

SectionTitleComponent::SectionTitleComponent(const QString& title, const QString& subtitle, bool clickable,
    QWidget* trailing, Size size, QWidget* parent)
    : QWidget(parent), title_(ElidedText::bounded(title)), subtitle_(ElidedText::bounded(subtitle)), clickable_(clickable), trailing_(trailing),
      titleFont_(Theme::font(size == Size::Block ? Theme::TextStyle::LargeTitle : Theme::TextStyle::Title, QFont::Bold)),
      subtitleFont_(Theme::font(Theme::TextStyle::Title3, QFont::Light))
{
    // Only text and a chevron are painted, so the parent shows through everywhere else.
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Wrapping makes the height depend on the width, so layouts must ask heightForWidth rather
    // than take one fixed height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Moves with no button held reach mouseMoveEvent only with tracking on, and only a clickable
    // title needs them for its hover.
    setMouseTracking(clickable_);
    if (trailing_) {
        trailing_->setParent(this);
        // The filter sees the control's shows and hides, which change the room the title gets.
        trailing_->installEventFilter(this);
    }
    // Each step of the hover animation repaints, so the dimming fades in and out.
    connect(&hover_, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

SectionTitleComponent::Geometry SectionTitleComponent::geometryFor(int width) const
{
    Geometry geometry;
    // isHidden is true only for a control hidden explicitly, so a control not yet shown because
    // the heading is not shown still takes its room.
    const bool trails = trailing_ && !trailing_->isHidden();
    const QSize trailing = trails ? trailing_->sizeHint() : QSize();
    const int chevronSide = clickable_ ? Symbols::sizeForFont(Theme::pixelSize(Theme::TextStyle::Body)) : 0;
    const int chevronRoom = clickable_ ? kChevronSpacing + chevronSide : 0;
    const QFontMetrics metrics(titleFont_);
    // Beside the title while its longest word fits there; else under the heading, the title
    // taking the whole width rather than being broken inside its words.
    const bool beside = trails && width - trailing.width() - kRowSpacing - chevronRoom >= longestWordWidth(title_, metrics);
    // Clamped to 1 so wrapping and measuring never get a zero or negative width.
    const int available = std::max(width - (beside ? trailing.width() + kRowSpacing : 0) - chevronRoom, 1);
    geometry.titleLines = ElidedText::wrapped(title_, titleFont_, available, kMaxTitleLines);
    // The huge height lets the bounding rect grow to fit every wrapped line.
    const QRect text = metrics.boundingRect(QRect(0, 0, available, 100000), kTextFlags, geometry.titleLines);
    geometry.rowHeight = std::max(text.height(), beside ? trailing.height() : 0);
    // Centres the text in the row: text 30 high beside a 40-high control starts at y 5.
    geometry.titleText = QRect(0, (geometry.rowHeight - text.height()) / 2, text.width(), text.height());
    if (clickable_) {
        // Level with the first line, a point lower as the symbol sits.
        const int firstLine = metrics.height();
        // right() + 1 is the first pixel past the text.
        geometry.chevron = QRect(geometry.titleText.right() + 1 + kChevronSpacing,
            geometry.titleText.top() + (firstLine - chevronSide) / 2 + 1, chevronSide, chevronSide);
    }
    if (!subtitle_.isEmpty()) {
        // The subtitle lies under the whole row, so it is measured against the full width, not the
        // room the title had.
        const QRect sub = QFontMetrics(subtitleFont_).boundingRect(QRect(0, 0, std::max(width, 1), 100000), kTextFlags, subtitle_);
        geometry.subtitle = QRect(0, geometry.rowHeight + kSubtitleSpacing, sub.width(), sub.height());
    }
    if (beside) {
        geometry.trailing = QRect(QPoint(width - trailing.width(), (geometry.rowHeight - trailing.height()) / 2), trailing);
    } else if (trails) {
        // Under the subtitle when there is one, else under the title row.
        const int above = geometry.subtitle.isNull() ? geometry.rowHeight : geometry.subtitle.bottom() + 1;
        geometry.trailing = QRect(QPoint(0, above + kRowSpacing), trailing);
    }
    return geometry;
}

int SectionTitleComponent::heightForWidth(int width) const
{
    const Geometry geometry = geometryFor(width);
    const int text = geometry.subtitle.isNull() ? geometry.rowHeight : geometry.subtitle.bottom() + 1;
    // A null trailing rect has bottom -1, so with no control this gives the text's height alone.
    return std::max(text, geometry.trailing.bottom() + 1);
}

QSize SectionTitleComponent::sizeHint() const
{
    const bool trails = trailing_ && !trailing_->isHidden();
    // The unwrapped title width at unbounded width, plus the control and a 100 px gap, so a
    // heading at its preferred width keeps the control beside the title.
    const int width = QFontMetrics(titleFont_).horizontalAdvance(geometryFor(QWIDGETSIZE_MAX).titleLines) + (trails ? trailing_->sizeHint().width() + 100 : 0);
    return {width, heightForWidth(width)};
}

QRect SectionTitleComponent::titleHitRect() const
{
    if (!clickable_)
        return {};
    const Geometry geometry = geometryFor(width());
    return geometry.titleText.united(geometry.chevron);
}

// Hover 0 gives 1.0, hover 1 gives 0.7, halfway gives 0.85.
qreal SectionTitleComponent::titleOpacity() const { return 1.0 - (1.0 - kHoveredOpacity) * hover_.value(); }

void SectionTitleComponent::setSubtitle(const QString& subtitle)
{
    // An unchanged subtitle costs no new layout and no fresh cached picture.
    if (subtitle == subtitle_)
        return;
    subtitle_ = subtitle;
    // Without this, the cached picture of the old subtitle would be painted again.
    cache_.invalidate();
    updateGeometry();
    update();
}

// A trailing control that shows or hides gives the title its room or takes it.
bool SectionTitleComponent::eventFilter(QObject* watched, QEvent* event)
{
    // These events come when the control is shown or hidden relative to this widget.
    if (watched == trailing_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        cache_.invalidate();
        updateGeometry();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void SectionTitleComponent::resizeEvent(QResizeEvent*)
{
    // The control's place is set only here, from the geometry of the current width.
    if (trailing_)
        trailing_->setGeometry(geometryFor(width()).trailing);
}

void SectionTitleComponent::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    cache_.paint(painter, *this, {hover_.value()}, [this](QPainter& cached) { paintTitle(cached); });
}

void SectionTitleComponent::paintTitle(QPainter& painter) const
{
    const Geometry geometry = geometryFor(width());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(titleOpacity());
    painter.setFont(titleFont_);
    painter.setPen(Qt::white);
    painter.drawText(geometry.titleText, kTextFlags, geometry.titleLines);
    if (clickable_)
        Symbols::paint(painter, geometry.chevron, QStringLiteral("chevron.right"), Theme::withOpacity(Qt::white, 0.9));
    // Back to full opacity so the subtitle does not dim with the hovered title.
    painter.setOpacity(1);
    if (!geometry.subtitle.isNull()) {
        painter.setFont(subtitleFont_);
        painter.setPen(Theme::withOpacity(Qt::white, 0.45));
        painter.drawText(geometry.subtitle, kTextFlags, subtitle_);
    }
}

void SectionTitleComponent::setTitleHovered(bool hovered)
{
    if (hovered == hovered_)
        return;
    hovered_ = hovered;
    // The widget's own cursor, over the title only.
    setCursor(hovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
    hover_.animateTo(hovered ? 1 : 0, AnimatedValue::Curve::easeInOut(150));
}

void SectionTitleComponent::mouseMoveEvent(QMouseEvent* event)
{
    setTitleHovered(titleHitRect().contains(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void SectionTitleComponent::leaveEvent(QEvent* event)
{
    setTitleHovered(false);
    // A press dropped on leave means a release after coming back in does not count as a click.
    pressed_ = false;
    QWidget::leaveEvent(event);
}

void SectionTitleComponent::mousePressEvent(QMouseEvent* event)
{
    // A press on the title is taken here; any other press goes on to QWidget.
    pressed_ = event->button() == Qt::LeftButton && titleHitRect().contains(event->position().toPoint());
    if (!pressed_)
        QWidget::mousePressEvent(event);
}

void SectionTitleComponent::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs the left button pressed and released both inside the title.
    const bool click = pressed_ && event->button() == Qt::LeftButton && titleHitRect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        Q_EMIT titleClicked();
    else
        QWidget::mouseReleaseEvent(event);
}

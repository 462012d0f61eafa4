/*
 * Lays out and paints the notification card. parts() derives every rect for a given width from the
 * current message, thumbnail, progress, cancel flag and height limit, and heightForWidth(),
 * paintEvent() and the cancel hit test all call it, so sizing, drawing and clicks agree. Setters
 * that can change the height emit placementChanged. The presentation animation drives
 * slideOffset() and opacity(), and when it ends unpresented it hides the widget.
 */
#include "ui/NotificationToast.h"

#include "foundation/CoverCrop.h"
#include "ui/GlassBackground.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kPadding = 12;
constexpr qreal kSpacing = 16;
constexpr qreal kThumbnail = 40;
constexpr qreal kColumnSpacing = 10;
constexpr qreal kColumnLift = 2;
constexpr qreal kInsetWithoutThumbnail = 12;
constexpr qreal kBarHeight = 3;
constexpr qreal kBarTrailing = 5;
constexpr qreal kTrackShortening = 20;
constexpr qreal kCornerRadius = 20;
// Diameter of the round cancel button; the text column gives up this plus 6.
constexpr qreal kCancel = 20;

QFont messageFont() { return Theme::font(Theme::TextStyle::Body, QFont::Medium); }

// Wraps at word boundaries, and inside a word too long for a line; a line break of the message
// starts a line.
void layoutMessage(QTextLayout& layout, qreal width)
{
    QString text = layout.text();
    // QTextLayout breaks a line at a line separator, so each newline becomes one.
    layout.setText(text.replace(u'\n', QChar::LineSeparator));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(messageFont());
    layout.beginLayout();
    qreal y = 0;
    // Lines are stacked at the full width, each at the running sum of the heights above it, so a
    // line's rect bottom is the height used down to it.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

// std::clamp would pass NaN through, so NaN maps to 0 here.
double fraction(double progress) { return std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0); }
} // namespace

NotificationToast::NotificationToast(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Hidden at first, so the pointer goes through until setPresented(true).
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&presentation_, &AnimatedValue::valueChanged, this, [this] {
        update();
        emit placementChanged();
    });
    // Gone for good once it has sprung out: nothing left to paint or place.
    connect(&presentation_, &QAbstractAnimation::finished, this, [this] { setVisible(presented_); });
    setVisible(false);
}

void NotificationToast::setMessage(const QString& message)
{
    if (message == message_)
        return;
    message_ = message;
    update();
    emit placementChanged();
}

void NotificationToast::setThumbnail(const QImage& thumbnail)
{
    const bool hadThumbnail = !thumbnail_.isNull();
    thumbnail_ = thumbnail;
    update();
    // Only whether there is a thumbnail moves the layout; any image is drawn into the same 40-wide
    // circle.
    if (hadThumbnail != !thumbnail_.isNull())
        emit placementChanged();
}

void NotificationToast::setProgress(double progress)
{
    progress_ = progress;
    // No placementChanged: progress only changes the fill's width, never the card's height.
    update();
}

void NotificationToast::setShowProgress(bool show)
{
    if (show == showProgress_)
        return;
    showProgress_ = show;
    update();
    emit placementChanged();
}

void NotificationToast::setCancellable(bool cancellable)
{
    if (cancellable == cancellable_)
        return;
    cancellable_ = cancellable;
    update();
    emit placementChanged();
}

void NotificationToast::setHeightLimit(int height)
{
    if (height == heightLimit_)
        return;
    heightLimit_ = height;
    update();
}

void NotificationToast::setPresented(bool presented)
{
    if (presented == presented_)
        return;
    presented_ = presented;
    setAttribute(Qt::WA_TransparentForMouseEvents, !presented);
    if (presented)
        show();
    presentation_.animateTo(presented ? 1 : 0, AnimatedValue::Curve::spring(0.5, 0.75));
}

// Value 0 puts the card 450 to the right and 1 in place; overshoot past 1 briefly gives a negative
// offset.
qreal NotificationToast::slideOffset() const { return kSlideDistance * (1 - presentation_.value()); }

qreal NotificationToast::opacity() const { return std::clamp(presentation_.value(), 0.0, 1.0); }

NotificationToast::Parts NotificationToast::parts(int width) const
{
    Parts parts;
    const bool hasThumbnail = !thumbnail_.isNull();
    // With a thumbnail, 12 + 40 + 16 = 68; without one, 12 + 12 = 24.
    const qreal columnLeft = kPadding + (hasThumbnail ? kThumbnail + kSpacing : kInsetWithoutThumbnail);
    // The cancel button takes a strip at the right of the text column.
    const qreal cancelRoom = cancellable_ ? kCancel + 6 : 0;
    // Width 220 with a thumbnail and a cancel button: 220 - 12 - 68 - 26 = 114.
    const qreal columnWidth = std::max<qreal>(0, width - kPadding - columnLeft - cancelRoom);

    qreal messageHeight = 0;
    if (!message_.isEmpty()) {
        QTextLayout layout(message_);
        layoutMessage(layout, columnWidth);
        messageHeight = layout.boundingRect().height();
        parts.messageLines = layout.lineCount();
        // Within the height limit: the lines that fit, one at least.
        const qreal room = heightLimit_ - 2 * kPadding + kColumnLift - (showProgress_ ? kColumnSpacing + kBarHeight : 0);
        if (messageHeight > room && parts.messageLines > 1) {
            int lines = 1;
            // The first line is always kept, even when it alone passes the room.
            while (lines < layout.lineCount() && layout.lineAt(lines).rect().bottom() <= room)
                ++lines;
            parts.messageLines = lines;
            parts.messageCut = lines < layout.lineCount();
            messageHeight = layout.lineAt(lines - 1).rect().bottom();
        }
    }
    qreal columnHeight = messageHeight;
    if (showProgress_)
        columnHeight += (message_.isEmpty() ? 0 : kColumnSpacing) + kBarHeight;
    // The column is lifted by 2, which also takes 2 off the height it asks for.
    const qreal columnFrame = std::max<qreal>(0, columnHeight - kColumnLift);
    const qreal rowHeight = std::max(hasThumbnail ? kThumbnail : 0, columnFrame);
    // A thumbnail and a 30-high column give a frame of 28, a row of 40 and a card height of 64.
    parts.height = qCeil(rowHeight + 2 * kPadding);

    if (hasThumbnail)
        parts.thumbnail = QRectF(kPadding, kPadding + (rowHeight - kThumbnail) / 2, kThumbnail, kThumbnail);
    // The column is centred in the row, then drawn 2 higher.
    const qreal columnTop = kPadding + (rowHeight - columnFrame) / 2 - kColumnLift;
    if (!message_.isEmpty())
        parts.message = QRectF(columnLeft, columnTop, columnWidth, messageHeight);
    if (showProgress_) {
        const qreal barTop = columnTop + columnHeight - kBarHeight;
        // The track stops 25 short of the column's right edge; the fill is the same track scaled
        // by the clamped progress.
        const qreal track = std::max<qreal>(0, columnWidth - kBarTrailing - kTrackShortening);
        parts.track = QRectF(columnLeft, barTop, track, kBarHeight);
        parts.fill = QRectF(columnLeft, barTop, track * fraction(progress_), kBarHeight);
    }
    if (cancellable_)
        parts.cancel = QRectF(width - kPadding - kCancel, (parts.height - kCancel) / 2, kCancel, kCancel);
    return parts;
}

int NotificationToast::heightForWidth(int width) const { return parts(width).height; }

QSize NotificationToast::sizeHint() const { return {kMaxWidth, heightForWidth(kMaxWidth)}; }

// Presented, the card keeps the pointer from what lies beneath it (while hidden Qt does not even
// deliver it here).
bool NotificationToast::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        // Mouse events arrive only while presented; a release inside the cancel circle emits, and
        // every mouse event is accepted so none reaches the widgets below.
        if (cancellable_ && parts(width()).cancel.contains(static_cast<QMouseEvent*>(event)->position()))
            emit cancelRequested();
        event->accept();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void NotificationToast::paintEvent(QPaintEvent*)
{
    // Fully faded out, nothing is drawn at all.
    if (opacity() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity());
    GlassBackground::paint(painter, QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), kCornerRadius);

    const Parts shown = parts(width());
    if (!shown.thumbnail.isEmpty()) {
        painter.save();
        QPainterPath circle;
        circle.addEllipse(shown.thumbnail);
        painter.setClipPath(circle);
        painter.drawImage(shown.thumbnail, thumbnail_, CoverCrop::sourceRect(thumbnail_.size(), shown.thumbnail.size()));
        painter.restore();
    }
    if (!shown.message.isEmpty()) {
        QTextLayout layout(message_);
        // Laid out again at the width parts() used, so the lines match the counted ones.
        layoutMessage(layout, shown.message.width());
        painter.setPen(Qt::white);
        // When cut, the last line kept is drawn apart, elided, instead of as laid out.
        const int whole = shown.messageCut ? shown.messageLines - 1 : shown.messageLines;
        for (int line = 0; line < whole; ++line)
            layout.lineAt(line).draw(&painter, shown.message.topLeft());
        if (shown.messageCut) {
            // The last line shown says that more follows.
            const QTextLine last = layout.lineAt(whole);
            // Everything from that line on, on one line, so the ellipsis ends the text that does
            // not fit.
            const QString rest = layout.text().mid(last.textStart()).replace(QChar::LineSeparator, u' ');
            painter.setFont(messageFont());
            // The baseline is the line's top plus its ascent.
            painter.drawText(shown.message.topLeft() + QPointF(0, last.y() + last.ascent()),
                QFontMetricsF(messageFont()).elidedText(rest, Qt::ElideRight, shown.message.width()));
        }
    }
    if (!shown.track.isNull()) {
        painter.fillPath(GlassBackground::shape(shown.track, kBarHeight), Theme::withOpacity(Qt::white, 0.2));
        // At zero progress only the faint track is painted.
        if (shown.fill.width() > 0)
            painter.fillPath(GlassBackground::shape(shown.fill, kBarHeight), Qt::white);
    }
    if (!shown.cancel.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withOpacity(Qt::white, 0.15));
        painter.drawEllipse(shown.cancel);
        // The symbol sits 6 inside the circle on each side, 8 wide in a 20-wide button.
        Symbols::paint(painter, shown.cancel.adjusted(6, 6, -6, -6), QStringLiteral("xmark"), Qt::white);
    }
}

/*
 * Paints the drop zone itself and centres its "Select" child button and the caption below it as
 * one block. A drag is accepted only when it carries local files, which flips the dragging state;
 * a drop hands those files' paths on through filesDropped().
 */
#include "screens/own/DragDropArea.h"

#include "ui/GlassBackground.h"
#include "ui/LabelButton.h"
#include "ui/Theme.h"

#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
constexpr qreal kCornerRadius = 20;
constexpr int kSpacing = 16;
constexpr int kCaptionFlags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;
// The heads-up material behind the zone, at the zone's 30%.
const QColor kMaterial(34, 36, 40);

QFont captionFont() { return Theme::systemFont(12); }

LabelButton::Look selectStyle()
{
    LabelButton::Look style;
    style.font = Theme::systemFont(14);
    style.textColor = Qt::black;
    style.fill = Qt::white;
    style.hoverFill = Theme::withOpacity(Qt::white, 0.9);
    style.cornerRadius = 24;
    style.horizontalPadding = 22;
    style.verticalPadding = 8;
    style.symbol = QStringLiteral("arrow.up.circle");
    style.symbolPointSize = 12;
    style.symbolSpacing = 8;
    return style;
}
} // namespace

DragDropArea::DragDropArea(QWidget* parent) : QWidget(parent), select_(new LabelButton(tr("Select"), selectStyle(), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setMaximumSize(kSize);
    select_->resize(select_->sizeHint());
    connect(select_, &LabelButton::clicked, this, &DragDropArea::selectRequested);
}

// Keeps the drop's order and skips any address that is not a local file or yields an empty path.
QStringList DragDropArea::localFiles(const QMimeData& data)
{
    QStringList files;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url.toLocalFile());
    }
    return files;
}

void DragDropArea::setDragging(bool dragging)
{
    if (dragging == dragging_)
        return;
    dragging_ = dragging;
    Q_EMIT draggingChanged(dragging);
}

QRect DragDropArea::captionRect() const
{
    // Clamped to at least 1 so a very narrow zone never measures the caption in a zero or negative
    // width.
    const int room = std::max(1, width() - 2 * kSpacing);
    const int height = QFontMetrics(captionFont()).boundingRect(QRect(0, 0, room, 100000), kCaptionFlags, tr(kCaption)).height();
    // Button, spacing and caption are centred together. For example, in a 300-tall zone with a
    // 40-tall button and a 16-tall caption, the block starts at (300-40-16-16)/2 = 114, so the
    // caption's top is 114+40+16 = 170.
    const int top = (this->height() - select_->height() - kSpacing - height) / 2 + select_->height() + kSpacing;
    return QRect(kSpacing, top, room, height);
}

void DragDropArea::resizeEvent(QResizeEvent*)
{
    // The button is placed from the caption's rectangle, so both stay one centred block whenever
    // the width rewraps the caption.
    const int top = captionRect().top() - kSpacing - select_->height();
    select_->move((width() - select_->width()) / 2, top);
}

void DragDropArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel dashed outline inside the widget instead of half
    // clipped.
    const QRectF zone = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = GlassBackground::shape(zone, kCornerRadius);
    painter.fillPath(shape, Theme::withOpacity(kMaterial, 0.3));
    QPen dashed(Theme::withOpacity(Qt::white, 0.2), 1);
    dashed.setDashPattern({10, 10});
    painter.setPen(dashed);
    painter.drawPath(shape);
    painter.setFont(captionFont());
    painter.setPen(Theme::withOpacity(Qt::white, 0.6));
    painter.drawText(captionRect(), kCaptionFlags, tr(kCaption));
}

void DragDropArea::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag without local files is left unaccepted, so it is not dropped here and the dragging
    // state is not set.
    if (!localFiles(*event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        setDragging(true);
    }
}

void DragDropArea::dragLeaveEvent(QDragLeaveEvent*) { setDragging(false); }

void DragDropArea::dropEvent(QDropEvent* event)
{
    // Cleared before the files are checked, so every drop ends the hover state, even one carrying
    // nothing usable.
    setDragging(false);
    const QStringList files = localFiles(*event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    Q_EMIT filesDropped(files);
}

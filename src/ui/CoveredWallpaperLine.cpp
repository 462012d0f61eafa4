#include "ui/CoveredWallpaperLine.h"

#include "engine/CoveredWallpaperNotice.h"
#include "ui/GlassBackground.h"
#include "ui/LabelButton.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {
// The colour the settings page gives its warnings.
const QColor kWarning(0xff, 0xc8, 0x6b);
constexpr int kPadding = 12;
constexpr qreal kCornerRadius = 10;
} // namespace

CoveredWallpaperLine::CoveredWallpaperLine(CoveredWallpaperNotice& notice, QWidget* parent)
    : QWidget(parent), notice_(notice)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kPadding);
    text_ = (new TextLabel(QString(), Theme::systemFont(13), kWarning))->wrapped();
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text_, 1);
    dismiss_ = new LabelButton(tr("Dismiss"), LabelButton::Look::outlined(0.8, 0.08, 0.2, 12));
    row->addWidget(dismiss_, 0, Qt::AlignVCenter);
    connect(dismiss_, &LabelButton::clicked, &notice_, &CoveredWallpaperNotice::dismiss);
    connect(&notice_, &CoveredWallpaperNotice::textChanged, this, &CoveredWallpaperLine::follow);
    follow();
}

void CoveredWallpaperLine::paintEvent(QPaintEvent*)
{
    // Dark enough to read over any picture or video beneath, and to hide the text beneath it
    // (a short window's hero title lies under the line), which would show through between its words.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::withOpacity(Qt::white, 0.14), 1));
    painter.setBrush(Theme::withOpacity(Qt::black, 0.92));
    painter.drawPath(GlassBackground::shape(card, kCornerRadius));
}

void CoveredWallpaperLine::follow()
{
    const QString text = notice_.text();
    text_->setText(text);
    // Shown without a parent, it would open as a window of its own: the parent shows it then.
    if (text.isEmpty() || parentWidget())
        setVisible(!text.isEmpty());
}

#include "screens/search/GhostTextField.h"

#include "ui/DirectedText.h"
#include "ui/ElidedText.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QTextLayout>

namespace {
// QLineEdit keeps this many pixels between its contents' edge and the first character.
constexpr int kLineEditInnerMargin = 2;
constexpr qreal kGhostOpacity = 0.38;
} // namespace

GhostTextField::GhostTextField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, Qt::white);
    colors.setColor(QPalette::PlaceholderText, Theme::withOpacity(Qt::white, 0.35));
    setPalette(colors);
}

void GhostTextField::setGhostSuffix(const QString& suffix)
{
    if (suffix == ghost_)
        return;
    ghost_ = suffix;
    update();
}

bool GhostTextField::event(QEvent* event)
{
    // Tab reaches event() before focus handling does: the only place to take it first.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier && tabHandler_ && tabHandler_()) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void GhostTextField::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    const QString typed = text();
    if (ghost_.isEmpty() || typed.isEmpty())
        return;
    const QRect area = contentsRect().marginsRemoved(textMargins());
    const QRectF line = QRectF(area).adjusted(kLineEditInnerMargin, 0, -kLineEditInnerMargin, 0);
    const QFontMetricsF metrics(font());
    const qreal typedWidth = metrics.horizontalAdvance(typed);
    // Once the typed text scrolls, the end of it is no longer where it is measured to be.
    if (typedWidth >= line.width())
        return;
    // The field lays the typed text out in its own direction, from the side it starts on: the
    // completion is laid out with it as one text, so that it goes on from where the typed text
    // ends, and only its own part is drawn. A completion is catalogue text: cleaned and cut like
    // every label's.
    const QString whole = typed + ElidedText::toWidth(ghost_, metrics, line.width() - typedWidth);
    const Qt::LayoutDirection direction = DirectedText::of(typed);
    QTextLayout layout(whole, font());
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    QTextCharFormat hidden;
    hidden.setForeground(Qt::transparent);
    QTextCharFormat faint;
    faint.setForeground(Theme::withOpacity(Qt::white, kGhostOpacity));
    layout.setFormats({{0, int(typed.size()), hidden}, {int(typed.size()), int(whole.size() - typed.size()), faint}});
    layout.beginLayout();
    QTextLine laid = layout.createLine();
    laid.setNumColumns(int(whole.size()));
    layout.endLayout();
    // The field puts a right-to-left text against its right edge, and the completion grows leftwards.
    const qreal x = direction == Qt::RightToLeft ? line.right() - laid.naturalTextWidth() : line.left();
    QPainter painter(this);
    painter.setClipRect(area);
    layout.draw(&painter, QPointF(x, area.top() + (area.height() - laid.height()) / 2));
}

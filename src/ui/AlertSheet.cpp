/*
 * A sheet that shows a title, an optional message and a row of buttons whose look depends on their
 * role, presented in the window's SheetHost. A click runs the button's action through finish(),
 * which then dismisses the sheet only if the host still shows it. press() clicks a button by its
 * title through the same signal as the mouse, and shown() returns the alert a window currently
 * shows.
 */
#include "ui/AlertSheet.h"

#include "ui/GlassBackground.h"
#include "ui/LabelButton.h"
#include "ui/SheetHost.h"
#include "ui/StackingRowLayout.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int kPadding = 24;
constexpr qreal kCornerRadius = 18;

// Default is white with black text; Destructive and Cancel share a faint fill and differ only in
// text colour.
LabelButton::Look buttonLook(AlertSheet::Role role)
{
    LabelButton::Look look;
    look.font = Theme::font(Theme::TextStyle::Body, QFont::DemiBold);
    look.verticalPadding = 8;
    switch (role) {
    case AlertSheet::Role::Default:
        look.textColor = Qt::black;
        look.fill = Qt::white;
        look.hoverFill = Theme::withOpacity(Qt::white, 0.85);
        break;
    case AlertSheet::Role::Destructive:
        look.textColor = Theme::systemRed();
        look.fill = Theme::withOpacity(Qt::white, 0.1);
        look.hoverFill = Theme::withOpacity(Qt::white, 0.18);
        break;
    case AlertSheet::Role::Cancel:
        look.textColor = Theme::withOpacity(Qt::white, 0.9);
        look.fill = Theme::withOpacity(Qt::white, 0.1);
        look.hoverFill = Theme::withOpacity(Qt::white, 0.18);
        break;
    }
    return look;
}
} // namespace

// The single-button form gives that button the Default role.
AlertSheet::AlertSheet(const QString& title, const QString& message, const QString& buttonText,
    std::function<void()> action, QWidget* parent)
    : AlertSheet(title, message, QList<Button>{{buttonText, Role::Default, std::move(action)}}, parent)
{
}

AlertSheet::AlertSheet(const QString& title, const QString& message, const QList<Button>& buttons, QWidget* parent)
    : QWidget(parent), title_(title), message_(message)
{
    // Translucent so the area outside the rounded shape painted in paintEvent stays clear.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(12);
    column->addWidget((new TextLabel(title, Theme::font(Theme::TextStyle::Title2, QFont::Bold), Qt::white))->wrapped());
    // An empty message adds no label, so the title sits right above the buttons.
    if (!message.isEmpty())
        column->addWidget(
            (new TextLabel(message, Theme::font(Theme::TextStyle::Body), Theme::withOpacity(Qt::white, 0.75)))->wrapped());
    column->addSpacing(8);
    // Side by side at the right; one above the other, each whole, where the width cannot hold
    // them (a tile), rather than cut to "Ca…" and "De…".
    auto* row = new StackingRowLayout(10);
    // The leading stretch pushes the buttons to the right edge.
    row->addStretch();
    for (const Button& button : buttons) {
        auto* widget = new LabelButton(button.title, buttonLook(button.role));
        // The action is copied into the lambda, so each button keeps its own.
        connect(widget, &LabelButton::clicked, this, [this, action = button.action] { finish(action); });
        buttons_.append(widget);
        row->addWidget(widget);
    }
    column->addLayout(row);
    // Its width where the window has it; a narrower window (a tile) narrows it, the words wrapping.
    setMaximumWidth(kWidth);
}

void AlertSheet::finish(const std::function<void()>& action)
{
    // A button without an action only dismisses.
    if (action)
        action();
    // The sheet may be gone by now: the action can have dismissed it.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* host = qobject_cast<SheetHost*>(up)) {
            if (host->sheet() == this)
                host->dismiss();
            break;
        }
}

bool AlertSheet::press(const QString& buttonTitle)
{
    for (LabelButton* button : buttons_) {
        // The first button whose text matches is clicked; a title that matches none returns false.
        if (button->text() == buttonTitle) {
            Q_EMIT button->clicked();
            return true;
        }
    }
    return false;
}

AlertSheet* AlertSheet::present(QWidget* from, const QString& title, const QString& message, const QList<Button>& buttons)
{
    QWidget* window = from->window();
    auto* host = window->findChild<SheetHost*>();
    // A window without a host gets one created on it.
    if (!host)
        host = new SheetHost(window);
    auto* alert = new AlertSheet(title, message, buttons);
    host->present(alert);
    return alert;
}

AlertSheet* AlertSheet::shown(QWidget* from)
{
    const auto* host = from->window()->findChild<SheetHost*>();
    // Null when the window has no host or its sheet is not an alert.
    return host ? qobject_cast<AlertSheet*>(host->sheet()) : nullptr;
}

void AlertSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shape is filled first with the background, then the glass is painted over it.
    painter.fillPath(GlassBackground::shape(rect(), kCornerRadius), Theme::appBackgroundColor());
    GlassBackground::paint(painter, rect(), kCornerRadius);
}

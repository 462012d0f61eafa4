#include "screens/library/PlaylistSheet.h"

#include "ui/FormControls.h"
#include "ui/SheetHost.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>

PlaylistSheet::PlaylistSheet(QSize size, QWidget* parent)
    : QWidget(parent), size_(size), title_(new QLabel(this)), titleAbove_(new QLabel(this)), header_(new QHBoxLayout),
      body_(new QVBoxLayout)
{
    // No least width of its own: the window may be narrower (a tile), and the header's buttons
    // ask for what they need through the layout.
    setLeastHeight(size_.height());
    setMaximumSize(size_);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    setPalette(palette);
    setFocusPolicy(Qt::StrongFocus);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    title_->setFont(Theme::font(Theme::TextStyle::Headline));
    title_->setTextFormat(Qt::PlainText);
    // The title takes the room the buttons leave: its text never widens the header.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_->installEventFilter(this);
    // Where that room cannot hold it (a narrow window, a long playlist name), the title stands
    // whole on a row of its own above the buttons, wrapped to the sheet's width.
    titleAbove_->setFont(title_->font());
    titleAbove_->setTextFormat(Qt::PlainText);
    titleAbove_->setWordWrap(true);
    titleAbove_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleAbove_->setContentsMargins(16, 12, 16, 0);
    titleAbove_->hide();
    column->addWidget(titleAbove_);
    header_->setContentsMargins(16, 12, 16, 12);
    header_->setSpacing(FormControls::kButtonSpacing);
    header_->addWidget(title_, 1);
    column->addLayout(header_);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.12);"));
    column->addWidget(divider);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    column->addLayout(body_, 1);
}

void PlaylistSheet::setTitle(const QString& title)
{
    fullTitle_ = title;
    titleAbove_->setText(title);
    placeTitle();
}

void PlaylistSheet::setLeastHeight(int height)
{
    leastHeight_ = height;
    fitLeastHeight();
}

void PlaylistSheet::placeTitle()
{
    // The room beside the buttons does not depend on the row above them: no layout loop.
    const bool fits = QFontMetrics(title_->font()).horizontalAdvance(fullTitle_) <= title_->width();
    title_->setText(fits ? fullTitle_ : QString());
    const bool above = !fits && !fullTitle_.isEmpty();
    if (above != titleAbove_->isVisibleTo(this)) {
        titleAbove_->setVisible(above);
        // Shown or hidden while the layout lays the header out (the title's resize): the request
        // that makes would be taken for done as that pass ends, so the sheet asks again after it.
        QMetaObject::invokeMethod(this, [this] {
            if (QLayout* laid = layout())
                laid->invalidate();
            fitLeastHeight();
        }, Qt::QueuedConnection);
    }
    fitLeastHeight();
}

void PlaylistSheet::fitLeastHeight()
{
    // The title's row above the buttons comes on top of the least height the sheet states, so a
    // sheet made as short as it allows keeps the title whole and clear of the buttons.
    const int above = titleAbove_->isVisibleTo(this) ? titleAbove_->heightForWidth(width()) : 0;
    setMinimumHeight(std::min(leastHeight_ + above, maximumHeight()));
}

bool PlaylistSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == title_ && event->type() == QEvent::Resize)
        placeTitle();
    return QWidget::eventFilter(watched, event);
}

void PlaylistSheet::addHeaderButton(QPushButton* button) { header_->addWidget(button); }

void PlaylistSheet::setDefaultButton(QPushButton* button) { default_ = button; }

void PlaylistSheet::dismiss()
{
    auto* host = qobject_cast<SheetHost*>(parentWidget());
    if (host && host->sheet() == this)
        host->dismiss();
}

void PlaylistSheet::keyPressEvent(QKeyEvent* event)
{
    // Fields pass Return on to their container, as they do in dialogs.
    const bool confirm = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (confirm && default_ && default_->isEnabled() && default_->isVisible())
        default_->click();
    else
        QWidget::keyPressEvent(event);
}

void PlaylistSheet::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Theme::appBackgroundColor()); }

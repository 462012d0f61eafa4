/*
 * Builds the card for naming and submitting a custom wallpaper, which shows one of three displays
 * that display() picks from successful_ and submitting_: the editable form, the locked form with
 * upload progress, or a thank-you. Each setter and user action changes its own state and then
 * calls refresh(). refresh() sets visibility, enabled states, the counter and the category button
 * from that state, and ends in fitHeight(), which fixes the card's height to its layout's height
 * for the current width and emits heightChanged. The category list is a separate widget that moves
 * to the window while open and sits above the category button. The chips, the list's background
 * and the title field's box are painted by this class rather than by their own widgets.
 */
#include "screens/own/CustomWallpaperFormFootBar.h"

#include "foundation/Text.h"
#include "screens/browse/ProgressBarView.h"
#include "ui/DetailItem.h"
#include "ui/FlowLayout.h"
#include "ui/GlassBackground.h"
#include "ui/LabelButton.h"
#include "ui/Spinner.h"
#include "ui/StackingRowLayout.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr qreal kCardRadius = 34;
constexpr int kLabelWidth = 66;
// The character counter stays hidden until the trimmed title reaches this many graphemes.
constexpr int kCounterFrom = 40;
// Used only by placeDropdown as a guessed row height, for when the list's layout gives no height
// yet.
constexpr int kRowHeightEstimate = 44;
constexpr int kDropdownGap = 4;
// Applies both to the opacity effect on fields_ and to the title box that paintEvent draws under
// it.
constexpr qreal kLockedOpacity = 0.45; // the fields while an upload runs
const QMargins kCardPadding(24, 20, 24, 20);
const QMargins kFieldPadding(12, 8, 12, 8);
// A card narrower than this keeps less room beside its content, where every pixel of the fields counts.
constexpr int kNarrowCardWidth = 260;
constexpr int kNarrowSidePadding = 12;
constexpr int kChipGap = 4;      // a chip's symbol to its text
constexpr int kChipSpacing = 12; // chip to chip, row to row
// Space kept under the lowest row of chips.
constexpr int kChipsBelow = 10;

// Only the side padding shrinks. A 250-pixel card gets 12 left and right but keeps 20 top and
// bottom, and a 260-pixel card gets the full 24 on each side.
QMargins cardPadding(int width)
{
    return width < kNarrowCardWidth ? QMargins(kNarrowSidePadding, kCardPadding.top(), kNarrowSidePadding, kCardPadding.bottom())
                                    : kCardPadding;
}

QColor white(qreal opacity) { return Theme::withOpacity(Qt::white, opacity); }
QFont chipFont() { return Theme::font(Theme::TextStyle::Caption); }

// A bare text link with a leading symbol and no fill or padding, used for the back link and,
// through checkboxStyle, for the checkbox.
LabelButton::Look plainStyle(const QColor& text, qreal fontSize, const QString& symbol)
{
    LabelButton::Look style;
    style.font = Theme::systemFont(fontSize);
    style.textColor = text;
    style.fill = Qt::transparent;
    style.horizontalPadding = 0;
    style.verticalPadding = 0;
    style.symbol = symbol;
    style.symbolLeading = true;
    style.symbolSpacing = 4;
    style.symbolPointSize = 12;
    style.centred = false;
    return style;
}

// The chevron symbol is set later by refresh. Here only its colour and its place at the trailing
// edge are fixed.
LabelButton::Look fieldStyle(bool placeholder)
{
    LabelButton::Look style = LabelButton::Look::outlined(1.0, 0.1, 0.2, 14, QFont::Normal);
    style.textColor = placeholder ? white(0.6) : QColor(Qt::white);
    style.horizontalPadding = kFieldPadding.left();
    style.verticalPadding = kFieldPadding.top();
    style.centred = false;
    style.symbolAtEdge = true;
    style.symbolColor = white(0.7);
    style.symbolPointSize = 12;
    return style;
}

// The checkbox has no text, so the symbol spacing is zero and the symbol alone shows the ticked
// state.
LabelButton::Look checkboxStyle(bool ticked)
{
    LabelButton::Look style = plainStyle(ticked ? QColor(Qt::white) : white(0.5), 14,
        ticked ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"));
    style.symbolPointSize = 14;
    style.symbolSpacing = 0;
    return style;
}

// A selected row keeps the same fill under hover, so only unselected rows light up. Its checkmark
// sits at the trailing edge.
LabelButton::Look rowStyle(bool selected)
{
    LabelButton::Look style;
    style.font = Theme::systemFont(14);
    style.textColor = white(0.9);
    style.fill = selected ? white(0.15) : QColor(Qt::transparent);
    style.hoverFill = selected ? white(0.15) : white(0.06);
    style.cornerRadius = 0;
    style.horizontalPadding = 12;
    style.verticalPadding = 10;
    style.centred = false;
    style.symbolAtEdge = true;
    style.symbol = selected ? QStringLiteral("checkmark") : QString();
    style.symbolPointSize = 12;
    return style;
}
} // namespace

// The dropdown is created here but never added to a layout: placeDropdown positions it by hand.
CustomWallpaperFormFootBar::CustomWallpaperFormFootBar(const WallpaperModel& wallpaper, const QList<CategoryItem>& categories,
    QWidget* parent)
    : QWidget(parent)
    , wallpaper_(wallpaper)
    , categories_(categories)
    , back_(new LabelButton(QStringLiteral("back"), plainStyle(white(0.5), 14, QStringLiteral("chevron.left")), this))
    , successBlock_(new QWidget(this))
    , form_(new QWidget(this))
    , dropdown_(new QWidget(this))
{
    // Lets the rounded corners that paintEvent leaves unfilled show what lies behind the card.
    setAttribute(Qt::WA_TranslucentBackground);
    connect(back_, &LabelButton::clicked, this, &CustomWallpaperFormFootBar::backClicked);

    auto* success = new QVBoxLayout(successBlock_);
    success->setContentsMargins(0, 12, 0, 12);
    success->setSpacing(6);
    auto* successTitle = new QHBoxLayout;
    successTitle->setSpacing(12);
    successTitle->addStretch();
    auto* tick = new QLabel(successBlock_);
    // The tick is rendered once, at the pixel ratio the widget has when it is constructed.
    tick->setPixmap(QPixmap::fromImage(Symbols::image(QStringLiteral("checkmark.circle.fill"), QColor(48, 209, 88),
        Symbols::sizeForFont(20), devicePixelRatioF())));
    successTitle->addWidget(tick);
    successTitle->addWidget(new TextLabel(tr("Successfully submitted"), Theme::systemFont(16, QFont::DemiBold),
        Qt::white, successBlock_));
    successTitle->addStretch();
    success->addLayout(successTitle);
    // Wider than the card in most fonts: it wraps, centred, rather than losing its end.
    auto* thanks = new TextLabel(tr("Thanks for contributing! Review usually takes 3–5 days."), Theme::systemFont(12), white(0.5),
        successBlock_);
    thanks->setWordWrap(true);
    thanks->setAlignment(Qt::AlignHCenter);
    success->addWidget(thanks);

    // Must run before rebuildDropdown and refresh, which use the fields, buttons and labels
    // created there.
    createForm();

    auto* column = new QVBoxLayout(this);
    // These are the full paddings. fitToWidth replaces them with cardPadding(width) once the width
    // is known.
    column->setContentsMargins(kCardPadding);
    column->setSpacing(16);
    auto* backRow = new QHBoxLayout;
    backRow->setContentsMargins(0, 0, 0, 4);
    backRow->addWidget(back_);
    backRow->addStretch();
    column->addLayout(backRow);
    column->addWidget(successBlock_);
    column->addWidget(form_);
    setMaximumWidth(kContentWidth + kCardPadding.left() + kCardPadding.right());

    dropdown_->setAttribute(Qt::WA_TranslucentBackground);
    dropdown_->installEventFilter(this);
    dropdown_->hide();
    // Built before the first refresh so the list has its rows and layout before it is ever placed.
    rebuildDropdown();
    refresh();
}

// While the list is a child of the card, Qt deletes it along with the card. Once setDropdownOpen
// has moved it to the window, only this explicit delete removes it.
CustomWallpaperFormFootBar::~CustomWallpaperFormFootBar()
{
    // The open list may live in the window rather than in the card.
    if (dropdown_->parentWidget() != this)
        delete dropdown_;
}

// The fields get their own container so that refresh can disable and dim them as one unit. The
// failure text, the progress block and the buttons are siblings in form_ and keep full opacity.
void CustomWallpaperFormFootBar::createForm()
{
    auto* outer = new QVBoxLayout(form_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(16);
    // What the user gives: locked (and dimmed) while the upload runs, kept for another try after
    // it failed.
    fields_ = new QWidget(form_);
    outer->addWidget(fields_);
    auto* column = new QVBoxLayout(fields_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* titleRow = new StackingRowLayout(12);
    auto* titleLabel = new TextLabel(tr("Title"), Theme::systemFont(14, QFont::Medium), white(0.9), fields_);
    titleLabel->setFixedWidth(kLabelWidth);
    titleRow->addWidget(titleLabel);
    titleField_ = new QLineEdit(fields_);
    titleField_->setFrame(false);
    titleField_->setFont(Theme::systemFont(14));
    titleField_->setPlaceholderText(tr("Enter wallpaper title (4-50 characters)"));
    titleField_->setTextMargins(kFieldPadding);
    QPalette field = titleField_->palette();
    field.setColor(QPalette::Base, Qt::transparent);
    field.setColor(QPalette::Text, Qt::white);
    field.setColor(QPalette::PlaceholderText, white(0.45));
    titleField_->setPalette(field);
    titleField_->installEventFilter(this);
    // textEdited fires only for user edits, not for setText, so the setText inside does not
    // re-enter this handler. An accepted edit updates title_, refreshes the card and emits
    // titleEdited. An edit that leaves the title as it was emits nothing.
    connect(titleField_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString accepted = titleAfterEdit(title_, typed);
        const int cursor = titleField_->cursorPosition();
        if (accepted != typed) {
            titleField_->setText(accepted);
            // If only letter case changed, the lengths match and the cursor stays where it was. If
            // an over-long edit was reverted to the shorter previous title, the cursor is clamped
            // to the new length, for example from 55 down to 50 UTF-16 units.
            titleField_->setCursorPosition(accepted.size() == typed.size() ? cursor : std::min<int>(cursor, int(accepted.size())));
        }
        if (accepted != title_) {
            title_ = accepted;
            refresh();
            Q_EMIT titleEdited(title_);
        }
    });
    titleRow->addWidget(titleField_, 1);
    auto* titleSection = new QVBoxLayout;
    titleSection->setSpacing(4);
    titleSection->addLayout(titleRow);
    counter_ = new TextLabel(QString(), Theme::systemFont(11), white(0.5), fields_);
    counter_->setAlignment(Qt::AlignRight);
    // The left margin equals the label width plus the row spacing, so the right-aligned counter
    // lines up under the field rather than under the whole row.
    counter_->setContentsMargins(kLabelWidth + 12, 0, 4, 0);
    titleSection->addWidget(counter_);
    column->addLayout(titleSection);

    auto* categoryRow = new StackingRowLayout(12);
    auto* categoryLabel = new TextLabel(tr("Category"), Theme::systemFont(14, QFont::Medium), white(0.9), fields_);
    categoryLabel->setFixedWidth(kLabelWidth);
    categoryRow->addWidget(categoryLabel);
    categoryButton_ = new LabelButton(tr("Select category"), fieldStyle(true), fields_);
    categoryButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(categoryButton_, &LabelButton::clicked, this, [this] { setDropdownOpen(!dropdownOpen_); });
    categoryRow->addWidget(categoryButton_, 1);
    column->addLayout(categoryRow);

    chips_ = new QWidget(fields_);
    // A starting height of one caption line plus the gap. fitToWidth later sets the real height
    // from chipFrames.
    chips_->setFixedHeight(QFontMetrics(chipFont()).height() + kChipsBelow);
    chips_->installEventFilter(this);
    // Hidden when the wallpaper has no detail items, so the empty strip takes no room in the
    // column.
    chips_->setVisible(!DetailItem::of(wallpaper_).isEmpty());
    column->addWidget(chips_);

    auto* rightsRow = new QHBoxLayout;
    rightsRow->setSpacing(8);
    rightsRow->setContentsMargins(0, 0, 0, 12);
    checkbox_ = new LabelButton(QString(), checkboxStyle(true), fields_);
    connect(checkbox_, &LabelButton::clicked, this, [this] { setAgreedToTerms(!agreedToTerms_); });
    rightsRow->addWidget(checkbox_, 0, Qt::AlignTop);
    auto* rights = new TextLabel(QStringLiteral("By uploading, you confirm this wallpaper is permitted for public use or you "
                                                "own the rights to it. Uploads cannot be reversed."),
        Theme::systemFont(11), white(0.5), fields_);
    rightsRow->addWidget(rights->wrapped(), 1);
    column->addLayout(rightsRow);

    // Placed in form_ rather than fields_, so a failure message is not dimmed. refresh shows it
    // only in the form display and only when the text is not empty.
    failure_ = new TextLabel(QString(), Theme::systemFont(12), Theme::mix(Theme::systemRed(), Qt::white, 0.3), form_);
    outer->addWidget(failure_->wrapped());
    // The progress block sits between the failure text and the buttons. refresh shows either it or
    // the button row, never both.
    createProgress();
    outer->addWidget(progress_);

    buttonRow_ = new QWidget(form_);
    auto* buttons = new StackingRowLayout(12, buttonRow_);
    buttons->setContentsMargins(0, 0, 0, 0);
    LabelButton::Look cancelStyle = LabelButton::Look::outlined(0.9, 0.1, 0.3, 14, QFont::Normal);
    cancelStyle.hoverFill = white(0.15);
    cancel_ = new LabelButton(tr("Cancel"), cancelStyle, buttonRow_);
    connect(cancel_, &LabelButton::clicked, this, &CustomWallpaperFormFootBar::cancelClicked);
    buttons->addWidget(cancel_);
    LabelButton::Look submitStyle;
    submitStyle.font = Theme::systemFont(14);
    submitStyle.textColor = Qt::black;
    submitStyle.fill = Qt::white;
    submitStyle.hoverFill = white(0.9);
    submitStyle.disabledFill = white(0.5);
    submitStyle.cornerRadius = 8;
    submitStyle.horizontalPadding = 16;
    submitStyle.verticalPadding = 8;
    submit_ = new LabelButton(tr("Submit"), submitStyle, buttonRow_);
    submit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The click is checked again against canSubmit, so a click that arrives while the state
    // forbids submitting emits nothing.
    connect(submit_, &LabelButton::clicked, this, [this] {
        if (canSubmit())
            Q_EMIT submitClicked();
    });
    buttons->addWidget(submit_, 1);
    outer->addWidget(buttonRow_);
}

void CustomWallpaperFormFootBar::createProgress()
{
    // Where the buttons were: the step the upload is at, how far it got, and a bar.
    progress_ = new QWidget(form_);
    auto* column = new QVBoxLayout(progress_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new Spinner(0.8, Qt::white, progress_));
    progressMessage_ = new TextLabel(QString(), Theme::systemFont(14, QFont::Medium), white(0.9), progress_);
    row->addWidget(progressMessage_, 1);
    progressPercent_ = new TextLabel(QStringLiteral("0%"), Theme::systemFont(14, QFont::Medium), white(0.6), progress_);
    progressPercent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label is reserved the width of "100%" so the row does not shift as the figure grows from
    // one digit to three.
    progressPercent_->setMinimumWidth(QFontMetrics(progressPercent_->font()).horizontalAdvance(QStringLiteral("100%")));
    row->addWidget(progressPercent_);
    column->addLayout(row);
    progressBar_ = new ProgressBarView(progress_);
    progressBar_->setFixedHeight(6);
    column->addWidget(progressBar_);
}

// Grapheme counts are used, not QString sizes, so a combined character counts once. An edit is
// rejected only when it is over the limit and also longer than before. With a limit of 50, a
// 52-grapheme title can shrink to 51, but a 52-grapheme title cannot grow to 53.
QString CustomWallpaperFormFootBar::titleAfterEdit(const QString& previous, const QString& typed)
{
    // A title already too long (from the file name) must still shorten key by key.
    const qsizetype length = Text::graphemeCount(typed);
    if (length > kMaxTitleLength && length > Text::graphemeCount(previous))
        return previous;
    // Each space-separated word gets an upper-case first character and a lower-case rest, so "mY
    // cAT" becomes "My Cat". Consecutive spaces give empty pieces that are left alone, so the
    // spacing survives the join.
    QStringList pieces = typed.split(QLatin1Char(' '));
    for (QString& piece : pieces) {
        if (!piece.isEmpty())
            piece = piece.left(1).toUpper() + piece.mid(1).toLower();
    }
    return pieces.join(QLatin1Char(' '));
}

// Only the trimmed title is measured, so leading and trailing spaces neither help nor hurt,
// although title_ keeps them.
bool CustomWallpaperFormFootBar::canSubmit(const QString& title, bool hasCategory, bool agreed, bool submitting)
{
    const qsizetype length = Text::graphemeCount(Text::trimmed(title));
    return length >= kMinTitleLength && length <= kMaxTitleLength && hasCategory && agreed && !submitting;
}

// Below the threshold there is no counter. At 42 trimmed graphemes the result is "42/" followed by
// the maximum.
std::optional<QString> CustomWallpaperFormFootBar::counterText(const QString& title)
{
    const qsizetype length = Text::graphemeCount(Text::trimmed(title));
    if (length < kCounterFrom)
        return std::nullopt;
    return QStringLiteral("%1/%2").arg(length).arg(kMaxTitleLength);
}

bool CustomWallpaperFormFootBar::canSubmit() const
{
    return canSubmit(title_, selectedCategory_.has_value(), agreedToTerms_, submitting_);
}

std::optional<QString> CustomWallpaperFormFootBar::counterText() const { return counterText(title_); }

// Success is checked first, so a card marked successful shows the thank-you even if submitting_ is
// still set.
CustomWallpaperFormFootBar::Display CustomWallpaperFormFootBar::display() const
{
    if (successful_)
        return Display::Success;
    return submitting_ ? Display::Submitting : Display::Form;
}

// A programmatic title skips titleAfterEdit and does not emit titleEdited. Text that is already
// equal is not reset, so the cursor is not moved.
void CustomWallpaperFormFootBar::setTitle(const QString& title)
{
    title_ = title;
    if (titleField_->text() != title)
        titleField_->setText(title);
    refresh();
}

// The current selection is kept as it is. Only rows whose id matches it are drawn as selected.
void CustomWallpaperFormFootBar::setCategories(const QList<CategoryItem>& categories)
{
    categories_ = categories;
    rebuildDropdown();
}

// Progress resets to zero only on the change from not submitting to submitting. A repeated call
// with true keeps whatever progress was reported since.
void CustomWallpaperFormFootBar::setSubmitting(bool submitting)
{
    if (submitting && !submitting_)
        setProgress(QStringLiteral("Submitting..."), 0);
    submitting_ = submitting;
    refresh();
}

void CustomWallpaperFormFootBar::setProgress(const QString& message, double progress)
{
    progressMessage_->setText(message);
    // The figure is the upload's own, the one its toast shows; the bar only eases towards it.
    progressPercent_->setText(QStringLiteral("%1%").arg(qRound(std::clamp(progress, 0.0, 1.0) * 100)));
    progressBar_->setProgress(progress);
}

void CustomWallpaperFormFootBar::setFailure(const QString& failure)
{
    failure_->setText(failure);
    refresh();
}

QString CustomWallpaperFormFootBar::failure() const { return failure_->text(); }
QString CustomWallpaperFormFootBar::progressMessage() const { return progressMessage_->text(); }
QString CustomWallpaperFormFootBar::progressPercent() const { return progressPercent_->text(); }

void CustomWallpaperFormFootBar::setSubmissionSuccessful(bool successful)
{
    successful_ = successful;
    refresh();
}

void CustomWallpaperFormFootBar::setAgreedToTerms(bool agreed)
{
    agreedToTerms_ = agreed;
    // The checkbox's look is swapped to match, because the button does not track the ticked state
    // itself.
    checkbox_->setLook(checkboxStyle(agreed));
    refresh();
}

// The list opens upwards, so reversing it puts the first category nearest the button. For A, B, C
// the rows from the top read C, B, A.
QList<CategoryItem> CustomWallpaperFormFootBar::dropdownOrder() const
{
    QList<CategoryItem> order = categories_;
    std::reverse(order.begin(), order.end());
    return order;
}

void CustomWallpaperFormFootBar::chooseCategory(const CategoryItem& category)
{
    selectedCategory_ = category;
    // The rows are rebuilt so the checkmark moves to the new choice before the list closes.
    rebuildDropdown();
    setDropdownOpen(false);
    refresh();
    Q_EMIT categoryChosen(category);
}

void CustomWallpaperFormFootBar::setDropdownOpen(bool open)
{
    dropdownOpen_ = open;
    if (open) {
        // Above everything of the window: the list opens upwards, past the card's top edge.
        dropdown_->setParent(window() == this ? this : window());
        placeDropdown();
        dropdown_->show();
        dropdown_->raise();
    } else {
        dropdown_->hide();
    }
    refresh();
}

void CustomWallpaperFormFootBar::rebuildDropdown()
{
    // The layout is deleted separately because deleting the child widgets does not remove it, and
    // a widget takes a new layout only when it has none.
    qDeleteAll(dropdown_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    delete dropdown_->layout();
    auto* rows = new QVBoxLayout(dropdown_);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(1); // the divider between rows
    for (const CategoryItem& category : dropdownOrder()) {
        const bool selected = selectedCategory_ && selectedCategory_->id == category.id;
        auto* row = new LabelButton(category.categoryName, rowStyle(selected), dropdown_);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The category is captured by value, so the row keeps its own copy when categories_ is
        // replaced later.
        connect(row, &LabelButton::clicked, this, [this, category] { chooseCategory(category); });
        rows->addWidget(row);
    }
    // An open list changes height with its row count and must be placed again above the button.
    if (dropdown_->isVisible())
        placeDropdown();
}

// The button's corner is mapped into the list's current parent, so this works whether the list
// lives in the card or in the window. The list ends kDropdownGap above the button.
void CustomWallpaperFormFootBar::placeDropdown()
{
    const QWidget* space = dropdown_->parentWidget();
    const QRect button(categoryButton_->mapTo(space, QPoint(0, 0)), categoryButton_->size());
    const int height = dropdown_->layout()->sizeHint().height();
    const int width = button.width() > 0 ? button.width() : 200;
    const int estimated = int(categories_.size()) * kRowHeightEstimate + 8;
    // If the layout reports no height, the estimate is used instead: with 3 categories it is 3 ×
    // 44 + 8 = 140, so a button at top 300 gives y = 300 − 140 − 4 = 156. A button not yet laid
    // out has an empty rect, and then the fixed fallback is used: with 5 categories, y = 120 − 228
    // − 4 = −112.
    const int y = button.isEmpty() ? 120 - estimated - kDropdownGap : button.top() - (height > 0 ? height : estimated) - kDropdownGap;
    dropdown_->setGeometry(button.isEmpty() ? 90 : button.left(), y, width, height);
}

void CustomWallpaperFormFootBar::refresh()
{
    const Display shown = display();
    // The back link appears only while submitting or after success, when the cancel button is
    // either disabled or hidden.
    back_->setVisible(shown != Display::Form);
    successBlock_->setVisible(shown == Display::Success);
    form_->setVisible(shown != Display::Success);
    fields_->setEnabled(shown == Display::Form);
    // The effect is created or removed only when the locked state differs from whether an effect
    // is present, so repeated refreshes do not replace it. Passing nullptr to setGraphicsEffect
    // deletes the effect that was there.
    if (const bool locked = shown == Display::Submitting; locked != (fields_->graphicsEffect() != nullptr)) {
        QGraphicsOpacityEffect* fade = nullptr;
        if (locked) {
            fade = new QGraphicsOpacityEffect(fields_);
            fade->setOpacity(kLockedOpacity);
        }
        // Only while locked: a field drawn through the effect costs a pixmap on every blink.
        fields_->setGraphicsEffect(fade);
    }
    progress_->setVisible(shown == Display::Submitting);
    buttonRow_->setVisible(shown == Display::Form);
    failure_->setVisible(shown == Display::Form && !failure_->text().isEmpty());
    // dropdownOpen_ is not cleared here, so a list hidden while submitting reappears if the card
    // returns to the form.
    if (shown != Display::Form && dropdownOpen_)
        dropdown_->hide();
    else if (dropdownOpen_)
        dropdown_->show();
    cancel_->setEnabled(!submitting_);
    submit_->setEnabled(canSubmit());
    const std::optional<QString> counter = counterText();
    counter_->setVisible(counter.has_value());
    if (counter) {
        const qsizetype length = Text::graphemeCount(Text::trimmed(title_));
        const bool fits = length >= kMinTitleLength && length <= kMaxTitleLength;
        // The counter turns red only when the trimmed length falls outside the allowed range. For
        // example, one grapheme past the maximum is drawn red.
        counter_->setColor(fits ? white(0.5) : Theme::withOpacity(Theme::systemRed(), 0.7));
        counter_->setText(*counter);
    }
    LabelButton::Look category = fieldStyle(!selectedCategory_);
    category.symbol = dropdownOpen_ ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
    categoryButton_->setLook(category);
    categoryButton_->setText(selectedCategory_ ? selectedCategory_->categoryName : tr("Select category"));
    // The heights are measured after all visibility changes above, so hidden rows do not count.
    fitHeight();
    update();
}

void CustomWallpaperFormFootBar::fitHeight()
{
    // The card is as tall as what it shows now, wrapped text included; the host lays it out by that.
    if (!layout())
        return;
    // Their layouts and what their parents' layouts keep of their heights (a row laid anew for
    // another width stands side by side or stacked).
    for (QWidget* part : {fields_, buttonRow_, form_}) {
        // Each nested layout is invalidated so its cached height is recomputed. A
        // StackingRowLayout row may change between side-by-side and stacked for the new width.
        part->layout()->invalidate();
        part->updateGeometry();
    }
    layout()->invalidate();
    const int height = cardHeight();
    // A card already fixed at this height neither resizes nor emits heightChanged, so repeated
    // refreshes do not wake the host.
    if (height == minimumHeight() && height == maximumHeight())
        return;
    setFixedHeight(height);
    Q_EMIT heightChanged();
}

void CustomWallpaperFormFootBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Rows hidden before the card was first shown still counted while it was measured then.
    fitHeight();
}

QRect CustomWallpaperFormFootBar::titleFieldFrame() const
{
    // In card coordinates, because paintEvent draws the field's box on the card behind the
    // frameless, transparent line edit.
    return QRect(titleField_->mapTo(this, QPoint(0, 0)), titleField_->size());
}

// The width is the maximum set in the constructor. The height is the one the layout needs at the
// current width.
QSize CustomWallpaperFormFootBar::sizeHint() const { return {maximumWidth(), cardHeight()}; }

int CustomWallpaperFormFootBar::cardHeight() const { return heightForWidth(width()); }

int CustomWallpaperFormFootBar::heightForWidth(int width) const
{
    // The thank-you alone wraps no text, so the column then has no height for a width: its size
    // hint is the height (asking for the other gives -1, a card of no height).
    const QLayout* column = layout();
    // Both totals include the layout's contents margins, which fitToWidth changes with the width.
    return column->hasHeightForWidth() ? column->totalHeightForWidth(width) : column->totalSizeHint().height();
}

void CustomWallpaperFormFootBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Narrower, the notice wraps to more lines and the chips may take another row: the card takes
    // their height.
    if (event->size().width() != event->oldSize().width()) {
        fitToWidth();
        fitHeight();
    }
    // The button moves with the card, so an open list is moved with it.
    if (dropdown_->isVisible())
        placeDropdown();
}

bool CustomWallpaperFormFootBar::eventFilter(QObject* watched, QEvent* event)
{
    // The card draws the title box, and its border brightens with focus, so the card repaints on
    // focus changes.
    if (watched == titleField_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    if (event->type() != QEvent::Paint)
        return QWidget::eventFilter(watched, event);
    if (watched == chips_) {
        paintChips();
        // The chip strip has nothing else to draw, so its own paint handling is skipped.
        return true;
    }
    if (watched == dropdown_) {
        QPainter painter(dropdown_);
        painter.setRenderHint(QPainter::Antialiasing);
        // The quarter-pixel inset keeps the half-pixel outline inside the widget's rect.
        const QRectF box = QRectF(dropdown_->rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        const QPainterPath shape = GlassBackground::shape(box, 8);
        painter.fillPath(shape, QColor(34, 36, 40, 252));
        painter.setPen(QPen(white(0.35), 0.5));
        painter.drawPath(shape);
        // A divider under every row but the bottom one.
        const auto rows = dropdown_->findChildren<LabelButton*>(Qt::FindDirectChildrenOnly);
        painter.setPen(QPen(white(0.2), 1));
        // The rows are separated by the layout's one-pixel spacing. Each line is drawn in that
        // gap, one pixel below a row's bottom, and the loop stops before the last row.
        for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
            const int y = rows[i]->geometry().bottom() + 1;
            painter.drawLine(QPointF(0, y + 0.5), QPointF(dropdown_->width(), y + 0.5));
        }
        // Returning false lets the list's normal paint go on, and the row buttons then paint over
        // the background.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

// At a width of 250, for example, the padding is 12 per side, so the chips are laid out in 226
// pixels. The strip's height becomes the lowest chip's bottom plus the gap, which is just the gap
// when there are no chips.
void CustomWallpaperFormFootBar::fitToWidth()
{
    const QMargins padding = cardPadding(width());
    layout()->setContentsMargins(padding);
    int bottom = 0;
    for (const QRect& frame : chipFrames(width() - padding.left() - padding.right()))
        bottom = std::max(bottom, frame.bottom() + 1);
    chips_->setFixedHeight(bottom + kChipsBelow);
}

QList<QRect> CustomWallpaperFormFootBar::chipFrames(int width) const
{
    // Symbol and text side by side, the chips on as many rows as the width needs, each row flush
    // with the trailing edge.
    const QFontMetrics metrics(chipFont());
    const int side = Symbols::sizeForFont(Theme::pixelSize(Theme::TextStyle::Caption));
    QList<QSize> sizes;
    for (const DetailItem& item : DetailItem::of(wallpaper_))
        sizes.append(QSize(side + kChipGap + metrics.horizontalAdvance(item.text), metrics.height()));
    QList<QRect> frames = FlowLayout::arrange(sizes, FlowLayout::availableWidth(width), kChipSpacing).frames;
    // Frames with the same top form one row. The whole row is shifted by the space left after its
    // last frame. For a width of 300 and a last frame at left 150 and width 100, every chip in
    // that row moves right by 50. The shift never goes below zero.
    for (qsizetype start = 0; start < frames.size();) {
        qsizetype end = start;
        while (end + 1 < frames.size() && frames[end + 1].top() == frames[start].top())
            ++end;
        const int shift = std::max(0, width - frames[end].left() - frames[end].width());
        for (qsizetype i = start; i <= end; ++i)
            frames[i].translate(shift, 0);
        start = end + 1;
    }
    return frames;
}

void CustomWallpaperFormFootBar::paintChips()
{
    const QList<DetailItem> items = DetailItem::of(wallpaper_);
    // The frames are recomputed for the strip's current width, the same width fitToWidth measured.
    const QList<QRect> frames = chipFrames(chips_->width());
    const QFontMetrics metrics(chipFont());
    const int side = Symbols::sizeForFont(Theme::pixelSize(Theme::TextStyle::Caption));
    QPainter painter(chips_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(chipFont());
    const QColor color = white(0.8);
    painter.setPen(color);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QRect& frame = frames[i];
        Symbols::paint(painter, QRectF(frame.x(), frame.y() + (metrics.height() - side) / 2.0, side, side), items[i].icon, color);
        // The text starts after the symbol and the gap, with one extra pixel on the right of the
        // measured width.
        const QRect text = frame.adjusted(side + kChipGap, 0, 1, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, items[i].text);
    }
}

void CustomWallpaperFormFootBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const QPainterPath shape = GlassBackground::shape(card, kCardRadius);
    // The fill is partly transparent, which the translucent background attribute lets through at
    // the rounded corners and over what lies behind.
    painter.fillPath(shape, QColor(34, 36, 40, 215));
    painter.setPen(QPen(white(0.35), 0.5));
    painter.drawPath(shape);
    if (form_->isVisible()) {
        // The title box lies under the fields' opacity effect but is painted here, so it is faded
        // by hand to match the dimmed fields while an upload runs.
        painter.setOpacity(submitting_ ? kLockedOpacity : 1);
        const QRectF field = QRectF(titleFieldFrame()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath fieldShape = GlassBackground::shape(field, 8);
        painter.fillPath(fieldShape, white(0.1));
        // The border brightens while the field has focus, which the focus updates in eventFilter
        // keep current.
        painter.setPen(QPen(white(titleField_->hasFocus() ? 0.4 : 0.2), 1));
        painter.drawPath(fieldShape);
    }
}

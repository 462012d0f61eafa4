/*
 * A sheet for reporting a wallpaper, with a header holding the title, the category and a close
 * button, then one row per report reason, a free-text editor shown only while Other is selected,
 * and a submit button. Picking a row records the reason, marks that row alone, shows or hides the
 * editor with its gap and refreshes the button. Submit sends the report through the API service
 * and holds the answer until the spinner has shown for a minimum time. On success it calls the
 * dismiss function after a further delay. refresh() derives the button's state from the submitted,
 * submitting and failed flags, and whether it is enabled from canSubmit().
 */
#include "screens/sheets/ReportWallpaperSheet.h"

#include "backend/APIService.h"
#include "foundation/Async.h"
#include "foundation/Text.h"
#include "screens/sheets/ReportReasonRow.h"
#include "screens/sheets/ReportSubmitButton.h"
#include "ui/GlassBackground.h"
#include "ui/SheetHost.h"
#include "ui/SymbolButton.h"
#include "ui/Theme.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {
constexpr int kPadding = 20;
constexpr int kEditorHeight = 80;
constexpr int kEditorInset = 8;
constexpr int kEditorGap = 14;
constexpr qreal kEditorCorner = 8;

} // namespace

// Delegates to the full constructor with the shared API service.
ReportWallpaperSheet::ReportWallpaperSheet(const WallpaperModel& wallpaper, std::function<void()> onDismiss, QWidget* parent)
    : ReportWallpaperSheet(wallpaper, std::move(onDismiss), APIService::shared(), parent)
{
}

ReportWallpaperSheet::ReportWallpaperSheet(const WallpaperModel& wallpaper, std::function<void()> onDismiss, APIService& api,
    QWidget* parent)
    : QWidget(parent), wallpaper_(wallpaper), onDismiss_(std::move(onDismiss)), api_(api), other_(new QPlainTextEdit),
      submit_(new ReportSubmitButton),
      close_(new SymbolButton(SymbolButton::Look{
          QStringLiteral("xmark"), 11, Theme::withOpacity(Qt::white, 0.6), Theme::withOpacity(Qt::white, 0.1), 24}))
{
    // Its width where the window has it; a narrower window (a tile) narrows it, the rows taking
    // the width they get.
    setMaximumWidth(kWidth);
    // The background is filled in paintEvent, which also draws the editor's box beneath it.
    setAutoFillBackground(false);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    // Wrapped: in a tile the close button leaves the title less than its line.
    titles->addWidget((new TextLabel(tr("Report the wallpaper"), Theme::systemFont(15, QFont::DemiBold), Qt::white))->wrapped());
    // The category is cut with an ellipsis rather than wrapped, so it stays one line.
    titles->addWidget((new TextLabel(wallpaper.category, Theme::systemFont(12), Theme::withOpacity(Qt::white, 0.5)))->elided());
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 18);
    // Stretch 1 gives the titles the spare width; the close button keeps its own size.
    header->addLayout(titles, 1);
    header->addWidget(close_, 0, Qt::AlignVCenter);

    auto* reasons = new QVBoxLayout;
    reasons->setSpacing(10);
    reasons->setContentsMargins(0, 0, 0, 14);
    // rows_ keeps the order of ReportReasons::all(); row() and selectReason() search it.
    for (const ReportReason reason : ReportReasons::all()) {
        auto* row = new ReportReasonRow(reason);
        connect(row, &ReportReasonRow::clicked, this, [this, reason] { selectReason(reason); });
        reasons->addWidget(row);
        rows_.append(row);
    }

    // The editor keeps 80 pixels whatever it holds; longer text scrolls inside it.
    other_->setFixedHeight(kEditorHeight);
    // Tab moves on to Submit: a reason is one paragraph.
    other_->setTabChangesFocus(true);
    other_->setFrameShape(QFrame::NoFrame);
    other_->setFont(Theme::systemFont(13));
    // The viewport and the Base colour are transparent, so the rounded box painted by the sheet
    // shows through behind the text.
    other_->viewport()->setAutoFillBackground(false);
    QPalette colors = other_->palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, Qt::white);
    other_->setPalette(colors);
    // The document margin keeps the text kEditorInset clear of the painted box's edge.
    other_->document()->setDocumentMargin(kEditorInset);
    other_->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);
    column->addLayout(header);
    column->addLayout(reasons);
    column->addWidget(other_);
    // The gap starts at zero height; selectReason() grows it to kEditorGap while the editor shows.
    editorGap_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addItem(editorGap_);
    column->addWidget(submit_);

    // onDismiss_ is read at click time, not bound here, so present() can replace it after
    // construction.
    connect(close_, &SymbolButton::clicked, this, [this] { onDismiss_(); });
    connect(submit_, &ReportSubmitButton::clicked, this, &ReportWallpaperSheet::submit);
    // Each edit refreshes the button, so Submit becomes enabled once Other has non-blank text.
    connect(other_, &QPlainTextEdit::textChanged, this, &ReportWallpaperSheet::refresh);
    // With no reason selected yet, this leaves Submit idle and disabled.
    refresh();
}

ReportWallpaperSheet* ReportWallpaperSheet::present(SheetHost& sheets, const WallpaperModel& wallpaper)
{
    // The real dismiss function needs the sheet's own pointer, so it is set just below.
    auto* sheet = new ReportWallpaperSheet(wallpaper, {});
    // A second close (a quick double click) must not take down the sheet beneath.
    sheet->onDismiss_ = [host = QPointer(&sheets), sheet] {
        // The QPointer turns null if the host is destroyed, and the comparison lets only the sheet
        // currently shown dismiss.
        if (host && host->sheet() == sheet)
            host->dismiss();
    };
    sheets.present(sheet);
    return sheet;
}

QSize ReportWallpaperSheet::sizeHint() const { return {kWidth, heightForWidth(kWidth)}; }

QString ReportWallpaperSheet::otherText() const { return other_->toPlainText(); }

ReportReasonRow* ReportWallpaperSheet::row(ReportReason reason) const
{
    // A linear search; nullptr when no row has this reason.
    for (ReportReasonRow* row : rows_)
        if (row->reason() == reason)
            return row;
    return nullptr;
}

void ReportWallpaperSheet::selectReason(ReportReason reason)
{
    selected_ = reason;
    for (ReportReasonRow* row : std::as_const(rows_))
        row->setSelected(row->reason() == reason);
    const bool other = reason == ReportReason::Other;
    // Only a change of visibility resizes the gap and invalidates the layout, so that the column
    // is laid out again with the editor and its gap.
    if (other != other_->isVisible()) {
        other_->setVisible(other);
        // The editor sits 14 above the button only while it is shown.
        editorGap_->changeSize(0, other ? kEditorGap : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        layout()->invalidate();
    }
    // Focus moves to the editor each time Other is picked, a second pick too.
    if (other)
        other_->setFocus();
    refresh();
}

bool ReportWallpaperSheet::canSubmit() const
{
    // A wallpaper without a key has nothing to report against.
    if (!selected_ || submitting_ || submitted_ || !wallpaper_.key)
        return false;
    // Other needs text that is not blank after trimming: "  " keeps Submit disabled, " spam "
    // enables it.
    return *selected_ != ReportReason::Other || !Text::trimmed(otherText()).isEmpty();
}

void ReportWallpaperSheet::submit()
{
    if (!canSubmit())
        return;
    // Setting submitting_ first makes canSubmit() false, so a second click returns early; failed_
    // is cleared so a retry after a failure shows the spinner.
    submitting_ = true;
    failed_ = false;
    sinceSubmit_.start();
    refresh();
    api_.flagWallpaper(*wallpaper_.key, ReportReasons::remarks(*selected_, otherText()),
        [self = QPointer(this)](bool arrived) {
            if (self)
                self->reportArrived(arrived);
        });
}

void ReportWallpaperSheet::reportArrived(bool arrived)
{
    // The wheel turns for a moment at least, so a quick answer does not flash.
    const int wait = std::max<qint64>(0, kMinimumSpinMs - sinceSubmit_.elapsed());
    // The wait is the minimum less the time already spent, floored at 0, so an answer slower than
    // the minimum is applied at once.
    runAfter(wait, this, [this, arrived] {
        submitting_ = false;
        // Success leaves submitted_ set, which keeps canSubmit() false for good; a failure leaves
        // it false, so Submit is enabled again for a retry.
        submitted_ = arrived;
        failed_ = !arrived;
        refresh();
        if (arrived)
            runAfter(kDismissAfterReportedMs, this, [this] { onDismiss_(); });
    });
}

void ReportWallpaperSheet::refresh()
{
    using State = ReportSubmitButton::State;
    // Precedence is submitted, then submitting, then failed, then idle.
    submit_->setState(submitted_ ? State::submitted : submitting_ ? State::submitting : failed_ ? State::failed : State::idle);
    submit_->setEnabled(canSubmit());
}

void ReportWallpaperSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An opaque fill, as autoFillBackground is off.
    painter.fillRect(rect(), Theme::appBackgroundColor());
    if (!other_->isVisible())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    // The box follows the editor's geometry, inset by 0.25 so the 0.5 pixel outline stays inside
    // it.
    const QRectF box = QRectF(other_->geometry()).adjusted(0.25, 0.25, -0.25, -0.25);
    const QPainterPath shape = GlassBackground::shape(box, kEditorCorner);
    painter.fillPath(shape, Theme::withOpacity(Qt::white, 0.06));
    painter.setPen(QPen(Theme::withOpacity(Qt::white, 0.12), 0.5));
    painter.drawPath(shape);
}

/*
 * A thin form around the custom foot bar that keeps the edited title, the chosen category and the
 * id of the running submission. It starts an upload through the upload service and reflects that
 * service's progress and end signals back into the bar. Signals for other submissions are dropped
 * by comparing their id with submission_.
 */
#include "screens/own/CommunityUploadForm.h"

#include "library/CommunityUploadService.h"
#include "library/PendingUploadService.h"
#include "screens/own/CustomWallpaperFormFootBar.h"
#include "state/AppStore.h"

#include <QVBoxLayout>

// Delegates to the injectable constructor with the shared services.
CommunityUploadForm::CommunityUploadForm(const WallpaperModel& wallpaper, QWidget* parent)
    : CommunityUploadForm(wallpaper, AppStore::shared(), PendingUploadService::shared(), CommunityUploadService::shared(), parent)
{
}

CommunityUploadForm::CommunityUploadForm(const WallpaperModel& wallpaper, AppStore& appStore, PendingUploadService& pending,
    CommunityUploadService& uploads, QWidget* parent)
    : QWidget(parent)
    , appStore_(appStore)
    , pending_(pending)
    , uploads_(uploads)
    , bar_(new CustomWallpaperFormFootBar(wallpaper, appStore.categories(), this))
    , title_(wallpaper.title)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bar_);
    bar_->setTitle(title_);
    connect(&appStore_, &AppStore::categoriesChanged, bar_, [this] { bar_->setCategories(appStore_.categories()); });
    connect(bar_, &CustomWallpaperFormFootBar::titleEdited, this, [this](const QString& title) { title_ = title; });
    connect(bar_, &CustomWallpaperFormFootBar::categoryChosen, this, [this](const CategoryItem& category) { category_ = category; });
    connect(bar_, &CustomWallpaperFormFootBar::backClicked, this, &CommunityUploadForm::leave);
    connect(bar_, &CustomWallpaperFormFootBar::cancelClicked, this, &CommunityUploadForm::leave);
    connect(bar_, &CustomWallpaperFormFootBar::submitClicked, this, &CommunityUploadForm::submit);
    connect(&uploads_, &CommunityUploadService::submissionProgress, this,
        [this](int submission, const QString& message, double progress) {
            // Progress for any other submission, or arriving after this form stopped following
            // one, is ignored.
            if (submission == submission_)
                bar_->setProgress(message, progress);
        });
    connect(&uploads_, &CommunityUploadService::submissionFinished, this, &CommunityUploadForm::finished);
    connect(bar_, &CustomWallpaperFormFootBar::heightChanged, this, [this] {
        // Its host sizes it (for its width): sized here to its hint it would take the widest.
        updateGeometry();
        // The host re-places the form for its width through heightForWidth() when this signal
        // arrives.
        Q_EMIT sizeHintChanged();
    });
}

bool CommunityUploadForm::isUploadCandidate(const WallpaperModel& wallpaper)
{
    // True only for a "Custom" record whose key is empty.
    return wallpaper.category == QLatin1String("Custom") && !wallpaper.key;
}

QSize CommunityUploadForm::sizeHint() const { return bar_->sizeHint(); }

int CommunityUploadForm::heightForWidth(int width) const { return bar_->heightForWidth(width); }

void CommunityUploadForm::leave()
{
    // Clearing the pending path here means a later form cannot read the file this one was opened
    // for.
    pending_.setPendingFilePath(std::nullopt);
    Q_EMIT closeRequested();
}

void CommunityUploadForm::submit()
{
    // Without a chosen category, or while an upload runs, a click does nothing, so a second click
    // cannot start a second submission.
    if (!category_ || submitting_)
        return;
    bar_->setFailure(QString());
    submission_ = uploads_.submit(title_, *category_);
    // When the service returns no id, no submission started and the flags stay as they were.
    if (submission_)
        setFlags(true, false);
}

void CommunityUploadForm::finished(int submission, bool succeeded, const QString& failure)
{
    if (submission != submission_)
        return;
    // Cleared before the flags change, so late progress for this id no longer reaches the bar.
    submission_.reset();
    // The title and the category stay as they were: the user tries again with one click.
    if (!succeeded)
        bar_->setFailure(tr("Upload failed: ") + failure);
    setFlags(false, succeeded);
}

// Sets the form's own guard and the bar's two states together, so they cannot disagree.
void CommunityUploadForm::setFlags(bool submitting, bool successful)
{
    submitting_ = submitting;
    bar_->setSubmitting(submitting);
    bar_->setSubmissionSuccessful(successful);
}

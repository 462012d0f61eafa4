#include "screens/settings/StoredStateNotice.h"

#include "foundation/LossSummary.h"
#include "foundation/UserDefaults.h"
#include "library/WaitingLikedImport.h"
#include "screens/settings/LinkText.h"
#include "session/LaunchLosses.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QVBoxLayout>

StoredStateNotice::StoredStateNotice(UserDefaults& defaults, LaunchLosses& losses, QWidget* parent)
    : QWidget(parent), defaults_(defaults), losses_(losses)
{
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    text_ = (new TextLabel(QString(), Theme::systemFont(13), QColor(0xff, 0xc8, 0x6b)))->wrapped();
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(text_);
    dismiss_ = new LinkText(tr("Dismiss"), 12, Theme::withOpacity(Qt::white, 0.5));
    lines->addWidget(dismiss_, 0, Qt::AlignLeft);
    // What shows here is dismissed, every store's losses with it: read here, they are read.
    connect(dismiss_, &LinkText::clicked, this, [this] {
        if (defaults_.canDismissNotice())
            defaults_.dismissNotice();
        losses_.dismiss();
    });
    // The losses are told as the window's banner tells them: this store's with every other
    // store's, one sentence an end, whichever stores noted it.
    losses_.watch(defaults_);
    connect(&defaults_, &UserDefaults::noticeChanged, this, &StoredStateNotice::follow);
    connect(&losses_, &LaunchLosses::lossesChanged, this, &StoredStateNotice::follow);
    follow();
}

void StoredStateNotice::follow()
{
    QStringList lines{defaults_.notice()};
    const QList<LossRecord> losses = losses_.losses();
    for (const LossRecord& loss : losses)
        lines.append(LossSummary::sentence(loss));
    if (const std::optional<QString> liked = WaitingLikedImport::line(defaults_))
        lines.append(*liked);
    lines.removeAll(QString());
    const QString notice = lines.join(u'\n');
    text_->setText(notice);
    dismiss_->setVisible(defaults_.canDismissNotice() || !losses.isEmpty());
    setVisible(!notice.isEmpty());
}

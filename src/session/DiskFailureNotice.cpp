/*
 * Turns failed writes of settings stores into notices for the user, telling each title and reason
 * only once per process through the told_ set. tell() picks the window's toast while a window
 * shows, else a desktop notification; when that fails too, the notice is queued in waiting_.
 * windowShown() later empties the queue into one toast. Changes lost at quit go only to the
 * desktop's notifyBeforeExit.
 */
#include "session/DiskFailureNotice.h"

#include "foundation/ApplicationId.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "platform/DesktopNotifications.h"
#include "state/NotificationManager.h"

#include <algorithm>

namespace {
const QString kType = QStringLiteral("DiskFailureNotice");
} // namespace

DiskFailureNotice::DiskFailureNotice(NotificationManager& toast, DesktopNotifications& desktop,
    std::function<bool()> windowShown, QObject* parent)
    : QObject(parent), toast_(toast), desktop_(desktop), windowShown_(std::move(windowShown))
{
}

void DiskFailureNotice::watch(UserDefaults& defaults)
{
    // Shared by the saveFailed signal and by a reason the store already holds when watching
    // starts.
    const auto told = [this](const QString& reason) {
        tell(tr("Settings Not Saved"),
            tr("Your latest changes could not be saved: %1. They are kept and saved as soon as the disk can be written "
               "again.")
                .arg(reason));
    };
    // The signal's first argument is ignored; only the reason shapes the notice.
    connect(&defaults, &UserDefaults::saveFailed, this, [told](const QString&, const QString& reason) { told(reason); });
    // At the quit no window is left to show a toast in, and the process ends right after.
    connect(&defaults, &UserDefaults::unsavedLost, this, [this](const QString& reason, qsizetype count) {
        const QString title = tr("Changes Not Saved");
        // A count of 1 reads "1 change"; 3 reads "3 changes".
        const QString changes = count == 1 ? tr("1 change") : tr("%1 changes").arg(count);
        const QString message = tr("%1 quit with %2 it could not save (%3), and they could not be kept for its next "
                                   "start either: they are lost.")
                                    .arg(ApplicationId::displayName(), changes, reason);
        // Deduplicated through the same set as tell(), but never queued or shown in the window.
        if (firstTelling(title, message))
            desktop_.notifyBeforeExit(title, message);
    });
    // A change refused before anyone watched (during the launch) is told now: the store
    // announces a reason only once.
    if (!defaults.unsavedReason().isEmpty())
        told(defaults.unsavedReason());
}

void DiskFailureNotice::tell(const QString& title, const QString& reason)
{
    if (!firstTelling(title, reason))
        return;
    // An empty windowShown_ counts as no window shown.
    if (windowShown_ && windowShown_()) {
        showInWindow(title, reason);
    } else if (desktop_.notify(title, reason)) {
        logLine(QStringLiteral("📣"), kType, QStringLiteral("Told on the desktop: ") + title);
    } else {
        logLine(QStringLiteral("⏳"), kType, QStringLiteral("No notification service; kept for the window: ") + title);
        waiting_.append({title, reason});
    }
}

void DiskFailureNotice::windowShown()
{
    if (waiting_.isEmpty() || !windowShown_ || !windowShown_())
        return;
    // One card shows at a time: what waited is told in it together, the oldest first.
    QStringList reasons;
    for (const Waiting& waiting : std::as_const(waiting_))
        reasons.append(waiting.reason);
    // The newest entry's title heads the card; the reasons, oldest first, are separated by blank
    // lines.
    const QString title = waiting_.last().title;
    waiting_.clear();
    showInWindow(title, reasons.join(QStringLiteral("\n\n")));
}

double DiskFailureNotice::secondsShown(const QString& message)
{
    const auto lines = double(message.count(u'\n') + 1);
    // A message with two newlines has 3 lines, giving 12 seconds; one line gives 4, raised to 8;
    // ten lines give 40, cut to 30.
    return std::clamp(kSecondsPerLine * lines, kToastSeconds, kLongestSeconds);
}

void DiskFailureNotice::showInWindow(const QString& title, const QString& message)
{
    logLine(QStringLiteral("📣"), kType, QStringLiteral("Told in the window: ") + title);
    // The toast is shown, then the manager is asked to hide that ticket after the computed time.
    const NotificationManager::Ticket shown = toast_.show(title, message, {}, 0, false);
    toast_.hide(shown, secondsShown(message));
}

bool DiskFailureNotice::firstTelling(const QString& title, const QString& reason)
{
    // Title and reason together form the key; told_ is never cleared, so a repeat later in the
    // process stays silent.
    const QString cause = title + QLatin1Char('\n') + reason;
    if (told_.contains(cause))
        return false;
    told_.insert(cause);
    return true;
}

#include "menubar/UnsavedChangesQuit.h"

#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "menubar/UnsavedChangesQuestion.h"

#include <QCoreApplication>

#include <algorithm>

// English says one change apart; a translation gives every form its language has for the others.
QString UnsavedChangesQuit::changesText(qsizetype count)
{
    return count == 1 ? QCoreApplication::translate("UnsavedChangesQuit", "1 change")
                      : QCoreApplication::translate("UnsavedChangesQuit", "%n changes", nullptr, int(count));
}

QString UnsavedChangesQuit::keptText(qsizetype count)
{
    return count == 1
        ? QCoreApplication::translate("UnsavedChangesQuit",
              "Make room on the disk and try again, or quit and lose it. Until then it is kept in memory only.")
        : QCoreApplication::translate("UnsavedChangesQuit",
              "Make room on the disk and try again, or quit and lose them. Until then they are kept in memory only.", nullptr,
              int(count));
}

UnsavedChangesQuit::UnsavedChangesQuit(const QList<UserDefaults*>& stores, Ask ask)
    : stores_(stores.cbegin(), stores.cend()), ask_(std::move(ask))
{
}

bool UnsavedChangesQuit::mayQuit()
{
    // With nothing refused, the quit's own save (the same for a signal or a logout) writes what
    // is left: nothing is saved here first, nor an import of earlier settings waited for twice.
    const auto unsaved = [](const QPointer<UserDefaults>& store) { return store && store->hasUnsavedChanges(); };
    if (std::none_of(stores_.cbegin(), stores_.cend(), unsaved))
        return true;
    while (!saveAll()) {
        const qsizetype count = unsavedCount();
        // Only records the program keeps for itself wait: nothing of the user's to ask about.
        if (count == 0)
            return true;
        const QString reason = unsavedReason();
        switch (ask_(reason, count)) {
        case Choice::TryAgain:
            continue;
        case Choice::QuitAndLose:
            logLine(QStringLiteral("🗑️"), QStringLiteral("UnsavedChangesQuit"),
                QStringLiteral("Quitting as asked with %1 unsaved: %2").arg(changesText(count), reason));
            return true;
        case Choice::Stay:
            return false;
        }
    }
    return true;
}

bool UnsavedChangesQuit::saveAll()
{
    bool saved = true;
    // Every store is tried, whichever refuses first.
    for (const QPointer<UserDefaults>& store : stores_)
        saved = (!store || !store->hasUnsavedChanges() || store->saveNow()) && saved;
    return saved;
}

qsizetype UnsavedChangesQuit::unsavedCount() const
{
    qsizetype count = 0;
    for (const QPointer<UserDefaults>& store : stores_)
        count += store ? store->unsavedCount() : 0;
    return count;
}

QString UnsavedChangesQuit::unsavedReason() const
{
    QStringList reasons;
    for (const QPointer<UserDefaults>& store : stores_) {
        const QString reason = store ? store->unsavedReason() : QString();
        if (!reason.isEmpty() && !reasons.contains(reason))
            reasons.append(reason);
    }
    return reasons.join(QStringLiteral("; "));
}

UnsavedChangesQuit::Choice UnsavedChangesQuit::askInDialog(QWidget* parent, const QString& reason, qsizetype count)
{
    UnsavedChangesQuestion question(parent, reason, count);
    question.exec();
    return question.choice();
}

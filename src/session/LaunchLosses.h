#pragma once

#include "foundation/LossRecord.h"

#include <QList>
#include <QObject>
#include <QPointer>

class UserDefaults;

// What earlier sessions could keep nowhere, in every store the launch watches (the settings,
// the login-window picture's), as their notes told it at this launch: the window tells it all
// together until the user dismisses it, there or in Settings (a store's dismissNotice()), and a
// loss never dismissed is told again by the next launch. GUI thread; one for the process.
class LaunchLosses : public QObject {
    Q_OBJECT

public:
    explicit LaunchLosses(QObject* parent = nullptr);

    static LaunchLosses& shared();

    // Tells the losses `defaults` found at its launch, and follows their dismissal. The store
    // outlives this, or is watched no more once it goes.
    void watch(UserDefaults& defaults);
    // Every watched store's losses not dismissed yet, in the order the stores were watched, but
    // those of `except` (a store that tells its own). The records several stores noted of one run
    // of the program are one end: joined into the first, they count its changes and one end.
    QList<LossRecord> losses(const UserDefaults* except = nullptr) const;
    // The user read them: every store's are dismissed, but those of `except`.
    void dismiss(const UserDefaults* except = nullptr);

signals:
    // A store came to be watched, or losses were dismissed.
    void lossesChanged();

private:
    QList<QPointer<UserDefaults>> stores_;
};

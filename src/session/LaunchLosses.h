#pragma once

#include "foundation/LossRecord.h"

#include <QList>
#include <QObject>
#include <QPointer>

class UserDefaults;

// What earlier sessions could keep nowhere, in every store the launch watches (the settings,
// the login-window picture's), as their notes told it at this launch: the window's banner and
// Settings tell the same ends until the user dismisses them in either, and a loss never
// dismissed is told again by the next launch. GUI thread; one for the process.
class LaunchLosses : public QObject {
    Q_OBJECT

public:
    explicit LaunchLosses(QObject* parent = nullptr);

    static LaunchLosses& shared();

    // Tells the losses `defaults` found at its launch, and follows their dismissal. The store
    // outlives this, or is watched no more once it goes.
    void watch(UserDefaults& defaults);
    // The same for every store of the launch at once: what shows them (the window's banner, its
    // log line) hears of all of them together, never of a part first.
    void watch(const QList<UserDefaults*>& stores);
    // Every watched store's losses not dismissed yet, in the order the stores were watched: the
    // records several stores noted of one run of the program are one end (LossEnds), told once
    // with every store's changes.
    QList<LossRecord> losses() const;
    // The user read them: every store's are dismissed.
    void dismiss();

signals:
    // A store came to be watched, or losses were dismissed.
    void lossesChanged();

private:
    QList<QPointer<UserDefaults>> stores_;
};

/*
 * Gathers the losses of earlier sessions from every watched settings store, holding the stores
 * through QPointer so a destroyed one drops out. losses() merges the stores' notes through
 * LossEnds, and dismiss() passes the dismissal to each live store. lossesChanged is emitted once
 * per watch call that adds a store, on each store's noticeChanged, and when a store is destroyed.
 */
#include "session/LaunchLosses.h"

#include "foundation/LossEnds.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"

LaunchLosses::LaunchLosses(QObject* parent) : QObject(parent) {}

LaunchLosses& LaunchLosses::shared() { return Shared<LaunchLosses>::instance(); }

void LaunchLosses::watch(UserDefaults& defaults) { watch(QList<UserDefaults*>{&defaults}); }

void LaunchLosses::watch(const QList<UserDefaults*>& stores)
{
    bool added = false;
    for (UserDefaults* defaults : stores) {
        // A store already watched is skipped, so it is not connected twice.
        if (stores_.contains(defaults))
            continue;
        stores_.append(defaults);
        added = true;
        // Settings dismisses a store's losses through its notice.
        connect(defaults, &UserDefaults::noticeChanged, this, &LaunchLosses::lossesChanged);
        connect(defaults, &QObject::destroyed, this, [this] {
            // The destroyed store's QPointer is null by now; removeAll(nullptr) prunes it.
            stores_.removeAll(nullptr);
            emit lossesChanged();
        });
    }
    // One signal for the whole call, however many stores it added.
    if (added)
        emit lossesChanged();
}

QList<LossRecord> LaunchLosses::losses() const
{
    LossEnds ends;
    for (const QPointer<UserDefaults>& store : stores_)
        if (store)
            ends.add(store->earlierLossNotes());
    return ends.told();
}

void LaunchLosses::dismiss()
{
    for (const QPointer<UserDefaults>& store : stores_)
        if (store)
            store->dismissEarlierLosses();
}

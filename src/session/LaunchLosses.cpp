#include "session/LaunchLosses.h"

#include "foundation/LossEnds.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"

LaunchLosses::LaunchLosses(QObject* parent) : QObject(parent) {}

LaunchLosses& LaunchLosses::shared() { return Shared<LaunchLosses>::instance(); }

void LaunchLosses::watch(UserDefaults& defaults)
{
    if (stores_.contains(&defaults))
        return;
    stores_.append(&defaults);
    // Settings dismisses a store's losses through its notice.
    connect(&defaults, &UserDefaults::noticeChanged, this, &LaunchLosses::lossesChanged);
    connect(&defaults, &QObject::destroyed, this, [this] {
        stores_.removeAll(nullptr);
        emit lossesChanged();
    });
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

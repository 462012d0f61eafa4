#include "session/LaunchLosses.h"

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

QList<LossRecord> LaunchLosses::losses(const UserDefaults* except) const
{
    QList<LossRecord> all;
    for (const QPointer<UserDefaults>& store : stores_)
        if (store && store != except)
            all.append(store->earlierLossNotes());
    return all;
}

void LaunchLosses::dismiss(const UserDefaults* except)
{
    for (const QPointer<UserDefaults>& store : stores_)
        if (store && store != except)
            store->dismissEarlierLosses();
}

#include "session/LaunchLosses.h"

#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"

#include <algorithm>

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
    for (const QPointer<UserDefaults>& store : stores_) {
        if (!store || store == except)
            continue;
        // Every store a run opened notes its end: what they noted of one run is one end.
        for (const LossRecord& loss : store->earlierLossNotes()) {
            const auto sameRun = std::find_if(all.begin(), all.end(),
                [&loss](const LossRecord& told) { return !loss.run.isEmpty() && told.run == loss.run; });
            if (sameRun == all.end())
                all.append(loss);
            else
                sameRun->join(loss);
        }
    }
    return all;
}

void LaunchLosses::dismiss(const UserDefaults* except)
{
    for (const QPointer<UserDefaults>& store : stores_)
        if (store && store != except)
            store->dismissEarlierLosses();
}

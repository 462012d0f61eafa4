#pragma once

#include "platform/DesktopNotifications.h"

#include <QList>

#include <utility>

// Desktop notifications kept as (summary, body) pairs, or refused as where no service runs. Install with
// Shared<DesktopNotifications>::Override.
class FakeDesktopNotifications : public DesktopNotifications {
public:
    bool notify(const QString& summary, const QString& body) override
    {
        if (serviceRuns)
            shown.append({summary, body});
        return serviceRuns;
    }

    // False for a session without a notification service: nothing is shown, and notify() says so.
    bool serviceRuns = true;
    QList<std::pair<QString, QString>> shown;
};

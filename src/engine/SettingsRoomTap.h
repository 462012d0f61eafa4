#pragma once

#include "platform/HttpBodyTap.h"

#include <QString>

#include <atomic>
#include <memory>
#include <stop_token>

class SettingsRoom;

// Stops a cached video's download where its file would take the room the disk keeps for the
// settings (SettingsRoom): asked with the announced length when the body begins, and before each
// later block. Hands every call on to the tap the download had. Called on Http's worker; `room`
// must outlive the download.
class SettingsRoomTap : public HttpBodyTap {
public:
    SettingsRoomTap(SettingsRoom& room, QString folder, std::shared_ptr<HttpBodyTap> next);

    // Ends the download when the room is refused.
    std::stop_token stopToken() const { return stop_.get_token(); }
    // The download was stopped for the settings' room.
    bool refused() const { return refused_; }

    void bodyStarted(int descriptor, qint64 length) override;
    void bodyWritten(const QByteArray& block) override;
    void transferEnded(bool complete) override;

private:
    void ask(qint64 bytes);

    SettingsRoom& room_;
    const QString folder_;
    const std::shared_ptr<HttpBodyTap> next_;
    std::stop_source stop_;
    std::atomic<bool> refused_{false};
};

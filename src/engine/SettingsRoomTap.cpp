/*
 * Hands each body event to the wrapped tap first, then asks SettingsRoom whether the coming bytes
 * still fit in the folder; the first refusal latches refused_ and requests a stop through the stop
 * source whose token the download watches.
 */
#include "engine/SettingsRoomTap.h"

#include "foundation/SettingsRoom.h"

SettingsRoomTap::SettingsRoomTap(SettingsRoom& room, QString folder, std::shared_ptr<HttpBodyTap> next)
    : room_(room), folder_(std::move(folder)), next_(std::move(next))
{
}

void SettingsRoomTap::ask(qint64 bytes)
{
    // After one refusal the room is never asked again, so later blocks cost nothing and the stop
    // is requested once.
    if (refused_ || room_.mayWrite(folder_, bytes))
        return;
    refused_ = true;
    stop_.request_stop();
}

void SettingsRoomTap::bodyStarted(int descriptor, qint64 length)
{
    if (next_)
        next_->bodyStarted(descriptor, length);
    // A negative announced length is asked as 0 bytes.
    ask(std::max<qint64>(length, 0));
}

void SettingsRoomTap::bodyWritten(const QByteArray& block)
{
    if (next_)
        next_->bodyWritten(block);
    // The next block is about as long as this one.
    ask(block.size());
}

void SettingsRoomTap::transferEnded(bool complete)
{
    if (next_)
        next_->transferEnded(complete);
}

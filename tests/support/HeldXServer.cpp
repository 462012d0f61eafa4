#include "support/HeldXServer.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace {
// Waits until the server has handled everything sent before: a grab is in force from then on.
bool roundTrip(xcb_connection_t* connection)
{
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    std::free(reply);
    return reply != nullptr;
}
} // namespace

HeldXServer::HeldXServer(const QString& display)
{
    connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(connection_))
        return;
    xcb_grab_server(connection_);
    held_ = roundTrip(connection_);
}

HeldXServer::~HeldXServer()
{
    release();
    xcb_disconnect(connection_);
}

void HeldXServer::release()
{
    if (!held_)
        return;
    xcb_ungrab_server(connection_);
    roundTrip(connection_);
    held_ = false;
}

/*
 * Plays an XSETTINGS manager over its own connection: a 1x1 input-only window holds the settings
 * property, written before the window takes the _XSETTINGS_S0 selection so a client that finds the
 * owner also finds the settings. A MANAGER client message to the root announces the owner, and a
 * final owner query sets running_. publishDpi needs no instance: on a fresh connection it finds
 * the selection's owner, reads the serial and rewrites the settings one higher.
 */
#include "support/XSettingsDaemon.h"

#include <QByteArray>
#include <QtEndian>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {
constexpr char kSelection[] = "_XSETTINGS_S0";
constexpr char kSettings[] = "_XSETTINGS_SETTINGS";

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr), &std::free);
    // A failed reply gives XCB_ATOM_NONE, which write reports as failure.
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void append32(QByteArray& bytes, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// The settings as XSETTINGS clients read them, least significant byte first: one
// integer, Xft/DPI in 1024ths.
QByteArray settings(quint32 serial, int dpi)
{
    const QByteArray name("Xft/DPI");
    QByteArray bytes;
    // Layout: byte order, three pad bytes, serial, setting count 1; then one setting: type 0 for
    // integer, a pad byte, the name length, the name padded to a multiple of 4, its last-change
    // serial and the value.
    bytes.append(char(XCB_IMAGE_ORDER_LSB_FIRST)).append(3, '\0');
    append32(bytes, serial);
    append32(bytes, 1);
    bytes.append(char(0)).append(char(0));
    const quint16 nameLength = qToLittleEndian(quint16(name.size()));
    bytes.append(reinterpret_cast<const char*>(&nameLength), sizeof nameLength);
    // Example: "Xft/DPI" is 7 bytes, so (4 - 7 % 4) % 4 adds one pad byte; a 4-byte name would add
    // none.
    bytes.append(name).append((4 - name.size() % 4) % 4, '\0');
    append32(bytes, serial);
    // Example: 96 dpi is written as 98304.
    append32(bytes, quint32(dpi * 1024));
    return bytes;
}

bool write(xcb_connection_t* connection, xcb_window_t owner, quint32 serial, int dpi)
{
    const xcb_atom_t property = atom(connection, kSettings);
    const QByteArray bytes = settings(serial, dpi);
    const xcb_void_cookie_t cookie = xcb_change_property_checked(
        connection, XCB_PROP_MODE_REPLACE, owner, property, property, 8, uint32_t(bytes.size()), bytes.constData());
    // The checked request waits for the server's verdict, so a refused write returns false here.
    const Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie), &std::free);
    return property != XCB_ATOM_NONE && !error;
}
} // namespace

XSettingsDaemon::XSettingsDaemon(const QString& display, int dpi)
{
    connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(connection_))
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t owner = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    // Without settings written, the selection is never claimed and running_ stays false.
    if (!write(connection_, owner, 1, dpi))
        return;
    const xcb_atom_t selection = atom(connection_, kSelection);
    xcb_set_selection_owner(connection_, owner, selection, XCB_CURRENT_TIME);
    // Clients that watch for a settings manager hear of this one through a MANAGER message.
    xcb_client_message_event_t announcement{};
    announcement.response_type = XCB_CLIENT_MESSAGE;
    announcement.format = 32;
    announcement.window = screen->root;
    announcement.type = atom(connection_, "MANAGER");
    announcement.data.data32[0] = XCB_CURRENT_TIME;
    announcement.data.data32[1] = selection;
    announcement.data.data32[2] = owner;
    // Propagate is 0 and the mask is structure-notify, so the message goes to clients selecting
    // that mask on the root.
    xcb_send_event(connection_, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&announcement));
    const Reply<xcb_get_selection_owner_reply_t> held(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection), nullptr), &std::free);
    // The owner query is a round trip that also flushes the requests above; running_ holds only if
    // this window owns the selection.
    running_ = held && held->owner == owner;
}

XSettingsDaemon::~XSettingsDaemon() { xcb_disconnect(connection_); }

bool XSettingsDaemon::publishDpi(const QString& display, int dpi)
{
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    // Closes the connection on every return path below.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> closing(connection, &xcb_disconnect);
    if (xcb_connection_has_error(connection))
        return false;
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom(connection, kSelection)), nullptr),
        &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return false;
    const xcb_atom_t property = atom(connection, kSettings);
    const Reply<xcb_get_property_reply_t> current(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, owner->owner, property, property, 0, 3), nullptr),
        &std::free);
    // At least 8 bytes are needed for the byte-order header and the serial at offset 4; up to 12
    // bytes are fetched.
    if (!current || xcb_get_property_value_length(current.get()) < 8)
        return false;
    const auto* bytes = static_cast<const uchar*>(xcb_get_property_value(current.get()));
    // The serial is decoded little-endian, as settings() writes it; a serial of 5 is rewritten as
    // 6.
    return write(connection, owner->owner, qFromLittleEndian<quint32>(bytes + 4) + 1, dpi);
}

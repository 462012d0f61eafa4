/*
 * Acts as a window manager inside the test process: once it holds substructure redirect on the
 * root, the server hands each child's map and configure requests to this connection instead of
 * carrying them out. A socket notifier calls readEvents on the creating thread's event loop, which
 * feeds each event to handle and then flushes. Map requests add to mapped_, unmap and destroy
 * notifications remove from it, and configure requests check it to decide whether restacking is
 * granted.
 */
#include "support/X11RaisingWindowManager.h"

#include "support/X11Requests.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

X11RaisingWindowManager::X11RaisingWindowManager(const QString& display)
{
    connection_ = X11Requests::connect(display, &root_);
    if (xcb_connection_has_error(connection_))
        return;
    // Only one client at a time may take the requests: the server refuses a second.
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // xcb_request_check waits for the server's answer, so a refusal shows up here rather than as a
    // later asynchronous error.
    xcb_generic_error_t* refused = xcb_request_check(
        connection_, xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &events));
    running_ = refused == nullptr;
    std::free(refused);
    if (!running_)
        return;
    // Only a running manager gets a notifier; a refused or failed one never reads or handles an
    // event.
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
}

X11RaisingWindowManager::~X11RaisingWindowManager()
{
    // The notifier watches the connection's descriptor, so it goes before xcb_disconnect closes
    // that descriptor.
    notifier_.reset();
    xcb_disconnect(connection_);
}

void X11RaisingWindowManager::readEvents()
{
    // Drains every queued event, because the notifier fires only on new socket data and events
    // libxcb has already buffered would otherwise wait.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        handle(event);
        std::free(event);
    }
    // Requests issued in handle stay in libxcb's output buffer until this flush.
    xcb_flush(connection_);
}

void X11RaisingWindowManager::handle(const void* message)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Clearing bit 0x80 handles events sent by another client like ones the server generated.
    switch (event->response_type & ~0x80) {
    case XCB_MAP_REQUEST: {
        const xcb_window_t window = static_cast<const xcb_map_request_event_t*>(message)->window;
        xcb_map_window(connection_, window);
        const uint32_t top = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &top);
        mapped_.push_back(window);
        break;
    }
    case XCB_CONFIGURE_REQUEST: {
        const auto* request = static_cast<const xcb_configure_request_event_t*>(message);
        const bool managed = std::find(mapped_.cbegin(), mapped_.cend(), request->window) != mapped_.cend();
        // The values in the order of their bits in the mask.
        const std::pair<uint16_t, uint32_t> fields[] = {
            {XCB_CONFIG_WINDOW_X, uint32_t(int32_t(request->x))},
            {XCB_CONFIG_WINDOW_Y, uint32_t(int32_t(request->y))},
            {XCB_CONFIG_WINDOW_WIDTH, request->width},
            {XCB_CONFIG_WINDOW_HEIGHT, request->height},
            {XCB_CONFIG_WINDOW_BORDER_WIDTH, request->border_width},
            {XCB_CONFIG_WINDOW_SIBLING, request->sibling},
            {XCB_CONFIG_WINDOW_STACK_MODE, request->stack_mode},
        };
        const uint16_t stacking = XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE;
        uint16_t mask = 0;
        std::vector<uint32_t> values;
        for (const auto& [bit, value] : fields) {
            // Example: an unmapped window asking for X and STACK_MODE gets mask X and values {x};
            // once mapped, it gets both.
            if ((request->value_mask & bit) && (managed || !(bit & stacking))) {
                mask |= bit;
                values.push_back(value);
            }
        }
        if (mask != 0)
            xcb_configure_window(connection_, request->window, mask, values.data());
        break;
    }
    case XCB_UNMAP_NOTIFY:
        std::erase(mapped_, static_cast<const xcb_unmap_notify_event_t*>(message)->window);
        break;
    case XCB_DESTROY_NOTIFY:
        std::erase(mapped_, static_cast<const xcb_destroy_notify_event_t*>(message)->window);
        break;
    default:
        break;
    }
}

/*
 * Two Wayland helpers for tests on a headless compositor. WaylandTestPointer opens its own
 * connection and binds the wlroots virtual pointer manager from the registry. It makes a virtual
 * pointer with it and sends absolute moves and left clicks. Each send ends with a round trip, so
 * the compositor has handled it before the call returns. WaylandPointerWitness works on another
 * client's connection: it binds that connection's first seat, takes the seat's pointer once the
 * seat tells it has one, and counts the pointer's enter events, but it never dispatches anything
 * itself.
 */
#include "support/WaylandTestPointer.h"

#include "virtual-pointer-client-protocol.h"

#include <wayland-client.h>

#include <cstring>

namespace {
constexpr uint32_t kLeftButton = 0x110;   // BTN_LEFT

void ignoreGlobalRemove(void*, wl_registry*, uint32_t) {}
void ignoreSeatName(void*, wl_seat*, const char*) {}

// The listener's data is the witness's enter count, so this handler increments it directly.
void onEnter(void* data, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) { ++*static_cast<int*>(data); }
void ignoreLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void ignoreMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void ignoreButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ignoreAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void ignoreFrame(void*, wl_pointer*) {}
void ignoreAxisSource(void*, wl_pointer*, uint32_t) {}
void ignoreAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void ignoreAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void ignoreAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
} // namespace

WaylandTestPointer::WaylandTestPointer(const QString& display)
{
    const QByteArray name = display.toUtf8();
    display_ = wl_display_connect(name.constData());
    // On a failed connection every member stays null: isReady() is false, and the destructor does
    // nothing.
    if (!display_)
        return;
    static const wl_registry_listener listener = {onGlobal, ignoreGlobalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    // This round trip brings in the registry's globals, and onGlobal binds the manager among them.
    // Without it, manager_ would still be null here.
    wl_display_roundtrip(display_);
    if (manager_)
        pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, nullptr);
    // This second round trip makes the compositor create the pointer before the first move is
    // sent.
    wl_display_roundtrip(display_);
}

WaylandTestPointer::~WaylandTestPointer()
{
    if (!display_)
        return;
    // Objects are released in the reverse of the order they were made: pointer, manager, registry,
    // then the connection.
    if (pointer_)
        zwlr_virtual_pointer_v1_destroy(pointer_);
    if (manager_)
        zwlr_virtual_pointer_manager_v1_destroy(manager_);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

bool WaylandTestPointer::moveTo(QPoint at, QSize layout)
{
    if (!pointer_)
        return false;
    // The time is 0. The point is given against the layout's width and height, and the compositor
    // scales it onto the output layout; for example, 960,540 in a 1920x1080 layout is its middle.
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, 0, uint32_t(at.x()), uint32_t(at.y()), uint32_t(layout.width()), uint32_t(layout.height()));
    zwlr_virtual_pointer_v1_frame(pointer_);
    // The round trip returns once the compositor has processed everything sent before it. A
    // negative result means the connection failed.
    return wl_display_roundtrip(display_) >= 0;
}

bool WaylandTestPointer::clickAt(QPoint at, QSize layout)
{
    if (!moveTo(at, layout))
        return false;
    // Press and release each end with their own frame, so they arrive as two separate event
    // groups. One round trip then covers both.
    for (const uint32_t state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
        zwlr_virtual_pointer_v1_button(pointer_, 0, kLeftButton, state);
        zwlr_virtual_pointer_v1_frame(pointer_);
    }
    return wl_display_roundtrip(display_) >= 0;
}

void WaylandTestPointer::onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* self = static_cast<WaylandTestPointer*>(data);
    // The manager is bound at version 1, whatever version the compositor offers.
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        self->manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

WaylandPointerWitness::WaylandPointerWitness(wl_display* display)
{
    static const wl_registry_listener listener = {onGlobal, ignoreGlobalRemove};
    registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(registry_, &listener, this);
    // The seat, then what it tells at once.
    wl_display_roundtrip(display);
    // The first round trip brings the seat global, and onGlobal binds it. The second delivers the
    // seat's capabilities to onCapabilities.
    wl_display_roundtrip(display);
}

WaylandPointerWitness::~WaylandPointerWitness()
{
    if (pointer_)
        wl_pointer_destroy(pointer_);
    if (seat_)
        wl_seat_destroy(seat_);
    wl_registry_destroy(registry_);
}

void WaylandPointerWitness::onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* self = static_cast<WaylandPointerWitness*>(data);
    // Only the first seat offered is taken, and later ones are ignored.
    if (std::strcmp(interface, wl_seat_interface.name) != 0 || self->seat_)
        return;
    static const wl_seat_listener listener = {onCapabilities, ignoreSeatName};
    // The seat is bound at version 5, so the pointer taken from it sends frame and axis source,
    // stop and discrete events. The listener below has a handler for each of these.
    self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
    wl_seat_add_listener(self->seat_, &listener, self);
}

void WaylandPointerWitness::onCapabilities(void* data, wl_seat* seat, uint32_t capabilities)
{
    auto* self = static_cast<WaylandPointerWitness*>(data);
    // A pointer is taken only when the seat tells it has one and none is held yet. A repeated
    // capabilities event therefore does not make a second one.
    if (!(capabilities & WL_SEAT_CAPABILITY_POINTER) || self->pointer_)
        return;
    static const wl_pointer_listener listener = {onEnter, ignoreLeave, ignoreMotion, ignoreButton, ignoreAxis,
                                                 ignoreFrame, ignoreAxisSource, ignoreAxisStop, ignoreAxisDiscrete, ignoreAxisValue120};
    self->pointer_ = wl_seat_get_pointer(seat);
    // The enter count rises only when whoever reads this connection dispatches its events.
    wl_pointer_add_listener(self->pointer_, &listener, &self->enters_);
}

#include "platform/X11DesktopHints.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
enum Atom {
    WindowType, WindowTypeDesktop, State, StateBelow, StateSticky, StateSkipTaskbar, StateSkipPager, Desktop, BypassCompositor,
    AtomCount
};

constexpr std::array<const char*, AtomCount> kAtomNames = {
    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_STATE",       "_NET_WM_STATE_BELOW",
    "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_DESKTOP",
    "_NET_WM_BYPASS_COMPOSITOR",
};

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The desktop number that means "every desktop".
constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
// Asks a compositing manager to keep compositing the window: one that draws a full-screen window
// that no manager took on straight to the screen instead would draw the video over every window.
constexpr uint32_t kKeepComposited = 2;

// All atoms in one round trip: every request goes out before the first reply is awaited.
std::array<xcb_atom_t, AtomCount> internAtoms(xcb_connection_t* connection)
{
    std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
    for (int i = 0; i < AtomCount; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(kAtomNames[i])), kAtomNames[i]);
    std::array<xcb_atom_t, AtomCount> atoms{};
    for (int i = 0; i < AtomCount; ++i) {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr), &std::free);
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return atoms;
}
xcb_connection_t* connectionFor(const QWindow* window)
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

void X11DesktopHints::lower(QWindow* window)
{
    xcb_connection_t* connection = connectionFor(window);
    if (!connection)
        return;
    const uint32_t bottom = XCB_STACK_MODE_BELOW;
    xcb_configure_window(connection, xcb_window_t(window->winId()), XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
    xcb_flush(connection);
}

void X11DesktopHints::apply(QWindow* window)
{
    xcb_connection_t* connection = connectionFor(window);
    if (!connection)
        return;

    const auto atoms = internAtoms(connection);
    const auto id = xcb_window_t(window->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms[WindowType], XCB_ATOM_ATOM, 32, 1,
                        &atoms[WindowTypeDesktop]);
    // Qt adds its own states (below, from Qt::WindowStaysOnBottomHint) to these when it maps.
    const std::array<xcb_atom_t, 4> states = {atoms[StateBelow], atoms[StateSticky], atoms[StateSkipTaskbar],
                                              atoms[StateSkipPager]};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms[State], XCB_ATOM_ATOM, 32, states.size(),
                        states.data());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms[Desktop], XCB_ATOM_CARDINAL, 32, 1,
                        &kAllDesktops);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms[BypassCompositor], XCB_ATOM_CARDINAL, 32, 1,
                        &kKeepComposited);
    xcb_flush(connection);
}

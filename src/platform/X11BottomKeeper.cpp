#include "platform/X11BottomKeeper.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace {
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

bool contains(const std::vector<quint32>& windows, quint32 window)
{
    return std::find(windows.cbegin(), windows.cend(), window) != windows.cend();
}
} // namespace

std::shared_ptr<X11BottomKeeper> X11BottomKeeper::shared()
{
    static std::weak_ptr<X11BottomKeeper> current;
    if (std::shared_ptr<X11BottomKeeper> existing = current.lock())
        return existing;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    // The display Qt opened: both take it from DISPLAY.
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // A refused connection has no setup to read.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    std::shared_ptr<X11BottomKeeper> made(new X11BottomKeeper(connection, screens.data->root));
    current = made;
    return made;
}

X11BottomKeeper::X11BottomKeeper(xcb_connection_t* connection, quint32 root)
    : connection_(connection), root_(root),
      notifier_(new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this))
{
    // Told of every child of the root window that is mapped, restacked, moved or reparented.
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection_);
    connect(notifier_, &QSocketNotifier::activated, this, &X11BottomKeeper::readEvents);
}

X11BottomKeeper::~X11BottomKeeper()
{
    // The notifier goes before the descriptor it watches is closed.
    delete notifier_;
    xcb_disconnect(connection_);
}

void X11BottomKeeper::keep(quint32 window)
{
    if (std::none_of(kept_.cbegin(), kept_.cend(), [window](const Kept& kept) { return kept.window == window; }))
        kept_.push_back({window, XCB_WINDOW_NONE});
    settle();
    // What the server sent meanwhile waits in the connection's queue, not on its socket.
    readEvents();
}

void X11BottomKeeper::release(quint32 window)
{
    std::erase_if(kept_, [window](const Kept& kept) { return kept.window == window; });
}

void X11BottomKeeper::readEvents()
{
    for (;;) {
        bool due = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            due = mayHaveCovered(event) || due;
            std::free(event);
        }
        if (!due)
            break;
        settle();
    }
    if (xcb_connection_has_error(connection_))
        notifier_->setEnabled(false);
}

bool X11BottomKeeper::mayHaveCovered(const void* message)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & ~0x80) {
    case XCB_CONFIGURE_NOTIFY: {
        // The window now lies right above its sibling (none: at the bottom).
        const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
        if (isKeptTopLevel(configure->window))
            return configure->above_sibling != XCB_WINDOW_NONE && !isBelowKept(configure->above_sibling)
                && !isKeptTopLevel(configure->above_sibling);
        return configure->above_sibling == XCB_WINDOW_NONE || isBelowKept(configure->above_sibling);
    }
    case XCB_CIRCULATE_NOTIFY:
        return true;
    case XCB_MAP_NOTIFY: {
        // A kept window just mapped (the manager may have raised it), or a window below one shows.
        const xcb_window_t window = static_cast<const xcb_map_notify_event_t*>(message)->window;
        return isKeptTopLevel(window) || isBelowKept(window);
    }
    case XCB_REPARENT_NOTIFY: {
        // A manager framed a kept window, or gave it back to the root window.
        const xcb_window_t window = static_cast<const xcb_reparent_notify_event_t*>(message)->window;
        bool reparented = false;
        for (Kept& kept : kept_) {
            if (kept.window == window || kept.topLevel == window) {
                kept.topLevel = XCB_WINDOW_NONE;
                reparented = true;
            }
        }
        return reparented;
    }
    default:
        // Errors of a request about a window gone meanwhile among them.
        return false;
    }
}

void X11BottomKeeper::settle()
{
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr),
                                             &std::free);
    if (!tree)
        return;
    // Bottom to top.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const std::vector<xcb_window_t> stack(children, children + xcb_query_tree_children_length(tree.get()));
    for (Kept& kept : kept_) {
        if (!contains(stack, kept.topLevel))
            kept.topLevel = topLevelOf(kept.window);
    }
    const auto highestKept = std::find_if(stack.crbegin(), stack.crend(), [this](xcb_window_t window) { return isKeptTopLevel(window); });
    const std::vector<xcb_window_t> below(stack.cbegin(), highestKept.base());

    // Whether each window of another below a kept one shows, asked all at once.
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    for (const xcb_window_t window : below)
        asked.push_back(xcb_get_window_attributes(connection_, window));
    auto answer = asked.begin();
    belowKept_.clear();
    bool shownBelow = false;
    for (const xcb_window_t window : below) {
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection_, *answer++, nullptr), &std::free);
        if (isKeptTopLevel(window)) {
            if (shownBelow) {
                // To the bottom of the whole stack.
                const uint32_t bottom = XCB_STACK_MODE_BELOW;
                xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
            }
            continue;
        }
        // An unmapped or input-only window hides nothing: lowering under it would only fight
        // whoever keeps it there.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
            shownBelow = true;
        else
            belowKept_.push_back(window);
    }
    xcb_flush(connection_);
}

quint32 X11BottomKeeper::topLevelOf(quint32 window) const
{
    for (;;) {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr), &std::free);
        if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
}

bool X11BottomKeeper::isKeptTopLevel(quint32 window) const
{
    return std::any_of(kept_.cbegin(), kept_.cend(), [window](const Kept& kept) { return kept.topLevel == window; });
}

bool X11BottomKeeper::isBelowKept(quint32 window) const { return contains(belowKept_, window); }

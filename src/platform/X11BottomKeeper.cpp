#include "platform/X11BottomKeeper.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace {
// No window: the bottom of the stack where a sibling is named.
constexpr quint32 kNone = XCB_WINDOW_NONE;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

bool shows(const xcb_get_window_attributes_reply_t* attributes)
{
    // An unmapped or input-only window hides nothing.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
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
      notifier_(new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this)), lookAgainTimer_(new QTimer(this)),
      desktops_(connection), userActions_(connection)
{
    lookAgainTimer_->setSingleShot(true);
    connect(lookAgainTimer_, &QTimer::timeout, this, &X11BottomKeeper::lookAgain);
    // Told of every child of the root window that is made, mapped, restacked, moved, reparented
    // or destroyed.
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
        kept_.push_back({window, kNone});
    // A window to keep is a change of the keeper's own: whatever it gave way to is looked at again.
    budget_.renew();
    settle({});
    // What the server sent meanwhile waits in the connection's queue, not on its socket.
    readEvents();
}

void X11BottomKeeper::release(quint32 window)
{
    std::erase_if(kept_, [window](const Kept& kept) { return kept.window == window; });
    budget_.renew();
}

void X11BottomKeeper::readEvents()
{
    for (;;) {
        std::vector<quint32> causes;
        bool userActed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The user clicked in the desktop's window, which a window manager raises so (before or
            // after the toolkit writes the time): however often, the stack moved for another reason
            // than a fight.
            if (userActions_.isUserAction(event)) {
                budget_.renew();
                userActed = true;
            }
            const quint32 cause = causeOf(event);
            std::free(event);
            if (cause == kNone || budget_.ignores(cause))
                continue;
            // The stack moved for a reason other than what the keeper gave way to.
            if (budget_.hasGivenWay())
                budget_.renew();
            causes.push_back(cause);
        }
        if (causes.empty() && !userActed)
            break;
        settle(causes);
    }
    if (xcb_connection_has_error(connection_))
        notifier_->setEnabled(false);
}

quint32 X11BottomKeeper::causeOf(const void* message)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & ~0x80) {
    case XCB_CONFIGURE_NOTIFY: {
        // The window now lies right above its sibling (none: at the bottom).
        const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
        const xcb_window_t window = configure->window;
        if (std::erase(asked_, std::pair<quint32, quint32>(window, configure->above_sibling)) > 0) {
            // A restacking the keeper asked for.
            moveInStack(window, configure->above_sibling);
            return kNone;
        }
        const int before = indexInStack(window);
        const bool concernedBefore = before >= 0 && before <= concernedUpTo();
        // Only moved or resized, or restacked among windows above every concern.
        if (!moveInStack(window, configure->above_sibling))
            return kNone;
        if (isKeptTopLevel(window) || concernedBefore || indexInStack(window) <= concernedUpTo())
            return window;
        return kNone;
    }
    case XCB_MAP_NOTIFY: {
        // A kept window just mapped (the manager may have raised it), or a window under the floor
        // shows.
        const xcb_window_t window = static_cast<const xcb_map_notify_event_t*>(message)->window;
        const int at = indexInStack(window);
        return isKeptTopLevel(window) || at < 0 || at <= concernedUpTo() ? window : kNone;
    }
    case XCB_UNMAP_NOTIFY: {
        // With the floor gone, desktop windows between it and the next window may come under the
        // kept ones; with the highest desktop window gone, the windows it hid come out under them.
        const xcb_window_t window = static_cast<const xcb_unmap_notify_event_t*>(message)->window;
        const int at = indexInStack(window);
        return at >= 0 && at <= concernedUpTo() ? window : kNone;
    }
    case XCB_CREATE_NOTIFY: {
        // A new window lies at the top, unmapped.
        const xcb_window_t window = static_cast<const xcb_create_notify_event_t*>(message)->window;
        if (indexInStack(window) < 0)
            stack_.push_back(window);
        return kNone;
    }
    case XCB_DESTROY_NOTIFY: {
        const xcb_window_t window = static_cast<const xcb_destroy_notify_event_t*>(message)->window;
        std::erase(stack_, window);
        desktops_.forget(window);
        userActions_.forget(window);
        return kNone;
    }
    case XCB_REPARENT_NOTIFY: {
        // A manager framed a window (a kept one among them), or gave it back to the root window.
        const auto* reparent = static_cast<const xcb_reparent_notify_event_t*>(message);
        const xcb_window_t window = reparent->window;
        desktops_.forget(window);
        desktops_.forget(reparent->parent);
        std::erase(stack_, window);
        if (reparent->parent == root_)
            stack_.push_back(window);
        bool reparented = false;
        for (Kept& kept : kept_) {
            if (kept.window == window || kept.topLevel == window) {
                kept.topLevel = kNone;
                reparented = true;
            }
        }
        return reparented ? window : kNone;
    }
    case XCB_CIRCULATE_NOTIFY:
        return static_cast<const xcb_circulate_notify_event_t*>(message)->window;
    default:
        // Errors of a request about a window gone meanwhile among them.
        return kNone;
    }
}

void X11BottomKeeper::lookAgain()
{
    if (!budget_.hasGivenWay())
        return;
    budget_.lookAgain();
    // Nothing to put back: whatever the keeper gave way to has stopped.
    if (!settle({}))
        budget_.renew();
    readEvents();
}

bool X11BottomKeeper::settle(const std::vector<quint32>& causes)
{
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr),
                                             &std::free);
    if (!tree)
        return false;
    // Bottom to top.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    stack_.assign(children, children + xcb_query_tree_children_length(tree.get()));
    for (Kept& kept : kept_) {
        if (indexInStack(kept.topLevel) < 0)
            kept.topLevel = topLevelOf(kept.window);
    }

    // Whether each window shows, asked all at once.
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    asked.reserve(stack_.size());
    for (const xcb_window_t window : stack_)
        asked.push_back(xcb_get_window_attributes(connection_, window));
    std::vector<bool> shown;
    shown.reserve(stack_.size());
    for (const xcb_get_window_attributes_cookie_t cookie : asked) {
        const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(connection_, cookie, nullptr), &std::free);
        shown.push_back(shows(attributes.get()));
    }

    // The highest of the desktop's own windows, then the floor above it. A window under the
    // desktop's window is hidden by it wherever the kept windows lie (a manager that ignores the
    // desktop type lowers a window there): it is passed over, or the kept windows would go under
    // the desktop's window with it and the whole screen show the desktop.
    const int count = int(stack_.size());
    const auto counts = [&](int at) { return shown[std::size_t(at)] && !isKeptTopLevel(stack_[std::size_t(at)]); };
    int highestDesktop = -1;
    for (int at = count - 1; at >= 0 && highestDesktop < 0; --at) {
        if (counts(at) && desktops_.isDesktop(stack_[std::size_t(at)]))
            highestDesktop = at;
    }
    int floor = highestDesktop + 1;
    while (floor < count && !counts(floor))
        ++floor;
    floor_ = floor < count ? stack_[std::size_t(floor)] : kNone;
    const xcb_window_t above = highestDesktop >= 0 ? stack_[std::size_t(highestDesktop)] : kNone;
    if (above != kNone)
        userActions_.watch(desktops_.clientOf(above));

    std::vector<quint32> misplaced;
    for (const Kept& kept : kept_) {
        const int at = indexInStack(kept.topLevel);
        if (at >= 0 && (at > floor || at < highestDesktop))
            misplaced.push_back(kept.topLevel);
    }
    if (misplaced.empty())
        return false;
    if (!budget_.take(X11RestackBudget::Clock::now(), causes)) {
        lookAgainTimer_->start(budget_.lookAgainAfter());
        return true;
    }
    asked_.clear();
    for (const quint32 topLevel : misplaced) {
        if (above != kNone) {
            const uint32_t values[] = {above, XCB_STACK_MODE_ABOVE};
            xcb_configure_window(connection_, topLevel, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        } else {
            // To the bottom of the whole stack.
            const uint32_t bottom = XCB_STACK_MODE_BELOW;
            xcb_configure_window(connection_, topLevel, XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
        }
        asked_.emplace_back(topLevel, above);
    }
    xcb_flush(connection_);
    return true;
}

bool X11BottomKeeper::moveInStack(quint32 window, quint32 sibling)
{
    const auto at = std::find(stack_.begin(), stack_.end(), window);
    if (at != stack_.end()) {
        const quint32 below = at == stack_.begin() ? kNone : *(at - 1);
        if (below == sibling)
            return false;
        stack_.erase(at);
    }
    if (sibling == kNone) {
        stack_.insert(stack_.begin(), window);
        return true;
    }
    const auto under = std::find(stack_.begin(), stack_.end(), sibling);
    stack_.insert(under == stack_.end() ? stack_.end() : under + 1, window);
    return true;
}

int X11BottomKeeper::indexInStack(quint32 window) const
{
    const auto at = std::find(stack_.cbegin(), stack_.cend(), window);
    return at == stack_.cend() ? -1 : int(at - stack_.cbegin());
}

int X11BottomKeeper::concernedUpTo() const
{
    const int top = int(stack_.size()) - 1;
    const int floor = indexInStack(floor_);
    int concerned = floor < 0 ? top : floor;
    for (const Kept& kept : kept_)
        concerned = std::max(concerned, indexInStack(kept.topLevel));
    return concerned;
}

quint32 X11BottomKeeper::topLevelOf(quint32 window) const
{
    for (;;) {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr), &std::free);
        if (!tree || tree->parent == tree->root || tree->parent == kNone)
            return window;
        window = tree->parent;
    }
}

bool X11BottomKeeper::isKeptTopLevel(quint32 window) const
{
    return std::any_of(kept_.cbegin(), kept_.cend(), [window](const Kept& kept) { return kept.topLevel == window; });
}

/*
 * Samples one pixel of the root window in a loop, on a thread and connection of its own, and turns
 * the looks into spans of time when the pixel showed a colour other than the wanted one. The
 * thread writes spans_ and otherSince_ under mutex_, and writes seesWanted_ atomically.
 * takeOtherSpans() reads and empties the spans from the test's thread. The destructor stops the
 * thread and joins it.
 */
#include "support/X11ColourWatch.h"

#include "support/X11Requests.h"

#include <xcb/xcb.h>

using namespace X11Requests;

namespace {
// Between two looks: short beside a flash of a few milliseconds, long beside one look's round trip.
constexpr std::chrono::milliseconds kBetweenLooks{2};
} // namespace

// thread_ is declared last, so it starts only after the pixel, the predicate, the mutex and the
// span list are all constructed.
X11ColourWatch::X11ColourWatch(const QString& display, QPoint pixel, std::function<bool(QColor)> wanted)
    : pixel_(pixel), wanted_(std::move(wanted)), thread_([this, display] { watch(display); })
{
}

X11ColourWatch::~X11ColourWatch()
{
    stop_ = true;
    thread_.join();
}

QList<std::chrono::milliseconds> X11ColourWatch::takeOtherSpans()
{
    const std::lock_guard lock(mutex_);
    QList<std::chrono::milliseconds> spans;
    spans.swap(spans_);
    // A span still going on is reported up to now but stays open, since otherSince_ is left set. A
    // later call reports it again, measured from the same start.
    if (otherSince_)
        spans.append(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *otherSince_));
    return spans;
}

void X11ColourWatch::watch(const QString& display)
{
    quint32 root = 0;
    xcb_connection_t* connection = X11Requests::connect(display, &root);
    // The loop ends when the watch is stopped or when the connection fails.
    while (!stop_ && !xcb_connection_has_error(connection)) {
        const Reply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(connection,
                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(pixel_.x()), int16_t(pixel_.y()), 1, 1, ~0u),
                                nullptr),
            &std::free);
        // A screen of 24 bits a pixel holds each in 32, blue first.
        if (image && xcb_get_image_data_length(image.get()) >= 4) {
            const uint8_t* bytes = xcb_get_image_data(image.get());
            const bool wanted = wanted_(QColor(bytes[2], bytes[1], bytes[0]));
            const Clock::time_point now = Clock::now();
            const std::lock_guard lock(mutex_);
            // A wanted colour after another colour closes the open span, and another colour after
            // a wanted one opens a span; repeats change nothing. For example, another colour seen
            // at 100 ms followed by the wanted one at 112 ms records a 12 ms span.
            if (wanted && otherSince_) {
                spans_.append(std::chrono::duration_cast<std::chrono::milliseconds>(now - *otherSince_));
                otherSince_.reset();
            } else if (!wanted && !otherSince_) {
                otherSince_ = now;
            }
            seesWanted_ = wanted;
        }
        // A failed image request is skipped, with no change to the spans, and the next look comes
        // after the pause.
        std::this_thread::sleep_for(kBetweenLooks);
    }
    xcb_disconnect(connection);
}

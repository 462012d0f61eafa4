/*
 * Measures the usable area of each output through one hidden layer-shell surface per output, kept
 * in probes_ under the output's name. Probes are made when the object is built and again each time
 * the connection reports its outputs changed; outputs that already have a probe are skipped. The
 * compositor's configure events store each probe's size, which sizeOf() reads, and changed() fires
 * when a size differs from the stored one. A closed probe is removed and deleted. shared() makes
 * one instance, parented to the connection.
 */
#include "platform/WaylandUsableAreas.h"

#include "platform/WaylandConnection.h"
#include "platform/WaylandOutput.h"

#include "layer-shell-client-protocol.h"

#include <QGuiApplication>

#include <wayland-client.h>

// One output's probe; size stays empty until a configure arrives with both width and height above
// zero.
struct WaylandUsableAreas::Probe {
    WaylandUsableAreas* owner = nullptr;
    QString output;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layerSurface = nullptr;
    std::optional<QSize> size;

    ~Probe()
    {
        // The layer surface is destroyed before the wl_surface it was made from.
        if (layerSurface)
            zwlr_layer_surface_v1_destroy(layerSurface);
        if (surface)
            wl_surface_destroy(surface);
    }
};

WaylandUsableAreas* WaylandUsableAreas::shared()
{
    // Only one attempt is made: if the first try finds no connection or layer shell, later calls
    // keep returning null.
    static bool tried = false;
    static WaylandUsableAreas* areas = nullptr;
    if (!tried) {
        tried = true;
        WaylandConnection* connection = WaylandConnection::shared();
        if (connection && connection->compositor() && connection->layerShell())
            areas = new WaylandUsableAreas(*connection, connection);
    }
    return areas;
}

WaylandUsableAreas::WaylandUsableAreas(WaylandConnection& connection, QObject* parent) : QObject(parent), connection_(&connection)
{
    connect(connection_, &WaylandConnection::outputsChanged, this, &WaylandUsableAreas::probeOutputs);
    // The probes' requests go out first, so the round trip below returns after their first
    // configures were handled.
    probeOutputs();
    // The first answers, before anything is sized by them; later ones come with the events.
    wl_display_roundtrip(connection_->display());
}

WaylandUsableAreas::~WaylandUsableAreas()
{
    // Without the connection the proxies went with it.
    for (Probe* probe : std::as_const(probes_)) {
        // connection_ is a QPointer, so it is null once the connection is gone; the probe's
        // destructor then has nothing left to destroy.
        if (!connection_) {
            probe->layerSurface = nullptr;
            probe->surface = nullptr;
        }
        delete probe;
    }
}

std::optional<QSize> WaylandUsableAreas::sizeOf(const QString& output) const
{
    const Probe* probe = probes_.value(output);
    return probe ? probe->size : std::nullopt;
}

void WaylandUsableAreas::probeOutputs()
{
    for (const QString& name : connection_->outputNames()) {
        const WaylandOutput* output = connection_->output(name);
        // A missing output is skipped and probed on a later outputsChanged; an existing probe is
        // never duplicated.
        if (!output || probes_.contains(name))
            continue;
        auto* probe = new Probe;
        probe->owner = this;
        probe->output = name;
        probe->surface = wl_compositor_create_surface(connection_->compositor());
        probe->layerSurface = zwlr_layer_shell_v1_get_layer_surface(connection_->layerShell(), probe->surface, output->handle(),
            ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "quorvelle-usable-area");
        static const zwlr_layer_surface_v1_listener listener = {onConfigure, onClosed};
        zwlr_layer_surface_v1_add_listener(probe->layerSurface, &listener, probe);
        zwlr_layer_surface_v1_set_anchor(probe->layerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
                                                                  | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // With all four edges anchored, a size of zero leaves the width and height to the
        // compositor.
        zwlr_layer_surface_v1_set_size(probe->layerSurface, 0, 0);
        // Zero: placed in the room the others' zones leave, taking none of it.
        zwlr_layer_surface_v1_set_exclusive_zone(probe->layerSurface, 0);
        zwlr_layer_surface_v1_set_keyboard_interactivity(probe->layerSurface, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        // Committed without a buffer, the surface asks for its configure and is never shown.
        wl_surface_commit(probe->surface);
        probes_.insert(name, probe);
    }
    connection_->flush();
}

void WaylandUsableAreas::onConfigure(void* data, zwlr_layer_surface_v1* surface, uint32_t serial, uint32_t width, uint32_t height)
{
    auto* probe = static_cast<Probe*>(data);
    zwlr_layer_surface_v1_ack_configure(surface, serial);
    // For example, a second configure of 2560x1400 after an earlier one of 2560x1400 is
    // acknowledged but emits nothing.
    const std::optional<QSize> size = width > 0 && height > 0 ? std::optional(QSize(int(width), int(height))) : std::nullopt;
    if (size == probe->size)
        return;
    probe->size = size;
    Q_EMIT probe->owner->changed();
}

void WaylandUsableAreas::onClosed(void* data, zwlr_layer_surface_v1*)
{
    // The output went away: so does its probe, and a new one comes if it returns.
    auto* probe = static_cast<Probe*>(data);
    // owner is read before the probe is deleted; changed() fires afterwards, so sizeOf() already
    // returns nothing for that output.
    WaylandUsableAreas* owner = probe->owner;
    owner->probes_.remove(probe->output);
    delete probe;
    Q_EMIT owner->changed();
}

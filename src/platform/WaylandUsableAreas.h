#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <optional>

class WaylandConnection;
struct wl_surface;
struct zwlr_layer_surface_v1;

// The room the compositor leaves for windows on each output, beside the bars and panels that
// keep theirs (their exclusive zones): Qt 6.4 gives a Wayland screen's whole geometry as its
// available one. A surface of ours on each output's background layer, anchored to every edge and
// keeping clear of the others' zones, is given exactly that room by the compositor, and given it
// again when it changes; no buffer is ever attached, so nothing shows. The first sizes are asked
// for in one round trip when made, so the first window is sized by them. GUI thread; on the
// desktop video's connection.
class WaylandUsableAreas : public QObject {
    Q_OBJECT

public:
    // The application's, made on first use; null unless the compositor has a layer shell.
    static WaylandUsableAreas* shared();
    ~WaylandUsableAreas() override;

    // The room on the output of that connector name, once the compositor has given it.
    std::optional<QSize> sizeOf(const QString& output) const;

Q_SIGNALS:
    void changed();

private:
    struct Probe;

    explicit WaylandUsableAreas(WaylandConnection& connection, QObject* parent);
    // A probe on every ready output that has none.
    void probeOutputs();
    static void onConfigure(void* data, zwlr_layer_surface_v1* surface, uint32_t serial, uint32_t width, uint32_t height);
    static void onClosed(void* data, zwlr_layer_surface_v1* surface);

    QPointer<WaylandConnection> connection_;
    QHash<QString, Probe*> probes_;
};

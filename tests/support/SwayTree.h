#pragma once

#include <QJsonObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// What sway's IPC tells of the windows it arranges, read with swaymsg in a process whose
// environment points at the compositor (SWAYSOCK).
namespace SwayTree {

// The answer to `swaymsg -t <what>` (get_tree, get_outputs, ...); empty on failure.
QJsonObject ask(const QString& what);
// The node of a window of this process whose title is `title` (none: an untitled window),
// floating or tiled.
std::optional<QJsonObject> windowNode(const QString& title);
// The box of every active output together, which a virtual pointer's absolute moves span.
QSize layoutSize();
// Where that window's own area lies on the output layout, inside sway's border and title bar.
std::optional<QRect> windowArea(const QString& title);

} // namespace SwayTree

/*
 * Reads sway's IPC answers by running swaymsg with raw JSON output, and picks from them what a
 * test needs: the size of the output layout, and a window's node and area. Every query goes
 * through ask(). windowNode() searches the tree that ask() returns. windowArea() and layoutSize()
 * build rectangles from the boxes sway gives as x, y, width and height fields.
 */
#include "support/SwayTree.h"

#include "support/Eventually.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace {

// A missing field reads as 0, so an absent box gives an empty rectangle at the origin.
QRect boxOf(const QJsonObject& box)
{
    return {box.value(QStringLiteral("x")).toInt(), box.value(QStringLiteral("y")).toInt(), box.value(QStringLiteral("width")).toInt(),
        box.value(QStringLiteral("height")).toInt()};
}

// The search is depth-first. A node matches when it belongs to this process and its name is the
// title as shown. The first match in tree order wins, so of two windows with the same title the
// earlier one is returned.
std::optional<QJsonObject> find(const QJsonObject& node, const QString& title)
{
    // Qt names an untitled window after the application.
    const QString shown = title.isEmpty() ? QGuiApplication::applicationDisplayName() : title;
    if (node.value(QStringLiteral("pid")).toInteger() == QCoreApplication::applicationPid()
        && node.value(QStringLiteral("name")).toString() == shown)
        return node;
    // At each level, tiled children are searched before floating ones.
    for (const QString& children : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")})
        for (const QJsonValue& child : node.value(children).toArray())
            if (std::optional<QJsonObject> found = find(child.toObject(), title))
                return found;
    return std::nullopt;
}

} // namespace

QJsonObject SwayTree::ask(const QString& what)
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), what});
    // A swaymsg that fails or hangs past kHungMs leaves little or no output. fromJson then gives a
    // null document, whose object() is empty.
    swaymsg.waitForFinished(kHungMs);
    const QJsonDocument answer = QJsonDocument::fromJson(swaymsg.readAllStandardOutput());
    // get_outputs and get_workspaces answer a list: it comes as the object's "list".
    return answer.isArray() ? QJsonObject{{QStringLiteral("list"), answer.array()}} : answer.object();
}

QSize SwayTree::layoutSize()
{
    QRect layout;
    for (const QJsonValue& output : ask(QStringLiteral("get_outputs")).value(QStringLiteral("list")).toArray())
        if (output.toObject().value(QStringLiteral("active")).toBool())
            layout |= boxOf(output.toObject().value(QStringLiteral("rect")).toObject());
    // QRect's right and bottom are inclusive, hence the +1. Outputs at 0,0 1920x1080 and at 1920,0
    // 1280x1024 unite to right 3199 and bottom 1079, giving 3200 by 1080. With no active output
    // the rectangle stays null, with right and bottom of -1, and the size is 0 by 0.
    return QSize(layout.right() + 1, layout.bottom() + 1);
}

std::optional<QJsonObject> SwayTree::windowNode(const QString& title) { return find(ask(QStringLiteral("get_tree")), title); }

std::optional<QRect> SwayTree::windowArea(const QString& title)
{
    const std::optional<QJsonObject> node = windowNode(title);
    if (!node)
        return std::nullopt;
    // window_rect is relative to the node's rect. A rect at 100,50 with a window_rect at 2,24
    // gives an area whose top-left is 102,74.
    return boxOf(node->value(QStringLiteral("window_rect")).toObject()).translated(boxOf(node->value(QStringLiteral("rect")).toObject()).topLeft());
}

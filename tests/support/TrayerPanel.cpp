/*
 * Runs trayer on a test's X server as a transparent 24-pixel panel along the top edge. It tells
 * when the panel is up by running xwininfo over the root's window tree and looking for trayer's
 * panel class in the listing.
 */
#include "support/TrayerPanel.h"

#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// This bounds both the whole wait for the panel and each xwininfo run within it.
constexpr int kWaitMs = 20'000;
}

TrayerPanel::TrayerPanel(const QProcessEnvironment& display, const QString& tint) : display_(display)
{
    trayer_.setProcessEnvironment(display);
    trayer_.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                             QStringLiteral("right"), QStringLiteral("--height"), QStringLiteral("24"),
                                             QStringLiteral("--transparent"), QStringLiteral("true"), QStringLiteral("--alpha"),
                                             QStringLiteral("0"), QStringLiteral("--tint"), tint});
}

TrayerPanel::~TrayerPanel()
{
    // The process is killed and then waited for, so it has ended before the QProcess is destroyed.
    trayer_.kill();
    trayer_.waitForFinished();
}

bool TrayerPanel::isInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty(); }

bool TrayerPanel::waitUntilUp()
{
    // qWaitFor keeps the event loop running between checks, and each check runs a fresh xwininfo.
    const bool up = QTest::qWaitFor([this] { return isUp(); }, kWaitMs);
    if (!up)
        ADD_FAILURE() << "trayer did not start";
    return up;
}

bool TrayerPanel::isUp() const
{
    QProcess tree;
    tree.setProcessEnvironment(display_);
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    // A run that does not finish in time counts as not up, just as a listing without the class
    // does.
    return tree.waitForFinished(kWaitMs) && tree.readAllStandardOutput().contains("(\"panel\" \"trayer\")");
}

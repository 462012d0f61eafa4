/*
 * Launches a window manager program on the test's display as a child process, picking its
 * arguments by name, and polls with xprop until the manager has set _NET_SUPPORTING_WM_CHECK on
 * the root; the destructor kills it and waits.
 */
#include "support/X11WindowManager.h"

#include "support/Eventually.h"

#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

X11WindowManager::X11WindowManager(const QProcessEnvironment& display, const QString& program, const QStringList& options) : display_(display)
{
    QStringList arguments;
    // evilwm's title font: the X server's own fixed one, as Xvfb has no other.
    if (program == QLatin1String("evilwm"))
        arguments = {QStringLiteral("-fn"), QStringLiteral("fixed")};
    // No session manager to find.
    else if (program == QLatin1String("openbox"))
        arguments = {QStringLiteral("--sm-disable")};
    else if (program == QLatin1String("xfwm4"))
        arguments = {QStringLiteral("--sm-client-disable")};
    // Caller options follow the per-program defaults.
    arguments += options;
    manager_.setProcessEnvironment(display);
    // Nothing reads what it says: a full pipe would stop it.
    manager_.setStandardOutputFile(QProcess::nullDevice());
    manager_.setStandardErrorFile(QProcess::nullDevice());
    manager_.start(program, arguments);
}

X11WindowManager::~X11WindowManager()
{
    manager_.kill();
    manager_.waitForFinished();
}

bool X11WindowManager::isInstalled(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

bool X11WindowManager::waitUntilUp()
{
    const bool up = QTest::qWaitFor([this] { return isUp(); }, kExposeMs);
    if (!up)
        ADD_FAILURE() << manager_.program().toStdString() << " did not start";
    return up;
}

bool X11WindowManager::isUp() const
{
    QProcess root;
    root.setProcessEnvironment(display_);
    root.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    // xprop's output names a window id only once the property is set on the root; each attempt
    // waits up to kExposeMs for xprop to finish.
    return root.waitForFinished(kExposeMs) && root.readAllStandardOutput().contains("window id");
}

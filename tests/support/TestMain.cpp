#include "engine/WallpaperImageCache.h"
#include "platform/Http.h"
#include "platform/WaylandFrameWait.h"
#include "signalry/Signalry.h"
#include "support/FullFileSystem.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <clocale>

// One QApplication per test process (offscreen under CTest), so services, timers and widgets
// work as in the application.
int main(int argc, char** argv)
{
    FullFileSystem::keepMountsPrivate();
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // Without a session bus named, a process on an X server (a child of a test, on its Xvfb)
    // starts one of its own through the server at its first bus call, Qt's accessibility at
    // start-up among them; under load that start took longer than the child's whole time. A
    // test that needs a bus makes its own and names it.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus");
    // As the program does: a test's window on sway, or a child's, is torn down while it runs.
    waitForEveryWaylandFrame();
    QApplication app(argc, argv);
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    QStandardPaths::setTestModeEnabled(true);
    const int result = RUN_ALL_TESTS();
    // The image cache encodes its files on worker threads with Qt's image writers, which need the
    // application: writes that a test's poster fetches left running end before it goes.
    WallpaperImageCache::shared().waitForDiskWrites();
    // The process-wide network clients end their threads before the process does, as the
    // program's do at its quit: a thread still running at the end is reported with what it holds.
    Http::shared().shutDown();
    signalry::Signalry::terminate();
    return result;
}

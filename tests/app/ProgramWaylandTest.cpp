#include "ProgramFixture.h"
#include "support/Eventually.h"
#include "support/HeadlessSway.h"

#include "app/ShellDefaults.h"
#include "foundation/ApplicationId.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

const QString kLoss = QStringLiteral("Lost the connection to the Wayland compositor");

class ProgramWaylandTest : public ProgramFixture {
protected:
    // The program's environment, its display `sway`.
    QProcessEnvironment environmentOn(const HeadlessSway& sway) const
    {
        QProcessEnvironment environment = this->environment();
        const QProcessEnvironment swayEnvironment = sway.environment();
        for (const QString& name : {QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("SWAYSOCK"), QStringLiteral("ASAN_OPTIONS"), QStringLiteral("LSAN_OPTIONS")})
            environment.insert(name, swayEnvironment.value(name));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        return environment;
    }
    // What swaymsg prints for `arguments`, told to `sway`; empty when it failed.
    static QByteArray swaymsg(const HeadlessSway& sway, const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(sway.environment());
        tool.start(QStringLiteral("swaymsg"), arguments);
        if (!tool.waitForFinished(kHungMs) || tool.exitCode() != 0)
            return {};
        return tool.readAllStandardOutput();
    }
};

// The real program on a headless sway: the compositor going away (a crash, a logout) ends it
// through its orderly quit, its settings written, with one line and exit code 1, whichever of
// its two connections notices first.
TEST_F(ProgramWaylandTest, LosingTheCompositorEndsTheProgramWithItsSettingsWritten)
{
    HeadlessSway sway;
    if (!sway.isRunning())
        GTEST_SKIP() << sway.failure().toStdString();
    ProgramRun program(environmentOn(sway));
    waitForLaunch(program);
    sway.stop();
    EXPECT_EQ(program.waitForExit(), 1) << program.output().toStdString();
    EXPECT_EQ(program.countOf(kLoss), 1) << program.output().toStdString();
    // The launch set it, and the end of a run clears it.
    EXPECT_FALSE(savedDefaults()->boolean(ShellDefaults::hasShownWindowThisSession)) << "the end's settings were not written";
}

// The real program on sway as a stock session has it (title bars and borders, its bar, which
// holds no tray here): closing the window as sway closes it (its `kill`, what the title bar's
// button and $mod+Shift+q send) ends the program through its quit, as on X11, rather than leaving
// it running with neither window nor tray.
TEST_F(ProgramWaylandTest, ClosingTheWindowAsSwayDoesQuitsWhereNoTrayShows)
{
    // The helper's own borderless windows set aside: sway's default, as a stock session has it.
    HeadlessSway sway({.lines = {QStringLiteral("default_border normal")}});
    if (!sway.isRunning())
        GTEST_SKIP() << sway.failure().toStdString();
    ProgramRun program(environmentOn(sway));
    waitForLaunch(program);
    ASSERT_TRUE(program.hasLine(QStringLiteral("No system tray available"))) << program.output().toStdString();
    const QString window = QStringLiteral("[app_id=\"%1\"]").arg(ApplicationId::id());
    ASSERT_EVENTUALLY(swaymsg(sway, {QStringLiteral("-t"), QStringLiteral("get_tree")}).contains(ApplicationId::id().toUtf8()), kHungMs)
        << "sway never showed the window";

    ASSERT_FALSE(swaymsg(sway, {window, QStringLiteral("kill")}).isEmpty());
    // The quit itself closes the windows, and a loaded machine may log their closing before the
    // end: only the end tells that the close was the quit.
    EXPECT_EQ(program.waitForExit(), 0) << "the program ran on without a window\n" << program.output().toStdString();
    EXPECT_TRUE(program.hasLine(QStringLiteral("👋 [Quorvelle] Quit"))) << program.output().toStdString();
}

} // namespace

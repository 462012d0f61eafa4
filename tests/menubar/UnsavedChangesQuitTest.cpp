#include "menubar/UnsavedChangesQuit.h"

#include "engine/StaticWallpaperService.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"
#include "platform/UnixSignalWatcher.h"
#include "support/Eventually.h"
#include "support/FullFileSystem.h"
#include "support/TempFolder.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

constexpr char kChildVariable[] = "QUORVELLE_QUIT_SIGNAL_CHILD";
constexpr char kFolderVariable[] = "QUORVELLE_QUIT_SIGNAL_FOLDER";
constexpr char kStuckVariable[] = "QUORVELLE_QUIT_SIGNAL_STUCK";
constexpr unsigned kGraceSeconds = 1;

// A quit the user chose while the disk refuses changes: they are asked, told how many of their
// changes wait in every store the quit ends and why, until the changes are saved (the user made
// room and tried again), or they quit and lose them, or stay; nothing is asked when everything is
// saved, nor when only what the store wrote for itself waits.
TEST(UnsavedChangesQuitTest, AsksUntilTheChangesAreSavedOrGivenUp)
{
    using Choice = UnsavedChangesQuit::Choice;
    const struct {
        const char* name;
        // The user's changes that wait, the store's own, and the user's in the login window's store.
        int users;
        int own;
        int picture;
        QList<Choice> answers;
        bool quits;
        int asked;
        bool savedAfter;
    } cases[] = {
        {"nothing waits", 0, 0, 0, {}, true, 0, true},
        {"room made, then tried again", 3, 0, 0, {Choice::TryAgain}, true, 1, true},
        {"tried again without room, then quit", 3, 0, 0, {Choice::TryAgain, Choice::QuitAndLose}, true, 2, false},
        {"the user stays", 3, 0, 0, {Choice::Stay}, false, 1, false},
        {"only the store's own wait", 0, 3, 0, {}, true, 0, false},
        {"the store's own beside the user's", 1, 2, 0, {Choice::Stay}, false, 1, false},
        {"the login window's picture beside the settings", 1, 0, 1, {Choice::TryAgain, Choice::QuitAndLose}, true, 2, false},
        {"the login window's picture alone", 0, 0, 1, {Choice::TryAgain}, true, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullFileSystem disk(8);
        if (!disk.isTmpfs())
            GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
        const Paths::Override paths(disk.path());
        UserDefaults defaults;
        defaults.setString(QStringLiteral("opened"), QStringLiteral("yes"));
        UserDefaults picture(StaticWallpaperService::kLoginWindowDomain);
        picture.setString(QStringLiteral("opened"), QStringLiteral("yes"));
        if (c.users + c.own + c.picture > 0) {
            // More than the room kept for a full disk can take.
            disk.fill();
            for (int n = 0; n < c.users + c.own; ++n) {
                std::optional<UserDefaults::OwnChanges> own;
                if (n >= c.users)
                    own.emplace(defaults);
                defaults.setData(QStringLiteral("large %1").arg(n), QByteArray(128 * 1024, 'l'));
            }
            // More than both stores' rooms together.
            for (int n = 0; n < c.picture; ++n)
                picture.setData(QStringLiteral("large %1").arg(n), QByteArray(512 * 1024, 'l'));
            ASSERT_TRUE(defaults.hasUnsavedChanges() || picture.hasUnsavedChanges());
        }
        QStringList told;
        int asked = 0;
        UnsavedChangesQuit quit({&defaults, &picture}, [&](const QString& reason, qsizetype count) {
            told.append(QStringLiteral("%1 %2").arg(count).arg(reason));
            const Choice answer = c.answers.value(asked++, Choice::Stay);
            // The user makes room before the last try.
            if (answer == Choice::TryAgain && asked == c.answers.size())
                disk.free();
            return answer;
        });
        EXPECT_EQ(quit.mayQuit(), c.quits);
        EXPECT_EQ(asked, c.asked);
        for (const QString& line : told)
            EXPECT_EQ(line, QStringLiteral("%1 the disk that holds your settings is full").arg(c.users + c.picture));
        EXPECT_EQ(defaults.hasUnsavedChanges() || picture.hasUnsavedChanges(), !c.savedAfter);
        disk.free();
    }
}

// The question names the reason and how many changes go with the quit, one change as one, and
// each button gives its choice.
TEST(UnsavedChangesQuitTest, TheDialogNamesTheReasonAndTheCount)
{
    using Choice = UnsavedChangesQuit::Choice;
    const struct {
        qsizetype count;
        const char* button;
        Choice choice;
        const char* text;
        const char* kept;
    } cases[] = {
        {5, "Try Again", Choice::TryAgain, "5 changes could not be saved: your disk quota is used up.",
            "Make room on the disk and try again, or quit and lose them. Until then they are kept in memory only."},
        {5, "Quit and Lose 5 changes", Choice::QuitAndLose, "5 changes could not be saved: your disk quota is used up.",
            "Make room on the disk and try again, or quit and lose them. Until then they are kept in memory only."},
        {5, "Cancel", Choice::Stay, "5 changes could not be saved: your disk quota is used up.",
            "Make room on the disk and try again, or quit and lose them. Until then they are kept in memory only."},
        {1, "Quit and Lose 1 change", Choice::QuitAndLose, "1 change could not be saved: your disk quota is used up.",
            "Make room on the disk and try again, or quit and lose it. Until then it is kept in memory only."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        QString text;
        QString kept;
        // The dialog is modal: it is answered from the event loop it turns.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            text = box->text();
            kept = box->informativeText();
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QLatin1String(c.button))
                    button->click();
        });
        EXPECT_EQ(UnsavedChangesQuit::askInDialog(nullptr, QStringLiteral("your disk quota is used up"), c.count), c.choice);
        EXPECT_EQ(text, QLatin1String(c.text));
        EXPECT_EQ(kept, QLatin1String(c.kept));
    }
}

// A SIGTERM while the question waits (a logout, a kill) ends the program within its deadline:
// the quit closes the question and runs its steps; with the GUI thread stuck (here a slot that
// never returns, as a call the display server never answers), the deadline ends the process on
// its own. Either way the settings written before are there on the next open. The program's half
// runs in a child process of this test program, which the signal ends.
TEST(UnsavedChangesQuitTest, ASignalEndsTheQuitWithinItsDeadline)
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        const Paths::Override paths(qEnvironmentVariable(kFolderVariable));
        UserDefaults defaults;
        defaults.setString(QStringLiteral("kept"), QStringLiteral("before the signal"));
        ASSERT_FALSE(defaults.hasUnsavedChanges());
        UnixSignalWatcher watcher({SIGTERM}, nullptr, kGraceSeconds);
        QObject::connect(&watcher, &UnixSignalWatcher::received, qApp, [] { QApplication::quit(); });
        QTimer::singleShot(0, [] {
            QTimer::singleShot(0, [] {
                QWidget* box = QApplication::activeModalWidget();
                if (!box || !QTest::qWaitForWindowExposed(box, kExposeMs))
                    return;
                std::puts("question: asked");
                std::fflush(stdout);
                if (qEnvironmentVariableIsSet(kStuckVariable))
                    std::this_thread::sleep_for(std::chrono::hours(1));
            });
            EXPECT_EQ(UnsavedChangesQuit::askInDialog(nullptr, QStringLiteral("the disk is full"), 4), UnsavedChangesQuit::Choice::Stay);
        });
        QApplication::exec();
        // As the program once its quit's steps are done: the rest of the end (a sanitizer's
        // check on a loaded machine) may take the longest exit.
        UnixSignalWatcher::allowTheRestOfTheExit();
        return;
    }
    const struct {
        const char* name;
        bool stuck;
        bool endsBySignal;
    } cases[] = {
        {"the question waits", false, false},
        {"the GUI thread is stuck under the question", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        environment.insert(QString::fromLatin1(kFolderVariable), folder.path());
        if (c.stuck)
            environment.insert(QString::fromLatin1(kStuckVariable), QStringLiteral("1"));
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        startTestChild(child, environment, QStringLiteral("UnsavedChangesQuitTest.ASignalEndsTheQuitWithinItsDeadline"));
        QString output;
        ASSERT_EVENTUALLY((output += QString::fromUtf8(child.readAll())).contains(QStringLiteral("question: asked")) ||
                              child.state() == QProcess::NotRunning,
            kExposeMs);
        ASSERT_EQ(child.state(), QProcess::Running) << output.toStdString();
        QElapsedTimer sinceTheSignal;
        sinceTheSignal.start();
        ::kill(pid_t(child.processId()), SIGTERM);
        // The grace, and the child's own end (a sanitizer's check) on a loaded machine.
        ASSERT_TRUE(child.waitForFinished(60'000));
        output += QString::fromUtf8(child.readAll());
        EXPECT_LT(sinceTheSignal.elapsed(), 20'000) << output.toStdString();
        if (c.endsBySignal) {
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << output.toStdString();
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        }
        const Paths::Override paths(folder.path());
        EXPECT_EQ(UserDefaults().string(QStringLiteral("kept")), QStringLiteral("before the signal"));
    }
}

} // namespace

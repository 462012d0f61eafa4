/*
 * Tests the app delegate's launch and termination rules. The fixture builds in-memory settings, a
 * fake login item, fake screens and fake session events, and installs the real login-item,
 * auto-start, monitor and custom-wallpaper services as the shared instances the delegate reaches.
 * delegate() builds a new delegate on each call, so a test can run one launch step, change the
 * fakes and run another. Some cases point the real autostart entry writer or on-disk settings at
 * the folders these tests use, or make the disk refuse writes, to check what the delegate keeps
 * and what it writes again.
 */
#include "app/AppDelegate.h"
#include "app/LaunchReapply.h"
#include "app/MainWindow.h"
#include "app/ShellDefaults.h"
#include "engine/HomeScreenWallpaperEngine.h"
#include "engine/MonitorChangeService.h"
#include "foundation/Log.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"
#include "library/CustomWallpapersService.h"
#include "platform/DesktopEntry.h"
#include "platform/XdgAutostartLoginItem.h"
#include "session/AutoStartService.h"
#include "session/LoginItemService.h"
#include "session/NotificationCenter.h"
#include "support/FakeLoginItem.h"
#include "support/FakeScreens.h"
#include "support/FakeSessionEvents.h"
#include "support/RefusingVfs.h"
#include "support/StoredEntries.h"
#include "support/TempFolder.h"
#include "updater/UpdaterFolders.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

namespace {

using Status = LoginItem::Status;

// The delegate's login, first-launch and termination rules over a fake login item, fake session
// events and the real login-item services, each installed as the shared one.
class AppDelegateTest : public ::testing::Test {
protected:
    AppDelegate& delegate(const QStringList& arguments = {QStringLiteral("quorvelle")})
    {
        // The new delegate is built before the assignment destroys the previous one, so for a
        // moment both exist.
        made = std::make_unique<AppDelegate>(arguments, [] { return new MainWindow(); }, defaults, events, std::make_unique<LaunchReapply>());
        return *made;
    }
    void makeSwitch()
    {
        // The guard goes first, so the shared slot is released before the service it names is
        // replaced and destroyed.
        autoStartGuard.reset();
        autoStart = std::make_unique<AutoStartService>(loginItems, defaults, center);
        autoStartGuard = std::make_unique<Shared<AutoStartService>::Override>(*autoStart);
    }

    TempFolder folder;
    UserDefaults defaults{UserDefaults::kStandardDomain, UserDefaults::Storage::InMemory};
    FakeLoginItem item;
    NotificationCenter center;
    // Each Override is declared after the service it installs, so it is destroyed before that
    // service.
    Shared<NotificationCenter>::Override centerGuard{center};
    LoginItemService loginItems{item, defaults, center};
    Shared<LoginItemService>::Override loginItemsGuard{loginItems};
    std::unique_ptr<AutoStartService> autoStart;
    std::unique_ptr<Shared<AutoStartService>::Override> autoStartGuard;
    FakeScreens screens{{FakeScreens::display(QStringLiteral("Display A"), QRect(0, 0, 320, 180))}};
    HomeScreenWallpaperEngine engine{screens, defaults};
    MonitorChangeService displays{screens, engine};
    Shared<MonitorChangeService>::Override displaysGuard{displays};
    CustomWallpapersService ownVideos{defaults, folder.path()};
    Shared<CustomWallpapersService>::Override ownVideosGuard{ownVideos};
    FakeSessionEvents events;
    std::unique_ptr<AppDelegate> made;
    LogCapture log;
};

struct LoginCase {
    bool startOnLogin;
    bool startedWithFlag;
    bool hasShownWindow;
    bool isLoginLaunch;
};

class LoginLaunchTest : public AppDelegateTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginLaunchTest, OnlyTheAutostartEntryOfAnEnabledLoginItemCounts)
{
    // A login launch needs the start-on-login setting, the login argument and no window shown yet
    // this session; any other mix is an ordinary launch.
    const LoginCase& c = GetParam();
    defaults.setBool(LoginItemService::startOnLoginKey, c.startOnLogin);
    defaults.setBool(ShellDefaults::hasShownWindowThisSession, c.hasShownWindow);
    QStringList arguments{QStringLiteral("quorvelle")};
    if (c.startedWithFlag)
        arguments.append(LoginItem::kLoginLaunchArgument);

    EXPECT_EQ(delegate(arguments).detectLoginLaunch(), c.isLoginLaunch);
    // Only an ordinary launch marks the session as having shown a window.
    EXPECT_EQ(defaults.boolean(ShellDefaults::hasShownWindowThisSession), c.hasShownWindow || !c.isLoginLaunch);
}

// The fields are, in order: the setting, the argument, a window already shown, and the expected
// answer.
INSTANTIATE_TEST_SUITE_P(Flags, LoginLaunchTest,
    ::testing::Values(LoginCase{true, true, false, true}, LoginCase{false, true, false, false}, LoginCase{true, false, false, false},
        // A process that ended without its termination steps left the flag set.
        LoginCase{true, true, true, false}));

TEST_F(AppDelegateTest, TheFirstLaunchSwitchesStartAtLoginOnOnce)
{
    makeSwitch();
    // With no earlier launch recorded, the first launch registers the login item and records that
    // the app has launched.
    delegate().handleFirstLaunch();
    EXPECT_TRUE(autoStart->isEnabled());
    EXPECT_EQ(item.status(), Status::Enabled);
    EXPECT_TRUE(defaults.boolean(ShellDefaults::hasLaunchedBefore));
    EXPECT_EQ(log.lines().last(), QStringLiteral("Auto-start set to: true"));

    autoStart->setEnabled(false);
    // hasLaunchedBefore is now set, so the user's off stays off and the item is still registered
    // only once.
    delegate().handleFirstLaunch();
    EXPECT_FALSE(autoStart->isEnabled());
    EXPECT_EQ(item.registerCalls, 1);
}

// Settings that were there and could not be read prove an earlier launch: the user may have
// switched start at login off, and the rule must not switch it back on.
TEST_F(AppDelegateTest, DamagedSettingsAreNoFirstLaunch)
{
    const QString settings = Paths::configuration() + QStringLiteral("/Quorvelle");
    const QString database = settings + QStringLiteral("/standard.sqlite3");
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a damaged database",
            [&] {
                QFile file(database);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                // 8192 bytes of 'x' make a file that exists at the database's path but cannot be
                // read as one.
                file.write(QByteArray(8192, 'x'));
            }},
        {"the flag unreadable",
            [&] {
                // The database reads, but the launch mark holds a string where a bool belongs.
                const QString failure = putStoredEntries(database,
                    {{QStringLiteral("startOnLoginEnabled"), R"({"type":"bool","value":false})"},
                        {QStringLiteral("hasLaunchedBefore"), R"({"type":"bool","value":"yes"})"}});
                ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
            }},
        {"a database that cannot be opened now", [&] { ASSERT_TRUE(QDir().mkpath(database)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an emptied settings folder.
        QDir(settings).removeRecursively();
        QDir().mkpath(settings);
        c.make();
        // Reads the settings the case just prepared, unlike the fixture's in-memory store.
        UserDefaults onDisk;
        makeSwitch();
        AppDelegate({}, [] { return new MainWindow(); }, onDisk, events, std::make_unique<LaunchReapply>()).handleFirstLaunch();
        // Nothing is registered: settings that cannot be read count as an earlier launch.
        EXPECT_EQ(item.registerCalls, 0);
    }
}

// What the launch writes of start at login (the first launch's default, the switch following the
// autostart entry, where the user's choice lives) is the program's own: on a disk that refuses
// it, it waits and is tried again, but nothing of the user's is told unsaved.
TEST_F(AppDelegateTest, TheLaunchsStartAtLoginWritesAreNeverChangesOfTheUsers)
{
    const struct {
        const char* name;
        std::function<void(AppDelegate&)> launch;
    } cases[] = {
        {"the first launch's default", [](AppDelegate& app) { app.handleFirstLaunch(); }},
        {"the switch following an entry added elsewhere",
            [this](AppDelegate& app) {
                item.setStatus(Status::Enabled);
                app.syncLoginItemState();
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder fresh;
        item.setStatus(Status::NotRegistered);
        // Writes go through the refusing layer for the rest of this case.
        const RefusingVfs::InUse refusing;
        UserDefaults onDisk;
        LoginItemService items{item, onDisk, center};
        const Shared<LoginItemService>::Override itemsGuard{items};
        AutoStartService startAtLogin{items, onDisk, center};
        const Shared<AutoStartService>::Override startAtLoginGuard{startAtLogin};
        // Refusal starts only after the services are built, so only the launch's own writes meet
        // ENOSPC.
        RefusingVfs::refuse(ENOSPC);
        AppDelegate app({}, [] { return new MainWindow(); }, onDisk, events, std::make_unique<LaunchReapply>());
        c.launch(app);
        // The switch is on in memory even though the disk refused it.
        EXPECT_TRUE(startAtLogin.isEnabled());
        EXPECT_TRUE(onDisk.hasUnsavedChanges()) << "the disk took them";
        // Writes are still pending, to be tried again, yet none of them is counted among the
        // unsaved changes the user would be told of.
        EXPECT_EQ(onDisk.unsavedCount(), 0);
    }
}

TEST_F(AppDelegateTest, TheLaunchFollowsTheSystemsLoginItem)
{
    // The user removed the entry while the application was not running.
    defaults.setBool(LoginItemService::startOnLoginKey, true);
    makeSwitch();
    // The setting is on but the item is not registered: the sync turns the setting off and leaves
    // the item alone.
    delegate().syncLoginItemState();
    EXPECT_FALSE(defaults.boolean(LoginItemService::startOnLoginKey));
    EXPECT_FALSE(autoStart->isEnabled());
    EXPECT_EQ(item.unregisterCalls, 0);

    // Flag and system agree: a differing switch is left as it is.
    item.setStatus(Status::Enabled);
    defaults.setBool(LoginItemService::startOnLoginKey, true);
    log.clear();
    // The switch, left off by the first step, is not touched while flag and item agree, and
    // nothing is logged.
    delegate().syncLoginItemState();
    EXPECT_FALSE(autoStart->isEnabled());
    EXPECT_TRUE(log.lines().isEmpty());
}

// The real autostart entry in a temporary configuration folder, damaged in the ways a crash, a
// full disk or a hand edit leave it: the stored choice holds and mends the entry.
TEST_F(AppDelegateTest, ADamagedAutostartEntryKeepsTheChoiceAndIsWrittenAgain)
{
    // Writes a real entry file at the default autostart path, naming this program path.
    XdgAutostartLoginItem entry(QStringLiteral("/opt/quorvelle/bin/quorvelle"), XdgAutostartLoginItem::defaultEntryPath());
    LoginItemService realItems{entry, defaults, center};
    Shared<LoginItemService>::Override realGuard{realItems};
    makeSwitch();
    entry.registerItem();
    QFile written(entry.entryPath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The intact text, kept to cut and edit for the damage cases.
    const QByteArray whole = written.readAll();
    written.close();

    const auto damage = [&](const QByteArray& text) {
        // The old file goes first, so the text written is the whole file.
        QFile::remove(entry.entryPath());
        QFile file(entry.entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"garbage", [&] { damage(QByteArray("\x7f\x00\xff garbage \x01", 14)); }},
        {"empty", [&] { damage({}); }},
        {"half", [&] { damage(whole.left(whole.indexOf("Exec=") + 12)); }},
        {"no command", [&] { damage(QByteArray(whole).replace("Exec=", "Exe=")); }},
        {"folder", [&] { QFile::remove(entry.entryPath()); ASSERT_TRUE(QDir().mkdir(entry.entryPath())); }},
    };
    // Each damage is tried with the choice on and then off, and the entry is brought back to match
    // the choice.
    for (const bool wanted : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (wanted ? " (on)" : " (off)"));
            defaults.setBool(LoginItemService::startOnLoginKey, wanted);
            c.make();
            ASSERT_EQ(entry.status(), Status::Damaged);
            log.clear();
            delegate().syncLoginItemState();
            EXPECT_EQ(defaults.boolean(LoginItemService::startOnLoginKey), wanted);
            // Repair registers the entry when it is wanted and removes it otherwise.
            EXPECT_EQ(entry.status(), wanted ? Status::Enabled : Status::NotRegistered);
            EXPECT_TRUE(log.contains(QStringLiteral("The login item was damaged")));
        }
    }

    // Turned off by the user's hand: that is a choice, and the switch follows it.
    entry.registerItem();
    // A Hidden=true line is the desktop-entry way to turn an autostart entry off; here it is read
    // as the user's choice.
    damage(whole + "Hidden=true\n");
    defaults.setBool(LoginItemService::startOnLoginKey, true);
    delegate().syncLoginItemState();
    EXPECT_FALSE(defaults.boolean(LoginItemService::startOnLoginKey));
}

// An entry an earlier copy wrote (run from a download, then installed as a package) starts this
// copy from now on; the user's own word in the entry still wins.
TEST_F(AppDelegateTest, AnAutostartEntryOfAnotherCopyIsPointedAtThisOne)
{
    const QString earlierPath = QStringLiteral("/home/ann/Applications/Quorvelle.app/bin/quorvelle");
    XdgAutostartLoginItem earlier(earlierPath, XdgAutostartLoginItem::defaultEntryPath());
    // Both writers use the same default entry path, so `earlier` writes the very file this copy's
    // item reads.
    XdgAutostartLoginItem entry(QStringLiteral("/usr/bin/quorvelle"), XdgAutostartLoginItem::defaultEntryPath());
    LoginItemService realItems{entry, defaults, center};
    Shared<LoginItemService>::Override realGuard{realItems};
    makeSwitch();
    struct Case {
        const char* name;
        bool wish;
        QByteArray added;
        bool startsThisCopy;
    };
    const Case cases[] = {
        {"on", true, {}, true},
        {"on, wish unknown here", false, {}, true},
        {"turned off by hand", true, "Hidden=true\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with the other copy registering its entry.
        earlier.registerItem();
        if (!c.added.isEmpty()) {
            QFile file(entry.entryPath());
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write(c.added);
        }
        defaults.setBool(LoginItemService::startOnLoginKey, c.wish);
        log.clear();
        delegate().syncLoginItemState();
        QFile written(entry.entryPath());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // program() reads the command the entry starts, which is compared with the two install
        // paths.
        const std::optional<QString> program = DesktopEntry(QString::fromUtf8(written.readAll())).program();
        EXPECT_EQ(program, c.startsThisCopy ? QStringLiteral("/usr/bin/quorvelle") : earlierPath);
        // An entry turned off by hand keeps pointing at the other copy and counts as not
        // registered.
        EXPECT_EQ(entry.status(), c.startsThisCopy ? Status::Enabled : Status::NotRegistered);
        EXPECT_EQ(defaults.boolean(LoginItemService::startOnLoginKey), c.startsThisCopy);
        EXPECT_EQ(log.contains(QStringLiteral("pointing it at this one")), c.startsThisCopy);
    }
}

TEST_F(AppDelegateTest, AnEntryAddedElsewhereTurnsTheSwitchOn)
{
    makeSwitch();
    item.setStatus(Status::Enabled);
    // An entry enabled elsewhere is adopted without registering it again, and logs exactly these
    // three lines in this order.
    delegate().syncLoginItemState();
    EXPECT_TRUE(defaults.boolean(LoginItemService::startOnLoginKey));
    EXPECT_TRUE(autoStart->isEnabled());
    EXPECT_EQ(item.registerCalls, 0);
    EXPECT_EQ(log.lines(), (QStringList{"App already registered as login item", "Auto-start changed: true", "Auto-start set to: true"}));
}

TEST_F(AppDelegateTest, TerminationClearsTheSessionFlagsStopsObservingAndStopsImports)
{
    AppDelegate& app = delegate();
    defaults.setBool(ShellDefaults::hasShownWindowThisSession, true);
    defaults.setBool(ShellDefaults::hiddenDueToLoginLaunch, true);
    displays.startObserving();

    // Clearing hasShownWindowThisSession lets the next session's login launch be recognised;
    // LoginLaunchTest's last case is what a skipped termination leaves.
    app.applicationWillTerminate();
    EXPECT_FALSE(defaults.boolean(ShellDefaults::hasShownWindowThisSession));
    EXPECT_FALSE(defaults.boolean(ShellDefaults::hiddenDueToLoginLaunch));
    EXPECT_FALSE(displays.isObserving());
    EXPECT_TRUE(ownVideos.importsStopped()) << "a copy under way would hold the end of the process";
    log.clear();
    // A session unlock after termination writes no log line.
    events.unlock();
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(AppDelegateTest, OnlyTheUpdateFrameworksOwnCacheFolderIsCleared)
{
    const QString updater = UpdaterFolders::cachesFolder();
    // A sibling cache folder stands in for the caches that must survive.
    const QString wallpapers = Paths::appCaches() + QStringLiteral("/Wallpapers");
    for (const QString& path : {updater, wallpapers})
        ASSERT_TRUE(QDir().mkpath(path));
    delegate().clearUpdaterCaches();
    EXPECT_FALSE(QDir(updater).exists());
    EXPECT_TRUE(QDir(wallpapers).exists());
}

} // namespace

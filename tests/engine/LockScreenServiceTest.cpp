/*
 * Tests LockScreenService, the switch that installs application entries into the lock-screen
 * manifest or restores the stock one, stores the choice in UserDefaults and restarts the extension
 * process. The fixture gives the service an in-memory standard domain, overrides the shared
 * EntriesJSONService, and spies every isEnabledChanged value. Setting the switch publishes the new
 * value at once and runs the steps later on the event loop. isProcessing stays true until those
 * steps end, and settle waits for that. Faults placed on the sample catalogue's stock path drive
 * the failure cases.
 */
#include "LockScreenFixture.h"
#include "engine/AerialsManifestEdit.h"
#include "engine/EntriesJSONService.h"
#include "engine/LockScreenService.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"

#include "support/Eventually.h"
#include "support/SettingsReadFault.h"

#include <QSignalSpy>
#include <QTest>

#include <cerrno>

namespace {

using samplecatalogue::Fault;

class LockScreenServiceTest : public LockScreenFixture {
protected:
    // The folders are seeded before any test step, so tests start from an existing manifest, which
    // some then remove.
    LockScreenServiceTest() { folders_.seedIfNew(); }

    // Runs the event loop until the switching step has ended.
    void settle(LockScreenService& service) const
    {
        // qWaitFor keeps processing events, and that is what lets the queued steps run, for up to
        // 30 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&service] { return !service.isProcessing(); }, 30'000));
    }
    static QList<bool> announced(const QSignalSpy& spy)
    {
        QList<bool> values;
        // The first argument of each emission, in order.
        for (const QList<QVariant>& arguments : spy)
            values.append(arguments.at(0).toBool());
        return values;
    }
    // The application entries count as installed when the asset id appears anywhere in the
    // manifest bytes.
    bool hasApplicationEntries() const { return manifest().contains(AerialsFolders::kAssetId.toUtf8()); }
    // The switch, on, with the manifest installed.
    void switchOn(LockScreenService& service)
    {
        service.setIsEnabled(true);
        settle(service);
        ASSERT_TRUE(hasApplicationEntries());
    }

    // Members are built in declaration order, so the defaults and the manifest override exist
    // before service_ is, and the spy is attached after it.
    UserDefaults defaults_{UserDefaults::kStandardDomain, UserDefaults::Storage::InMemory};
    EntriesJSONService manifests_{folders_};
    Shared<EntriesJSONService>::Override manifestsOverride_{manifests_};
    LockScreenService service_{defaults_};
    QSignalSpy changes_{&service_, &LockScreenService::isEnabledChanged};
};

TEST_F(LockScreenServiceTest, StartsFromTheStoredSwitchAndOnlyATrueBooleanIsOn)
{
    EXPECT_FALSE(service_.isEnabled());
    // A stored string, even "yes", is not a true boolean, so a fresh service reads off.
    defaults_.setString(LockScreenService::kUserDefaultsKey, QStringLiteral("yes"));
    EXPECT_FALSE(LockScreenService(defaults_).isEnabled());
    defaults_.setBool(LockScreenService::kUserDefaultsKey, true);
    EXPECT_TRUE(LockScreenService(defaults_).isEnabled());
}

TEST_F(LockScreenServiceTest, SwitchesOnAndOffEndToEndWithoutBlocking)
{
    QProcess& running = extension_.start();
    service_.setIsEnabled(true);
    // Announced at once; the steps run later, on the event loop.
    EXPECT_TRUE(service_.isEnabled());
    EXPECT_TRUE(service_.isProcessing());
    // The choice is stored only after the steps have succeeded.
    EXPECT_FALSE(defaults_.contains(LockScreenService::kUserDefaultsKey));
    settle(service_);
    EXPECT_TRUE(hasApplicationEntries());
    EXPECT_TRUE(defaults_.boolean(LockScreenService::kUserDefaultsKey));
    // Switching on ends the running dummy extension, which is how its restart shows.
    EXPECT_TRUE(DummyExtension::ended(running));

    QProcess& restarted = extension_.start();
    service_.setIsEnabled(false);
    settle(service_);
    EXPECT_EQ(manifest(), servedStockManifest());
    // The default of true makes a false result prove that false was stored, not that nothing was.
    EXPECT_FALSE(defaults_.boolean(LockScreenService::kUserDefaultsKey, true));
    EXPECT_TRUE(DummyExtension::ended(restarted));
    EXPECT_EQ(announced(changes_), (QList<bool>{true, false}));
}

TEST_F(LockScreenServiceTest, AssigningTheCurrentValueIsAnnouncedAndRunsNothing)
{
    const QByteArray before = manifest();
    // Assigning the value the service already holds is still announced, but nothing runs and
    // nothing is stored.
    service_.setIsEnabled(false);
    EXPECT_FALSE(service_.isProcessing());
    EXPECT_EQ(announced(changes_), QList<bool>{false});
    EXPECT_FALSE(defaults_.contains(LockScreenService::kUserDefaultsKey));
    EXPECT_EQ(manifest(), before);
}

// A failed switch puts back the published value and runs no step the other way: the manifest
// is neither restored after a failed install nor installed after a failed restore.
TEST_F(LockScreenServiceTest, AFailedSwitchOnlyPutsThePublishedValueBack)
{
    // Without a manifest the install fails, and the value announced as true is announced back as
    // false.
    QFile::remove(manifestPath());
    LogCapture log;
    service_.setIsEnabled(true);
    settle(service_);
    EXPECT_EQ(announced(changes_), (QList<bool>{true, false}));
    EXPECT_FALSE(QFile::exists(manifestPath())) << "the revert restored the stock manifest";
    EXPECT_FALSE(defaults_.contains(LockScreenService::kUserDefaultsKey));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [LockScreenService] Could not switch the lock screen on: Original entries.json not "
                                            "found at: entries.json not found in system path")));

    writeManifest(AerialsFolders::stockManifest());
    switchOn(service_);
    changes_.clear();
    // With the backup gone and the stock path faulted, switching off has nothing to restore from.
    // The value goes back to true, and the entries and the stored choice stay.
    QFile::remove(manifests_.backupPath());
    catalogue_.server().setFault(stockPath(), Fault{503, 0, false, false, -1});
    service_.setIsEnabled(false);
    settle(service_);
    EXPECT_EQ(announced(changes_), (QList<bool>{false, true}));
    EXPECT_TRUE(hasApplicationEntries());
    EXPECT_TRUE(defaults_.boolean(LockScreenService::kUserDefaultsKey));
}

TEST_F(LockScreenServiceTest, SwitchingOffWithoutTheStockManifestPutsTheBackupBack)
{
    const QByteArray before = manifest();
    switchOn(service_);
    // With the stock manifest unavailable, switching off restores the backup kept from switching
    // on, so the manifest matches its bytes from before.
    catalogue_.server().setFault(stockPath(), Fault{0, 0, false, true, -1});
    service_.setIsEnabled(false);
    settle(service_);
    EXPECT_EQ(manifest(), before);
    EXPECT_FALSE(service_.isEnabled());
    EXPECT_FALSE(defaults_.boolean(LockScreenService::kUserDefaultsKey, true));
}

TEST_F(LockScreenServiceTest, AToggleWhileSwitchingIsTurnedDown)
{
    switchOn(service_);
    catalogue_.server().setFault(stockPath(), Fault{0, 300, false, false, 1});
    changes_.clear();
    service_.setIsEnabled(false);
    // This call arrives while the switch-off still runs. It is turned down and announced as the
    // current value, false, and the switch-off completes.
    service_.setIsEnabled(true);
    EXPECT_FALSE(service_.isEnabled());
    settle(service_);
    EXPECT_EQ(announced(changes_), (QList<bool>{false, false}));
    EXPECT_EQ(manifest(), servedStockManifest());
    EXPECT_FALSE(defaults_.boolean(LockScreenService::kUserDefaultsKey, true));
}

TEST_F(LockScreenServiceTest, AFailedRestartDoesNotFailTheSwitch)
{
    extension_.start();
    // Each signal to the extension fails with EPERM; the switch still completes and the failure is
    // only logged.
    restarter_.setSignalSender([](qint32, int) { return EPERM; });
    LogCapture log;
    switchOn(service_);
    EXPECT_TRUE(defaults_.boolean(LockScreenService::kUserDefaultsKey));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [LockScreenService] Extension restart failed: Failed to restart extension: ")));
}

// A settings database that could not be opened at launch holds the switch the user left on.
TEST_F(LockScreenServiceTest, TakesTheStoredSwitchFromASettingsDatabaseOpenedLate)
{
    // The choice is written through the standard settings, and the fault then makes the next
    // opening fail with EMFILE.
    UserDefaults().setBool(LockScreenService::kUserDefaultsKey, true);
    SettingsReadFault fault(EMFILE);
    UserDefaults late;
    LockScreenService service(late);
    QSignalSpy changes(&service, &LockScreenService::isEnabledChanged);
    EXPECT_FALSE(service.isEnabled());

    // Once the file opens, a retry reads the stored true and announces it once. No switching step
    // runs, since that value was already stored.
    fault.pass();
    ASSERT_EVENTUALLY(!changes.isEmpty(), 30 * UserDefaults::kFirstRetryMs);
    EXPECT_FALSE(late.awaitsFile());
    EXPECT_TRUE(service.isEnabled());
    EXPECT_EQ(announced(changes), QList<bool>{true});
    EXPECT_FALSE(service.isProcessing());
}

// The folder the feature's words name is written as the user would type it: "~" stands for the
// home folder only, never for a folder whose name merely begins like it.
TEST_F(LockScreenServiceTest, TheKeptFolderIsNamedFromTheHomeFolder)
{
    const QString home = Paths::home();
    const struct {
        const char* name;
        QString root;
        QString said;
    } cases[] = {
        {"under home", home + QStringLiteral("/.local/share/Quorvelle/lockscreen"), QStringLiteral("~/.local/share/Quorvelle/lockscreen")},
        {"a sibling of home", home + QStringLiteral("2/lockscreen"), home + QStringLiteral("2/lockscreen")},
        {"elsewhere, untidy", QStringLiteral("/srv//shared/./lockscreen/"), QStringLiteral("/srv/shared/lockscreen")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AerialsFolders folders(c.root);
        // The override makes the static keptFolder and keptNote read this root.
        Shared<AerialsFolders>::Override use(folders);
        EXPECT_EQ(LockScreenService::keptFolder(), c.said);
        EXPECT_TRUE(LockScreenService::keptNote().contains(c.said));
    }
}

} // namespace

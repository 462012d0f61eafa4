/*
 * Tests the updater's install step against real packages. Each test builds a disk image, zip or
 * packed bundle with UpdatePackages, runs UpdateCheckService::installUpdate to completion, then
 * inspects the installed bundle's label, leftovers, the recorded relaunch arguments and the
 * scheduled termination. Good packages of each kind must replace the bundle, report a fixed
 * progress sequence and schedule one termination. Bad packages must throw UpdateError with a given
 * description, log a given line and leave the old app as it was. Further tests fault the copy or
 * rename, make the Applications folder unusable, plant links at the updater's fixed names, and
 * check the private work folder and the relaunch script.
 */
#include "RenameFault.h"
#include "UpdatePackages.h"
#include "UpdaterFixture.h"
#include "foundation/Async.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "platform/DiskImageTool.h"
#include "platform/FileError.h"
#include "support/FileBytes.h"
#include "support/TaskWait.h"
#include "updater/Relauncher.h"
#include "updater/UpdateError.h"
#include "updater/UpdateInstaller.h"
#include "updater/UpdaterFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class UpdateInstallTest : public UpdaterFixture {
protected:
    // Recording starts in the constructor, before any install, so expectOldAppUntouched can treat
    // a missing shell-arguments file as proof that no relaunch ran.
    UpdateInstallTest() { recordShell(); }

    // Runs installUpdate to the end and collects each progress fraction into reports_, in arrival
    // order.
    void install(const QString& file)
    {
        std::exception_ptr failure;
        try {
            // The service, path and list are passed as coroutine parameters rather than captured.
            // That way they are stored in the coroutine frame, not in the temporary closure.
            waitForTask([](UpdateCheckService& service, QString path, QList<double>& reports) -> QCoro::Task<bool> {
                co_await service.installUpdate(path, [&reports](double fraction) { reports.append(fraction); });
                co_return true;
            }(service(), file, reports_));
        } catch (...) {
            // The exception is held instead of leaving at once, so the event loop below still
            // turns on failure and reports_ is complete before the test looks at it.
            failure = std::current_exception();
        }
        QCoreApplication::processEvents(); // the last reports arrive on later turns
        if (failure)
            std::rethrow_exception(failure);
    }
    // The description of the UpdateError the installation throws.
    QString failureOf(const QString& file)
    {
        // Only UpdateError is caught here. A FileError or any other exception passes through and
        // fails the test.
        try {
            install(file);
        } catch (const UpdateError& error) {
            return error.localizedDescription();
        }
        // Reached only when the install succeeded. The empty result then also fails the caller's
        // comparison.
        ADD_FAILURE() << "no UpdateError for " << file.toStdString();
        return {};
    }
    // Four signs that a failed install changed nothing: the bundle still carries the label "old",
    // no working files are left, no termination is pending, and the shell never ran the relaunch.
    void expectOldAppUntouched()
    {
        EXPECT_EQ(UpdatePackages::labelOf(installedBundle()), u"old");
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
        EXPECT_TRUE(delays_.scheduled().isEmpty()) << "a termination was scheduled";
        EXPECT_FALSE(QFileInfo::exists(temp_.file(QStringLiteral("shell-arguments")))) << "the relaunch started";
    }

    // Progress fractions from the last install, compared exactly, so order and count both matter.
    QList<double> reports_;
    LogCapture log_;
};

// One good-package case. kind picks the package format, fileName carries the extension whose case
// is tested, and reports is the exact progress sequence expected.
struct KindCase {
    const char* kind;
    const char* fileName;
    QList<double> reports;

    // gtest prints a failing case by its file name.
    friend void PrintTo(const KindCase& c, std::ostream* out) { *out << c.fileName; }
};

class InstallKindTest : public UpdateInstallTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(InstallKindTest, ReplacesTheAppAndRelaunchesIt)
{
    const KindCase& c = GetParam();
    install(buildPackage(QString::fromLatin1(c.kind), QString::fromLatin1(c.fileName), QStringLiteral("new")));
    EXPECT_EQ(UpdatePackages::labelOf(installedBundle()), u"new");
    // The program must still be executable after the copy, and the link inside the bundle must
    // still be a link.
    EXPECT_TRUE(QFileInfo(installedBundle() + QStringLiteral("/bin/quorvelle")).isExecutable());
    EXPECT_TRUE(QFileInfo(installedBundle() + QStringLiteral("/share/quorvelle/label-link")).isSymLink()) << "links inside stay";
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    // Exact list equality. For a zip, {0.1, 0.2, 0.4, 0.6, 0.7, 0.9, 1.0} must arrive with no
    // extra, missing or reordered value.
    EXPECT_EQ(reports_, c.reports);
    // The script gets the bundle as its argument, and the application is asked to end 0.5 s later.
    EXPECT_EQ(shellArguments(), (QStringList{Relauncher::scriptPath(), installedBundle()}));
    // The delay is manual, so the termination stays pending until runScheduled fires it. Until
    // then terminations_ is 0.
    EXPECT_EQ(delays_.scheduled(), QList<int>{Relauncher::kTerminateDelayMs});
    EXPECT_EQ(terminations_, 0);
    delays_.runScheduled();
    EXPECT_EQ(terminations_, 1);
    EXPECT_EQ(log_.lines().last(), QStringLiteral("📦 [UpdateCheckService] Terminating current app..."));
}

// The ".DMG" case shows that the extension is matched regardless of case. The name lambda joins
// kind and position, giving dmg0, dmg1, zip2 and app3.
INSTANTIATE_TEST_SUITE_P(Kinds, InstallKindTest,
    ::testing::Values(KindCase{"dmg", "QuorvelleUpdate.dmg", {0.1, 0.2, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}},
        KindCase{"dmg", "QuorvelleUpdate.DMG", {0.1, 0.2, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}},
        KindCase{"zip", "QuorvelleUpdate.zip", {0.1, 0.2, 0.4, 0.6, 0.7, 0.9, 1.0}},
        KindCase{"app", "QuorvelleUpdate.app", {0.1, 0.3, 0.5, 0.7, 0.9, 1.0}}),
    [](const auto& param) { return std::string(param.param.kind) + std::to_string(param.index); });

// build writes the package and returns its path. failure is the exact UpdateError description.
// line goes to log_.contains, and several cases give only the fixed start of a message that goes
// on with a path or name.
struct BadPackageCase {
    const char* name;
    std::function<QString(UpdaterFixture&)> build;
    QString failure;
    QString line;

    friend void PrintTo(const BadPackageCase& c, std::ostream* out) { *out << c.name; }
};

class BadPackageTest : public UpdateInstallTest, public ::testing::WithParamInterface<BadPackageCase> {};

TEST_P(BadPackageTest, FailsAndLeavesTheAppAsItWas)
{
    const BadPackageCase& c = GetParam();
    EXPECT_EQ(failureOf(c.build(*this)), c.failure);
    EXPECT_TRUE(log_.contains(c.line)) << log_.lines().join(u'\n').toStdString();
    expectOldAppUntouched();
}

// Returns the path so build lambdas can hand it back in one expression.
QString writeFile(const QString& path, const QByteArray& content)
{
    writeBytes(path, content);
    return path;
}

// A package holding `entries` made with `make` in a fresh folder.
QString packageOf(UpdaterFixture& fixture, const QString& kind, const QString& fileName,
    const std::function<void(const QString& folder)>& make)
{
    // The source folder is named after the package, for example "volume-of-QuorvelleUpdate.zip",
    // so each package is built from a fresh folder of its own.
    const QString folder = fixture.work(QStringLiteral("volume-of-") + fileName);
    QDir().mkpath(folder);
    make(folder);
    const QString package = fixture.work(fileName);
    // For "dmg" the whole folder becomes the image. Any other kind is zipped from the folder's
    // top-level entries, so entries sit at the archive root. This helper never builds a packed
    // bundle.
    const bool built = kind == u"dmg"
        ? UpdatePackages::diskImage(folder, package)
        : UpdatePackages::zip(folder, QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), package);
    // EXPECT rather than ASSERT, so the path is still returned and the install step shows how an
    // unbuilt package fails.
    EXPECT_TRUE(built);
    return package;
}

// A package of `kind` whose bundle's program is a link to a script outside the bundle.
QString programLinkedOutside(UpdaterFixture& fixture, const QString& kind)
{
    // If this script were ever run through the link, it would leave a "ran-outside" file behind.
    const QString outside = writeFile(fixture.work(QStringLiteral("outside.sh")), "#!/bin/bash\ntouch ran-outside\n");
    const QString fileName = QStringLiteral("QuorvelleUpdate.") + kind;
    const QString bundle = fixture.work(QStringLiteral("volume-of-") + fileName + QStringLiteral("/Quorvelle.app"));
    UpdatePackages::makeBundle(bundle, QStringLiteral("new"), fixture.marker());
    // The real program is swapped for a link that leads out of the bundle, to the script.
    QFile::remove(bundle + QStringLiteral("/bin/quorvelle"));
    QFile::link(outside, bundle + QStringLiteral("/bin/quorvelle"));
    const QString package = fixture.work(fileName);
    const QString volume = QFileInfo(bundle).path();
    // A packed bundle is made from the bundle itself. A zip holds only Quorvelle.app at its root.
    const bool built = kind == u"dmg" ? UpdatePackages::diskImage(volume, package)
        : kind == u"zip"              ? UpdatePackages::zip(volume, {QStringLiteral("Quorvelle.app")}, package)
                                      : UpdatePackages::packedBundle(bundle, package);
    EXPECT_TRUE(built);
    return package;
}

INSTANTIATE_TEST_SUITE_P(Packages, BadPackageTest,
    ::testing::Values(
        BadPackageCase{"NotADiskImage",
            [](UpdaterFixture& f) { return writeFile(f.work(QStringLiteral("QuorvelleUpdate.dmg")), "not an image"); },
            QStringLiteral("Failed to mount DMG"), QStringLiteral("❌ [UpdateCheckService] Failed to mount DMG, exit code: 1")},
        BadPackageCase{"DiskImageWithoutBundle",
            [](UpdaterFixture& f) {
                // The bundle is named with ".APP", which the installer does not take for a bundle,
                // so the image counts as holding none.
                return packageOf(f, QStringLiteral("dmg"), QStringLiteral("QuorvelleUpdate.dmg"), [&f](const QString& folder) {
                    // The case of the extension counts.
                    UpdatePackages::makeBundle(folder + QStringLiteral("/Quorvelle.APP"), QStringLiteral("new"), f.marker());
                });
            },
            QStringLiteral("No .app bundle found in DMG"), QStringLiteral("❌ [UpdateCheckService] No .app bundle found in DMG contents")},
        BadPackageCase{"DiskImageWithAForeignBundle",
            [](UpdaterFixture& f) {
                // A well-formed bundle, but under a name other than the installed Quorvelle.app.
                return f.buildPackage(QStringLiteral("dmg"), QStringLiteral("QuorvelleUpdate.dmg"), QStringLiteral("new"),
                    QStringLiteral("Other.app"));
            },
            QStringLiteral("Unexpected app bundle"),
            QStringLiteral("❌ [UpdateCheckService] Refusing to install Other.app: the application's bundle is Quorvelle.app")},
        BadPackageCase{"NotAnArchive",
            [](UpdaterFixture& f) { return writeFile(f.work(QStringLiteral("QuorvelleUpdate.zip")), "not a zip"); },
            QStringLiteral("Failed to extract ZIP"), QStringLiteral("❌ [UpdateCheckService] Failed to extract ZIP, exit code: 9")},
        BadPackageCase{"ArchiveWithTheBundleInAFolder",
            [](UpdaterFixture& f) {
                return packageOf(f, QStringLiteral("zip"), QStringLiteral("QuorvelleUpdate.zip"), [&f](const QString& folder) {
                    // The bundle sits one folder down, and only the archive's top level is
                    // searched.
                    UpdatePackages::makeBundle(folder + QStringLiteral("/inner/Quorvelle.app"), QStringLiteral("new"), f.marker());
                });
            },
            QStringLiteral("No .app bundle found in ZIP"), QStringLiteral("❌ [UpdateCheckService] No .app bundle found in ZIP contents")},
        BadPackageCase{"ArchiveWithABundleNamedLikeACommand",
            [](UpdaterFixture& f) {
                // A bundle name full of shell syntax. It is refused as foreign, and no "injected"
                // file may appear.
                return f.buildPackage(QStringLiteral("zip"), QStringLiteral("QuorvelleUpdate.zip"), QStringLiteral("new"),
                    QStringLiteral("x\"; touch injected; echo \".app"));
            },
            QStringLiteral("Unexpected app bundle"), QStringLiteral("❌ [UpdateCheckService] Refusing to install x\"; touch")},
        BadPackageCase{"ArchiveWithABundleWithoutProgram",
            [](UpdaterFixture& f) {
                return packageOf(f, QStringLiteral("zip"), QStringLiteral("QuorvelleUpdate.zip"), [](const QString& folder) {
                    // The folder looks like a bundle but lacks bin/quorvelle.
                    QDir().mkpath(folder + QStringLiteral("/Quorvelle.app/share"));
                });
            },
            QStringLiteral("Not an app bundle"), QStringLiteral("❌ [UpdateCheckService] Not an app bundle (no bin/quorvelle): ")},
        BadPackageCase{"PackedBundleThatIsNoArchive",
            [](UpdaterFixture& f) { return writeFile(f.work(QStringLiteral("QuorvelleUpdate.app")), "#!/bin/sh\n"); },
            QStringLiteral("Failed to unpack app bundle"),
            QStringLiteral("❌ [UpdateCheckService] Failed to unpack app bundle, exit code: 9")},
        BadPackageCase{"DiskImageWithAProgramLinkedOutside",
            [](UpdaterFixture& f) { return programLinkedOutside(f, QStringLiteral("dmg")); },
            QStringLiteral("App bundle links outside itself"),
            QStringLiteral("❌ [UpdateCheckService] Refusing an app bundle with a link that leads outside it: bin/quorvelle")},
        BadPackageCase{"ArchiveWithAProgramLinkedOutside",
            [](UpdaterFixture& f) { return programLinkedOutside(f, QStringLiteral("zip")); },
            QStringLiteral("App bundle links outside itself"),
            QStringLiteral("❌ [UpdateCheckService] Refusing an app bundle with a link that leads outside it: bin/quorvelle")},
        BadPackageCase{"PackedBundleWithAProgramLinkedOutside",
            [](UpdaterFixture& f) { return programLinkedOutside(f, QStringLiteral("app")); },
            QStringLiteral("App bundle links outside itself"),
            QStringLiteral("❌ [UpdateCheckService] Refusing an app bundle with a link that leads outside it: bin/quorvelle")},
        BadPackageCase{"ArchiveWhoseBundleIsALinkToAnOutsideFolder",
            [](UpdaterFixture& f) {
                // The real bundle lives outside the package. The archive holds only a link named
                // Quorvelle.app that points to it.
                const QString elsewhere = f.work(QStringLiteral("elsewhere/Quorvelle.app"));
                UpdatePackages::makeBundle(elsewhere, QStringLiteral("new"), f.marker());
                return packageOf(f, QStringLiteral("zip"), QStringLiteral("QuorvelleUpdate.zip"), [elsewhere](const QString& folder) {
                    QFile::link(elsewhere, folder + QStringLiteral("/Quorvelle.app"));
                });
            },
            QStringLiteral("App bundle links outside itself"),
            QStringLiteral("❌ [UpdateCheckService] Refusing an app bundle that is a link: ")},
        BadPackageCase{"UnknownKind",
            [](UpdaterFixture& f) { return writeFile(f.work(QStringLiteral("QuorvelleUpdate.pkg")), "package"); },
            QStringLiteral("Unsupported update file"),
            QStringLiteral("❌ [UpdateCheckService] Unknown file type (pkg), nothing installed")}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(UpdateInstallTest, AFailedCopyKeepsTheInstalledApp)
{
    // A pipe is no part of a bundle: the copy stops on it, half done.
    const QString package = packageOf(*this, QStringLiteral("dmg"), QStringLiteral("QuorvelleUpdate.dmg"), [this](const QString& folder) {
        UpdatePackages::makeBundle(folder + QStringLiteral("/Quorvelle.app"), QStringLiteral("new"), marker());
        // ASSERT inside this lambda only returns from the lambda. The test then goes on and
        // expects the copy to fail.
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/Quorvelle.app/share/zz-pipe")).constData(), 0600), 0);
    });
    // The copy fault surfaces as FileError, not UpdateError, and must still leave no trace.
    EXPECT_THROW(install(package), FileError);
    expectOldAppUntouched();
}

TEST_F(UpdateInstallTest, ASwapThatFailsPutsTheInstalledAppBack)
{
    const QString package = buildPackage(QStringLiteral("zip"), QStringLiteral("QuorvelleUpdate.zip"), QStringLiteral("new"));
    // The installed bundle has moved aside; the new one cannot take its place.
    const RenameFault fault([this](const QString& from, const QString& to) {
        // Fails any rename onto the installed bundle's path except one from a name ending in
        // ".previous". Moving the new bundle in fails, while putting the old one back is let
        // through.
        return to == installedBundle() && !from.endsWith(QStringLiteral(".previous"));
    });
    EXPECT_THROW(install(package), FileError);
    // Exactly one rename was refused, so the restore was not blocked as well.
    EXPECT_EQ(fault.failures(), 1);
    expectOldAppUntouched();
}

TEST_F(UpdateInstallTest, ADiskImageInstallsFromTheVolumeItsOwnAttachMade)
{
    // An image attached earlier (by an install that crashed, say) is listed before the new one.
    const ProcessResult stale = waitForTask(DiskImageTool::attach(
        buildPackage(QStringLiteral("dmg"), QStringLiteral("Stale.dmg"), QStringLiteral("stale")), work(QStringLiteral("mounts"))));
    // The stale image is attached into its own mounts folder before the install, so it is already
    // listed when the install attaches its own image.
    ASSERT_TRUE(stale.succeeded()) << stale.standardError.toStdString();
    const std::optional<QString> staleVolume = DiskImageTool::mountPointFrom(stale.standardOutput);
    ASSERT_TRUE(staleVolume);

    install(buildPackage(QStringLiteral("dmg"), QStringLiteral("QuorvelleUpdate.dmg"), QStringLiteral("new")));
    EXPECT_EQ(UpdatePackages::labelOf(installedBundle()), u"new");
    // The install detaches only the volume it attached itself.
    EXPECT_TRUE(QFileInfo::exists(*staleVolume)) << "another image's volume is not ours to detach";
    // Cleans up the stale attachment the test made.
    EXPECT_TRUE(waitForTask(DiskImageTool::detach(*staleVolume)).succeeded());
}

TEST_F(UpdateInstallTest, AnApplicationsFolderThatCannotBeWrittenChangesNothing)
{
    // A regular file stands where a parent folder is needed, so the Applications folder below it
    // cannot be created.
    const QString blocked = work(QStringLiteral("not-a-folder"));
    writeFile(blocked, "file");
    environment().applicationsFolder = blocked + QStringLiteral("/Applications");
    EXPECT_THROW(install(buildPackage(QStringLiteral("zip"), QStringLiteral("QuorvelleUpdate.zip"), QStringLiteral("new"))),
        FileError);
    expectOldAppUntouched();
}

TEST_F(UpdateInstallTest, AnApplicationsFolderWithControlCharactersIsRefused)
{
    // A newline inside the path must be refused before anything is created.
    environment().applicationsFolder = temp_.file(QStringLiteral("home/Apps\nlications"));
    EXPECT_EQ(failureOf(buildPackage(QStringLiteral("app"), QStringLiteral("QuorvelleUpdate.app"), QStringLiteral("new"))),
        u"Invalid Applications folder");
    // Refusal happens before any folder is made.
    EXPECT_FALSE(QFileInfo::exists(environment().applicationsFolder));
    expectOldAppUntouched();
}

// Links planted at the updater's fixed names are replaced or removed, never followed.
TEST_F(UpdateInstallTest, LinksAtTheWorkingNamesAreNotFollowed)
{
    const QString victimFile = writeFile(work(QStringLiteral("victim.txt")), "keep me");
    const QString victimFolder = work(QStringLiteral("victim-folder"));
    QDir().mkpath(victimFolder);
    writeFile(victimFolder + QStringLiteral("/inside.txt"), "keep me too");
    // Both fixed names are links to victims. Following them would overwrite the file or extract
    // into the folder.
    ASSERT_TRUE(QFile::link(victimFile, Relauncher::scriptPath()));
    ASSERT_TRUE(QFile::link(victimFolder, UpdateInstaller::extractionDirectory()));

    install(buildPackage(QStringLiteral("zip"), QStringLiteral("QuorvelleUpdate.zip"), QStringLiteral("new")));
    EXPECT_EQ(UpdatePackages::labelOf(installedBundle()), u"new");
    EXPECT_EQ(readFile(victimFile), "keep me");
    EXPECT_EQ(readFile(victimFolder + QStringLiteral("/inside.txt")), "keep me too");
    const QFileInfo script(Relauncher::scriptPath());
    // The link at the script path was replaced by a regular file holding the script text.
    EXPECT_FALSE(script.isSymLink());
    EXPECT_EQ(readFile(script.filePath()), Relauncher::scriptText().toUtf8());
}

struct PlantedCase {
    const char* name;
    std::function<void(const QString& fixedName, const QString& elsewhere)> plant;

    friend void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.name; }
};

// Uses only a temporary folder, without the updater fixture, because just workFolder is under
// test.
class WorkFolderTest : public ::testing::TestWithParam<PlantedCase> {
protected:
    TempFolder temp_;
};

// The working folder is this user's alone, whatever another user left at its fixed name.
TEST_P(WorkFolderTest, IsPrivateAndNoLink)
{
    // The fixed name ends in the effective user id, for example ".../quorvelle-update-501" for id
    // 501.
    const QString fixed = Paths::runtime() + QStringLiteral("/quorvelle-update-") + QString::number(::geteuid());
    const QString elsewhere = temp_.file(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    GetParam().plant(fixed, elsewhere);

    const QString folder = UpdaterFolders::workFolder();
    struct stat status {};
    // lstat does not follow links, so a planted link shows up as a link and fails the directory
    // check.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // Only the owner may read, write or enter the folder, whatever mode a planted folder had.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, ::geteuid());
    // A second call returns the same path rather than making a new folder.
    EXPECT_EQ(UpdaterFolders::workFolder(), folder) << "one folder for the whole run";
    // Nothing was created through a planted link.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Planted, WorkFolderTest,
    ::testing::Values(PlantedCase{"Nothing", [](const QString&, const QString&) {}},
        PlantedCase{"ALinkToAnotherFolder", [](const QString& fixed, const QString& elsewhere) { QFile::link(elsewhere, fixed); }},
        PlantedCase{"AFolderOpenToEveryone",
            [](const QString& fixed, const QString&) {
                // Leaves a world-writable folder at the fixed name for workFolder to deal with.
                QDir().mkpath(fixed);
                ::chmod(QFile::encodeName(fixed).constData(), 0777);
            }},
        PlantedCase{"AFile", [](const QString& fixed, const QString&) { writeFile(fixed, "squatted"); }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(RelauncherTest, TheScriptTakesTheBundleAsItsArgument)
{
    // The bundle path comes in as $1 and never appears in the script text. exec replaces the shell
    // with the new program.
    EXPECT_EQ(Relauncher::scriptText(), QStringLiteral("#!/bin/bash\n# Wait for old app to quit\nsleep 2\n"
                                                       "# Launch new app (force new instance)\nexec \"$1/bin/quorvelle\""));
    EXPECT_TRUE(Relauncher::isSafePath(QStringLiteral("/home/me/Applications/Quorvelle.app")));
    // Quotes, spaces and $() in an absolute path are accepted, since the path only travels as an
    // argument.
    EXPECT_TRUE(Relauncher::isSafePath(QStringLiteral("/home/me/My \"Apps\" $(x)/Quorvelle.app")));
    EXPECT_FALSE(Relauncher::isSafePath(QStringLiteral("Applications/Quorvelle.app")));
    // A relative path and a carriage return are both refused.
    EXPECT_FALSE(Relauncher::isSafePath(QStringLiteral("/home/me/App\rs/Quorvelle.app")));
}

} // namespace

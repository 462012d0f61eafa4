/*
 * Tests that registering the program's URL scheme writes a desktop entry under the
 * application-support folder, and asks xdg-mime to make it the default handler only when a query
 * names another handler. Each case puts a shell script under the xdg-mime tool name in its
 * ProcessRunner. The script appends every argument list to a calls file, so the expected call
 * sequence is read back as plain text. registerScheme() returns a task that waitForTask() waits on
 * before anything is checked.
 */
#include "foundation/ApplicationId.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/UrlSchemeRegistration.h"
#include "support/FileBytes.h"
#include "support/TaskWait.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
// Reads a whole file as UTF-8; used for both the desktop entry and the calls file.
QString readText(const QString& path) { return QString::fromUtf8(readFile(path)); }

// gtest builds a new fixture for each case, so each case has its own folder, calls file and
// runner.
class UrlSchemeRegistrationTest : public ::testing::Test {
protected:
    // A stand-in for xdg-mime that records its arguments and answers a query with `current`.
    void installXdgMime(const QString& current)
    {
        const QString script = folder_.file(QStringLiteral("xdg-mime"));
        // The script writes its arguments as one line to the calls file. For a query it also
        // prints `current`, which the registration reads as the present default handler. It exits
        // 0 in every case.
        ASSERT_TRUE(writeBytes(script, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n[ \"$1\" = query ] && echo '%2'\nexit 0\n")
                                           .arg(callsFile(), current)
                                           .toUtf8()));
        // A script with a #! line can only be started directly once it has the owner execute bit.
        QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
        // From here on, every xdg-mime the registration runs through processes_ is this script.
        processes_.setToolPath(QStringLiteral("xdg-mime"), script);
    }
    QString callsFile() const { return folder_.file(QStringLiteral("xdg-mime-calls")); }

    TempFolder folder_;
    ProcessRunner processes_;
};

TEST_F(UrlSchemeRegistrationTest, WritesTheEntryAndMakesItTheDefaultHandler)
{
    installXdgMime(QStringLiteral("other.desktop"));
    // The path holds a space and a dollar sign, so the Exec line checked below must show it in
    // quotes with the dollar escaped.
    UrlSchemeRegistration registration(processes_, QStringLiteral("/opt/Quor velle/bin/quorvelle$1"), {});
    EXPECT_TRUE(waitForTask(registration.registerScheme()));

    EXPECT_EQ(UrlSchemeRegistration::desktopFilePath(), Paths::applicationSupport() + QStringLiteral("/applications/quorvelle.desktop"));
    const QString entry = readText(UrlSchemeRegistration::desktopFilePath());
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/Quor velle/bin/quorvelle\\$1\" %u\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/quorvelle;\n")));
    // A query comes first, then a default call, because the query answered other.desktop.
    EXPECT_EQ(readText(callsFile()),
        QStringLiteral("query default x-scheme-handler/quorvelle\ndefault quorvelle.desktop x-scheme-handler/quorvelle\n"));
}

TEST_F(UrlSchemeRegistrationTest, AlreadyTheDefaultHandlerIsLeftAlone)
{
    installXdgMime(QStringLiteral("quorvelle.desktop"));
    UrlSchemeRegistration registration(processes_, QStringLiteral("/usr/bin/quorvelle"), {});
    EXPECT_TRUE(waitForTask(registration.registerScheme()));
    // The query already names quorvelle.desktop, so no default call follows it.
    EXPECT_EQ(readText(callsFile()), QStringLiteral("query default x-scheme-handler/quorvelle\n"));
}

TEST_F(UrlSchemeRegistrationTest, WithoutXdgMimeTheEntryAloneIsWrittenSilently)
{
    // This path leads to no file, so starting xdg-mime fails. The task still succeeds, the entry
    // is still written and nothing is logged.
    processes_.setToolPath(QStringLiteral("xdg-mime"), folder_.file(QStringLiteral("missing")));
    LogCapture log;
    UrlSchemeRegistration registration(processes_, QStringLiteral("/usr/bin/quorvelle"), {});
    EXPECT_TRUE(waitForTask(registration.registerScheme()));
    EXPECT_TRUE(QFile::exists(UrlSchemeRegistration::desktopFilePath()));
    EXPECT_TRUE(log.lines().isEmpty());
}
// Installed with its launcher entry, the program writes no entry of its own, takes away the one
// an earlier run from the same place wrote, and makes the installed entry the default handler.
TEST_F(UrlSchemeRegistrationTest, AnInstalledProgramUsesItsLauncherEntry)
{
    struct Case {
        const char* name;
        bool earlierEntryIsOurs;
    };
    for (const Case c : {Case{"our earlier entry", true}, Case{"the user's own entry", false}}) {
        // The calls file is removed so that each pass reads only its own calls.
        QFile::remove(callsFile());
        installXdgMime(QStringLiteral("quorvelle.desktop"));
        const QString program = folder_.file(QStringLiteral("usr/bin/quorvelle"));
        QDir().mkpath(folder_.file(QStringLiteral("usr/bin")));
        QDir().mkpath(folder_.file(QStringLiteral("usr/share/applications")));
        // Copying /bin/true puts a real executable file at the program path.
        QFile::copy(QStringLiteral("/bin/true"), program);
        // The launcher entry in usr/share/applications names the program in its Exec line.
        ASSERT_TRUE(writeBytes(folder_.file(QStringLiteral("usr/share/applications/")) + ApplicationId::desktopFileName(),
            "[Desktop Entry]\nType=Application\nName=Quorvelle\nExec=\"" + program.toUtf8() + "\" %u\n"));

        UrlSchemeRegistration registration(processes_, program, {folder_.file(QStringLiteral("usr/share"))});
        QDir().mkpath(Paths::applicationSupport() + QStringLiteral("/applications"));
        // The earlier entry is either exactly what this registration would write, or unrelated
        // text of the user's.
        ASSERT_TRUE(writeBytes(UrlSchemeRegistration::desktopFilePath(),
            c.earlierEntryIsOurs ? registration.desktopEntry().toUtf8() : QByteArray("[Desktop Entry]\nName=Mine\n")));

        EXPECT_TRUE(waitForTask(registration.registerScheme())) << c.name;
        // Only an entry identical to the registration's own is taken away; the user's own entry is
        // kept.
        EXPECT_EQ(QFile::exists(UrlSchemeRegistration::desktopFilePath()), !c.earlierEntryIsOurs) << c.name;
        // A default call follows even though the query answered quorvelle.desktop. It names the
        // launcher entry's file name.
        EXPECT_EQ(readText(callsFile()), QStringLiteral("query default x-scheme-handler/quorvelle\ndefault ")
                                             + ApplicationId::desktopFileName() + QStringLiteral(" x-scheme-handler/quorvelle\n"))
            << c.name;
    }
}
} // namespace

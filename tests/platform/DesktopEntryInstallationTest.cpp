/*
 * Checks which desktop entry DesktopEntryInstallation reports for a program across an ordered list
 * of data folders. The fixture builds two executable copies of the program in a temporary folder.
 * For each test it puts the first copy's folder at the head of PATH and restores PATH afterwards.
 * It also writes entries with a chosen Exec into a folder's applications subfolder. The single
 * test runs a table of cases, wiping both folders before each one, and expects a path only when
 * the entry in the earliest folder starts the fixture's program.
 */
#include "foundation/ApplicationId.h"
#include "platform/DesktopEntry.h"
#include "platform/DesktopEntryInstallation.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Two data folders ("first" before "second") and two copies of a program, in a temporary folder.
class DesktopEntryInstallationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = makeProgram(QStringLiteral("prefix/bin"));
        otherCopy = makeProgram(QStringLiteral("build/src"));
        folders = {folder.file(QStringLiteral("first")), folder.file(QStringLiteral("second"))};
        path = qEnvironmentVariable("PATH");
        // The folder is put first on PATH, so a bare "quorvelle" resolves to program and never to
        // otherCopy, whose folder is not on PATH.
        qputenv("PATH", QFileInfo(program).absolutePath().toUtf8() + ':' + path.toUtf8());
    }
    void TearDown() override { qputenv("PATH", path.toUtf8()); }

    QString makeProgram(const QString& relative) const
    {
        QDir().mkpath(folder.file(relative));
        const QString file = folder.file(relative + QStringLiteral("/quorvelle"));
        writeBytes(file, "#!/bin/sh\n");
        // Adds the owner's execute bit and keeps the existing permissions, so the script can be
        // run as a program.
        QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner);
        return file;
    }
    void installEntry(const QString& dataFolder, const QString& exec) const
    {
        QDir().mkpath(dataFolder + QStringLiteral("/applications"));
        writeBytes(dataFolder + QStringLiteral("/applications/") + ApplicationId::desktopFileName(),
            ("[Desktop Entry]\nType=Application\nName=Quorvelle\nExec=" + exec + "\n").toUtf8());
    }

    TempFolder folder;
    QString program;
    QString otherCopy;
    QStringList folders;
    QString path;
};

TEST_F(DesktopEntryInstallationTest, OnlyTheFirstEntryFoundCountsAndOnlyForTheProgramItStarts)
{
    struct Case {
        const char* name;
        QString first;   // Exec of the entry in the first folder; none when empty
        QString second;  // the same in the second
        bool found;
        int folderIndex;
    };
    const QString quoted = DesktopEntry::quotedArgument(program);
    const Case cases[] = {
        {"by name, through PATH", QStringLiteral("quorvelle %u"), {}, true, 0},
        {"by its path, quoted", quoted + QStringLiteral(" %u"), {}, true, 0},
        {"in a later folder", {}, QStringLiteral("quorvelle %u"), true, 1},
        {"another copy of the program", DesktopEntry::quotedArgument(otherCopy) + QStringLiteral(" %u"), {}, false, 0},
        {"hidden by a first entry for another copy", DesktopEntry::quotedArgument(otherCopy), quoted, false, 0},
        {"a program not on PATH", QStringLiteral("quorvelle-elsewhere %u"), {}, false, 0},
        {"no Exec line", QStringLiteral(""), {}, false, 0},
        {"no entry", {}, {}, false, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from empty folders, so entries written for an earlier case cannot
        // decide this one.
        for (const QString& dataFolder : folders)
            QDir(dataFolder).removeRecursively();
        // A null string means no entry at all. An empty but non-null string, as in the "no Exec
        // line" case, still writes an entry, with an empty Exec value.
        if (!c.first.isNull())
            installEntry(folders[0], c.first);
        if (!c.second.isNull())
            installEntry(folders[1], c.second);
        const std::optional<QString> entry = DesktopEntryInstallation(folders).entryFor(program);
        // folderIndex matters only when found is true; otherwise the expectation is nullopt
        // whatever the index holds.
        const QString expected = folders[c.folderIndex] + QStringLiteral("/applications/") + ApplicationId::desktopFileName();
        EXPECT_EQ(entry, c.found ? std::optional<QString>(expected) : std::nullopt) << c.name;
    }
}

} // namespace

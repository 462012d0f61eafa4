/*
 * Tests how the extension restarter finds the running extension processes and ends them. The
 * fixture starts the extension's processes and supplies a temp folder. One test replaces the
 * process-search tool with a script, so the restarter reads a fixed list of ids. Ids are read one
 * per line from the tool's text, and each is signalled in turn; a forced kill follows only when
 * the first signal fails.
 */
#include "LockScreenFixture.h"
#include "engine/ExtensionRestartError.h"
#include "support/FileBytes.h"
#include "support/TaskWait.h"
#include "foundation/Log.h"
#include "platform/ProcessRunner.h"

#include <csignal>
#include <utility>

namespace {

using ProcessIds = QList<qint32>;

class WallpaperAerialsExtensionServiceTest : public LockScreenFixture {
protected:
    // Runs after every test, so a script path set by fakeSearchOutput is cleared again before the
    // next test uses the runner.
    ~WallpaperAerialsExtensionServiceTest() override { ProcessRunner::shared().setToolPath(QStringLiteral("pgrep"), {}); }

    // The search tool replaced by a script that prints `output`.
    void fakeSearchOutput(const QByteArray& output)
    {
        const QString script = temp_.file(QStringLiteral("pgrep"));
        // printf expands the backslash escapes in output, so callers pass \\n sequences instead of
        // raw newlines; the owner-only read and execute bits then let the runner start the script.
        ASSERT_TRUE(writeBytes(script, "#!/bin/sh\nprintf '" + output + "'\n"));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        ProcessRunner::shared().setToolPath(QStringLiteral("pgrep"), script);
    }
};

TEST_F(WallpaperAerialsExtensionServiceTest, EndsEveryProcessOfThatExactNameAndNothingElse)
{
    QProcess& first = extension_.start();
    QProcess& second = extension_.start();
    // A longer name, and a command line that only mentions the name.
    const QString longer = extension_.program() + QStringLiteral("Helper");
    QFile::copy(extension_.program(), longer);
    QProcess& helper = extension_.start(longer, {QStringLiteral("60")});
    QProcess& mention = extension_.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read line"), extension_.name()});

    // Only the exact program name matches: the two plain instances are found, while the
    // longer-named copy and the shell stay unmatched and are left running below.
    EXPECT_EQ(waitForTask(restarter_.findProcessIDs()), (ProcessIds{qint32(first.processId()), qint32(second.processId())}));
    waitForTask(restarter_.restartExtension());
    EXPECT_TRUE(DummyExtension::ended(first));
    EXPECT_TRUE(DummyExtension::ended(second));
    EXPECT_EQ(helper.state(), QProcess::Running);
    EXPECT_EQ(mention.state(), QProcess::Running);
}

TEST_F(WallpaperAerialsExtensionServiceTest, NoProcessRunningIsNoFailure)
{
    LogCapture log;
    waitForTask(restarter_.restartExtension());
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ [WallpaperAerialsExtensionService] No ") + extension_.name()
        + QStringLiteral(" process running, nothing to restart")));
}

TEST_F(WallpaperAerialsExtensionServiceTest, ReadsOneProcessIdPerLine)
{
    // Trace: ' 12 ' and '+13\r' are trimmed and kept, 'abc' and '7x' are not whole numbers, and
    // 2147483648 is one past the qint32 maximum, so it is dropped and does not wrap.
    EXPECT_EQ(WallpaperAerialsExtensionService::parseProcessIDs(" 12 \n\tabc\n+13\r\n\n 2147483648\n7x\n"), (ProcessIds{12, 13}));
    // 0 and negative numbers would signal whole process groups.
    EXPECT_EQ(WallpaperAerialsExtensionService::parseProcessIDs("-1\n0\n-42\n5"), (ProcessIds{5}));
    // A bad line here does not cost only itself, as the lines above do: the whole result is empty,
    // and the valid 12 is lost with it.
    EXPECT_EQ(WallpaperAerialsExtensionService::parseProcessIDs("12\n\xff\xfe"), ProcessIds());
    EXPECT_EQ(WallpaperAerialsExtensionService::parseProcessIDs(" \n\t"), ProcessIds());
}

TEST_F(WallpaperAerialsExtensionServiceTest, AGoneProcessCountsAsEndedAndAStuckOneFailsAfterTheOthers)
{
    fakeSearchOutput("101\\n102\\n103\\n");
    QList<std::pair<qint32, int>> sent;
    restarter_.setSignalSender([&sent](qint32 id, int signal) {
        sent.append({id, signal});
        // 101 answers ESRCH, already gone, which counts as ended; 102 answers EPERM to every
        // signal; 103 succeeds.
        return id == 101 ? ESRCH : id == 102 ? EPERM : 0;
    });
    const auto failure = failureOf<ExtensionRestartError>(restarter_.restartExtension());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), ExtensionRestartError::Kind::killFailed);
    EXPECT_EQ(failure->localizedDescription(), QStringLiteral("Failed to restart extension: Failed to kill process 102: "
                                                              "Failed to restart extension: Failed to kill process 102: errno %1")
                                                   .arg(EPERM));
    // 102 gets SIGKILL right after its SIGTERM fails, yet 103 is still signalled before the
    // failure for 102 is thrown.
    const QList<std::pair<qint32, int>> expected{{101, SIGTERM}, {102, SIGTERM}, {102, SIGKILL}, {103, SIGTERM}};
    EXPECT_EQ(sent, expected);
}

} // namespace

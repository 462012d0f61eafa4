#include "platform/ProcessRunner.h"
#include "support/Eventually.h"
#include "support/TaskWait.h"
#include "support/TestHttpsServer.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ProcessRunnerTest : public ::testing::Test {
protected:
    ProcessResult bash(const QString& script, int timeoutMs = ProcessRunner::kDefaultTimeoutMs, QByteArray input = {})
    {
        return QCoro::waitFor(runner_.run(QStringLiteral("bash"), {QStringLiteral("-c"), script}, timeoutMs, std::move(input)));
    }

    ProcessRunner runner_;
};

TEST_F(ProcessRunnerTest, ReportsExitCodeAndBothOutputs)
{
    const ProcessResult result = bash(QStringLiteral("echo out; echo err >&2; exit 3"));
    EXPECT_TRUE(result.exitedNormally()) << result.errorMessage.toStdString();
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.standardOutput, "out\n");
    EXPECT_EQ(result.standardError, "err\n");
}

TEST_F(ProcessRunnerTest, FeedsTheInputToTheTool)
{
    const ProcessResult result = bash(QStringLiteral("tr a-z A-Z"), ProcessRunner::kDefaultTimeoutMs, "piped in");
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput, "PIPED IN");
}

TEST_F(ProcessRunnerTest, KillsAToolThatRunsPastItsTimeOut)
{
    const ProcessResult result = bash(QStringLiteral("echo started; exec sleep 30"), 300);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.exitedNormally());
    EXPECT_EQ(result.standardOutput, "started\n");
}

TEST_F(ProcessRunnerTest, ReportsACrash)
{
    const ProcessResult result = bash(QStringLiteral("kill -SEGV $$"));
    EXPECT_TRUE(result.crashed) << result.errorMessage.toStdString();
    EXPECT_FALSE(result.exitedNormally());
}

TEST_F(ProcessRunnerTest, AMissingOrBrokenToolFailsToStartWithAMessage)
{
    const ProcessResult missing = QCoro::waitFor(runner_.run(QStringLiteral("quorvelle-no-such-tool"), {}));
    EXPECT_TRUE(missing.failedToStart);
    EXPECT_TRUE(missing.errorMessage.contains(QStringLiteral("quorvelle-no-such-tool")));

    // A file that exists but cannot be executed fails at exec, not at the lookup.
    runner_.setToolPath(QStringLiteral("broken"), TestHttpsServer::certificateFile());
    const ProcessResult broken = QCoro::waitFor(runner_.run(QStringLiteral("broken"), {}));
    EXPECT_TRUE(broken.failedToStart);
    EXPECT_FALSE(broken.errorMessage.isEmpty());
}

TEST_F(ProcessRunnerTest, ToolPathsCanBeRedirected)
{
    runner_.setToolPath(QStringLiteral("ffmpeg"), QStandardPaths::findExecutable(QStringLiteral("echo")));
    const ProcessResult result = QCoro::waitFor(runner_.run(QStringLiteral("ffmpeg"), {QStringLiteral("-version")}));
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput, "-version\n");

    runner_.setToolPath(QStringLiteral("ffmpeg"), QString());
    EXPECT_EQ(runner_.toolPath(QStringLiteral("ffmpeg")), QStandardPaths::findExecutable(QStringLiteral("ffmpeg")));
}

// The tool ends while the GUI thread is busy past the wait's time-out, so the end and the
// time-out reach the wait in one turn of the event loop, the end first (as on a loaded machine).
// The run ends once, with the tool's result or as timed out, and what the tool's end left queued
// for the wait is dropped rather than delivered to a wait that is over.
TEST_F(ProcessRunnerTest, AToolThatEndsWhileTheGuiThreadIsBusyPastTheTimeOutEndsTheRunOnce)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    constexpr int kTimeoutMs = 60;
    constexpr int kBusyMs = 250;
    for (int attempt = 0; attempt < 50; ++attempt) {
        const QString mark = folder.filePath(QString::number(attempt));
        // The runner closes the tool's input just as it starts waiting for the end: the tool reads
        // it to its end, then leaves the mark that tells the test the wait has begun.
        const QStringList arguments{QStringLiteral("-c"), QStringLiteral("cat >/dev/null; : >\"$0\"; sleep 0.1"), mark};
        QCoro::Task<ProcessResult> run = runner_.run(QStringLiteral("sh"), arguments, kTimeoutMs);
        // On a loaded machine the time-out may end the run before the tool gets that far.
        ASSERT_EVENTUALLY(QFileInfo::exists(mark) || run.isReady(), 30'000) << "attempt " << attempt;
        if (!run.isReady())
            QTest::qSleep(kBusyMs); // the GUI thread blocked: the tool ends and the time-out passes meanwhile
        const ProcessResult result = waitForTask(std::move(run));
        EXPECT_TRUE(result.succeeded() || result.timedOut) << "attempt " << attempt << ": " << result.errorMessage.toStdString();
        QCoreApplication::sendPostedEvents();
    }
}

TEST_F(ProcessRunnerTest, ARunOutlivesTheRunnerThatStartedIt)
{
    auto runner = std::make_unique<ProcessRunner>();
    QCoro::Task<ProcessResult> run = runner->run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.1; echo done")});
    runner.reset();
    const ProcessResult result = waitForTask(std::move(run));
    EXPECT_TRUE(result.succeeded()) << result.errorMessage.toStdString();
    EXPECT_EQ(result.standardOutput, "done\n");
}

} // namespace

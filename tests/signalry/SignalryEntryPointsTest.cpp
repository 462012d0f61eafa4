/*
 * Tests the static Signalry entry points against a recording manager that the fixture installs.
 * The tests cover several cases: signals sent before initialization are dropped and only logged,
 * prefixes apply only to custom signals, reserved names and keys warn but are still sent, and
 * default parameters merge under call parameters. They also cover that disabled or preview mode
 * sends nothing, the delayed session start, the defaults suite file name, immediate-sync
 * throttling and duration signals. Most tests install a recorder, call the entry points, then
 * settle() so queued work runs before they check recorder.recorded or logLines.
 */
#include "SignalryFixture.h"

#include "signalry/DefaultsSuite.h"
#include "signalry/Signalry.h"
#include "support/Eventually.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

using namespace signalry;

namespace {

// Collects Qt's messages while alive: the standard log handler writes there.
class QtMessages {
public:
    // qInstallMessageHandler returns the handler it replaces, which the destructor puts back, so
    // each instance only captures messages during its own lifetime.
    QtMessages() { previous_ = qInstallMessageHandler(&QtMessages::collect); }
    ~QtMessages() { qInstallMessageHandler(previous_); }
    static QStringList& lines()
    {
        // The list is function-local static so that collect, a plain function pointer with no
        // instance, can reach it; it outlives each instance and keeps old messages, which is why
        // tests clear it after constructing.
        static QStringList collected;
        return collected;
    }

private:
    // Message type and context are ignored, so debug, warning and critical messages all land in
    // the same list.
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); }
    QtMessageHandler previous_;
};

class SignalryEntryPointsTest : public SignalryFixture {
protected:
    const QString reservedPrefixWarning = QStringLiteral("reserved prefix 'Signalry.'");
};

TEST_F(SignalryEntryPointsTest, SignalsBeforeInitializeAreDroppedWithoutBuildingAManager)
{
    // Signals saved by the last run must stay on disk for the real manager.
    QDir().mkpath(QFileInfo(cacheFile()).absolutePath());
    // An empty JSON array is enough here, because the test only checks at the end that the file
    // still exists.
    ASSERT_TRUE(writeBytes(cacheFile(), "[]"));

    QtMessages messages;
    QtMessages::lines().clear();
    Signalry::signal(QStringLiteral("Early"));
    // This is a built-in send, so the drop message below names its full internal signal type
    // rather than the method.
    Signalry::acquiredUser(QStringLiteral("ads"));
    settle();
    // The check shows that neither call built a manager as a side effect of being dropped.
    EXPECT_FALSE(SignalryManager::isInitialized());
    EXPECT_TRUE(QtMessages::lines().contains(QStringLiteral("Signalry is not initialized, dropping signal Early")));
    EXPECT_TRUE(QtMessages::lines().contains(QStringLiteral("Signalry is not initialized, dropping signal Signalry.Acquisition.userAcquired")));
    EXPECT_TRUE(QFile::exists(cacheFile()));
}

TEST_F(SignalryEntryPointsTest, PrefixesApplyToSignalButNotToInternalSends)
{
    auto configuration = makeConfiguration();
    configuration->setDefaultSignalPrefix(QStringLiteral("App."));
    configuration->setDefaultParameterPrefix(QStringLiteral("My."));
    RecordingSignalManager& recorder = installRecording(configuration);

    // The second parameter already carries the reserved prefix, so the expectation shows it is not
    // given "My."; the float value and custom user ID pass through unchanged.
    Signalry::signal(QStringLiteral("Opened"),
                     {{QStringLiteral("color"), QStringLiteral("red")}, {QStringLiteral("Signalry.Device.platform"), QStringLiteral("x")}},
                     2.5, QStringLiteral("someone"));
    // Built-in signals take neither prefix: the type keeps its Signalry. name and "step" gets no
    // "My.".
    Signalry::onboardingCompleted({{QStringLiteral("step"), QStringLiteral("3")}});
    settle();

    ASSERT_EQ(recorder.recorded.size(), 2);
    const auto& opened = recorder.recorded[0];
    EXPECT_EQ(opened.type, QStringLiteral("App.Opened"));
    EXPECT_EQ(opened.parameters, (Parameters{{QStringLiteral("My.color"), QStringLiteral("red")},
                                             {QStringLiteral("Signalry.Device.platform"), QStringLiteral("x")}}));
    EXPECT_EQ(opened.floatValue, 2.5);
    EXPECT_EQ(opened.customUserID, QStringLiteral("someone"));
    EXPECT_EQ(recorder.recorded[1].type, QStringLiteral("Signalry.Activation.onboardingCompleted"));
    EXPECT_EQ(recorder.recorded[1].parameters.value(QStringLiteral("step")), QStringLiteral("3"));
}

TEST_F(SignalryEntryPointsTest, ReservedNamesWarnButAreStillSent)
{
    RecordingSignalManager& recorder = installRecording();
    // The reserved prefix is matched without regard to case, so "SIGNALRY." in the name and
    // "signalry." in a key both warn.
    Signalry::signal(QStringLiteral("SIGNALRY.Custom"),
                     {{QStringLiteral("Platform"), QStringLiteral("a")}, {QStringLiteral("signalry.mine"), QStringLiteral("b")}});
    Signalry::signal(QStringLiteral("appVersion"));
    settle();

    EXPECT_EQ(recorder.recorded.size(), 2);
    // The signal prefix warning appears once, from the first call only; "appVersion" raises the
    // separate reserved-name warning instead.
    EXPECT_EQ(logLines.count(QStringLiteral("Sending signal with reserved prefix 'Signalry.' will cause unexpected behavior. "
                                            "Please use another prefix instead.")),
              1);
    EXPECT_TRUE(logLines.contains(QStringLiteral("Sending parameter with reserved key 'Platform' will cause unexpected behavior. "
                                                 "Please use another key instead.")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("Sending parameter with reserved key prefix 'Signalry.'")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("Sending signal with reserved name 'appVersion' will cause unexpected behavior. "
                                                 "Please use another name instead.")));
}

TEST_F(SignalryEntryPointsTest, DefaultParametersGoUnderTheCallsAndAreAlwaysChecked)
{
    auto configuration = makeConfiguration();
    // This only turns off checks on the call's parameters; default parameters are still checked,
    // which the final count proves.
    configuration->setReservedParameterWarningsEnabled(false);
    configuration->setDefaultParameters([] {
        return Parameters{{QStringLiteral("type"), QStringLiteral("default")}, {QStringLiteral("shared"), QStringLiteral("default")}};
    });
    RecordingSignalManager& recorder = installRecording(configuration);

    // The call's "shared" replaces the default value, while "type" comes from the defaults; the
    // second call overrides "type" itself.
    Signalry::signal(QStringLiteral("Opened"), {{QStringLiteral("shared"), QStringLiteral("call")}});
    Signalry::signal(QStringLiteral("Closed"), {{QStringLiteral("type"), QStringLiteral("call")}});
    settle();

    ASSERT_EQ(recorder.recorded.size(), 2);
    EXPECT_EQ(recorder.recorded[0].parameters.value(QStringLiteral("shared")), QStringLiteral("call"));
    EXPECT_EQ(recorder.recorded[0].parameters.value(QStringLiteral("type")), QStringLiteral("default"));
    EXPECT_EQ(recorder.recorded[1].parameters.value(QStringLiteral("type")), QStringLiteral("call"));
    // One warning per signal, both from the default parameter, none from the call's.
    EXPECT_EQ(logLines.count(QStringLiteral("reserved key 'type'")), 2);
}

TEST_F(SignalryEntryPointsTest, DisabledOrPreviewSendsNothingNotEvenASessionStart)
{
    auto configuration = makeConfiguration();
    // The session-start flag is on so that generateNewSession would produce a signal, which makes
    // the empty recorder meaningful.
    configuration->setSendNewSessionBeganSignal(true);
    configuration->setAnalyticsDisabled(true);
    RecordingSignalManager& recorder = installRecording(configuration);
    Signalry::signal(QStringLiteral("Opened"));
    Signalry::generateNewSession();
    // The same live configuration is switched from disabled to preview mode, so the manager must
    // read these flags at each send.
    configuration->setAnalyticsDisabled(false);
    configuration->setSwiftUIPreviewMode(true);
    Signalry::signal(QStringLiteral("Opened"));
    settle();
    EXPECT_TRUE(recorder.recorded.isEmpty());
}

TEST_F(SignalryEntryPointsTest, InstalledManagerStartsItsSessionHalfASecondLater)
{
    auto configuration = makeConfiguration();
    configuration->setSendNewSessionBeganSignal(true);
    // The ID is captured before installing, so the last check shows the delayed session start also
    // rotates the session ID.
    const QUuid initial = configuration->sessionID();
    RecordingSignalManager& recorder = installRecording(configuration);
    settle();
    // settle() returns well before the half-second delay, so nothing has been recorded yet.
    EXPECT_TRUE(recorder.recorded.isEmpty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.recorded.isEmpty(); }, kHungMs));
    EXPECT_EQ(recorder.recorded[0].type, QStringLiteral("Signalry.Session.started"));
    EXPECT_TRUE(recorder.recorded[0].parameters.isEmpty());
    EXPECT_NE(configuration->sessionID(), initial);
}

TEST_F(SignalryEntryPointsTest, TheDefaultsSuiteIsNamedAfterTheEndOfTheAppIDsDigest)
{
    installRecording();
    const std::shared_ptr<DefaultsSuite> suite = SignalryManager::analyticsDefaultsSuite();
    ASSERT_TRUE(suite);
    suite->setString(QStringLiteral("firstSessionDate"), QStringLiteral("2025-03-02"));
    // The write must reach disk before the folder is listed; exactly one file means nothing else
    // was written there.
    suite->waitForPendingWrites();
    // The SHA-256 digest of kAppID ends in fec96b6c17b4.
    EXPECT_EQ(QDir(StorageLocations::defaultsFolder()).entryList(QDir::Files),
        QStringList{QStringLiteral("com.signalry.fec96b6c17b4.json")});
}

TEST_F(SignalryEntryPointsTest, ImmediateSyncAtMostOncePerTenSeconds)
{
    RecordingSignalManager& recorder = installRecording();
    Signalry::requestImmediateSync();
    // The second request falls inside the ten-second window of the first; the extra 100 ms wait
    // lets any second send show up before the count is checked.
    Signalry::requestImmediateSync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.sendRequests > 0; }, kHungMs));
    QTest::qWait(100);
    EXPECT_EQ(recorder.sendRequests, 1);
}

TEST_F(SignalryEntryPointsTest, DurationSignalCarriesMeasuredAndGivenParameters)
{
    RecordingSignalManager& recorder = installRecording();
    Signalry::startDurationSignal(QStringLiteral("Load"), {{QStringLiteral("from"), QStringLiteral("start")},
                                                           {QStringLiteral("both"), QStringLiteral("start")}});
    // The stop call's "both" overrides the start's value, and the float value is the one passed
    // here; the measured time goes under its own reserved key.
    Signalry::stopAndSendDurationSignal(QStringLiteral("Load"), {{QStringLiteral("both"), QStringLiteral("stop")}}, 4.0);
    Signalry::startDurationSignal(QStringLiteral("Cancelled"));
    Signalry::cancelDurationSignal(QStringLiteral("Cancelled"));
    // After the cancel, stop finds no running duration for the name and sends nothing, so only
    // "Load" is recorded.
    Signalry::stopAndSendDurationSignal(QStringLiteral("Cancelled"));
    settle();

    ASSERT_EQ(recorder.recorded.size(), 1);
    const auto& load = recorder.recorded[0];
    EXPECT_EQ(load.type, QStringLiteral("Load"));
    EXPECT_EQ(load.floatValue, 4.0);
    EXPECT_EQ(load.parameters.value(QStringLiteral("from")), QStringLiteral("start"));
    EXPECT_EQ(load.parameters.value(QStringLiteral("both")), QStringLiteral("stop"));
    EXPECT_TRUE(load.parameters.contains(QStringLiteral("Signalry.Signal.durationInSeconds")));
}

} // namespace

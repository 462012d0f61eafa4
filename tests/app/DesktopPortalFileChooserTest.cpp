/*
 * Checks that DesktopPortalFileChooser asks the desktop portal's OpenFile over a private session
 * bus and turns the portal's later Response signal into one outcome for its callback. A fake
 * portal records the parent window, the title and the filter it was sent, and returns a request
 * handle path built the way the portal builds one. The fixture then emits Response on that handle
 * path from the portal's connection, as the real portal would. Availability is checked three ways:
 * before the portal owns its name, after it does, and when the bus could start it from a service
 * file without it running.
 */
#include "PrivateSessionBus.h"

#include "library/OwnVideoFacts.h"
#include "platform/DesktopPortalFileChooser.h"
#include "support/Eventually.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Chooser = DesktopPortalFileChooser;

// A portal on the test's bus: keeps what it was asked and answers as the test says.
class FakeFileChooserPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    // Each field is written by OpenFile; handle stays empty until a call arrives, which is what
    // the tests wait on before they answer.
    QString parentWindow;
    QString title;
    QString filterName;
    QStringList patterns;
    QString handle;

public Q_SLOTS:
    QDBusObjectPath OpenFile(const QString& parent, const QString& dialogTitle, const QVariantMap& options, const QDBusMessage& call)
    {
        parentWindow = parent;
        title = dialogTitle;
        // The filters option arrives as an array of (name, array of (kind, pattern)) structures;
        // filterName keeps the last filter's name and patterns collects every entry of kind 0, a
        // glob in the portal's filter format.
        const QDBusArgument filters = options.value(QStringLiteral("filters")).value<QDBusArgument>();
        filters.beginArray();
        while (!filters.atEnd()) {
            filters.beginStructure();
            filters >> filterName;
            filters.beginArray();
            while (!filters.atEnd()) {
                // Starting at 1 means an entry whose kind cannot be read is not taken for a glob.
                uint kind = 1;
                QString pattern;
                filters.beginStructure();
                filters >> kind >> pattern;
                filters.endStructure();
                if (kind == 0)
                    patterns.append(pattern);
            }
            filters.endArray();
            filters.endStructure();
        }
        filters.endArray();
        // The sender's unique name loses its leading colon and its dots become underscores, so
        // ":1.42" gives "1_42" and a path of kPath/request/1_42/<handle_token>; the chooser only
        // hears Response if it listens on that same path.
        const QString sender = call.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        handle = Chooser::kPath + QStringLiteral("/request/") + sender + QLatin1Char('/')
            + options.value(QStringLiteral("handle_token")).toString();
        return QDBusObjectPath(handle);
    }
};

class DesktopPortalFileChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus_.isRunning());
        portalSide_ = bus_.connect(QStringLiteral("portal"));
        ASSERT_TRUE(portalSide_.registerObject(Chooser::kPath, &portal_, QDBusConnection::ExportAllSlots));
    }
    // Kept out of SetUp so a test can see the chooser report no portal before anyone owns the
    // name.
    void startPortal() { ASSERT_TRUE(portalSide_.registerService(Chooser::kService)); }
    void answer(uint response, const QVariantMap& results)
    {
        // Sent from the "portal" connection so it comes from the name the chooser called; the
        // response code and results are passed through exactly as the case gives them.
        bus_.emitSignal(portal_.handle, Chooser::kRequestInterface, QStringLiteral("Response"), {response, results},
            QStringLiteral("portal"));
    }

    PrivateSessionBus bus_;
    QDBusConnection portalSide_{QStringLiteral("unused")};
    FakeFileChooserPortal portal_;
};

// The desktop's chooser is asked with the MP4/M4V filter, and its answer reaches the caller: a
// pick, the user's cancel, or anything else as a failure (the caller then shows its own dialog).
TEST_F(DesktopPortalFileChooserTest, AsksTheDesktopsChooserAndHearsItsAnswer)
{
    Chooser chooser(bus_.connect(QStringLiteral("application")));
    // The object is already exported at this point, but nothing owns the portal's name yet.
    EXPECT_FALSE(chooser.isAvailable()) << "no portal runs yet";
    startPortal();
    ASSERT_TRUE(chooser.isAvailable());

    const struct {
        const char* name;
        uint response;
        QVariantMap results;
        Chooser::Outcome outcome;
        QString path;
    } cases[] = {
        {"picked", 0, {{QStringLiteral("uris"), QStringList{QStringLiteral("file:///home/me/Night%20Drive.mp4")}}},
            Chooser::Outcome::Picked, QStringLiteral("/home/me/Night Drive.mp4")},
        {"cancelled", 1, {}, Chooser::Outcome::Cancelled, QString()},
        {"ended some other way", 2, {}, Chooser::Outcome::Failed, QString()},
        {"an unknown code", 7, {}, Chooser::Outcome::Failed, QString()},
        {"not a local file", 0, {{QStringLiteral("uris"), QStringList{QStringLiteral("https://example.org/a.mp4")}}},
            Chooser::Outcome::Failed, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so the wait below sees this round's call, not the previous round's handle;
        // patterns are cleared because OpenFile only appends to them.
        portal_.handle.clear();
        portal_.patterns.clear();
        QList<std::pair<Chooser::Outcome, QString>> heard;
        // The window id 0x2a00007 has to reach the portal as "x11:2a00007", lowercase hex with no
        // 0x.
        chooser.openFile(0x2a00007, QStringLiteral("Select an MP4 video for personal use"),
            {OwnVideoFacts::fileDialogFilterName(), OwnVideoFacts::fileDialogPatterns()},
            [&heard](Chooser::Outcome outcome, const QString& path) { heard.append({outcome, path}); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !portal_.handle.isEmpty(); }, kHungMs));
        EXPECT_EQ(portal_.parentWindow, QStringLiteral("x11:2a00007"));
        EXPECT_EQ(portal_.title, QStringLiteral("Select an MP4 video for personal use"));
        EXPECT_EQ(portal_.filterName, QStringLiteral("MPEG-4 movie"));
        EXPECT_EQ(portal_.patterns, (QStringList{"*.mp4", "*.MP4", "*.m4v", "*.M4V"}));
        answer(c.response, c.results);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, kHungMs));
        // The callback must run exactly once per openFile, even when a later Response could
        // arrive.
        ASSERT_EQ(heard.size(), 1);
        EXPECT_EQ(heard.first().first, c.outcome);
        EXPECT_EQ(heard.first().second, c.path);
    }
}

// A portal that refuses the call leaves the caller to show its own dialog.
TEST_F(DesktopPortalFileChooserTest, ARefusedCallIsAFailure)
{
    // This connection owns the portal's name but exports no object, so the OpenFile call gets an
    // error reply instead of a handle.
    QDBusConnection other = bus_.connect(QStringLiteral("bare-portal"));
    ASSERT_TRUE(other.registerService(Chooser::kService)) << "a portal without a file chooser";
    Chooser chooser(bus_.connect(QStringLiteral("application")));
    ASSERT_TRUE(chooser.isAvailable());
    std::optional<Chooser::Outcome> heard;
    chooser.openFile(0, QStringLiteral("Select"), {QStringLiteral("MPEG-4 movie"), {QStringLiteral("*.mp4")}},
        [&heard](Chooser::Outcome outcome, const QString&) { heard = outcome; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, kHungMs));
    EXPECT_EQ(*heard, Chooser::Outcome::Failed);
}

// A portal that the bus starts on its first call (D-Bus activation) is there before it runs.
TEST(DesktopPortalFileChooserActivationTest, APortalTheBusCanStartIsAvailable)
{
    QTemporaryDir services;
    ASSERT_TRUE(services.isValid());
    QFile entry(services.filePath(QStringLiteral("org.freedesktop.portal.Desktop.service")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // Exec=/bin/false never starts anything usable, so the chooser has to judge availability from
    // the names the bus can activate, not by calling the portal.
    entry.write("[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=/bin/false\n");
    entry.close();
    const PrivateSessionBus withEntry(services.path());
    ASSERT_TRUE(withEntry.isRunning());
    EXPECT_TRUE(Chooser(withEntry.connect(QStringLiteral("application-with"))).isAvailable());
    QTemporaryDir noServices;
    const PrivateSessionBus without(noServices.path());
    ASSERT_TRUE(without.isRunning());
    EXPECT_FALSE(Chooser(without.connect(QStringLiteral("application-without"))).isAvailable());
}

} // namespace

#include "DesktopPortalFileChooserTest.moc"

#include "foundation/LossNote.h"
#include "foundation/LossSummary.h"
#include "foundation/SettingsOpener.h"
#include "foundation/UserDefaults.h"
#include "screens/settings/LinkText.h"
#include "screens/settings/StoredStateNotice.h"
#include "session/LaunchLosses.h"
#include "support/Eventually.h"
#include "support/ReviewPicture.h"
#include "support/SettingsReadFault.h"
#include "support/LossRecords.h"
#include "support/ShownOrder.h"
#include "support/TempFolder.h"
#include "ui/ElidedText.h"
#include "ui/LossBanner.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QScrollArea>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>
#include <optional>

namespace {

// The notice as the settings column shows it: 300 wide, on the page's dark background.
struct Column {
    QWidget window;
    LaunchLosses losses;
    StoredStateNotice* notice;

    explicit Column(UserDefaults& defaults, UserDefaults* loginWindow = nullptr)
    {
        losses.watch(defaults);
        if (loginWindow)
            losses.watch(*loginWindow);
        window.setAutoFillBackground(true);
        QPalette dark = window.palette();
        dark.setColor(QPalette::Window, QColor(0x16, 0x16, 0x1a));
        window.setPalette(dark);
        auto* lines = new QVBoxLayout(&window);
        lines->setContentsMargins(20, 20, 20, 20);
        notice = new StoredStateNotice(defaults, losses);
        lines->addWidget(notice);
        lines->addStretch(1);
        window.setFixedWidth(340);
        window.resize(340, 220);
        window.show();
    }
    QString text() const { return notice->findChild<QLabel*>()->text(); }
    LinkText* dismiss() const { return notice->findChild<LinkText*>(); }
};

// A damaged copy kept is told until the user dismisses it; settings that cannot be opened are told
// while that lasts and no longer once they open. Nothing is shown when all is well.
TEST(StoredStateNoticeTest, TellsWhileItMattersAndUntilDismissed)
{
    TempFolder temp;
    {
        UserDefaults sound;
        Column column(sound);
        EXPECT_FALSE(column.notice->isVisible()) << "all is well";
        sound.setString(SettingsOpener::kDamagedCopyKey, temp.file(QStringLiteral("config/Quorvelle/standard.sqlite3.damaged-20261209-101500")));
    }
    {
        UserDefaults damaged;
        Column column(damaged);
        ASSERT_TRUE(column.notice->isVisible());
        EXPECT_TRUE(column.text().contains(QStringLiteral("standard.sqlite3.damaged-20261209-101500")));
        ASSERT_TRUE(column.dismiss()->isVisible());
        keepReviewPicture(column.window.grab().toImage(), QStringLiteral("stored-state"), QStringLiteral("damaged-copy-kept"));
        QTest::mouseClick(column.dismiss(), Qt::LeftButton, {}, column.dismiss()->rect().center());
        EXPECT_FALSE(column.notice->isVisible());
    }
    EXPECT_TRUE(UserDefaults().notice().isEmpty()) << "dismissed for good";
    {
        // What an earlier quit could keep nowhere is told the same way.
        LossRecord loss;
        loss.at = QDateTime::currentDateTimeUtc();
        loss.reasons = {QStringLiteral("the disk that holds your settings is full")};
        loss.kinds = {{LossRecord::Of::List, QStringLiteral("liked wallpapers"), 3, 0, {QStringLiteral("Dunes"), QStringLiteral("Rain")}}};
        ASSERT_TRUE(LossNote::write(UserDefaults::databasePathOf(UserDefaults::kStandardDomain), loss));
        // The login window's store lost a setting too: Settings lists it with the rest.
        loss.kinds = {{LossRecord::Of::Settings, {}, 1, 0, {}}};
        ASSERT_TRUE(LossNote::write(UserDefaults::databasePathOf(QStringLiteral("login-window-picture")), loss));
        UserDefaults lost;
        UserDefaults loginWindow(QStringLiteral("login-window-picture"), UserDefaults::Storage::OnDisk);
        Column column(lost, &loginWindow);
        ASSERT_TRUE(column.notice->isVisible());
        EXPECT_TRUE(column.text().contains(QStringLiteral("and they are lost: 3 changes to liked wallpapers."))) << column.text().toStdString();
        EXPECT_TRUE(column.text().contains(QStringLiteral("and they are lost: 1 setting."))) << column.text().toStdString();
        EXPECT_TRUE(column.dismiss()->isVisible());
        keepReviewPicture(column.window.grab().toImage(), QStringLiteral("stored-state"), QStringLiteral("quit-loss-told"));
        QTest::mouseClick(column.dismiss(), Qt::LeftButton, {}, column.dismiss()->rect().center());
        EXPECT_FALSE(column.notice->isVisible());
        EXPECT_TRUE(column.losses.losses().isEmpty()) << "the window's banner tells it no more";
    }
    EXPECT_TRUE(UserDefaults().earlierLossNotes().isEmpty()) << "a loss dismissed in Settings is not told again";
    EXPECT_TRUE(UserDefaults(QStringLiteral("login-window-picture"), UserDefaults::Storage::OnDisk).earlierLossNotes().isEmpty());

    std::optional<SettingsReadFault> fault(EIO);
    UserDefaults unopened;
    Column column(unopened);
    ASSERT_TRUE(column.notice->isVisible());
    EXPECT_TRUE(column.text().contains(QStringLiteral("Input/output error")));
    EXPECT_FALSE(column.dismiss()->isVisible()) << "told while it lasts, not dismissed";
    keepReviewPicture(column.window.grab().toImage(), QStringLiteral("stored-state"), QStringLiteral("settings-unopened"));
    QSignalSpy opened(&unopened, &UserDefaults::fileRead);
    fault.reset();
    ASSERT_TRUE(opened.wait(4 * UserDefaults::kFirstRetryMs) || opened.size() == 1);
    EXPECT_FALSE(column.notice->isVisible());
}

using Of = LossRecord::Of;

const QChar kFsi(0x2068);
const QChar kPdi(0x2069);
const QString kHebrew = QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd");
const QString kArabic = QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u0628\u0643");

// Losses as a note may hold them, each told in the banner and in Settings.
struct ToldLoss {
    const char* name;
    LossRecord loss;
};

QList<ToldLoss> toldLosses()
{
    const QString full = QStringLiteral("the disk that holds your settings is full");
    const QString longNoun = QStringLiteral("wallpapers of the displays and of the lock screen that the earlier version kept apart");
    return {
        {"one-change", lossOf({listOf(QStringLiteral("liked wallpapers"), 1, 0, {QStringLiteral("Dunes")})}, full)},
        {"several-quits-merged", lossOf({listOf(QStringLiteral("liked wallpapers"), 5, 2, {QStringLiteral("Dunes"), QStringLiteral("Rain")}),
                                            {Of::Settings, {}, 2, 0, {}}, {Of::Unknown, {}, 1, 0, {}}},
                                     full, 3)},
        {"settings-only", lossOf({{Of::Settings, {}, 1, 0, {}}})},
        {"right-to-left-names", lossOf({listOf(QStringLiteral("playlists"), 9, 0, {kHebrew, kArabic, QStringLiteral("Calm")})}, full)},
        {"many-kinds", lossOf({listOf(QStringLiteral("liked wallpapers"), 1456, 0, {QStringLiteral("Dunes"), QStringLiteral("Rain on Glass")}),
                                  listOf(QStringLiteral("playlists"), 2, 1, {QStringLiteral("Calm")}),
                                  listOf(QStringLiteral("recent wallpapers"), 6, 0, {}), listOf(longNoun, 3, 0, {QStringLiteral("Cove")}),
                                  {Of::Settings, {}, 4, 0, {}}, {Of::Unknown, {}, 7, 0, {}}},
                           full, 2)},
        {"huge-count", lossOf({listOf(longNoun, std::numeric_limits<qsizetype>::max(), 0, {QStringLiteral("Dunes")})}, full,
                           std::numeric_limits<qsizetype>::max())},
    };
}

// The window's banner over a page of its own, as the root view lays it: on the dark page.
struct Banner {
    QWidget host;
    LossBanner* banner;

    Banner(LaunchLosses& losses, QSize size)
    {
        host.setAutoFillBackground(true);
        QPalette dark = host.palette();
        dark.setColor(QPalette::Window, QColor(0x16, 0x16, 0x1a));
        host.setPalette(dark);
        host.resize(size);
        banner = new LossBanner(losses, &host, nullptr);
        host.show();
    }
};

// A record a session noted is what the next launch finds in the store's note.
void noted(const QString& domain, const LossRecord& loss)
{
    const QString database = UserDefaults::databasePathOf(domain);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(database).absolutePath()));
    ASSERT_TRUE(LossNote::write(database, loss));
}

// A launch that finds `loss` noted by the session before it, and the Settings column that tells it.
struct NotedLaunch {
    explicit NotedLaunch(const LossRecord& loss) : notedBefore((noted(UserDefaults::kStandardDomain, loss), true)) {}

    const TempFolder folder;
    const bool notedBefore;
    UserDefaults defaults;
    Column column{defaults};
};

// One end is told in the same words in the window's banner and in Settings: the banner's heading,
// each of its counts and each line of names, in that order, make the sentence Settings lists for
// it, once, whatever the record holds. Each count line of the banner shows whole, however narrow
// and short the room: it wraps and is never cut, scrolled into the banner where the room is short.
TEST(StoredStateNoticeTest, TheBannerAndSettingsTellALossInTheSameWords)
{
    for (const ToldLoss& c : toldLosses()) {
        SCOPED_TRACE(c.name);
        NotedLaunch launch(c.loss);
        UserDefaults& defaults = launch.defaults;
        Column& column = launch.column;
        const QString settings = column.text();
        for (const QSize size : {QSize(800, 600), QSize(360, 240)}) {
            SCOPED_TRACE(size.width());
            Banner shown(column.losses, size);
            const LossBanner& banner = *shown.banner;
            ASSERT_TRUE(banner.isVisible());
            // The heading gives up its later lines first where the room is short.
            const QString heading = LossSummary::heading(defaults.earlierLossNotes());
            const QString shownHeading = banner.heading()->text();
            EXPECT_TRUE(shownHeading == heading || heading.startsWith(shownHeading.chopped(1).remove(u'\n').left(20)))
                << shownHeading.toStdString();
            EXPECT_EQ(settings.count(heading), 1) << "told once: " << settings.toStdString();
            qsizetype from = settings.indexOf(heading) + heading.size();
            ASSERT_FALSE(banner.counts().isEmpty());
            for (TextLabel* count : banner.counts()) {
                ASSERT_TRUE(count->text().startsWith(QStringLiteral("• ")));
                const QString words = count->text().mid(2);
                const qsizetype at = settings.indexOf(words, from);
                EXPECT_GE(at, 0) << words.toStdString() << " not in Settings after the words before: " << settings.toStdString();
                from = std::max(from, at + words.size());
                // Whole, as tall as its lines need, inside the banner.
                EXPECT_FALSE(count->isElided());
                EXPECT_TRUE(count->wordWrap());
                EXPECT_FALSE(count->text().contains(QChar(0x2026))) << count->text().toStdString();
                EXPECT_GE(count->height(), count->heightForWidth(count->width())) << "cut: " << words.toStdString();
                // Inside the banner, scrolled into it where a short window leaves the banner its share.
                auto* body = banner.findChild<QScrollArea*>();
                ASSERT_NE(body, nullptr);
                body->ensureWidgetVisible(count, 0, 0);
                EXPECT_TRUE(banner.rect().contains(QRect(count->mapTo(&banner, QPoint()), count->size()))) << words.toStdString();
            }
            for (TextLabel* names : banner.names()) {
                const qsizetype at = settings.indexOf(names->text(), from);
                EXPECT_GE(at, 0) << names->text().toStdString() << " not in Settings after the counts: " << settings.toStdString();
                from = std::max(from, at + names->text().size());
            }
        }
    }
}

// The store's own losses are in its notice, the other stores' beside them: each record is
// listed once, and the banner tells the same ones.
TEST(StoredStateNoticeTest, SettingsListsEachStoresLossesOnce)
{
    const TempFolder folder;
    const LossRecord own = lossOf({listOf(QStringLiteral("liked wallpapers"), 2, 0, {QStringLiteral("Dunes")})});
    LossRecord other = lossOf({{Of::Settings, {}, 1, 0, {}}}, QStringLiteral("the disk that holds your settings is full"), 2);
    other.at = other.at.addDays(-1);
    noted(UserDefaults::kStandardDomain, own);
    noted(QStringLiteral("login-window-picture"), other);
    UserDefaults defaults;
    UserDefaults loginWindow(QStringLiteral("login-window-picture"), UserDefaults::Storage::OnDisk);
    Column column(defaults, &loginWindow);
    ASSERT_EQ(defaults.earlierLossNotes().size(), 1);
    ASSERT_EQ(loginWindow.earlierLossNotes().size(), 1);
    for (const LossRecord& loss : {defaults.earlierLossNotes().first(), loginWindow.earlierLossNotes().first()}) {
        const QString sentence = LossSummary::sentence(loss);
        EXPECT_EQ(column.text().count(sentence), 1) << column.text().toStdString();
    }
    EXPECT_EQ(column.text().count(QStringLiteral("Quorvelle ended")), 2) << column.text().toStdString();
    EXPECT_EQ(column.losses.losses().size(), 2);
}

// The ends Settings tells, one sentence each, read back from its words.
qsizetype endsToldIn(const QString& settings)
{
    qsizetype ends = 0;
    static const QRegularExpression told(QStringLiteral("Quorvelle ended (?:on |(\\d+) times )"));
    for (QRegularExpressionMatchIterator sentence = told.globalMatch(settings); sentence.hasNext();) {
        const QString times = sentence.next().captured(1);
        ends += times.isEmpty() ? 1 : times.toLongLong();
    }
    return ends;
}

// Each quit that lost changes is noted by both stores, as a run of the program notes them: the
// settings store its likes and a setting (in the bulkiest cases many more kinds, so that its note
// merges its earlier records and has no room for all their runs), the login window's store its
// picture, at every quit or every other one. The window's banner and Settings tell as many ends
// as there were quits, never more, one sentence an end (or a merge of several) in Settings.
TEST(StoredStateNoticeTest, OneQuitIsOneEndInTheBannerAndInSettings)
{
    const struct {
        const char* name;
        int quits;
        int loginWindowEvery;
        bool bulky;
    } cases[] = {
        {"one quit", 1, 1, false},
        {"two quits", 2, 1, false},
        {"16 quits", 16, 1, false},
        {"30 quits", 30, 1, false},
        {"30 quits, more than the note has room to name", 30, 1, true},
        {"30 quits, more than the note has room to name, the login window's at every other", 30, 2, true},
    };
    const QString loginWindowDomain = QStringLiteral("login-window-picture");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        for (int quit = 0; quit < c.quits; ++quit) {
            const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces);
            LossRecord settings = lossOf({listOf(QStringLiteral("liked wallpapers"), 2, 0, {QStringLiteral("Dunes"), QStringLiteral("Rain")}),
                {Of::Settings, {}, 1, 0, {}}});
            for (int list = 0; c.bulky && list < 8; ++list)
                settings.kinds.append(listOf(QStringLiteral("wallpapers of list number %1, which an earlier version of the program kept apart from all the others in a folder of their own").arg(list), 1, 0));
            settings.at = settings.at.addSecs(3600 * quit);
            settings.session = QUuid::createUuid().toString(QUuid::WithoutBraces);
            settings.runs = {run};
            noted(UserDefaults::kStandardDomain, settings);
            if (quit % c.loginWindowEvery != 0)
                continue;
            LossRecord picture = lossOf({{Of::Settings, {}, 1, 0, {}}});
            picture.at = settings.at.addMSecs(40);
            picture.session = QUuid::createUuid().toString(QUuid::WithoutBraces);
            picture.runs = {run};
            noted(loginWindowDomain, picture);
        }
        UserDefaults defaults;
        UserDefaults loginWindow(loginWindowDomain, UserDefaults::Storage::OnDisk);
        if (c.bulky) {
            ASSERT_FALSE(defaults.earlierLossNotes().isEmpty());
            const LossRecord& merged = defaults.earlierLossNotes().first();
            ASSERT_LT(merged.runs.size(), merged.times) << "the note had room to name every run";
        }
        Column column(defaults, &loginWindow);
        Banner shown(column.losses, QSize(800, 600));
        const QString heading = shown.banner->heading()->text();
        EXPECT_TRUE(c.quits == 1 ? heading.startsWith(QStringLiteral("Quorvelle ended on "))
                                 : heading.startsWith(QStringLiteral("Quorvelle ended %1 times ").arg(c.quits)))
            << heading.toStdString();
        ASSERT_FALSE(shown.banner->counts().isEmpty());
        EXPECT_EQ(shown.banner->counts().first()->text(), QStringLiteral("• %1 changes to liked wallpapers").arg(2 * c.quits));
        const QString settings = column.text();
        EXPECT_EQ(endsToldIn(settings), c.quits) << settings.toStdString();
        for (const LossRecord& end : column.losses.losses())
            EXPECT_EQ(settings.count(LossSummary::sentence(end)), 1) << "in the banner's words";
    }
}

// Right-to-left names side by side in the banner keep their isolates and their order on screen:
// the first name left of the comma, the second right of it, each in its own quotes, whether the
// names line shows whole or is cut to a narrow window.
TEST(StoredStateNoticeTest, TheBannersNamesKeepTheirOrder)
{
    NotedLaunch launch(toldLosses()[3].loss);
    Column& column = launch.column;
    const QString named = QStringLiteral("Playlists: “") + kFsi + kHebrew + kPdi + QStringLiteral("”, “") + kFsi + kArabic + kPdi
        + QStringLiteral("”, “") + kFsi + QStringLiteral("Calm") + kPdi + QStringLiteral("” and 6 more");
    EXPECT_TRUE(column.text().contains(named)) << "Settings: " << column.text().toStdString();
    for (const int width : {900, 420, 330}) {
        SCOPED_TRACE(width);
        Banner shown(column.losses, QSize(width, 400));
        ASSERT_EQ(shown.banner->names().size(), 1);
        TextLabel* names = shown.banner->names().first();
        ASSERT_TRUE(names->isVisible());
        EXPECT_EQ(names->text(), named);
        // What the label paints.
        const QString line = ElidedText::toWidth(names->text(), QFontMetricsF(names->font()), names->contentsRect().width());
        EXPECT_EQ(line.count(kFsi), line.count(kPdi)) << "an isolate left open: " << line.toStdString();
        const qsizetype first = line.indexOf(kHebrew.left(2));
        const qsizetype comma = line.indexOf(u',');
        const qsizetype second = line.indexOf(kArabic.left(2));
        ASSERT_GE(first, 0) << line.toStdString();
        ASSERT_GE(comma, 0) << line.toStdString();
        EXPECT_LT(shownAt(line, names->font(), first), shownAt(line, names->font(), comma)) << "the first name left of the comma";
        if (second >= 0) {
            EXPECT_LT(shownAt(line, names->font(), comma), shownAt(line, names->font(), second - 2)) << "the comma before the second quote";
            EXPECT_LT(shownAt(line, names->font(), second - 2), shownAt(line, names->font(), second)) << "the second quote before its name";
        }
    }
}

// Pictures of the banner and of Settings for a reviewer, for each loss above (many kinds, a count
// past belief, right-to-left names among them); the counts grouped as an English reader groups them.
TEST(StoredStateNoticeTest, PicturesOfTheLossTold)
{
    const struct EnglishNumbers {
        QLocale before;
        EnglishNumbers() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
        ~EnglishNumbers() { QLocale::setDefault(before); }
    } english;
    for (const ToldLoss& c : toldLosses()) {
        SCOPED_TRACE(c.name);
        NotedLaunch launch(c.loss);
        Column& column = launch.column;
        column.window.resize(340, std::max(220, column.window.layout()->totalHeightForWidth(340)));
        EXPECT_TRUE(keepReviewPicture(column.window.grab().toImage(), QStringLiteral("stored-state"), QStringLiteral("settings-%1").arg(QLatin1String(c.name))));
        for (const QSize size : {QSize(640, 400), QSize(1000, 400)}) {
            Banner shown(column.losses, size);
            EXPECT_TRUE(keepReviewPicture(shown.host.grab().toImage(), QStringLiteral("stored-state"),
                QStringLiteral("banner-%1-%2").arg(QLatin1String(c.name)).arg(size.width())));
        }
    }
}

} // namespace

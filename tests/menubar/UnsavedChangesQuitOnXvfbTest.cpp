#include "menubar/MenuBarFixture.h"
#include "support/Eventually.h"
#include "support/FullFileSystem.h"
#include "support/HeldXServer.h"
#include "support/ReviewPicture.h"
#include "support/TrayerPanel.h"
#include "support/XvfbServer.h"

#include "app/AppWindows.h"
#include "app/MainWindowPresence.h"
#include "foundation/Paths.h"
#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"
#include "menubar/StatusItem.h"
#include "menubar/UnsavedChangesQuit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

constexpr char kChildVariable[] = "QUORVELLE_QUESTION_CHILD";
// How long the server is held while the question is open: longer than any period a look at the
// display server could be repeated at. What the server keeps waiting meanwhile (the question's
// own drawing does) goes on after the release; nothing may stay stuck.
constexpr int kHeldMs = 4'000;
// The lines child and parent tell each other start with this.
const QString kTold = QStringLiteral("question: ");

struct Desktop {
    const char* name;
    bool windowManager;
};

// The question at the tray menu's Quit, on a real X server with an XEmbed tray holding the item (trayer),
// with a window manager (evilwm) and without one, after the server was held by another client
// for a while, as a slow or loaded server is: once the server answers again the question is
// drawn whole and a click on it answers it. The question's half runs in a child process of this
// test program, on that display.
class UnsavedChangesQuitOnXvfb : public ::testing::TestWithParam<Desktop> {
protected:
    // Waits for the child's next line that starts with `kTold` + `what`; its words after that.
    QStringList waitForTold(const QString& what)
    {
        std::optional<QStringList> words;
        const bool ended = QTest::qWaitFor([&] {
            child_.waitForReadyRead(10);
            while (!words && child_.canReadLine()) {
                const QString line = QString::fromUtf8(child_.readLine()).trimmed();
                output_ += line + u'\n';
                if (line.startsWith(kTold + what))
                    words = line.mid(kTold.size() + what.size()).split(u' ', Qt::SkipEmptyParts);
            }
            return words || child_.state() == QProcess::NotRunning;
        }, kHungMs);
        EXPECT_TRUE(words) << (ended ? "the child ended" : "the time ran out") << "; it never told "
                           << what.toStdString() << "\n" << output_.toStdString();
        return words.value_or(QStringList());
    }
    void tell(const QString& what)
    {
        child_.write((kTold + what + u'\n').toUtf8());
        child_.waitForBytesWritten(kHungMs);
    }

    // The question's part of the screen, once it is drawn: its text and buttons, not a blank box.
    static bool isDrawn(const QImage& question)
    {
        QSet<QRgb> colours;
        for (int y = 0; y < question.height(); y += 2)
            for (int x = 0; x < question.width(); x += 2)
                colours.insert(question.pixel(x, y));
        return colours.size() > 16;
    }
    static QImage screen(const QProcessEnvironment& display)
    {
        const QTemporaryDir shots;
        const QString file = shots.filePath(QStringLiteral("screen.png"));
        QProcess import;
        import.setProcessEnvironment(display);
        import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
        import.waitForFinished(kHungMs);
        return QImage(file);
    }

    QProcess child_;
    QString output_;
};

bool windowManagerIsUp(const QProcessEnvironment& display)
{
    QProcess root;
    root.setProcessEnvironment(display);
    root.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return root.waitForFinished(kHungMs) && root.readAllStandardOutput().contains("window id");
}

TEST_P(UnsavedChangesQuitOnXvfb, TheQuestionIsDrawnAndAnsweredAfterTheServerWasHeld)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "inside the child run";
    const QStringList tools{QStringLiteral("xdotool"), QStringLiteral("import"), QStringLiteral("xprop"), QStringLiteral("evilwm")};
    for (const QString& tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << "needs " << tool.toStdString() << " (scripts/setup installs it)";
    if (!XvfbServer::isInstalled() || !TrayerPanel::isInstalled())
        GTEST_SKIP() << "needs Xvfb and trayer (scripts/setup installs them)";
    XvfbServer display{{QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")}};
    ASSERT_TRUE(display.isRunning());
    QProcessEnvironment environment = display.environment();
    TrayerPanel trayer(environment, QStringLiteral("0x202020"));
    ASSERT_TRUE(trayer.waitUntilUp());
    QProcess windowManager;
    if (GetParam().windowManager) {
        windowManager.setProcessEnvironment(environment);
        // The server's own fixed font: Xvfb has no other.
        windowManager.start(QStringLiteral("evilwm"), {QStringLiteral("-fn"), QStringLiteral("fixed")});
        ASSERT_EVENTUALLY(windowManagerIsUp(environment), kHungMs);
    }

    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child_.setProcessChannelMode(QProcess::MergedChannels);
    startTestChild(child_, environment, QStringLiteral("UnsavedChangesQuitOnXvfbChild.*"));
    if (waitForTold(QStringLiteral("shown")).contains(QStringLiteral("skipped")))
        GTEST_SKIP() << output_.toStdString();

    {
        HeldXServer held(display.display());
        ASSERT_TRUE(held.isHeld());
        QTest::qWait(kHeldMs);
    }
    tell(QStringLiteral("where"));
    const QStringList where = waitForTold(QStringLiteral("at"));
    ASSERT_EQ(where.size(), 6) << output_.toStdString();
    const QRect box(where[0].toInt(), where[1].toInt(), where[2].toInt(), where[3].toInt());
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(box)) << "the question reaches off the screen";
    QImage shown;
    ASSERT_EVENTUALLY(isDrawn(shown = screen(display.environment()).copy(box)), kHungMs) << output_.toStdString();
    keepReviewPicture(shown, QStringLiteral("menubar-screenshots"), QStringLiteral("unsaved-changes-") + QLatin1String(GetParam().name));

    QProcess click;
    click.setProcessEnvironment(display.environment());
    click.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), where[4], where[5], QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(click.waitForFinished(kHungMs) && click.exitCode() == 0);
    ASSERT_TRUE(child_.waitForFinished(120'000));
    output_ += QString::fromUtf8(child_.readAll());
    EXPECT_EQ(child_.exitCode(), 0) << output_.toStdString();
    EXPECT_TRUE(output_.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output_.toStdString();
    windowManager.kill();
    windowManager.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Desktops, UnsavedChangesQuitOnXvfb,
    ::testing::Values(Desktop{"without-window-manager", false}, Desktop{"with-window-manager", true}),
    [](const ::testing::TestParamInfo<Desktop>& row) {
        return QString::fromLatin1(row.param.name).remove(u'-').toStdString();
    });

class UnsavedChangesQuitOnXvfbChild : public MenuBarFixture {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "runs inside UnsavedChangesQuitOnXvfb only";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QSystemTrayIcon* icon = manager_->statusItem().trayIcon();
        ASSERT_TRUE(QTest::qWaitFor([icon] { return !icon->geometry().isEmpty(); }, kHungMs)) << "the icon never docked in the tray";
    }

    static void tell(const QString& what)
    {
        std::fputs((kTold + what + u'\n').toUtf8().constData(), stdout);
        std::fflush(stdout);
    }
};

// The tray menu's Quit with changes the full disk refused: it shows the main window again,
// here over the whole screen, and asks; the question stays above it, drawn and answerable.
TEST_F(UnsavedChangesQuitOnXvfbChild, AsksAndIsAnswered)
{
    FullFileSystem disk(8);
    if (!disk.isTmpfs()) {
        tell(QStringLiteral("shown skipped"));
        GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
    }
    const Paths::Override paths(disk.path());
    UserDefaults defaults;
    const Shared<UserDefaults>::Override standard(defaults);
    QSignalSpy windowShown(&presence_, &MainWindowPresence::mainWindowShown);
    presence_.showMainWindow();
    ASSERT_TRUE(windowShown.wait(kHungMs));
    QWidget* window = AppWindows::mainWindows().value(0);
    ASSERT_NE(window, nullptr);
    window->setGeometry(window->screen()->geometry());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHungMs));

    leaveChangesTheDiskRefuses(defaults, disk);
    ASSERT_TRUE(defaults.hasUnsavedChanges());

    // The parent's words, heard in the question's own loop.
    QSocketNotifier parent(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&parent, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t length = ::read(STDIN_FILENO, buffer, sizeof buffer);
        const QString words = QString::fromUtf8(buffer, std::max<ssize_t>(length, 0));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!words.contains(kTold + QStringLiteral("where")) || !box)
            return;
        for (QAbstractButton* button : box->buttons()) {
            if (!button->text().startsWith(QStringLiteral("Quit and Lose")))
                continue;
            const QPoint middle = button->mapToGlobal(button->rect().center());
            const QRect frame = box->frameGeometry();
            tell(QStringLiteral("at %1 %2 %3 %4 %5 %6")
                     .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()).arg(middle.x()).arg(middle.y()));
        }
    });
    // Runs in the question's loop, once the window is shown again under it.
    QObject::connect(&presence_, &MainWindowPresence::mainWindowShown, [] {
        QWidget* box = QApplication::activeModalWidget();
        if (box && QTest::qWaitForWindowExposed(box, kHungMs))
            tell(QStringLiteral("shown"));
    });

    // The parent clicks "Quit and Lose".
    manager_->quitApp();
    EXPECT_EQ(terminations_, 1);
    EXPECT_TRUE(defaults.hasUnsavedChanges());
    disk.free();
}

} // namespace

#include "menubar/UnsavedChangesQuit.h"

#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"
#include "support/FullFileSystem.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A quit the user chose while the disk refuses changes: they are asked, told how many changes
// wait and why, until the changes are saved (the user made room and tried again), or they quit
// and lose them, or stay; nothing is asked when everything is saved.
TEST(UnsavedChangesQuitTest, AsksUntilTheChangesAreSavedOrGivenUp)
{
    using Choice = UnsavedChangesQuit::Choice;
    const struct {
        const char* name;
        bool full;
        QList<Choice> answers;
        bool quits;
        int asked;
        bool savedAfter;
    } cases[] = {
        {"nothing waits", false, {}, true, 0, true},
        {"room made, then tried again", true, {Choice::TryAgain}, true, 1, true},
        {"tried again without room, then quit", true, {Choice::TryAgain, Choice::QuitAndLose}, true, 2, false},
        {"the user stays", true, {Choice::Stay}, false, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullFileSystem disk(8);
        if (!disk.isTmpfs())
            GTEST_SKIP() << "needs a tmpfs of its own (the superuser)";
        const Paths::Override paths(disk.path());
        UserDefaults defaults;
        defaults.setString(QStringLiteral("opened"), QStringLiteral("yes"));
        if (c.full) {
            // More than the room kept for a full disk can take.
            disk.fill();
            for (int n = 0; n < 3; ++n)
                defaults.setData(QStringLiteral("large %1").arg(n), QByteArray(128 * 1024, 'l'));
            ASSERT_TRUE(defaults.hasUnsavedChanges());
        }
        QStringList told;
        int asked = 0;
        UnsavedChangesQuit quit(defaults, [&](const QString& reason, qsizetype count) {
            told.append(QStringLiteral("%1 %2").arg(count).arg(reason));
            const Choice answer = c.answers.value(asked++, Choice::Stay);
            // The user makes room before the last try.
            if (answer == Choice::TryAgain && asked == c.answers.size())
                disk.free();
            return answer;
        });
        EXPECT_EQ(quit.mayQuit(), c.quits);
        EXPECT_EQ(asked, c.asked);
        for (const QString& line : told)
            EXPECT_EQ(line, QStringLiteral("3 the disk that holds your settings is full"));
        EXPECT_EQ(defaults.hasUnsavedChanges(), !c.savedAfter);
        disk.free();
    }
}

// The question names the reason and how many changes go with the quit, and each button gives its
// choice.
TEST(UnsavedChangesQuitTest, TheDialogNamesTheReasonAndTheCount)
{
    using Choice = UnsavedChangesQuit::Choice;
    const struct {
        const char* button;
        Choice choice;
    } cases[] = {
        {"Try Again", Choice::TryAgain},
        {"Quit and Lose 5 changes", Choice::QuitAndLose},
        {"Cancel", Choice::Stay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        QString text;
        // The dialog is modal: it is answered from the event loop it turns.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            text = box->text();
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QLatin1String(c.button))
                    button->click();
        });
        EXPECT_EQ(UnsavedChangesQuit::askInDialog(nullptr, QStringLiteral("your disk quota is used up"), 5), c.choice);
        EXPECT_EQ(text, QStringLiteral("5 changes could not be saved: your disk quota is used up."));
    }
}

} // namespace

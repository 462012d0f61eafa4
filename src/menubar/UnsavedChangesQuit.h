#pragma once

#include <QString>

#include <functional>

class QWidget;
class UserDefaults;

// A quit the user chose, while the disk still refuses changes: the window stays, with the reason
// and a choice, until the changes are saved (tried again once the user made room), the user
// quits and loses them, named by number, or goes on with the session. GUI thread.
class UnsavedChangesQuit {
public:
    enum class Choice { TryAgain, QuitAndLose, Stay };
    // Asks what to do about `count` changes the disk refuses for `reason`.
    using Ask = std::function<Choice(const QString& reason, qsizetype count)>;

    UnsavedChangesQuit(UserDefaults& defaults, Ask ask);

    // True when the quit may go on: every change is saved, or the user chose to lose them.
    bool mayQuit();

    // The question as a dialog over `parent` (the main window, shown for it).
    static Choice askInDialog(QWidget* parent, const QString& reason, qsizetype count);

private:
    UserDefaults& defaults_;
    const Ask ask_;
};

#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;
class UserDefaults;

// A quit the user chose, while changes of theirs are in no file (the disk refuses them, or a
// store goes on in memory alone): the window stays, with the reason and a choice, until the
// changes are saved (tried again once the user made room), the user quits and loses them, named
// by number, or goes on with the session. Every store the quit would lose changes of is asked
// about at once, their changes counted together. GUI thread.
class UnsavedChangesQuit {
public:
    enum class Choice { TryAgain, QuitAndLose, Stay };
    // Asks what to do about `count` changes that could not be saved for `reason`.
    using Ask = std::function<Choice(const QString& reason, qsizetype count)>;

    // `stores`: every store the quit ends (UserDefaults::all()).
    UnsavedChangesQuit(const QList<UserDefaults*>& stores, Ask ask);

    // True when the quit may go on: every change is saved, or the user chose to lose them.
    bool mayQuit();

    // The question as a dialog over `parent` (the main window, shown for it).
    static Choice askInDialog(QWidget* parent, const QString& reason, qsizetype count);
    // "5 changes"; the question's words for where they are kept meanwhile.
    static QString changesText(qsizetype count);
    static QString keptText(qsizetype count);

private:
    // Tries every store once more; true once none holds anything in no file.
    bool saveAll();
    qsizetype unsavedCount() const;
    // Each store's own reason, once, in the order of the stores.
    QString unsavedReason() const;

    // One that goes while the question is asked (its event loop runs) is asked about no more.
    QList<QPointer<UserDefaults>> stores_;
    const Ask ask_;
};

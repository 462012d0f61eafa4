#include "menubar/UnsavedChangesQuit.h"

#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
// English says one change apart; a translation gives every form its language has for the others.
QString changesText(qsizetype count)
{
    return count == 1 ? QCoreApplication::translate("UnsavedChangesQuit", "1 change")
                      : QCoreApplication::translate("UnsavedChangesQuit", "%n changes", nullptr, int(count));
}

QString keptText(qsizetype count)
{
    return count == 1
        ? QCoreApplication::translate("UnsavedChangesQuit",
              "Make room on the disk and try again, or quit and lose it. Until then it is kept in memory only.")
        : QCoreApplication::translate("UnsavedChangesQuit",
              "Make room on the disk and try again, or quit and lose them. Until then they are kept in memory only.", nullptr,
              int(count));
}
} // namespace

UnsavedChangesQuit::UnsavedChangesQuit(UserDefaults& defaults, Ask ask) : defaults_(defaults), ask_(std::move(ask)) {}

bool UnsavedChangesQuit::mayQuit()
{
    // With nothing refused, the quit's own save (the same for a signal or a logout) writes what
    // is left: nothing is saved here first, nor an import of earlier settings waited for twice.
    if (!defaults_.hasUnsavedChanges())
        return true;
    while (!defaults_.saveNow()) {
        const qsizetype count = defaults_.unsavedCount();
        // Only records the program keeps for itself wait: nothing of the user's to ask about.
        if (count == 0)
            return true;
        switch (ask_(defaults_.unsavedReason(), count)) {
        case Choice::TryAgain:
            continue;
        case Choice::QuitAndLose:
            logLine(QStringLiteral("🗑️"), QStringLiteral("UnsavedChangesQuit"),
                QStringLiteral("Quitting as asked with %1 unsaved: %2").arg(changesText(count), defaults_.unsavedReason()));
            return true;
        case Choice::Stay:
            return false;
        }
    }
    return true;
}

UnsavedChangesQuit::Choice UnsavedChangesQuit::askInDialog(QWidget* parent, const QString& reason, qsizetype count)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QCoreApplication::translate("UnsavedChangesQuit", "Changes Not Saved"));
    box.setText(QCoreApplication::translate("UnsavedChangesQuit", "%1 could not be saved: %2.").arg(changesText(count), reason));
    box.setInformativeText(keptText(count));
    QPushButton* again = box.addButton(QCoreApplication::translate("UnsavedChangesQuit", "Try Again"), QMessageBox::AcceptRole);
    QPushButton* lose = box.addButton(QCoreApplication::translate("UnsavedChangesQuit", "Quit and Lose %1").arg(changesText(count)),
        QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(again);
    box.exec();
    if (box.clickedButton() == again)
        return Choice::TryAgain;
    return box.clickedButton() == lose ? Choice::QuitAndLose : Choice::Stay;
}

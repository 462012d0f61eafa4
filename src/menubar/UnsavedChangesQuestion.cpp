/*
 * Builds the warning dialog a quit shows when changes could not be saved, and turns the clicked
 * button back into a choice. Its wording comes from UnsavedChangesQuit's text helpers, and
 * choice() is meant to be read once the dialog has closed.
 */
#include "menubar/UnsavedChangesQuestion.h"


#include <QCoreApplication>
#include <QPushButton>

UnsavedChangesQuestion::UnsavedChangesQuestion(QWidget* parent, const QString& reason, qsizetype count) : QMessageBox(parent)
{
    setIcon(QMessageBox::Warning);
    setWindowTitle(QCoreApplication::translate("UnsavedChangesQuit", "Changes Not Saved"));
    setText(QCoreApplication::translate("UnsavedChangesQuit", "%1 could not be saved: %2.").arg(UnsavedChangesQuit::changesText(count), reason));
    setInformativeText(UnsavedChangesQuit::keptText(count));
    again_ = addButton(QCoreApplication::translate("UnsavedChangesQuit", "Try Again"), QMessageBox::AcceptRole);
    lose_ = addButton(QCoreApplication::translate("UnsavedChangesQuit", "Quit and Lose %1").arg(UnsavedChangesQuit::changesText(count)),
        QMessageBox::DestructiveRole);
    addButton(QMessageBox::Cancel);
    setDefaultButton(again_);
}

UnsavedChangesQuit::Choice UnsavedChangesQuestion::choice() const
{
    // Cancel, closing the window, or a dialog still open with no clicked button all fall through
    // to Stay.
    if (clickedButton() == again_)
        return UnsavedChangesQuit::Choice::TryAgain;
    return clickedButton() == lose_ ? UnsavedChangesQuit::Choice::QuitAndLose : UnsavedChangesQuit::Choice::Stay;
}

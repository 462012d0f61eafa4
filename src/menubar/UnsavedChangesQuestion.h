#pragma once

#include "menubar/UnsavedChangesQuit.h"

#include <QMessageBox>

class QPushButton;

// The question a quit asks about changes that could not be saved, as a dialog over the main
// window: the count and the reason, where they are kept until then, and "Try Again", "Quit and
// Lose" (the changes named by number) or Cancel. Shown by its owner (exec, or open for a window
// that goes on meanwhile); the answer is read once it has closed. GUI thread.
class UnsavedChangesQuestion : public QMessageBox {
    Q_OBJECT

public:
    UnsavedChangesQuestion(QWidget* parent, const QString& reason, qsizetype count);

    // Stay while it is open, or when it was closed without a choice.
    UnsavedChangesQuit::Choice choice() const;

private:
    QPushButton* again_;
    QPushButton* lose_;
};

#pragma once

#include <QColor>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// A file manager drawing the desktop on the test's X server, in a desktop-type window of its own
// over the whole screen: `pcmanfm --desktop` (LXDE's), in a flat background colour with one file's
// icon, from a home folder of its own and without a session bus, so it starts none of the helpers
// a bus would start for it, which would outlive the test; or xfdesktop (Xfce's), with its own
// background and icons, which reads its settings through the session bus it is given (its settings
// service goes with the bus). What it says goes to this process's output.
class FileManagerDesktop {
public:
    enum class Program { Pcmanfm, Xfdesktop };

    FileManagerDesktop(const QProcessEnvironment& display, QColor background, Program program = Program::Pcmanfm);
    ~FileManagerDesktop();
    FileManagerDesktop(const FileManagerDesktop&) = delete;
    FileManagerDesktop& operator=(const FileManagerDesktop&) = delete;

    static bool isInstalled(Program program = Program::Pcmanfm);

private:
    QTemporaryDir home_;
    QProcess process_;
};

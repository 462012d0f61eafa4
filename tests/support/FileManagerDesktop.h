#pragma once

#include <QColor>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// A file manager drawing the desktop on the test's X server, in a desktop-type window of its own
// over the whole screen, from a home folder of its own with one file's icon on the desktop:
// `pcmanfm --desktop` (LXDE's), in a flat background colour and without a session bus, so it starts
// none of the helpers a bus would start for it, which would outlive the test; or, with their own
// backgrounds and icons and through the session bus they are given (the helpers they start go with
// the bus), xfdesktop (Xfce's, which reads its settings through it), `caja --force-desktop`
// (MATE's) or nemo-desktop (Cinnamon's), the last two with their settings in a file of the home
// folder. What it says goes to this process's output.
class FileManagerDesktop {
public:
    enum class Program { Pcmanfm, Xfdesktop, Caja, Nemo };

    FileManagerDesktop(const QProcessEnvironment& display, QColor background, Program program = Program::Pcmanfm);
    ~FileManagerDesktop();
    FileManagerDesktop(const FileManagerDesktop&) = delete;
    FileManagerDesktop& operator=(const FileManagerDesktop&) = delete;

    static bool isInstalled(Program program = Program::Pcmanfm);

private:
    QTemporaryDir home_;
    QProcess process_;
};

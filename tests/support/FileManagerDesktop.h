#pragma once

#include <QColor>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// A file manager drawing the desktop (`pcmanfm --desktop`, LXDE's) on the test's X server, in a
// desktop-type window of its own over the whole screen: a flat background colour and one file's
// icon, from a home folder of its own. It gets no session bus, so it starts none of the helpers a
// bus would start for it, which would outlive the test. What it says goes to this process's output.
class FileManagerDesktop {
public:
    FileManagerDesktop(const QProcessEnvironment& display, QColor background);
    ~FileManagerDesktop();
    FileManagerDesktop(const FileManagerDesktop&) = delete;
    FileManagerDesktop& operator=(const FileManagerDesktop&) = delete;

    static bool isInstalled();

private:
    QTemporaryDir home_;
    QProcess process_;
};

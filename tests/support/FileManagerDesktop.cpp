#include "support/FileManagerDesktop.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
} // namespace

namespace {
QString executableOf(FileManagerDesktop::Program program)
{
    switch (program) {
    case FileManagerDesktop::Program::Pcmanfm:
        return QStringLiteral("pcmanfm");
    case FileManagerDesktop::Program::Xfdesktop:
        return QStringLiteral("xfdesktop");
    case FileManagerDesktop::Program::Caja:
        return QStringLiteral("caja");
    case FileManagerDesktop::Program::Nemo:
        return QStringLiteral("nemo-desktop");
    }
    return {};
}

QStringList argumentsOf(FileManagerDesktop::Program program)
{
    switch (program) {
    case FileManagerDesktop::Program::Pcmanfm:
        return {QStringLiteral("--desktop")};
    case FileManagerDesktop::Program::Xfdesktop:
        // It waits for a window manager that says it is Xfce's otherwise.
        return {QStringLiteral("--disable-wm-check")};
    case FileManagerDesktop::Program::Caja:
        // The desktop alone, without a folder's window.
        return {QStringLiteral("--force-desktop"), QStringLiteral("--no-default-window")};
    case FileManagerDesktop::Program::Nemo:
        return {};
    }
    return {};
}
} // namespace

FileManagerDesktop::FileManagerDesktop(const QProcessEnvironment& display, QColor background, Program program)
{
    const QString config = home_.filePath(QStringLiteral("config"));
    const QString runtime = home_.filePath(QStringLiteral("runtime"));
    for (const QString& folder : QStringList{config + QStringLiteral("/pcmanfm/default"), home_.filePath(QStringLiteral("Desktop")), runtime})
        QDir().mkpath(folder);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The desktop of the first monitor: a colour of its own rather than a picture.
    write(config + QStringLiteral("/pcmanfm/default/desktop-items-0.conf"),
          QStringLiteral("[*]\nwallpaper_mode=color\ndesktop_bg=%1\ndesktop_fg=#ffffff\ndesktop_shadow=#000000\n"
                         "show_documents=0\nshow_trash=0\nshow_mounts=0\n")
              .arg(background.name())
              .toUtf8());
    write(home_.filePath(QStringLiteral("Desktop/notes.txt")), "An icon on the desktop.\n");
    // nemo-desktop draws nothing for the root user (who runs the tests in a container) unless told.
    QDir().mkpath(config + QStringLiteral("/glib-2.0/settings"));
    write(config + QStringLiteral("/glib-2.0/settings/keyfile"), "[org/nemo/preferences]\ntreat-root-as-normal=true\n");

    QProcessEnvironment environment = display;
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // No bus answers there (xfdesktop keeps the one it is given): GIO would otherwise start its
    // file-system daemons on a bus, or a bus.
    if (program == Program::Pcmanfm)
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home_.filePath(QStringLiteral("no-bus")));
    environment.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
    environment.insert(QStringLiteral("GIO_USE_VOLUME_MONITOR"), QStringLiteral("unix"));
    // Nor an accessibility bus to start.
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    // MATE's and Cinnamon's desktops read their settings from the home folder's file.
    if (program == Program::Caja || program == Program::Nemo)
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(executableOf(program), argumentsOf(program));
}

FileManagerDesktop::~FileManagerDesktop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(10'000))
        process_.kill();
    process_.waitForFinished();
}

bool FileManagerDesktop::isInstalled(Program program) { return !QStandardPaths::findExecutable(executableOf(program)).isEmpty(); }

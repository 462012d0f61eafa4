#include "support/SessionBusDaemon.h"

#include "support/Eventually.h"

SessionBusDaemon::SessionBusDaemon()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home_.path());
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        environment.insert(QLatin1String(folder), home_.filePath(QLatin1String(folder)));
    daemon_.setProcessEnvironment(environment);
    daemon_.setStandardErrorFile(QProcess::nullDevice());
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(kExposeMs))
        return;
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(kExposeMs)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

SessionBusDaemon::~SessionBusDaemon()
{
    if (daemon_.state() == QProcess::NotRunning)
        return;
    // What it started sees the bus go and ends.
    daemon_.terminate();
    if (!daemon_.waitForFinished(kExposeMs))
        daemon_.kill();
    daemon_.waitForFinished();
}

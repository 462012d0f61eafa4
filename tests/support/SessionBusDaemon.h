#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A session D-Bus daemon of the test's own, for the programs of a test desktop that keep their
// settings behind one (a settings service the bus starts on demand). What the bus starts finds a
// home folder of its own, so no setting of the user's is read or written; it ends with the bus.
class SessionBusDaemon {
public:
    SessionBusDaemon();
    ~SessionBusDaemon();
    SessionBusDaemon(const SessionBusDaemon&) = delete;
    SessionBusDaemon& operator=(const SessionBusDaemon&) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }

private:
    QTemporaryDir home_;
    QProcess daemon_;
    QString address_;
};

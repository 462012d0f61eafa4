#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// A real XEmbed tray for a test: trayer on a test's X server, as a panel along the top edge with
// the tray at its right, drawn in `tint` (0xRRGGBB). Ended with the object.
class TrayerPanel {
public:
    TrayerPanel(const QProcessEnvironment& display, const QString& tint);
    ~TrayerPanel();
    TrayerPanel(const TrayerPanel&) = delete;
    TrayerPanel& operator=(const TrayerPanel&) = delete;

    static bool isInstalled();
    // The panel's window is on the server (a failure is reported as a test failure).
    bool waitUntilUp();

private:
    bool isUp() const;

    QProcessEnvironment display_;
    QProcess trayer_;
};

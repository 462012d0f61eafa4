#pragma once

#include <QObject>
#include <QString>

class HomeScreenWallpaperEngine;
class LiveWallpaperSupport;

// The main window's word on a live wallpaper the desktop hides (another program's picture drawn
// over it): why it cannot be seen and what to change, from the moment an apply, a launch or a wake
// puts a wallpaper on the desktop until it shows or the user dismisses the word. A dismissed word
// comes back at the next wallpaper put on the desktop while it is still hidden. The window says it
// because a desktop without a notification service shows no other. GUI thread; one shared instance.
class CoveredWallpaperNotice : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    // The shared engine and the session's support.
    explicit CoveredWallpaperNotice(QObject* parent = nullptr);
    CoveredWallpaperNotice(HomeScreenWallpaperEngine& engine, LiveWallpaperSupport& support, QObject* parent = nullptr);

    static CoveredWallpaperNotice& shared();

    // Empty while there is nothing to say.
    QString text() const { return dismissed_ ? QString() : covered_; }
    void dismiss();

Q_SIGNALS:
    void textChanged();

private:
    // `placed`: a wallpaper was just put on the desktop, which brings a dismissed word back.
    void follow(bool placed);

    HomeScreenWallpaperEngine& engine_;
    QString covered_;
    bool dismissed_ = false;
};

#pragma once

#include "ui/LoopingVideo.h"

#include <QList>
#include <QPointer>
#include <QWidget>

// The window's videos stand still while it lasts: a video moves on between the display's
// picture and the window's own, and on a loaded machine a full-HD one moved too far each time.
class VideosHeld {
public:
    explicit VideosHeld(const QWidget& root)
    {
        for (LoopingVideo* video : root.findChildren<LoopingVideo*>()) {
            if (video->wantsToPlay()) {
                video->setPlaying(false);
                held_.append(video);
            }
        }
    }
    ~VideosHeld()
    {
        for (const QPointer<LoopingVideo>& video : held_)
            if (video)
                video->setPlaying(true);
    }
    VideosHeld(const VideosHeld&) = delete;
    VideosHeld& operator=(const VideosHeld&) = delete;

private:
    QList<QPointer<LoopingVideo>> held_;
};

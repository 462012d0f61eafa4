#pragma once

#include <QVariantAnimation>

// Whether Qt's animation timer has moved its animations on since restart(): a frame of theirs has
// passed, which a one-millisecond animation of its own ends on.
class AnimationFrames {
public:
    AnimationFrames()
    {
        probe_.setDuration(1);
        probe_.setStartValue(0.0);
        probe_.setEndValue(1.0);
    }
    void restart()
    {
        probe_.stop();
        probe_.start();
    }
    bool passed() const { return probe_.state() == QAbstractAnimation::Stopped; }

private:
    QVariantAnimation probe_;
};

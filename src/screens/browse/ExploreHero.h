#pragma once

#include "screens/browse/HeroBackdrop.h"

class AppStore;
class ExploreHeroDiscordButton;

// The top block of the Explore page: the catalogue's Explore video (or the gradient) behind the
// page title, two tagline lines and the community button. It follows the platform statistics
// for the video and the invite link.
class ExploreHero : public HeroBackdrop {
    Q_OBJECT

public:
    static constexpr qreal kHeightShare = 0.57;

    explicit ExploreHero(AppStore& appStore, QWidget* parent = nullptr);

    ExploreHeroDiscordButton* discordButton() const { return discord_; }
    QWidget* heading() const { return heading_; }
    // The share of the window's height, or more where the hero's lines need it at the window's
    // width (a short window, a large scale, taglines wrapped in a narrow one).
    int heightFor(QSize window) const;

private:
    void followStats();

    AppStore& appStore_;
    ExploreHeroDiscordButton* discord_;
    QWidget* heading_ = nullptr;
};

#include "screens/browse/ExploreHero.h"

#include "screens/browse/ExploreHeroDiscordButton.h"
#include "state/AppStore.h"
#include "ui/HeaderRow.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QVBoxLayout>

#include <algorithm>

ExploreHero::ExploreHero(AppStore& appStore, QWidget* parent)
    : HeroBackdrop(parent), appStore_(appStore), discord_(new ExploreHeroDiscordButton(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 40);
    column->setSpacing(16);
    // Above the title, at least the room the window's header takes, whose tabs lie over the hero:
    // an expanding spacer would shrink to nothing in a short hero.
    column->addItem(new QSpacerItem(0, HeaderRow::kReservedHeight, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
    column->setStretch(0, 33);
    heading_ = new TextLabel(tr("Explore"), Theme::systemFont(40, QFont::Bold),
                          Theme::withOpacity(Qt::white, 0.85), this);
    column->addWidget(heading_, 0, Qt::AlignHCenter);
    auto* taglines = new QVBoxLayout;
    taglines->setSpacing(4);
    for (const QString& line : {tr("Let your wallpaper tell a story. No ads. No Limits."),
             tr("Made for Your Desktop.")}) {
        // Wrapped: a tagline on one line is wider than a narrow window.
        taglines->addWidget((new TextLabel(line, Theme::font(Theme::TextStyle::Title3, QFont::Normal), Theme::withOpacity(Qt::white, 0.9),
                                 this))->wrapped(Qt::AlignHCenter | Qt::AlignTop));
    }
    column->addLayout(taglines);
    column->addSpacing(8);
    column->addWidget(discord_, 0, Qt::AlignHCenter);
    column->addStretch(67);
    connect(&appStore_, &AppStore::platformStatsChanged, this, &ExploreHero::followStats);
    followStats();
}

void ExploreHero::followStats()
{
    const auto& stats = appStore_.platformStats();
    setVideoAddress(stats ? stats->explorePageVideo : std::nullopt);
    discord_->setInviteUrl(stats ? stats->discordInviteUrl : std::nullopt);
}

int ExploreHero::heightFor(QSize window) const
{
    // The hero spans the window. Its least height alone is taken with the taglines on their
    // fewest lines: in a narrow window the lines they wrap onto took their room from the
    // header's room above the title, which then lay under the header's tabs.
    return std::max({qRound(kHeightShare * window.height()), minimumSizeHint().height(), layout()->minimumHeightForWidth(window.width())});
}

/*
 * Finds the slide a home hero carousel rests on, and waits for that slide to add frames, counting
 * anew whenever the resting slide changes.
 */
#include "support/HeroAtRest.h"

#include "screens/browse/HeroSlideView.h"
#include "screens/browse/HomeHeroCarousel.h"

#include <QPointer>
#include <QTest>

namespace HeroAtRest {

HeroSlideView* slide(const HomeHeroCarousel* hero)
{
    return hero && hero->count() > 0 && !hero->isTurning() ? hero->slide(hero->currentIndex()) : nullptr;
}

HeroSlideView* waitForFrames(const HomeHeroCarousel& hero, int frames, FrameCount count, int timeoutMs)
{
    // The page may drop its hero while the wait turns the event loop.
    const QPointer<const HomeHeroCarousel> guarded(&hero);
    QPointer<HeroSlideView> counted;
    int from = 0;
    const bool came = QTest::qWaitFor([&] {
        HeroSlideView* shown = slide(guarded.data());
        if (!shown)
            return false;
        // For example, if a slide first found at 10 frames is asked for 3 more, the wait needs 13;
        // after a turn to a slide at 20, it needs 23.
        if (shown != counted) {
            counted = shown;
            from = (shown->*count)();
        }
        return (shown->*count)() >= from + frames;
    }, timeoutMs);
    // QPointer turns a slide deleted during the wait into null.
    return came ? counted.data() : nullptr;
}

} // namespace HeroAtRest

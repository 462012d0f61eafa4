#pragma once

class HeroSlideView;
class HomeHeroCarousel;

// Home's hero turns by itself every few seconds, and on a loaded machine a wait for pictures or
// frames outlasts a turn: a case judges the slide the hero rests on when it looks, found anew
// after each wait, never one it named before the wait.
namespace HeroAtRest {

// The slide `hero` rests on; none while it turns, without slides or without a hero.
HeroSlideView* slide(const HomeHeroCarousel* hero);

// The frames of a slide so far: framesPainted or framesPresented.
using FrameCount = int (HeroSlideView::*)() const;

// Waits until the slide `hero` rests on has `frames` more by `count` than when the wait found
// it there, counting anew after each turn; answers that slide, or none when that never came
// within `timeoutMs`.
HeroSlideView* waitForFrames(const HomeHeroCarousel& hero, int frames, FrameCount count, int timeoutMs);

} // namespace HeroAtRest

/*
 * Counts restacking rounds within a sliding span, refuses the round past the limit, and times when
 * the keeper looks again, doubling that wait each time the other program undoes it.
 */
#include "platform/X11RestackBudget.h"

#include <algorithm>

bool X11RestackBudget::take(Clock::time_point now, const std::vector<quint32>& causes)
{
    // The round looked again with stood for a whole span: the other program has stopped.
    if (lookedAt_ && now - *lookedAt_ >= kSpan)
        renew();
    // Drops rounds older than the span. With kRounds 6 and kSpan 10 s, a seventh round within ten
    // seconds of the first is refused.
    while (!rounds_.empty() && now - rounds_.front().at >= kSpan)
        rounds_.pop_front();
    // Looking again allows one round. lookAgain emptied rounds_, so a second round within the span
    // gives way again.
    const std::size_t allowed = lookingAgain_ ? 1 : std::size_t(kRounds);
    if (!givenWay_ && rounds_.size() < allowed) {
        rounds_.push_back({now, causes});
        if (lookingAgain_)
            lookedAt_ = now;
        return true;
    }
    givenWay_ = true;
    ++timesGivenWay_;
    lookingAgain_ = false;
    lookedAt_.reset();
    for (const Round& round : rounds_)
        givenWayTo_.insert(givenWayTo_.end(), round.causes.cbegin(), round.causes.cend());
    givenWayTo_.insert(givenWayTo_.end(), causes.cbegin(), causes.cend());
    return false;
}

bool X11RestackBudget::ignores(quint32 window) const
{
    return givenWay_ && std::find(givenWayTo_.cbegin(), givenWayTo_.cend(), window) != givenWayTo_.cend();
}

std::chrono::milliseconds X11RestackBudget::lookAgainAfter() const
{
    // Starts at 30 s and doubles for each give-way past the first, up to the cap: 30, 60, 120,
    // 240, then 480 s from the fifth on.
    std::chrono::milliseconds after = kFirstLookAgain;
    for (int i = 1; i < timesGivenWay_ && after < kLongestLookAgain; ++i)
        after *= 2;
    return std::min(after, kLongestLookAgain);
}

void X11RestackBudget::lookAgain()
{
    rounds_.clear();
    givenWayTo_.clear();
    givenWay_ = false;
    lookingAgain_ = true;
    lookedAt_.reset();
}

void X11RestackBudget::renew()
{
    // Clears as lookAgain does, then drops the looking-again state and the count that lengthens
    // the wait.
    lookAgain();
    lookingAgain_ = false;
    timesGivenWay_ = 0;
}

#include "platform/X11RestackBudget.h"

#include <algorithm>

bool X11RestackBudget::take(Clock::time_point now, const std::vector<quint32>& causes)
{
    while (!rounds_.empty() && now - rounds_.front().at >= kSpan)
        rounds_.pop_front();
    if (!givenWay_ && rounds_.size() < std::size_t(kRounds)) {
        rounds_.push_back({now, causes});
        return true;
    }
    givenWay_ = true;
    for (const Round& round : rounds_)
        givenWayTo_.insert(givenWayTo_.end(), round.causes.cbegin(), round.causes.cend());
    givenWayTo_.insert(givenWayTo_.end(), causes.cbegin(), causes.cend());
    return false;
}

bool X11RestackBudget::ignores(quint32 window) const
{
    return givenWay_ && std::find(givenWayTo_.cbegin(), givenWayTo_.cend(), window) != givenWayTo_.cend();
}

void X11RestackBudget::renew()
{
    rounds_.clear();
    givenWayTo_.clear();
    givenWay_ = false;
}

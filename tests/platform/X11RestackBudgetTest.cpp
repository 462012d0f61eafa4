#include "platform/X11RestackBudget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Clock = X11RestackBudget::Clock;
using std::chrono::milliseconds;

constexpr quint32 kRival = 0x400001;
constexpr quint32 kOther = 0x600001;

// Rounds answering one window's changes, `apart` from each other: how many were allowed, and
// whether the budget then gives way to that window.
struct Rounds {
    const char* name;
    int count;
    milliseconds apart;
    int allowed;
    bool givesWay;
};

TEST(X11RestackBudgetTest, GivesWayOnlyToRoundsCrowdedIntoTheSpan)
{
    const milliseconds span = X11RestackBudget::kSpan;
    const int most = X11RestackBudget::kRounds;
    const Rounds cases[] = {
        // A fight: each restacking answered at once.
        {"a fight", 1000, milliseconds(30), most, true},
        {"as many rounds as allowed", most, milliseconds(30), most, false},
        // A user moving windows under the video now and then.
        {"rounds spread over time", 1000, span / most + milliseconds(1), 1000, false},
    };
    for (const Rounds& rounds : cases) {
        X11RestackBudget budget;
        Clock::time_point now;
        int allowed = 0;
        for (int i = 0; i < rounds.count; ++i, now += rounds.apart)
            allowed += budget.take(now, {kRival}) ? 1 : 0;
        EXPECT_EQ(allowed, rounds.allowed) << rounds.name;
        EXPECT_EQ(budget.hasGivenWay(), rounds.givesWay) << rounds.name;
        EXPECT_EQ(budget.ignores(kRival), rounds.givesWay) << rounds.name;
        EXPECT_FALSE(budget.ignores(kOther)) << rounds.name;
    }
}

// Given way, the budget stays so however long the fight has been over (nothing at rest brings it
// back), until the stack moves for another reason.
TEST(X11RestackBudgetTest, StaysGivenWayUntilRenewed)
{
    X11RestackBudget budget;
    Clock::time_point now;
    for (int i = 0; i <= X11RestackBudget::kRounds; ++i)
        budget.take(now, {kRival});
    ASSERT_TRUE(budget.hasGivenWay());
    now += 10 * X11RestackBudget::kSpan;
    EXPECT_FALSE(budget.take(now, {kRival}));
    EXPECT_TRUE(budget.ignores(kRival));

    budget.renew();
    EXPECT_FALSE(budget.hasGivenWay());
    EXPECT_FALSE(budget.ignores(kRival));
    EXPECT_TRUE(budget.take(now, {kOther}));
}

} // namespace

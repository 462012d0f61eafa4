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

// Given way, the budget stays so however long the fight has been over, until the stack moves for
// another reason or the keeper looks again.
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

// Given way to a program that undoes each round the keeper looks again with, the budget waits
// twice as long each time, up to its longest wait; each look costs one round.
TEST(X11RestackBudgetTest, LooksAgainLaterEachTimeTheRoundIsUndone)
{
    X11RestackBudget budget;
    Clock::time_point now;
    for (int i = 0; i <= X11RestackBudget::kRounds; ++i)
        budget.take(now, {kRival});
    const milliseconds first = X11RestackBudget::kFirstLookAgain;
    const milliseconds waits[] = {first, 2 * first, 4 * first, 8 * first, X11RestackBudget::kLongestLookAgain, X11RestackBudget::kLongestLookAgain};
    for (const milliseconds wait : waits) {
        ASSERT_TRUE(budget.hasGivenWay());
        EXPECT_EQ(budget.lookAgainAfter(), wait);
        now += wait;
        budget.lookAgain();
        EXPECT_FALSE(budget.ignores(kRival));
        EXPECT_TRUE(budget.take(now, {}));
        now += milliseconds(30);
        EXPECT_FALSE(budget.take(now, {kRival}));
        EXPECT_TRUE(budget.ignores(kRival));
    }
}

// After a look again, the round's fate: undone within the span, the budget gives way again and
// waits longer; left alone for a span, the fight is over and a new one is budgeted from none.
TEST(X11RestackBudgetTest, ALookAgainLeftAloneEndsTheFight)
{
    struct Look {
        const char* name;
        // When the other program (or anything) next calls for a round, after the look's.
        milliseconds next;
        bool givesWay;
        milliseconds lookAgainAfter;
    };
    const milliseconds span = X11RestackBudget::kSpan;
    const milliseconds first = X11RestackBudget::kFirstLookAgain;
    const Look cases[] = {
        {"undone at once", milliseconds(30), true, 2 * first},
        {"undone late in the span", span - milliseconds(1), true, 2 * first},
        {"left alone for a span", span, false, first},
    };
    for (const Look& look : cases) {
        X11RestackBudget budget;
        Clock::time_point now;
        for (int i = 0; i <= X11RestackBudget::kRounds; ++i)
            budget.take(now, {kRival});
        now += first;
        budget.lookAgain();
        ASSERT_TRUE(budget.take(now, {})) << look.name;
        now += look.next;
        EXPECT_EQ(!budget.take(now, {kRival}), look.givesWay) << look.name;
        EXPECT_EQ(budget.hasGivenWay(), look.givesWay) << look.name;
        if (look.givesWay) {
            EXPECT_EQ(budget.lookAgainAfter(), look.lookAgainAfter) << look.name;
            continue;
        }
        // A new fight gets the whole budget, and the first wait, again.
        int allowed = 1;
        while (budget.take(now, {kRival}))
            ++allowed;
        EXPECT_EQ(allowed, X11RestackBudget::kRounds) << look.name;
        EXPECT_EQ(budget.lookAgainAfter(), look.lookAgainAfter) << look.name;
    }
}

} // namespace

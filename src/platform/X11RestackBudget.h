#pragma once

#include <QtGlobal>

#include <chrono>
#include <deque>
#include <optional>
#include <vector>

// When a keeper of windows' places in the X stack gives way, and when it looks again. Another
// program that puts its own window back wherever the keeper's restacking left it (one that keeps a
// window at the bottom too) would otherwise restack with the keeper for as long as both run. The
// budget allows a bounded number of rounds of restacking within a span; the round past them is
// refused, and the windows whose changes called for the span's rounds are left alone, until a
// change of any other window (or a new window to keep, or the user acting on the desktop) shows
// that the stack moved for another reason, or until the keeper looks again on its own: after a
// while, one round, and should the other program still undo it, twice as long before the next.
class X11RestackBudget {
public:
    using Clock = std::chrono::steady_clock;
    // Rounds allowed within the span: a keeper that answers each change of the stack once asks a
    // few rounds when windows come and go, and more only against a program that undoes them.
    static constexpr int kRounds = 6;
    static constexpr std::chrono::milliseconds kSpan{10'000};
    // How long the budget gives way before the keeper looks again, the first time, and at most.
    static constexpr std::chrono::milliseconds kFirstLookAgain{30'000};
    static constexpr std::chrono::milliseconds kLongestLookAgain{8 * 60'000};

    // Whether a round that answers the changes of `causes` (windows) may restack now. Refused, the
    // budget gives way to the causes of the span's rounds and to these.
    bool take(Clock::time_point now, const std::vector<quint32>& causes);
    // Whether the budget gave way and leaves the window's changes alone.
    bool ignores(quint32 window) const;
    bool hasGivenWay() const { return givenWay_; }
    // How long after giving way the keeper looks again (lookAgain()): longer each time the other
    // program undid the round it looked again with.
    std::chrono::milliseconds lookAgainAfter() const;
    // The keeper looks again after giving way: one round is allowed. Undone within the span, the
    // budget gives way again; left alone for a span, the fight is over and rounds are counted from
    // none again.
    void lookAgain();
    // The stack moved for another reason: rounds are counted from none again.
    void renew();

private:
    struct Round {
        Clock::time_point at;
        std::vector<quint32> causes;
    };

    std::deque<Round> rounds_;
    std::vector<quint32> givenWayTo_;
    bool givenWay_ = false;
    // Times the budget gave way since it was last renewed.
    int timesGivenWay_ = 0;
    // Looking again: one round is allowed, taken at `lookedAt_`.
    bool lookingAgain_ = false;
    std::optional<Clock::time_point> lookedAt_;
};

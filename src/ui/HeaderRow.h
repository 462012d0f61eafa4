#pragma once

#include "ui/AnimatedValue.h"

#include <QWidget>

class AppLogo;
class HeaderBackdrop;
class HomePageService;
class QGraphicsOpacityEffect;
class TopNavigationBar;

// The row along the top of the main window, laid over the pages: the logo at the left, with the
// control that opens the row's menu right of it while that is shown, the tab bar at the horizontal
// centre, the first of the trailing groups of controls right of the bar and the others at the far
// right. No control is ever cut or overlapped: in a narrow window the logo's name gives way first,
// then the padding at the sides, then the tab bar's place at the centre, then the room round the
// tab titles (the capsules tighten), then the logo's picture; then the trailing groups, the last
// first, are gathered into the row's menu (the menu control showing for them), the picture and
// the roomier capsules coming back where that leaves them room. So every control stays whole and
// in reach down to leastWidth(); in a window narrower still (a tiling compositor goes below what
// the window asks) the tab bar joins the menu too, the row keeping the logo's picture where it has
// room. It keeps itself as wide as its parent and at the top. While the
// Home section is selected and the home page still shows its loading screen the row is away: it
// fades out moving up past the top edge and comes back the same way. Under it lies its backdrop,
// which darkens the strip once content scrolls under the row. GUI thread; a child of the view it
// covers.
class HeaderRow : public QWidget {
    Q_OBJECT

public:
    // The padding at the sides, and the least it becomes in a narrow window.
    static constexpr int kSidePadding = 52;
    static constexpr int kNarrowSidePadding = 12;
    static constexpr int kSpacing = 8;
    // The row's top edge while shown.
    static constexpr int kTop = 3;
    // What a page leaves free at its top for the row lying over it (its tabs end some 50 down).
    static constexpr int kReservedHeight = 64;

    // The `trailing` groups, left to right, and the row itself become children; the parent must
    // exist.
    HeaderRow(HomePageService& homePage, const QList<QWidget*>& trailing, QWidget* parent);

    // The control that opens the row's menu (it becomes the row's child); without one nothing is
    // gathered. It shows while `wanted` (the menu holds more than what the row gathers) or while
    // the row gathers any group.
    void setMenuControl(QWidget* control);
    void setMenuWanted(bool wanted);
    // The trailing groups gathered into the menu, left to right: the row shows none of them.
    QList<QWidget*> gathered() const;
    // Whether the tab bar lies in the menu too, the row too narrow for it.
    bool tabsGathered() const { return tabsGathered_; }
    // The narrowest row that shows the tab bar with every other control whole: the logo away, the
    // capsules tight, each group gathered.
    int leastWidth() const;

    TopNavigationBar* navigationBar() const { return bar_; }
    AppLogo* logo() const { return logo_; }
    // Whether the row is meant to be on screen; the move may still be under way.
    bool isWanted() const { return wanted_; }
    // 0 away, 1 in place.
    qreal presentation() const { return presentation_.value(); }
    // The move itself, to be held at a point of its way.
    AnimatedValue& presentationMove() { return presentation_; }
    HeaderBackdrop* backdrop() const { return backdrop_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // How the row fits its width: how many groups it gathers, whether the logo shows, whether the
    // tab bar's capsules are tight, whether the tab bar shows at all.
    struct Way {
        int gathered;
        bool logo;
        bool tight;
        bool tabs = true;
    };

    void follow();
    void place();
    void arrange();
    Way wayToFit() const;
    // The most compact way that still shows the tab bar.
    Way leastWithTabs() const;
    // The least width the row takes in that way.
    int widthFor(const Way& way) const;
    // Whether the menu control shows while `gathered` groups lie in the menu.
    bool showsMenu(const Way& way) const;
    // The least room each side of the tab bar takes, the spacing beside the bar included.
    int leftLeast(const Way& way) const;
    int rightLeast(int gathered) const;

    HomePageService& homePage_;
    AppLogo* logo_;
    TopNavigationBar* bar_;
    QList<QWidget*> trailing_;
    QWidget* menuControl_ = nullptr;
    bool menuWanted_ = false;
    // How many trailing groups, counted from the last, lie in the menu.
    int gathered_ = 0;
    bool tabsGathered_ = false;
    QGraphicsOpacityEffect* fade_;
    HeaderBackdrop* backdrop_;
    AnimatedValue presentation_;
    bool wanted_ = true;
};

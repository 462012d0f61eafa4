/*
 * Checks, as a user would meet them, that the root view's header controls are reachable and work.
 * The tab bar is first found either laid out at one of its two size hints, or gathered into the
 * "⋯" menu, where each tab's entry is triggered in turn. Every shown part of the row is then
 * checked to lie inside the window and not overlap the parts before it. Each kButtons row is then
 * pressed by a real click through the window, or by its menu entry, and the view is put back after
 * each press. The search overlay must finish going before the window menu is checked.
 */
#include "HeaderReach.h"

#include "support/Eventually.h"

#include "app/AppRootView.h"
#include "screens/search/SearchOverlayHost.h"
#include "ui/AppLogo.h"
#include "ui/HeaderRow.h"
#include "ui/NavButtonBar.h"
#include "ui/NavIconButton.h"
#include "ui/TopNavigationBar.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Maps the widget's top-left corner into root's coordinates and pairs it with the widget's size,
// so all rectangles compare in one space; for example, a widget at (10,4) inside a child placed at
// (100,0) gives a rectangle at (110,4). mapTo needs root to be one of the widget's ancestors.
QRect in(const AppRootView& root, const QWidget* widget) { return {widget->mapTo(&root, QPoint()), widget->size()}; }

// A button of the header, and what it does once pressed.
struct Button {
    // Matched against NavIconButton::symbol() to find the button in the row, whether it shows or
    // not.
    QString symbol;
    // The text of the menu action that stands for the button once the row has gathered it.
    QString entry;
    // Run on the root after the press; true when the press took effect.
    std::function<bool(const AppRootView&)> done;
};

// The search last: it covers the header while it shows.
const QList<Button> kButtons{
    {QStringLiteral("plus"), QStringLiteral("Upload"), [](const AppRootView& root) { return root.selectedTab() == AppTab::Upload; }},
    {QStringLiteral("gearshape.fill"), QStringLiteral("Settings"), [](const AppRootView& root) { return root.selectedTab() == AppTab::Settings; }},
    {QStringLiteral("magnifyingglass"), QStringLiteral("Search"), [](const AppRootView& root) { return root.isSearchPresented(); }},
};

// Returns the first NavIconButton anywhere under the header whose symbol matches, hidden ones
// included, so a gathered button is still found; returns null when none matches, which callers
// assert against.
NavIconButton* buttonOf(const HeaderRow& header, const QString& symbol)
{
    for (NavIconButton* button : header.findChildren<NavIconButton*>())
        if (button->symbol() == symbol)
            return button;
    return nullptr;
}

// Looks only at the menu's own actions, not those of its submenus, and skips actions that carry a
// submenu, so a submenu titled like a tab or button never counts as its entry; returns null when
// nothing matches.
QAction* entryOf(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->text() == title && !action->menu())
            return action;
    return nullptr;
}

} // namespace

void expectEveryHeaderControlInReach(AppRootView& root, const QMenu* windowMenu)
{
    HeaderRow* header = root.topBar();
    // An ASSERT failure returns from this void function at once, so no later step runs against a
    // hidden header.
    ASSERT_TRUE(header->isVisible() && header->presentation() == 1) << "the header is away";
    TopNavigationBar* tabs = header->navigationBar();
    // Looked up before either branch because gathered tabs, gathered buttons and the window menu
    // all depend on this button.
    NavIconButton* more = buttonOf(*header, QStringLiteral("ellipsis"));
    ASSERT_TRUE(more);
    // Collects each control that is on screen, for the bounds and overlap checks below.
    QList<const QWidget*> shown;
    // isVisibleTo(&root) judges visibility relative to the root view alone, so the answer does not
    // depend on the window itself being shown.
    if (tabs->isVisibleTo(&root)) {
        EXPECT_FALSE(header->tabsGathered());
        // Any width other than the full or compact hint means the layout squeezed the bar between
        // its neighbours.
        EXPECT_TRUE(tabs->size() == tabs->sizeHint() || tabs->size() == tabs->compactSizeHint())
            << "the tab bar is squeezed to " << tabs->width();
        shown.append(tabs);
    } else {
        // Narrower than the row's least width: each tab is an entry of the menu, and selects it.
        ASSERT_TRUE(header->tabsGathered()) << "the tab bar is away, yet not in the menu";
        ASSERT_TRUE(more->isVisibleTo(&root)) << "the tabs are gathered, yet the menu's button is away";
        // Walking the entries changes the selection, so the starting tab is kept and restored once
        // the loop ends.
        const AppTab selected = root.selectedTab();
        for (const AppTab tab : TopNavigationBar::kTabs) {
            SCOPED_TRACE(AppTabs::title(tab).toStdString());
            // Looked up again for each tab, so each check sees the menu as it stands after the
            // previous entry was triggered.
            QMenu* menu = root.headerMenu();
            ASSERT_TRUE(menu);
            QAction* entry = entryOf(*menu, AppTabs::title(tab));
            ASSERT_TRUE(entry) << "the tab is not an entry of the header's menu";
            // Before the entry is triggered, only the entry of the tab that is currently selected
            // may carry the check mark.
            EXPECT_EQ(entry->isChecked(), tab == root.selectedTab());
            entry->trigger();
            EXPECT_EQ(root.selectedTab(), tab) << "chosen, the entry did not select its tab";
        }
        root.setSelectedTab(selected);
    }

    // What the row shows lies whole in the window, nothing over anything else.
    if (header->logo()->isVisibleTo(&root))
        shown.append(header->logo());
    // findChildren searches the whole subtree, so nested button bars are included; bars hidden
    // relative to the root are left out.
    for (const NavButtonBar* bar : header->findChildren<NavButtonBar*>())
        if (bar->isVisibleTo(&root))
            shown.append(bar);
    // Each new rectangle is compared with every earlier one: with three controls, the second is
    // checked against the first and the third against both.
    QList<QRect> placed;
    for (const QWidget* control : std::as_const(shown)) {
        const QRect at = in(root, control);
        // QRect::contains is true only when the whole rectangle is inside, so a control starting
        // at x = -2, or ending past the root's width, fails here.
        EXPECT_TRUE(root.rect().contains(at)) << control->metaObject()->className() << " out of the window at " << at.x() << ".." << at.right();
        for (const QRect& other : std::as_const(placed))
            EXPECT_FALSE(other.intersects(at)) << control->metaObject()->className() << " over another control";
        placed.append(at);
    }

    // Each press may switch tabs or open the search, so the tab selected before this loop is
    // restored after every row.
    const AppTab before = root.selectedTab();
    for (const Button& row : kButtons) {
        SCOPED_TRACE(row.entry.toStdString());
        NavIconButton* button = buttonOf(*header, row.symbol);
        ASSERT_TRUE(button);
        if (button->isVisibleTo(&root)) {
            // A button narrower or wider than its size hint was squeezed by the row's layout.
            EXPECT_EQ(button->size(), button->sizeHint()) << "squeezed";
            ASSERT_TRUE(root.rect().contains(in(root, button))) << "out of the window";
            // Pressed where the user sees it, through the window: nothing else takes the click.
            QWidget* window = root.window();
            // The click goes to the window's QWindow at the button's centre, mapped into window
            // coordinates, so Qt's own hit testing picks the receiver; if another widget covers
            // that spot, it takes the click and done() then fails.
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window, button->rect().center()));
        } else {
            // A hidden button counts as reachable only through the "⋯" menu, so that button must
            // show.
            ASSERT_TRUE(more->isVisibleTo(&root)) << "gathered, yet the menu's button is away";
            QMenu* menu = root.headerMenu();
            ASSERT_TRUE(menu) << "gathered into no menu";
            QAction* entry = entryOf(*menu, row.entry);
            ASSERT_TRUE(entry) << "not an entry of the header's menu";
            entry->trigger();
        }
        // Checked the same way whether the button was clicked or its entry triggered.
        EXPECT_TRUE(row.done(root)) << "pressed, it did nothing";
        // Closing the search only starts its overlay leaving, which is why the search button comes
        // last in kButtons and the wait below follows the loop.
        root.setSearchPresented(false);
        root.setSelectedTab(before);
    }
    // The search's overlay gone, so the header takes clicks again.
    auto* search = qobject_cast<SearchOverlayHost*>(root.searchOverlay());
    ASSERT_TRUE(search);
    // qWaitFor keeps processing events and polls until both the view and the fade's graphics
    // effect are gone, or until kHungMs runs out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search->view() && !search->graphicsEffect(); }, kHungMs)) << "the search stayed";

    // The window menu is optional; null skips this last check.
    if (windowMenu) {
        ASSERT_TRUE(more->isVisibleTo(&root)) << "the window's menu has no button";
        EXPECT_TRUE(root.rect().contains(in(root, more)));
        QMenu* menu = root.headerMenu();
        ASSERT_TRUE(menu);
        const QList<QAction*> entries = menu->actions();
        // Accepts the header menu being the window menu itself, or any of its actions opening the
        // window menu as a submenu.
        EXPECT_TRUE(menu == windowMenu || std::any_of(entries.begin(), entries.end(), [&](const QAction* entry) {
            return entry->menu() == windowMenu;
        })) << "the window's menu is out of reach";
    }
}

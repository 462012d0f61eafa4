#pragma once

class AppRootView;
class QMenu;

// Every control of the root view's header is whole and in reach, as a user finds it: the tab bar
// (below the row's least width, each tab as an entry of the menu "⋯" opens, which selects it)
// and each button the row shows lie whole in the window, apart from one another, at the size they
// ask, and a click at a button's middle does what the button does; each button the row gathers is
// an entry of the menu its "⋯" button (then shown) opens, named as the button, that does the same;
// and `windowMenu`, when given, opens from that button too, itself or as a submenu. Leaves the
// tab that was selected and the search closed.
void expectEveryHeaderControlInReach(AppRootView& root, const QMenu* windowMenu);

/*
 * Builds the tray menu's actions once and places them in two menus. One is a popup with the
 * picture, spacer and playback widget rows; the other is a plain context menu that shares the same
 * actions, so enabling, checking or retitling one shows in both. Both menus take the dark
 * appearance, keep adjacent separators and get a PopupClickReplay each. Before every popup
 * opening, fitPopupToScreen measures it in one column. When it is taller than the screen under the
 * pointer, the compact style goes in and then the thumbnail row shrinks by whatever still
 * overflows.
 */
#include "menubar/StatusMenu.h"

#include "foundation/ApplicationId.h"
#include "menubar/CompactMenuStyle.h"
#include "menubar/MenuSpacerView.h"
#include "menubar/MenuSymbols.h"
#include "menubar/PlaylistControlsRowView.h"
#include "menubar/PopupClickReplay.h"
#include "menubar/StatusPopupMenu.h"
#include "menubar/ThumbnailMenuItemView.h"
#include "ui/DarkAppearance.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidgetAction>

#include <algorithm>

StatusMenu::StatusMenu(QObject* parent)
    : QObject(parent), compactStyle_(new CompactMenuStyle(this)), popupMenu_(new StatusPopupMenu()), contextMenu_(new QMenu())
{
    applyAppearance(popupMenu_);
    applyAppearance(contextMenu_);
    // The popup, which the window offers too, fits the smallest display in one column.
    connect(popupMenu_, &QMenu::aboutToShow, this, &StatusMenu::fitPopupToScreen);
    popupMenu_->setMinimumWidth(kMinimumWidth);
    // The menu keeps its two separators in a row as they are.
    popupMenu_->setSeparatorsCollapsible(false);
    contextMenu_->setSeparatorsCollapsible(false);
    // Every row and item must exist before the fill methods place them; menu order comes from
    // those methods, not from creation order.
    createPictureRows();
    versionItem_ = createItem(versionTitle(), QStringLiteral("info.circle"), false);
    createPlaylistControlsRow();
    openItem_ = createItem(tr("Open %1").arg(ApplicationId::displayName()), QStringLiteral("app.badge"), true);
    recentsSubmenu_ = createSubmenu(tr("Recents"), QStringLiteral("clock"));
    playlistsSubmenu_ = createSubmenu(tr("Playlists"), QStringLiteral("list.bullet"));
    cpuUsageItem_ = createItem(tr("CPU: --"), QStringLiteral("cpu"), false);
    ramUsageItem_ = createItem(tr("RAM: --"), QStringLiteral("memorychip"), false);
    cacheUsageItem_ = createItem(tr("Cache: --"), QStringLiteral("externaldrive"), false);
    clearCacheItem_ = createItem(tr("Clear Cache"), QStringLiteral("trash"), true);
    clearRamItem_ = createItem(tr("Clear RAM"), QStringLiteral("memorychip"), true);
    startOnLoginItem_ = createItem(tr("Start on login"), QStringLiteral("power"), true);
    // Checkable, so toggled fires and the icon swap below follows every change, including one made
    // by code.
    startOnLoginItem_->setCheckable(true);
    // A checked item with a picture only gets a faint frame around it: when on, the picture
    // itself becomes a check mark.
    connect(startOnLoginItem_, &QAction::toggled, this, [this](bool on) {
        startOnLoginItem_->setIcon(MenuSymbols::menuIcon(on ? QStringLiteral("checkmark") : QStringLiteral("power")));
    });
    quitItem_ = createItem(tr("Quit"), QStringLiteral("xmark.circle"), true);
    // The action is shared, so the shortcut belongs to the Quit item of both menus.
    quitItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    fillPopupMenu();
    fillContextMenu();
    // Each menu gets its own PopupClickReplay; the pointers are not kept here.
    new PopupClickReplay(popupMenu_);
    new PopupClickReplay(contextMenu_);
}

StatusMenu::~StatusMenu()
{
    // The submenus are children of the popup menu and go with it.
    delete contextMenu_;
    delete popupMenu_;
}

QString StatusMenu::versionTitle()
{
    const QString version = QCoreApplication::applicationVersion();
    return tr("Version %1").arg(version.isEmpty() ? tr("Unknown") : version);
}

QMenu* StatusMenu::popupMenu() const { return popupMenu_; }
ThumbnailMenuItemView* StatusMenu::thumbnailView() const { return thumbnailView_; }
PlaylistControlsRowView* StatusMenu::playlistControlsView() const { return playlistControlsView_; }

void StatusMenu::applyAppearance(QMenu* menu)
{
    // Menus are windows of their own: each takes the application's dark appearance itself.
    DarkAppearance::apply(menu);
    // Dimmed items are drawn flat: an etched light copy reads as a smudge on a dark menu.
    QPalette palette = menu->palette();
    palette.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    menu->setPalette(palette);
}

QAction* StatusMenu::createItem(const QString& title, const QString& symbol, bool enabled)
{
    auto* item = new QAction(title, this);
    item->setIcon(MenuSymbols::menuIcon(symbol));
    // Overrides any application setting that hides icons in menus.
    item->setIconVisibleInMenu(true);
    // Readouts and the version are information, never commands.
    item->setEnabled(enabled);
    return item;
}

QMenu* StatusMenu::createSubmenu(const QString& title, const QString& symbol)
{
    // Parented to the popup menu, so it is deleted with the popup even though the context menu
    // shows it too.
    auto* submenu = new QMenu(title, popupMenu_);
    applyAppearance(submenu);
    submenu->setIcon(MenuSymbols::menuIcon(symbol));
    return submenu;
}

void StatusMenu::createPictureRows()
{
    thumbnailView_ = new ThumbnailMenuItemView();
    thumbnailItem_ = new QWidgetAction(this);
    // The action takes the view as its own; thumbnailView_ is a QPointer so it reads null once the
    // view is gone.
    thumbnailItem_->setDefaultWidget(thumbnailView_);
    // Disabled, so the picture row is never a command.
    thumbnailItem_->setEnabled(false);
    // Shown while a wallpaper runs.
    thumbnailItem_->setVisible(false);

    spacerItem_ = new QWidgetAction(this);
    spacerItem_->setDefaultWidget(new MenuSpacerView());
    spacerItem_->setEnabled(false);
}

void StatusMenu::createPlaylistControlsRow()
{
    playlistControlsView_ = new PlaylistControlsRowView();
    playlistControlsItem_ = new QWidgetAction(this);
    playlistControlsItem_->setDefaultWidget(playlistControlsView_);
}

void StatusMenu::fillPopupMenu()
{
    QMenu* menu = popupMenu_;
    // The thumbnail and spacer rows are the popup's alone; the context menu starts at the version.
    menu->addAction(thumbnailItem_);
    menu->addAction(spacerItem_);
    menu->addAction(versionItem_);
    menu->addSeparator();
    menu->addAction(playlistControlsItem_);
    menu->addSeparator();
    menu->addAction(openItem_);
    menu->addSeparator();
    menu->addMenu(recentsSubmenu_);
    menu->addMenu(playlistsSubmenu_);
    menu->addSeparator();
    menu->addActions({cpuUsageItem_, ramUsageItem_, cacheUsageItem_});
    menu->addSeparator();
    menu->addSeparator();
    menu->addActions({clearCacheItem_, clearRamItem_, startOnLoginItem_});
    menu->addSeparator();
    menu->addAction(quitItem_);
}

void StatusMenu::fitPopupToScreen()
{
    // The menu opens where it was asked for, at the pointer as a rule.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    const int room = (screen ? screen : popupMenu_->screen())->availableGeometry().height();
    const int pictureHeight = ThumbnailMenuItemView::kSize.height();
    // The full height comes back at every opening, so a row shrunk for a short screen does not
    // stay short on a taller one.
    thumbnailView_->setFixedHeight(pictureHeight);
    // Setting a style, even the same one, makes QMenu measure its rows anew; none is the
    // application's.
    popupMenu_->setStyle(nullptr);
    // oneColumnHeight sums every placed row plus the frame above and below, so it gives one
    // column's height even when QMenu has split the menu into columns.
    if (popupMenu_->oneColumnHeight() <= room)
        return;
    popupMenu_->setStyle(compactStyle_);
    // Measured after the compact rows are in: a 900-pixel room and a compact height of 960 leave
    // 60 to take off the picture.
    const int over = popupMenu_->oneColumnHeight() - room;
    if (over <= 0)
        return;
    // Clamped at zero: a 200-high picture with 60 over becomes 140, with 250 over it becomes 0.
    thumbnailView_->setFixedHeight(std::max(0, pictureHeight - over));
    // Set again so QMenu measures its rows anew with the shorter picture row.
    popupMenu_->setStyle(compactStyle_);
}

void StatusMenu::fillContextMenu()
{
    QMenu* menu = contextMenu_;
    // The same shared actions, without the widget rows and the spacer.
    menu->addAction(versionItem_);
    menu->addSeparator();
    menu->addAction(openItem_);
    menu->addSeparator();
    menu->addMenu(recentsSubmenu_);
    menu->addMenu(playlistsSubmenu_);
    menu->addSeparator();
    menu->addActions({cpuUsageItem_, ramUsageItem_, cacheUsageItem_});
    menu->addSeparator();
    menu->addActions({clearCacheItem_, clearRamItem_, startOnLoginItem_});
    menu->addSeparator();
    menu->addAction(quitItem_);
}

void StatusMenu::clearSubmenu(QMenu* submenu)
{
    // The list is copied first, since removeAction changes the submenu's actions during the loop.
    const QList<QAction*> items = submenu->actions();
    for (QAction* item : items) {
        submenu->removeAction(item);
        // Removal is immediate, so the submenu is empty at once even while deletion waits.
        item->deleteLater();
    }
}

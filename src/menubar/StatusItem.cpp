/*
 * Keeps the application's tray item and its icon colour in step with what sits behind it, and
 * opens the popup menu from it. On X11 an application-wide event filter catches the docked tray
 * window's show, move, resize and expose events. It folds them into one queued look at the panel,
 * which averages the corner pixels of the item's slot and picks a light or dark picture. Elsewhere
 * the desktop's colour-scheme preference picks the picture. A look due while a modal dialog or
 * popup is open waits until that window hides or is destroyed, and the icon is rebuilt only when
 * the chosen colour changes.
 */
#include "menubar/StatusItem.h"

#include "foundation/ApplicationId.h"
#include "foundation/Log.h"
#include "menubar/MenuSymbols.h"
#include "menubar/NamedIconEngine.h"
#include "platform/ApplicationBundle.h"
#include "platform/SystemTrayPresence.h"
#include "ui/Symbols.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

namespace {
const QColor kLightPicture(0xE8, 0xE8, 0xE8);
const QColor kDarkPicture(0x1E, 0x1E, 0x1E);

// Drawn at its size, not scaled from another: a small panel's picture stays sharp.
QImage loadPicture(const QString& path, const QColor& color, int size)
{
    // SVG files are drawn by Symbols::tinted in the asked colour; raster files are only scaled, so
    // the colour reaches SVG candidates alone.
    if (path.endsWith(QLatin1String(".svg")))
        return Symbols::tinted(path, color, size, 1.0);
    QImageReader reader(path);
    // The reader decodes straight to size by size, whatever the file's aspect ratio; a failed read
    // gives a null image, which picture() skips.
    reader.setScaledSize(QSize(size, size));
    return reader.read();
}
} // namespace

// The icon starts light and pictureColor_ matches it, so a first showPictureIn with the light
// colour changes nothing.
StatusItem::StatusItem(QMenu* popupMenu, QMenu* contextMenu, QObject* parent)
    : QObject(parent), popupMenu_(popupMenu), trayIcon_(new QSystemTrayIcon(picture(kLightPicture), this)),
      trayPresence_(new SystemTrayPresence(this)), pictureColor_(kLightPicture)
{
    trayIcon_->setToolTip(ApplicationId::displayName());
    trayIcon_->setContextMenu(contextMenu);
    // Trigger is a single click; it and a double click open the full popup, while the context menu
    // set above serves the other click.
    connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            openPopupMenu();
    });
    // Only a missing tray is logged at start; later changes are logged from the presence signal
    // below.
    if (!isTrayAvailable())
        logTrayAvailability();
    connect(trayPresence_, &SystemTrayPresence::availableChanged, this, [this](bool available) {
        logTrayAvailability();
        Q_EMIT trayAvailabilityChanged(available);
    });
    // Most panels are dark; the picture turns dark once the tray shows a light one. Only an X11
    // tray embeds the item where its panel can be seen; elsewhere the desktop's preferred scheme
    // stands for the panel's colour. The item's window is Qt's own, made when it docks: its
    // changes are heard through the application, from before the first showing.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Qt makes the docked window itself when the item docks, so only a filter on the whole
        // application sees it; a first look is asked for at once as well.
        qApp->installEventFilter(this);
        askForPanelLook();
    } else {
        auto* scheme = new DesktopColorScheme(this);
        // The scheme is a child of this item, so the pointer the lambda holds lives as long as the
        // connection.
        connect(scheme, &DesktopColorScheme::preferenceChanged, this, [this, scheme] { followColorScheme(*scheme); });
    }
    trayIcon_->show();
}

bool StatusItem::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        // The docked window is recognised by class name, since its type is Qt's internal one; each
        // show, move or resize refreshes trayWindow_, which is made again when a tray restarts.
        if (watched->isWidgetType() && watched->inherits("QSystemTrayIconSys")) {
            trayWindow_ = static_cast<QWidget*>(watched);
            askForPanelLook();
        }
        break;
    case QEvent::Expose:
        // The tray drew the panel behind the item again, perhaps in another colour.
        if (trayWindow_ && watched == trayWindow_->windowHandle())
            askForPanelLook();
        break;
    case QEvent::Hide:
        // Only the window that made a look wait releases it; hides of other windows pass through.
        if (lookWaitsFor_ && watched == lookWaitsFor_) {
            lookWaitsFor_ = nullptr;
            askForPanelLook();
        }
        break;
    default:
        break;
    }
    // Returning false lets every event reach its object: the filter only watches.
    return false;
}

void StatusItem::askForPanelLook()
{
    // Any number of requests before the queued call runs become one look; followPanel clears the
    // flag first, so later changes ask again.
    if (panelLookAsked_)
        return;
    panelLookAsked_ = true;
    QMetaObject::invokeMethod(this, &StatusItem::followPanel, Qt::QueuedConnection);
}

QColor StatusItem::pictureColorOn(const QColor& panel)
{
    // lightnessF runs from 0 to 1: a panel of 0.7 gets the dark picture, one of exactly 0.5 the
    // light one.
    return panel.lightnessF() > 0.5 ? kDarkPicture : kLightPicture;
}

std::optional<QColor> StatusItem::panelColor() const
{
    const QRect item = trayIcon_->geometry();
    // An empty geometry means the tray has not said where the item is; screenAt gives null when
    // the centre lies on no screen.
    QScreen* screen = item.isEmpty() ? nullptr : QGuiApplication::screenAt(item.center());
    if (!screen)
        return std::nullopt;
    // The picture is smaller than the tray's slot: the slot's corners show the panel.
    const QRect local = item.translated(-screen->geometry().topLeft());
    // Window 0 grabs the screen itself, in coordinates from the screen's top-left, hence the
    // translation above.
    const QImage shown = screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()).toImage();
    // A grab under 2 by 2 has no separate corners to average, so no colour is reported.
    if (shown.width() < 2 || shown.height() < 2)
        return std::nullopt;
    const QList<QPoint> corners{{0, 0}, {shown.width() - 1, 0}, {0, shown.height() - 1}, {shown.width() - 1, shown.height() - 1}};
    double red = 0, green = 0, blue = 0;
    for (const QPoint& corner : corners) {
        const QColor color = shown.pixelColor(corner);
        red += color.redF();
        green += color.greenF();
        blue += color.blueF();
    }
    const double count = double(corners.size());
    // Each channel is averaged over the four corners: two black and two white corners give a grey
    // of lightness 0.5, which pictureColorOn treats as dark and answers with the light picture.
    return QColor::fromRgbF(float(red / count), float(green / count), float(blue / count));
}

QColor StatusItem::pictureColorFor(DesktopColorScheme::Preference preference)
{
    // Any preference other than light gives the light picture.
    return preference == DesktopColorScheme::Preference::light ? kDarkPicture : kLightPicture;
}

void StatusItem::followPanel()
{
    panelLookAsked_ = false;
    // A modal dialog wins over a popup when both are open.
    if (QWidget* open = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activePopupWidget()) {
        // A window deleted while shown may go without a hide.
        connect(open, &QObject::destroyed, this, &StatusItem::askForPanelLook, Qt::UniqueConnection);
        // The look is put off, not dropped: this window's Hide, seen by the filter, or its
        // destruction asks again; UniqueConnection keeps repeated waits on one window from
        // connecting twice.
        lookWaitsFor_ = open;
        return;
    }
    // No colour (item not placed, on no screen or too small) keeps the current picture.
    if (const std::optional<QColor> panel = panelColor())
        showPictureIn(pictureColorOn(*panel));
}

void StatusItem::followColorScheme(const DesktopColorScheme& scheme)
{
    // A preference withdrawn leaves the picture as it is.
    if (const std::optional<DesktopColorScheme::Preference> preference = scheme.preference())
        showPictureIn(pictureColorFor(*preference));
}

void StatusItem::showPictureIn(const QColor& color)
{
    // Equal colours skip rebuilding the icon, which reads the logo files at every size.
    if (color == pictureColor_)
        return;
    pictureColor_ = color;
    trayIcon_->setIcon(picture(color));
}

StatusItem::~StatusItem() = default;

bool StatusItem::isTrayAvailable() const { return trayPresence_->isAvailable(); }

void StatusItem::logTrayAvailability() const
{
    logLine(QStringLiteral("ℹ️"), QStringLiteral("MenuBarManager"), isTrayAvailable()
        ? QStringLiteral("System tray available - the menu opens from the tray icon")
        : QStringLiteral("No system tray available - the menu opens from the main window: its menu button or a right click; Ctrl+Q quits"));
}

QStringList StatusItem::pictureCandidates()
{
    // Both disk logos lie under the running bundle's data folder; the list's order is the order of
    // preference.
    const QString shared = ApplicationBundle::running().dataFolder() + u'/';
    return {QStringLiteral(":/menubar/logo-menu.svg"), shared + QStringLiteral("logo-min.png"),
        shared + QStringLiteral("Resources/logo-min.png")};
}

QString StatusItem::themeIconName() { return QIcon::hasThemeIcon(ApplicationId::id()) ? ApplicationId::id() : QString(); }

QIcon StatusItem::picture(const QColor& color)
{
    QIcon pictures;
    for (const QString& candidate : pictureCandidates()) {
        // The first candidate that yields any size ends the search, so files are never mixed.
        if (!QFileInfo::exists(candidate))
            continue;
        for (const int size : kPictureSizes) {
            const QImage image = loadPicture(candidate, color, size);
            if (!image.isNull())
                pictures.addPixmap(QPixmap::fromImage(image));
        }
        if (!pictures.isNull())
            break;
    }
    if (pictures.isNull()) {
        logLine(QStringLiteral("Warning: logo-min.png not found, using fallback icon"));
        for (const int size : kPictureSizes)
            pictures.addPixmap(QPixmap::fromImage(MenuSymbols::image(QStringLiteral("play.circle.fill"), color, size, 1.0)));
    }
    return QIcon(new NamedIconEngine(themeIconName(), pictures));
}

void StatusItem::openPopupMenu()
{
    if (!popupMenu_)
        return;
    const QRect item = trayIcon_->geometry();
    // With no position from the tray the menu opens at the pointer.
    if (item.isEmpty()) {
        popupMenu_->popup(QCursor::pos());
        return;
    }
    // Below the item on a top panel, above it on a bottom one.
    const QScreen* screen = QGuiApplication::screenAt(item.center());
    // The item's centre is compared with the screen's vertical middle: on a 1080-high screen at y
    // 0, a centre at 1066 means a bottom panel, one at 14 a top panel; with no screen found the
    // menu goes below.
    const bool bottomPanel = screen && item.center().y() > screen->geometry().center().y();
    const QSize menu = popupMenu_->sizeHint();
    // On a bottom panel the menu's bottom edge meets the item's top: a 400-high menu over an item
    // whose top is 1052 opens at y 652.
    popupMenu_->popup(bottomPanel ? QPoint(item.left(), item.top() - menu.height()) : item.bottomLeft());
}

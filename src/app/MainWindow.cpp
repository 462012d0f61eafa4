#include "app/MainWindow.h"

#include "app/AppRootView.h"
#include "app/MainWindowSize.h"
#include "platform/Screens.h"
#include "ui/DarkAppearance.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {
// On Wayland the compositor places the window and frames it unseen by the program: a window
// of a fixed size is floated by a tiling compositor, which centres its content, not its frame,
// in the room the bars leave, so its title bar lay over a bar at the top (sway's stock session
// at 640 x 400). There the size is only asked for, and the compositor's (a tile's) is final.
bool compositorSizes() { return QGuiApplication::platformName() == QLatin1String("wayland"); }
} // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent, Qt::Window), rootContainer_(new QWidget(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    rootContainer_->setObjectName(QStringLiteral("rootContainer"));
    auto* layout = new QVBoxLayout(this);
    // On Wayland the window holds no least size: Qt keeps a Wayland window no smaller than that
    // whatever the compositor configures, so a tile narrower than it (sway's third of a 640-wide
    // output) showed the window cut at the tile's edge. It takes the tile's size and lays itself
    // out there instead: the header gathers what it cannot show into its menu.
    if (compositorSizes())
        layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(rootContainer_);
    auto* rootLayout = new QVBoxLayout(rootContainer_);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    configure();
    connect(&Screens::shared(), &Screens::parametersChanged, this, &MainWindow::followScale);
}

void MainWindow::setVisible(bool visible)
{
    // A launch at login keeps the window hidden, often for the whole session: its pages, their
    // images and players are built when it first shows, not before.
    if (visible && !rootView_) {
        auto* root = new AppRootView(rootContainer_);
        root->setWindowMenu(windowMenu_);
        rootView_ = root;
        rootContainer_->layout()->addWidget(rootView_);
    }
    QWidget::setVisible(visible);
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A window manager frames a window once it is shown: the frame is known when the framed
    // window is exposed, which only its platform window hears, or when it moves.
    if (event->type() == QEvent::Show && windowHandle()) {
        windowHandle()->installEventFilter(this);
        // A scale that changed while the window was hidden is followed as it shows again.
        if (ratio_ == 0)
            ratio_ = devicePixelRatioF();
        else
            followScale();
    }
    if (event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize)
        fitFrame();
    return handled;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose)
        fitFrame();
    return QWidget::eventFilter(watched, event);
}

void MainWindow::fitFrame()
{
    if (compositorSizes())
        return;
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame == frame_ || !isVisible())
        return;
    frame_ = frame;
    applySize();
}

void MainWindow::followScale()
{
    if (compositorSizes() || !isVisible() || !windowHandle() || devicePixelRatioF() == ratio_)
        return;
    ratio_ = devicePixelRatioF();
    // Qt on X11 takes a new scale at run time (Xft/DPI from the settings daemon) without telling
    // the widget or changing the window's size in pixels: the window kept its size in logical
    // pixels, drawn at the new ratio twice too large (or half) and cut at its edge. Its size is
    // asked again in the new ratio's pixels, and so are the least and most sizes the window
    // manager holds, which Qt passes on only when they change in logical pixels. The window is
    // painted whole: Qt makes its picture anew for the new ratio, left blank where nothing else
    // asks for a repaint.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    applySize();
    windowHandle()->resize(size());
    update();
}

void MainWindow::applySize()
{
    setFixedSize(MainWindowSize::current(frame_));
    const std::optional<ScreenInfo> screen = Screens::shared().mainScreen();
    if (!screen)
        return;
    const QRect area = screen->visibleGeometry;
    const QRect placed = frameGeometry();
    if (area.contains(placed))
        return;
    // A top-level window's position is its frame's.
    move(area.left() + std::max(0, (area.width() - placed.width()) / 2), area.top() + std::max(0, (area.height() - placed.height()) / 2));
}

void MainWindow::setWindowMenu(QMenu* menu)
{
    windowMenu_ = menu;
    if (auto* root = qobject_cast<AppRootView*>(rootView_))
        root->setWindowMenu(menu);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    if (!windowMenu_) {
        event->ignore();
        return;
    }
    AppRootView::popUp(windowMenu_, this, event->globalPos());
}

void MainWindow::configure()
{
    DarkAppearance::apply(this);
    DarkAppearance::apply(rootContainer_);
    // A fixed size is what keeps the user from resizing the window, where the program may decide.
    if (compositorSizes())
        resize(MainWindowSize::current(frame_));
    else
        setFixedSize(MainWindowSize::current(frame_));
    setWindowTitle(QString());
}

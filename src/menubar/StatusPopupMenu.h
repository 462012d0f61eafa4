#pragma once

#include <QMenu>

// The tray's popup menu: its drawn rows (the picture, the strip below it, the playback row) span
// the menu from margin to margin, whatever its width. QMenu gives such a row the width its items
// ask for, placed at the left margin; a menu window wider than that (kept at its size in device
// pixels on a display of another scale, or sized so by the platform) left the picture short of
// the right edge. GUI thread; owned by StatusMenu.
class StatusPopupMenu : public QMenu {
    Q_OBJECT

public:
    explicit StatusPopupMenu(QWidget* parent = nullptr);

    // Where the drawn rows lie across the menu: from its left margin to its right one, the
    // menu's frame and side margins the same on both sides.
    QRect rowSpan() const;
    // The menu's height with all its rows in one column, however QMenu sets them on its screen
    // now: the rows' heights and the frame and margins above the first and below the last.
    int oneColumnHeight() const;

protected:
    // Each runs after QMenu has placed its rows.
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void actionEvent(QActionEvent* event) override;

private:
    void stretchRows();
};

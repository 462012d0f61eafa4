#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class SheetScrollIndicator;

// Sheets of the main window: a dimmed layer over the whole window with the sheet centred on it at
// its own size, or, where centred it would cover the strip the window keeps clear at its top (its
// header), centred in the room under that strip. While a sheet is up nothing beneath it takes a
// click or the keyboard focus, and Escape dismisses it. A sheet may present another on top;
// dismissing shows the one below again. A sheet whose size changes is centred again. A sheet
// taller than its room keeps its height and scrolls within the room, never over the strip, under
// the wheel (and to the control that takes the focus) rather than being squeezed until its text is
// clipped; a bar along its right edge shows that it scrolls and how far. Tab and Shift+Tab go
// round the sheet's controls, never to the page beneath, each brought into view as it takes the
// focus; Page Up, Page Down and the arrow keys the focused control leaves scroll the sheet (or,
// in one that fits, the list inside it). Only a sheet that states
// a least height below its own (one whose body scrolls) is made shorter, down to that height, and
// a sheet narrower than its own width down to its least width. Dismissed sheets are
// destroyed. GUI thread only; a child of the window it covers.
class SheetHost : public QWidget {
    Q_OBJECT
public:
    explicit SheetHost(QWidget* window);
    ~SheetHost() override;

    // Takes ownership.
    void present(QWidget* sheet);
    // Dismisses the sheet on top; nothing without one.
    void dismiss();
    QWidget* sheet() const;
    int depth() const { return int(sheets_.size()); }
    // Whether a sheet is up over `window`: Escape is the sheet's then, not the page's beneath.
    static bool isSheetOpenIn(const QWidget* window);
    // Shown while the sheet on top is taller than its room.
    SheetScrollIndicator* scrollIndicator() const { return indicator_; }
    // The strip at the top of the window, this many pixels tall, that a sheet never covers.
    void setKeptClear(int top);

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutSheet();
    void keepFocusInside(QWidget* now);
    void showTop();
    void scrollBy(int pixels);

    QList<QPointer<QWidget>> sheets_;
    // How far a sheet taller than its room is scrolled up, in pixels.
    int scrolled_ = 0;
    int keptClear_ = 0;
    // Where the sheet's room begins: the window's top, or under the strip kept clear.
    int roomTop_ = 0;
    // How much taller than its room the sheet on top is.
    int overflow_ = 0;
    SheetScrollIndicator* indicator_;
};

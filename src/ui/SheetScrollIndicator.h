#pragma once

#include <QWidget>

// The thin bar along the right edge of a sheet taller than the window: its thumb says how much of
// the sheet shows and where, so a sheet whose end lies below the window shows that it scrolls.
// Only drawn; the pointer goes through it to the sheet. Its owner places it and hides it while
// the sheet fits.
class SheetScrollIndicator : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 6;

    explicit SheetScrollIndicator(QWidget* parent = nullptr);

    // `shown` of `total` pixels show, from `offset` on.
    void setRange(int shown, int total, int offset);
    // The thumb, in the indicator's coordinates.
    QRectF thumb() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int shown_ = 0;
    int total_ = 0;
    int offset_ = 0;
};

#pragma once

#include <QWidget>

class CoveredWallpaperNotice;
class LabelButton;
class TextLabel;

// A page's line about a live wallpaper the desktop hides: the notice's words (why it cannot be
// seen, what to change) and a button that dismisses them, on a dark card that reads over a video. Hidden while the notice says nothing;
// every page that shows it follows the one notice, so a dismissal holds on all of them.
class CoveredWallpaperLine : public QWidget {
    Q_OBJECT

public:
    explicit CoveredWallpaperLine(CoveredWallpaperNotice& notice, QWidget* parent = nullptr);

    TextLabel* textLabel() const { return text_; }
    LabelButton* dismissButton() const { return dismiss_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    CoveredWallpaperNotice& notice_;
    TextLabel* text_;
    LabelButton* dismiss_;
};

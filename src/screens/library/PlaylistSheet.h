#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The frame of the playlist sheets: its own size on the application's background, as narrow as
// the window in a narrow one (the title moves above the buttons, the body takes the width it
// gets), white text, a header with the headline title and its buttons, a divider, then the
// sheet's own body. Escape dismisses it (the sheet host's key); Return presses the confirming
// button while it is enabled and shown. A sheet closes by asking the sheet host it was presented
// on.
class PlaylistSheet : public QWidget {
    Q_OBJECT

public:
    PlaylistSheet(QSize size, QWidget* parent = nullptr);

    // The headline beside the header's buttons, and above them where it does not fit beside them
    // (a long playlist name, a narrow window): whole in one of the two, never cut.
    QLabel* titleLabel() const { return title_; }
    QLabel* titleAboveLabel() const { return titleAbove_; }
    void setTitle(const QString& title);
    // The sheet's own content goes here.
    QVBoxLayout* body() const { return body_; }
    // A button at the right end of the header.
    void addHeaderButton(QPushButton* button);
    void setDefaultButton(QPushButton* button);
    // The least height the sheet is made in a short window, its own height unless a sheet whose
    // body scrolls sets less; the title's row above the buttons, where it shows, comes on top.
    void setLeastHeight(int height);
    // Dismisses this sheet from its host (only when it is the top one).
    void dismiss();

    QSize sizeHint() const override { return size_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeTitle();
    void fitLeastHeight();

    const QSize size_;
    QString fullTitle_;
    QLabel* title_;
    QLabel* titleAbove_;
    QHBoxLayout* header_;
    QVBoxLayout* body_;
    QPushButton* default_ = nullptr;
    int leastHeight_ = 0;
};

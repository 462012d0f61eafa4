#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class HeaderRow;
class LabelButton;
class QScrollArea;
class LaunchLosses;
class TextLabel;

// The window's word on what earlier sessions lost (LaunchLosses): a banner laid under the header
// of its host, that stays until the user dismisses it. It takes its own room: the host lays the
// page beneath it pageOffset() further down, so that it covers none of the page's controls.
// Every store's losses are told in it together: the title counts every change lost, then each
// kind of change is counted once on a line of its own that wraps and is never cut; when and why
// follows the counts, then the names of each kind on one line each, each name isolated in its
// own direction, shortened to the width. The counts come first: the banner takes its share of
// the room (the page keeps kPageRoom, or half the room) and more where the counts need it, down
// to kLeastPageRoom left to the page. What it cannot show scrolls inside it, under the wheel
// anywhere over the banner, a bar showing that more lies below. Hidden while there is nothing to
// tell. GUI thread; the host's child.
class LossBanner : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 16;
    static constexpr int kPadding = 14;
    static constexpr int kWidest = 760;
    // What the banner leaves the page beneath in a short window, half the room at the least.
    static constexpr int kPageRoom = 120;
    // What the banner leaves the page beneath, under its gap, however many counts it shows: a row
    // of controls.
    static constexpr int kLeastPageRoom = 56;

    // Lies in `host` under `header` (a row the host holds, at its top).
    LossBanner(LaunchLosses& losses, QWidget* host, HeaderRow* header);

    // How far down the page the header lies over must move to lie under the banner, the header
    // in place: what the header leaves it at its top (HeaderRow::kReservedHeight) then ends
    // below the banner. None while the banner is hidden.
    int pageOffset() const;

    // What it shows, for tests: the title, when and why, each count, the names lines, and the
    // part of them the banner shows.
    TextLabel* title() const { return title_; }
    TextLabel* heading() const { return heading_; }
    const QList<TextLabel*>& counts() const { return counts_; }
    const QList<TextLabel*>& names() const { return names_; }
    LabelButton* dismissButton() const { return dismiss_; }
    QScrollArea* scrollArea() const { return scroll_; }

signals:
    // The banner came or went, or its height changed: the page moves by another pageOffset().
    void pageOffsetChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Takes the losses told now.
    void follow();
    // Lays the banner out in the room under the header.
    void place();
    // Lays the counts, the heading and the names in the scrolling body `inner` wide; answers the
    // body's height, and where its counts end in `countsEnd`.
    int layBody(int inner, int& countsEnd);

    LaunchLosses& losses_;
    QWidget* host_;
    QPointer<HeaderRow> header_;
    TextLabel* title_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    TextLabel* heading_ = nullptr;
    LabelButton* dismiss_ = nullptr;
    QList<TextLabel*> counts_;
    QList<TextLabel*> names_;
    // The changes told, logged once the banner first shows them on screen.
    qsizetype changes_ = 0;
    bool logged_ = false;
    int pageOffset_ = 0;
};

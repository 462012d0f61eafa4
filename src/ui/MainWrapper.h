#pragma once

#include <QMargins>
#include <QWidget>

// How a page is padded: by the paddings it passes, or, on the home-like pages whose content
// runs close to the window's edges, by a fixed 50 left and right and 10 above and below.
enum class MainWrapperStyle { Standard, Home };

// The container of a page's content column: pads the content as its style says. In a wrapper
// too narrow for the content's least width with those sides (a window tiled narrower than it
// asks), the sides give way, down to kNarrowPadding, before the content is squeezed. Holds no
// state of its own; the content keeps its own size rules (height for width included).
class MainWrapper : public QWidget {
    Q_OBJECT

public:
    // The least each side becomes, as the header's row keeps at the window's edges.
    static constexpr int kNarrowPadding = 12;

    // Takes `content` as its child. Negative paddings count as 0.
    MainWrapper(QWidget* content, qreal baseHorizontalPadding, qreal baseVerticalPadding, MainWrapperStyle style,
        QWidget* parent = nullptr);

    // The padding of a wrapper wide enough for it.
    static QMargins padding(MainWrapperStyle style, qreal baseHorizontalPadding, qreal baseVerticalPadding);

    QWidget* content() const { return content_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The side padding at `width`: the full one where the content's least width leaves room.
    int sideFor(int width) const;
    int contentLeastWidth() const;

    QWidget* content_;
    QMargins padding_;
};

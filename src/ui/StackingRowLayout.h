#pragma once

#include <QBoxLayout>

// A row of controls side by side while the width it gets holds each of them at its preferred
// width (a button's whole text), else one above the other: a row of buttons, or a label beside its field, in a window narrower
// than the row. Its least width is its widest item's, and its height follows the width it gets,
// so the widget it lies in can be made as narrow as that item and still show every control whole.
// Stretches and spacers stay where they were put (they fill no room when stacked).
class StackingRowLayout : public QBoxLayout {
    Q_OBJECT

public:
    explicit StackingRowLayout(int spacing, QWidget* parent = nullptr);

    // Whether the items stand side by side in `width` (the layout's margins included).
    bool isSideBySideIn(int width) const;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> shownItems() const;
};

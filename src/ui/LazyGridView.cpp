/*
 * Lays out one widget per key, in columns that share the width (vertical) or in one row of fixed
 * cells (horizontal), making widgets only for the lines that are seen plus a margin. Key changes,
 * the size setters, scrolling of any ancestor scroll area, resizes and moves all end in
 * updateCells. That pass finds the seen lines from the rectangle the ancestors let through, asks
 * the factory for missing cells, places each at cellRect and removes those it no longer keeps.
 * placeCells keeps each cell's index in step with the keys. Cells entering the seen rectangle are
 * told through AppearanceAware and announced by cellAppeared.
 */
#include "ui/LazyGridView.h"

#include "foundation/ListStep.h"
#include "ui/AppearanceAware.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

LazyGridView::LazyGridView(Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation)
{
    // A vertical grid takes the width it is given and asks height for width; a horizontal one is
    // fixed at its sizeHint, the whole row.
    QSizePolicy policy = orientation_ == Orientation::Vertical
        ? QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum)
        : QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(orientation_ == Orientation::Vertical);
    setSizePolicy(policy);
}

LazyGridView::~LazyGridView()
{
    // Cells still marked in view are told they leave it before the widgets go with the grid.
    for (auto it = cells_.begin(); it != cells_.end(); ++it)
        setInView(it.value(), false);
}

void LazyGridView::setCellFactory(CellFactory factory)
{
    factory_ = std::move(factory);
}

void LazyGridView::setCellUpdater(CellUpdater updater) { updater_ = std::move(updater); }

void LazyGridView::setKeys(const QList<QUuid>& keys)
{
    // This runs before keys_ is replaced, because placeCells compares the old list with the new
    // one.
    placeCells(keys);
    keys_ = keys;
    // The updater refreshes each kept cell with its new index; cells at -1 are left for
    // updateCells to remove.
    if (updater_) {
        for (auto it = cells_.cbegin(); it != cells_.cend(); ++it)
            if (it->widget && it->index >= 0)
                updater_(it->widget, it->index);
    }
    updateGeometry();
    updateCells();
}

void LazyGridView::placeCells(const QList<QUuid>& keys)
{
    // One key put in or taken out of a long list (a like, an unlike): the cells after it move by
    // one place, and the long list is not read again. A repeated key's cell stands at its last place.
    if (const std::optional<ListStep> step = ListStep::between(keys_, keys)) {
        // Example: keys [A,B,C] become [A,X,B,C], a step inserted at 1, so B's cell goes from 1 to
        // 2 and C's from 2 to 3. Taking out B instead sets B's cell to -1 and moves C's from 2 to
        // 1.
        const int at = int(step->index);
        const UuidKey changed = step->inserted ? keys.at(at) : keys_.at(at);
        for (Cell& cell : cells_) {
            if (step->inserted && cell.index >= at)
                ++cell.index;
            else if (!step->inserted && cell.index == at)
                cell.index = -1;
            else if (!step->inserted && cell.index > at)
                --cell.index;
        }
        // When the inserted key already had a cell, as a key put in twice does, that cell keeps
        // the later of its place and the new one.
        if (const auto cell = cells_.find(changed); step->inserted && cell != cells_.end())
            cell->index = std::max(cell->index, at);
        return;
    }
    // Any other change resets every index and looks each key up again; a repeated key ends at its
    // last index, since later matches overwrite earlier ones.
    for (Cell& cell : cells_)
        cell.index = -1;
    if (cells_.isEmpty())
        return;
    for (int index = 0; index < keys.size(); ++index)
        if (const auto cell = cells_.find(keys.at(index)); cell != cells_.end())
            cell->index = index;
}

void LazyGridView::setColumns(int columns)
{
    columns_ = std::max(1, columns);
    updateGeometry();
    updateCells();
}

void LazyGridView::setMinimumCellWidth(int width)
{
    minimumCellWidth_ = std::max(0, width);
    updateGeometry();
    updateCells();
}

void LazyGridView::setCellAspectRatio(double heightPerWidth)
{
    aspect_ = heightPerWidth > 0 ? heightPerWidth : 9.0 / 16.0;
    updateGeometry();
    updateCells();
}

void LazyGridView::setCellSize(QSize size)
{
    cellSize_ = size.expandedTo(QSize(1, 1));
    updateGeometry();
    updateCells();
}

void LazyGridView::setSpacing(int betweenColumns, int betweenRows)
{
    columnSpacing_ = std::max(0, betweenColumns);
    rowSpacing_ = std::max(0, betweenRows);
    updateGeometry();
    updateCells();
}

void LazyGridView::setMarginLines(int lines)
{
    // Only which cells exist changes, not the grid's size, so geometry is not updated.
    marginLines_ = std::max(0, lines);
    updateCells();
}

int LazyGridView::columnsFor(int width) const
{
    if (minimumCellWidth_ == 0)
        return columns_;
    // n columns have n-1 gaps, hence the spacing added to the width: width 620, minimum 200 and
    // spacing 10 give 630 / 210 = 3 columns, clamped to 1..columns_.
    return std::clamp((width + columnSpacing_) / (minimumCellWidth_ + columnSpacing_), 1, columns_);
}

int LazyGridView::perLine(int width) const
{
    return orientation_ == Orientation::Vertical ? columnsFor(width) : 1;
}

int LazyGridView::lineCount(int width) const
{
    // Rounded up: 7 keys in 3 columns take 3 lines; in a horizontal grid each key is a line.
    return int((keys_.size() + perLine(width) - 1) / perLine(width));
}

QSize LazyGridView::cellSizeFor(int width) const
{
    if (orientation_ == Orientation::Horizontal)
        return cellSize_;
    const int columns = columnsFor(width);
    // Width 1000, 3 columns and spacing 10 make each column 980 / 3 = 326.67 wide, truncated to
    // 326; the height is that width times the aspect, rounded.
    const double column = std::max(0.0, double(width - (columns - 1) * columnSpacing_) / columns);
    return QSize(int(column), int(std::lround(column * aspect_)));
}

QRect LazyGridView::cellRect(int index) const
{
    if (index < 0 || index >= keys_.size())
        return {};
    if (orientation_ == Orientation::Horizontal)
        return QRect(QPoint(index * (cellSize_.width() + columnSpacing_), 0), cellSize_);
    // Columns share the width exactly: each edge is rounded once, so no pixel is lost or doubled.
    const int columns = columnsFor(width());
    const double column = double(width() - (columns - 1) * columnSpacing_) / columns;
    const int col = index % columns;
    const int left = int(std::lround(col * (column + columnSpacing_)));
    const int right = int(std::lround(col * (column + columnSpacing_) + column));
    const int height = cellSizeFor(width()).height();
    return QRect(left, (index / columns) * (height + rowSpacing_), std::max(0, right - left), height);
}

QWidget* LazyGridView::cellForKey(const QUuid& key) const
{
    const auto it = cells_.constFind(key);
    return it == cells_.cend() ? nullptr : it->widget.data();
}

bool LazyGridView::hasHeightForWidth() const
{
    return orientation_ == Orientation::Vertical;
}

int LazyGridView::heightForWidth(int width) const
{
    const int lines = lineCount(width);
    // A horizontal grid is one row high once it has any key.
    if (orientation_ == Orientation::Horizontal)
        return lines > 0 ? cellSize_.height() : 0;
    return lines > 0 ? lines * cellSizeFor(width).height() + (lines - 1) * rowSpacing_ : 0;
}

QSize LazyGridView::sizeHint() const
{
    if (orientation_ == Orientation::Vertical) {
        const int width = this->width() > 0 ? this->width() : 600;
        return QSize(width, heightForWidth(width));
    }
    const int lines = lineCount(0);
    return QSize(lines > 0 ? lines * cellSize_.width() + (lines - 1) * columnSpacing_ : 0, heightForWidth(0));
}

QSize LazyGridView::minimumSizeHint() const
{
    return orientation_ == Orientation::Vertical ? QSize(0, heightForWidth(width())) : sizeHint();
}

QRect LazyGridView::visibleRect() const
{
    // Own rectangle clipped by every ancestor up to the window: what scroll areas let through.
    QRect seen = rect();
    QPoint offset;
    for (const QWidget* widget = this; !widget->isWindow() && widget->parentWidget(); widget = widget->parentWidget()) {
        offset += widget->pos();
        seen = seen.translated(widget->pos()) & widget->parentWidget()->rect();
    }
    // The offset summed on the way up brings the clipped rectangle back to the grid's own
    // coordinates; an empty result means nothing is seen.
    return seen.translated(-offset);
}

void LazyGridView::ensureIndexVisible(int index)
{
    const QRect target = cellRect(index);
    if (target.isEmpty())
        return;
    // Each enclosing QScrollArea whose content holds the grid scrolls so the cell's centre, with
    // half its size around it, comes into view.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(ancestor);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(this))
            continue;
        const QPoint centre = mapTo(area->widget(), target.center());
        area->ensureVisible(centre.x(), centre.y(), target.width() / 2 + 1, target.height() / 2 + 1);
    }
    updateCells();
}

void LazyGridView::watchScrollAreas()
{
    // The connections and filters of the areas watched before are removed first, so a new parent
    // leaves no duplicate or stale one; areas already destroyed are skipped.
    for (const QPointer<QAbstractScrollArea>& area : std::as_const(watched_)) {
        if (!area)
            continue;
        area->horizontalScrollBar()->disconnect(this);
        area->verticalScrollBar()->disconnect(this);
        area->viewport()->removeEventFilter(this);
    }
    watched_.clear();
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(ancestor);
        if (!area)
            continue;
        // Queued would let a frame paint with cells missing: the grid follows the scroll at once.
        connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &LazyGridView::updateCells);
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyGridView::updateCells);
        // Viewport resizes change what is seen without any scroll; eventFilter turns them into
        // updateCells.
        area->viewport()->installEventFilter(this);
        watched_.append(area);
    }
}

void LazyGridView::resizeEvent(QResizeEvent*)
{
    updateCells();
}

void LazyGridView::showEvent(QShowEvent*)
{
    watchScrollAreas();
    updateCells();
}

void LazyGridView::hideEvent(QHideEvent*)
{
    for (auto it = cells_.begin(); it != cells_.end(); ++it)
        setInView(it.value(), false);
}

bool LazyGridView::event(QEvent* event)
{
    // A new parent may bring other scroll areas, and a move within the viewport changes what is
    // seen.
    if (event->type() == QEvent::ParentChange)
        watchScrollAreas();
    else if (event->type() == QEvent::Move)
        updateCells();
    return QWidget::event(event);
}

bool LazyGridView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        updateCells();
    return QWidget::eventFilter(watched, event);
}

void LazyGridView::setInView(Cell& cell, bool inView)
{
    if (cell.inView == inView)
        return;
    cell.inView = inView;
    AppearanceAware::tell(cell.widget, inView);
}

void LazyGridView::removeCell(const QUuid& key)
{
    Cell cell = cells_.take(key);
    setInView(cell, false);
    if (cell.widget) {
        // Later: the cell may be the one whose click led here.
        cell.widget->hide();
        cell.widget->deleteLater();
    }
}

void LazyGridView::updateCells()
{
    // A factory or a cell that changes the keys meanwhile gets a fresh pass afterwards.
    if (updating_) {
        pending_ = true;
        return;
    }
    updating_ = true;
    pending_ = false;
    const QRect seen = isVisible() ? visibleRect() : QRect();

    // The lines that are seen, widened by the margin; none when the grid is off screen.
    int first = 0;
    int last = -1;
    if (!seen.isEmpty() && !keys_.isEmpty()) {
        const bool vertical = orientation_ == Orientation::Vertical;
        const int pitch = vertical ? cellSizeFor(width()).height() + rowSpacing_ : cellSize_.width() + columnSpacing_;
        const int start = vertical ? seen.top() : seen.left();
        const int end = vertical ? seen.bottom() : seen.right();
        const int firstLine = std::max(0, start / std::max(1, pitch) - marginLines_);
        const int lastLine = std::min(lineCount(width()) - 1, end / std::max(1, pitch) + marginLines_);
        first = firstLine * perLine(width());
        last = std::min(int(keys_.size()) - 1, (lastLine + 1) * perLine(width()) - 1);
    }

    // A hidden grid keeps the cells of its keys for when it comes back; a visible one keeps only
    // those near view.
    const QList<UuidKey> live = cells_.keys();
    for (const UuidKey& key : live) {
        const int index = cells_.value(key).index;
        // While hidden, first is 0 and last -1, so only cells whose key is gone are removed.
        if (index < 0 || (isVisible() && (index < first || index > last)))
            removeCell(key.id);
    }

    QList<int> appearing;
    for (int index = first; index <= last && index < keys_.size(); ++index) {
        const QUuid key = keys_[index];
        auto it = cells_.find(key);
        // A missing cell, or one whose widget is already gone, is made anew; when the factory
        // gives none, the index stays without a cell until a later pass.
        if (it == cells_.end() || !it->widget) {
            QWidget* widget = factory_ ? factory_(index) : nullptr;
            if (!widget)
                continue;
            widget->setParent(this);
            it = cells_.insert(key, Cell{widget, false, index});
        }
        it->index = index;
        const QRect place = cellRect(index);
        if (it->widget->geometry() != place)
            it->widget->setGeometry(place);
        if (!it->widget->isVisible())
            it->widget->show();
        // Only cells that meet the seen rectangle itself appear; those in the margin are made but
        // wait.
        if (!it->inView && place.intersects(seen))
            appearing.append(index);
    }
    // A cell scrolled into the margin is told it left view, though its widget stays.
    for (auto it = cells_.begin(); it != cells_.end(); ++it) {
        if (it->inView && !cellRect(it->index).intersects(seen))
            setInView(it.value(), false);
    }
    updating_ = false;
    // A pass asked for during this one runs now, before any cell is announced.
    if (pending_) {
        updateCells();
        return;
    }

    // Last, since a cell or a listener may change the keys: each step looks its cell up again.
    for (int index : std::as_const(appearing)) {
        if (index >= keys_.size())
            break;
        auto it = cells_.find(keys_[index]);
        if (it == cells_.end() || it->inView)
            continue;
        setInView(it.value(), true);
        Q_EMIT cellAppeared(index);
    }
}

/*
 * Google Test cases for LazyGridView, checking that it builds cells only for keys in view or one
 * line past it, keeps each cell tied to its key as the key list changes, and tells cells through
 * AppearanceAware when they enter and leave view. RecordingCell writes every appeared, disappeared
 * and destruction call into a shared journal, and each test reads the order of events by taking
 * that journal. The grid sits inside a QScrollArea, so moving its scroll bar decides which cells
 * exist. start() must run before cell() is used or the factory is asked for cells.
 */
#include "Screenshot.h"
#include "ui/AppearanceAware.h"
#include "ui/LazyGridView.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A cell that records what the grid tells it, numbered by the key it was made for.
class RecordingCell : public QWidget, public AppearanceAware {
public:
    // Holds a reference to the journal, so the list must outlive the cell.
    RecordingCell(int number, QStringList& journal) : number_(number), journal_(journal) {}
    // Tests see this only once deferred deletes are sent, because the grid releases cells with
    // deleteLater rather than at once.
    ~RecordingCell() override { journal_.append(QStringLiteral("gone %1").arg(number_)); }
    void appeared() override { journal_.append(QStringLiteral("appeared %1").arg(number_)); }
    void disappeared() override { journal_.append(QStringLiteral("disappeared %1").arg(number_)); }
    int number() const { return number_; }

    // When set, runs on a press inside the cell, so a test can change the grid's keys from inside
    // the cell's own event handler.
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromHsv((number_ * 37) % 360, 120, 200));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
    }
    void mousePressEvent(QMouseEvent*) override
    {
        if (onClick)
            onClick();
    }

private:
    int number_;
    QStringList& journal_;
};

// A 3-column grid in a 330×200 scroll area: 100×50 cells, 15 apart across and 10 down, so one
// row to the next is 60.
class LazyGridViewTest : public ::testing::Test {
protected:
    // Three cells of 100 plus two gaps of 15 fill the 330 width exactly, and the 0.5 ratio makes
    // each cell 50 tall. The keys are not given to the grid here, so a test can trim them before
    // start().
    LazyGridViewTest()
    {
        for (int i = 0; i < 100; ++i)
            keys.append(QUuid::createUuid());
        grid = new LazyGridView(LazyGridView::Orientation::Vertical);
        grid->setColumns(3);
        grid->setSpacing(15, 10);
        grid->setCellAspectRatio(0.5);
        // One line of cells is made past each edge of the view, which is why counts include a row
        // that has not appeared.
        grid->setMarginLines(1);
        grid->setCellFactory([this](int index) {
            ++made;
            // Numbers a cell by where its key stood in the list captured at start(), not by its
            // index, so a cell keeps its number when keys move. A key added later gets -1.
            return new RecordingCell(int(originalKeys.indexOf(grid->keys()[index])), journal);
        });
        area.setWidgetResizable(true);
        area.setFrameShape(QFrame::NoFrame);
        // With no bar, the viewport keeps the full 330 width for three columns.
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setWidget(grid);
        area.resize(330, 200);
    }

    void start()
    {
        // The snapshot comes first because the factory runs during setKeys and looks keys up in
        // originalKeys.
        originalKeys = keys;
        grid->setKeys(keys);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    }
    // Looks up by original number, so it still finds a key's cell after the list is reordered.
    RecordingCell* cell(int number) const { return static_cast<RecordingCell*>(grid->cellForKey(originalKeys[number])); }
    void scrollTo(int y) { area.verticalScrollBar()->setValue(y); }
    // Returns the events since the last take and empties the journal, so each check sees only what
    // its own step caused.
    QStringList take() { return std::exchange(journal, {}); }

    QList<QUuid> keys;
    QList<QUuid> originalKeys;
    // Declared before area, so it is destroyed after the scroll area and its cells, and their
    // destructors still have a list to write to.
    QStringList journal;
    int made = 0;
    QScrollArea area;
    LazyGridView* grid;
};

TEST_F(LazyGridViewTest, OnlyCellsNearTheViewportExistAndHearWhenTheyAreSeen)
{
    start();
    // Rows 0-3 are seen (200 / 60), row 4 is the margin.
    EXPECT_EQ(grid->liveCellCount(), 15);
    // Index 4 is row 1, column 1: x = 100 + 15 = 115, y = 60.
    EXPECT_EQ(grid->cellRect(4), QRect(115, 60, 100, 50));
    EXPECT_EQ(cell(4)->geometry(), grid->cellRect(4));
    const QStringList first = take();
    // Cell 11 is in row 3, whose top at 180 lies inside the 200-high view.
    EXPECT_EQ(first.count(QStringLiteral("appeared 11")), 1);
    EXPECT_FALSE(first.contains(QStringLiteral("appeared 12"))); // made in the margin, not seen

    QSignalSpy appeared(grid, &LazyGridView::cellAppeared);
    // The view spans 600 to 800, which covers rows 10 (at 600) to 13 (at 780), with one margin row
    // on each side.
    scrollTo(600); // rows 10-13 seen
    QStringList events = take();
    EXPECT_EQ(grid->liveCellCount(), 18); // rows 9-14
    EXPECT_TRUE(events.contains(QStringLiteral("disappeared 0")));
    EXPECT_TRUE(events.contains(QStringLiteral("appeared 30")));
    // Twelve cells are new to the view, rows 10 to 13, and the first of them is row 10's first
    // cell.
    EXPECT_EQ(appeared.size(), 12);
    EXPECT_EQ(appeared.first().first().toInt(), 30);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(take().contains(QStringLiteral("gone 0")));

    // At the end: the last row is seen, nothing past the keys is made.
    scrollTo(area.verticalScrollBar()->maximum());
    EXPECT_TRUE(take().contains(QStringLiteral("appeared 99")));
    // 100 keys take 34 rows, and the last row has no spacing under it.
    EXPECT_EQ(grid->height(), 34 * 60 - 10);
    saveScreenshot(area, QStringLiteral("lazy-grid-scrolled-to-end"));
}

TEST_F(LazyGridViewTest, TheLastCellsAppearingAskForMoreAndTheGridGrows)
{
    keys.resize(30);
    start();
    // Adds 30 keys when one of the last three indices appears, up to 90. After one append, the old
    // last row's other cells fall below the new size - 3, so one row triggers one append.
    QObject::connect(grid, &LazyGridView::cellAppeared, grid, [this](int index) {
        if (index < grid->keys().size() - 3 || grid->keys().size() >= 90)
            return;
        QList<QUuid> more = grid->keys();
        for (int i = 0; i < 30; ++i)
            more.append(QUuid::createUuid());
        grid->setKeys(more);
    });
    for (int page = 0; page < 5; ++page) {
        // Delivers posted events so that maximum() is read after the grid's growth has been taken
        // in. Five pages leave room beyond the two appends needed.
        QCoreApplication::sendPostedEvents();
        scrollTo(area.verticalScrollBar()->maximum());
    }
    EXPECT_EQ(grid->keys().size(), 90);
    // 90 keys in 30 rows gives 30 × 60 - 10.
    EXPECT_EQ(grid->height(), 30 * 60 - 10);
    EXPECT_NE(grid->cellForKey(grid->keys().last()), nullptr);
}

TEST_F(LazyGridViewTest, CellsStayWithTheirKeyWhenTheListChanges)
{
    start();
    RecordingCell* zero = cell(0);
    RecordingCell* one = cell(1);
    // Reset so that only cells made by the setKeys below are counted.
    made = 0;
    // The record behind a kept key may have changed: its cell hears its new index.
    QHash<QWidget*, int> updated;
    grid->setCellUpdater([&](QWidget* cell, int index) { updated.insert(cell, index); });

    // A new key in front, 0 and 1 swapped, 3 gone: the cells move with their keys.
    QList<QUuid> changed = keys;
    changed.swapItemsAt(0, 1);
    changed.removeOne(originalKeys[3]);
    changed.prepend(QUuid::createUuid());
    // The new order is new, 1, 0, 2, 4, 5 and on. Indices 0 to 14 hold the new key and 14 of the
    // 15 old live keys, so one cell is made and key 3's cell is dropped.
    grid->setKeys(changed);
    EXPECT_EQ(cell(1), one);
    EXPECT_EQ(cell(0), zero);
    EXPECT_EQ(one->geometry(), grid->cellRect(1));
    EXPECT_EQ(zero->geometry(), grid->cellRect(2));
    EXPECT_EQ(grid->cellForKey(originalKeys[3]), nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(updated.value(one, -1), 1);
    EXPECT_EQ(updated.value(zero, -1), 2);
    // The new key's number is -1, since it is not in originalKeys.
    EXPECT_FALSE(updated.contains(grid->cellForKey(changed[0]))) << "a new cell is made with its record";
}

// A like or an unlike puts one key in or takes one out of a long list: step after step, every
// live cell sits at its key's place and hears its key's index, as after a list built anew.
TEST_F(LazyGridViewTest, OneKeyInOrOutKeepsEveryCellAtItsPlace)
{
    start();
    QHash<QWidget*, int> updated;
    grid->setCellUpdater([&](QWidget* cell, int index) { updated.insert(cell, index); });
    const QUuid fresh = QUuid::createUuid();
    const QList<std::pair<const char*, std::function<void(QList<QUuid>&)>>> steps{
        {"one in front", [&](QList<QUuid>& list) { list.prepend(fresh); }},
        {"the front one out", [](QList<QUuid>& list) { list.removeFirst(); }},
        {"one out of the view", [](QList<QUuid>& list) { list.removeAt(2); }},
        {"one in between", [](QList<QUuid>& list) { list.insert(4, QUuid::createUuid()); }},
        {"the last one out", [](QList<QUuid>& list) { list.removeLast(); }},
        {"one in at the end", [](QList<QUuid>& list) { list.append(QUuid::createUuid()); }},
        {"a key again, in front", [](QList<QUuid>& list) { list.prepend(list.at(1)); }},
        {"a key again, after its place", [](QList<QUuid>& list) { list.insert(5, list.at(0)); }},
        {"one of a repeated key out", [](QList<QUuid>& list) { list.removeAt(1); }},
    };
    for (const auto& [what, change] : steps) {
        SCOPED_TRACE(what);
        // keys is changed in place, so each step works on the list the step before left.
        change(keys);
        updated.clear();
        grid->setKeys(keys);
        for (int index = 0; index < keys.size(); ++index) {
            QWidget* live = grid->cellForKey(keys[index]);
            // cellForKey gives one cell per key, so a repeated key is checked only at its last
            // index. Keys with no live cell are skipped.
            if (!live || keys.lastIndexOf(keys[index]) != index)
                continue;
            EXPECT_EQ(live->geometry(), grid->cellRect(index)) << index;
            // Only cells the updater was called for since this step's setKeys are checked for
            // their index.
            if (updated.contains(live)) {
                EXPECT_EQ(updated.value(live), index) << index;
            }
        }
    }
}

TEST_F(LazyGridViewTest, HidingTheGridTellsItsCellsAndKeepsThem)
{
    start();
    take();
    // Hiding the area reports each shown cell as disappeared but destroys none.
    area.hide();
    QStringList events = take();
    EXPECT_EQ(events.count(QStringLiteral("disappeared 0")), 1);
    EXPECT_FALSE(events.contains(QStringLiteral("gone 0")));
    // A key removed meanwhile takes its cell along at once.
    keys.removeFirst();
    grid->setKeys(keys);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Cell 0 already disappeared when the area was hidden, so its removal adds only its
    // destruction.
    EXPECT_EQ(take(), QStringList{QStringLiteral("gone 0")});
    area.show();
    EXPECT_EQ(take().count(QStringLiteral("appeared 1")), 1);
    // 15 cells at start, plus one for key 15, which reaches index 14 once key 0 is gone.
    EXPECT_EQ(made, 16); // the first row took the next key in
}

TEST_F(LazyGridViewTest, ACellClickThatRemovesItsOwnKeyIsSafe)
{
    start();
    RecordingCell* clicked = cell(4);
    // Runs inside the cell's own mousePressEvent and removes that cell's key.
    clicked->onClick = [this] {
        keys.removeOne(originalKeys[4]);
        grid->setKeys(keys);
    };
    QTest::mouseClick(clicked, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(grid->cellForKey(originalKeys[4]), nullptr);
    // Key 5 has moved up to index 4 and takes its rect.
    EXPECT_EQ(cell(5)->geometry(), grid->cellRect(4));
    const QStringList events = take();
    // The cell hears that it disappeared before its destructor runs.
    EXPECT_LT(events.indexOf(QStringLiteral("disappeared 4")), events.indexOf(QStringLiteral("gone 4")));
}

TEST_F(LazyGridViewTest, NestedInAPageItFollowsTheOuterScrollAndOddSizesAreHarmless)
{
    // Heading above, grid below, in one scrolling page.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* heading = new QWidget;
    heading->setFixedHeight(300);
    layout->addWidget(heading);
    // takeWidget gives the grid back without deleting it, so it can join the page's layout.
    area.takeWidget();
    layout->addWidget(grid);
    area.setWidget(page);
    start();
    EXPECT_EQ(grid->liveCellCount(), 0); // the heading fills the view

    // At 300 the heading has scrolled out and the grid's top reaches the view.
    scrollTo(300);
    EXPECT_GT(grid->liveCellCount(), 0);
    for (const QSize& size : {QSize(0, 0), QSize(-5, 40), QSize(2, 1)}) {
        // expandedTo turns -5 into 0, so the sizes tried are 0×0, 0×40 and 2×1. A ratio of -1 goes
        // only with 0×0.
        area.resize(size.expandedTo(QSize(0, 0)));
        grid->setColumns(size.width()); // zero and negative mean one column
        grid->setCellAspectRatio(size.height() <= 0 ? -1 : 0.5);
    }
    area.resize(330, 200);
    grid->setColumns(3);
    EXPECT_GT(grid->liveCellCount(), 0);
}

// With a least cell width of 100 (15 between columns), the grid takes fewer columns where three
// would be narrower, down to one however narrow it is, and places and counts its rows by them.
TEST_F(LazyGridViewTest, FewerColumnsShareAWidthTooNarrowForTheLeastCellWidth)
{
    grid->setMinimumCellWidth(100);
    keys.resize(5);
    start();
    const struct {
        int width;
        int columns;
    } cases[] = {{330, 3}, {329, 2}, {215, 2}, {214, 1}, {40, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        area.resize(c.width, 200);
        // Lets the resize reach the grid through the scroll area before its width is read.
        QCoreApplication::processEvents();
        ASSERT_EQ(grid->width(), c.width);
        const QRect first = grid->cellRect(0);
        EXPECT_EQ(grid->cellRect(c.columns - 1).top(), first.top());
        EXPECT_EQ(grid->cellRect(c.columns).left(), first.left()) << "the next row begins at the left";
        // Below 100 wide the single column can only be as wide as the grid, so the bound drops to
        // that width.
        EXPECT_GE(first.width(), std::min(c.width, 100));
        // Rounds 5 / columns up: 2, 3 or 5 rows.
        const int rows = (5 + c.columns - 1) / c.columns;
        EXPECT_EQ(grid->heightForWidth(c.width), rows * first.height() + (rows - 1) * 10);
        EXPECT_EQ(grid->cellRect(4).bottom() + 1, grid->heightForWidth(c.width));
    }
}

TEST_F(LazyGridViewTest, AHorizontalRowMakesOnlyTheCellsInView)
{
    auto* row = new LazyGridView(LazyGridView::Orientation::Horizontal);
    row->setCellSize(QSize(120, 68));
    row->setSpacing(10, 0);
    // Numbered by plain index, because originalKeys is never filled in this test.
    row->setCellFactory([this](int index) { return new RecordingCell(index, journal); });
    area.takeWidget();
    // takeWidget released the fixture's grid, so it is deleted here.
    delete grid;
    area.setWidget(row);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row->setKeys(keys);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // 100 cells of 120 with 10 between: 100 × 130 - 10.
    EXPECT_EQ(row->sizeHint(), QSize(100 * 130 - 10, 68));
    // In the 330 width, cells 0 to 2 start at 0, 130 and 260.
    EXPECT_EQ(row->liveCellCount(), 4); // three seen, one margin

    row->ensureIndexVisible(50);
    EXPECT_NE(row->cellForKey(keys[50]), nullptr);
    EXPECT_EQ(row->cellForKey(keys[0]), nullptr);
    EXPECT_LE(row->liveCellCount(), 5);
    saveScreenshot(area, QStringLiteral("lazy-row-at-50"));
}

} // namespace

/*
 * Checks how loads started through `pt::setImage`, `setAlternateImage`, `setTabImage` and
 * `cancelDownloadTask` settle on their targets: image views, buttons, actions, tabs, model cells,
 * tray icons and text attachments. `Completions` records each completion, and `notCurrent(i)`
 * marks a load whose target had moved on, was destroyed or was null. A target shows only its
 * latest load: overtaken loads still complete exactly once, but with a refusal. Model cells are
 * addressed by persistent indexes, and each load follows its item through inserts, sorts and
 * removals. The fixture provides the server routes, `network`, `storeAndWait`, `waitFor` and the
 * downloader.
 */
#include "WidgetFixture.h"
#include "support/Eventually.h"

#include "pictor/retrieval/DelayRetryStrategy.h"
#include "pictor/retrieval/RawImageDataProvider.h"
#include "pictor/views/ActivityIndicator.h"
#include "pictor/views/AnimatedImageView.h"
#include "pictor/views/ImagePlaceholder.h"
#include "pictor/views/ImageView.h"
#include "pictor/retrieval/PictorOptionsInfoItem.h"
#include "pictor/views/WidgetPlaceholder.h"

#include <QAction>
#include <QLabel>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QPushButton>
#include <QTextEdit>

using namespace pictor;

namespace {

// A 4×4 picture. The tests tell sources apart by size: 4×4 placeholder, 8×8 already shown, 6×6
// from the cache, 32×24 downloaded and 40×30 `picture()`.
Image placeholderImage() { return Image(testimages::quadrants(QSize(4, 4))); }

// False when nothing is shown. Otherwise it compares only the bitmap size.
bool shows(const std::optional<Image>& image, QSize size) { return image && image->bitmap().size() == size; }

} // namespace

class WidgetImageLoadingTest : public WidgetFixture {
protected:
    QUrl png() const { return server.url(QStringLiteral("/image.png")); }
    QUrl slow() const { return server.url(QStringLiteral("/slow.png")); }
    // The tests treat `silent` as never answering on its own. Its loads end only by a cancel or by
    // the target dropping them.
    QUrl missing() const { return server.url(QStringLiteral("/status/404")); }
    QUrl silent() const { return server.url(QStringLiteral("/silent.png")); }
};

TEST_F(WidgetImageLoadingTest, TheLatestOfFiveSourcesWinsAndEveryLoadCompletesOnce)
{
    ImageView view;
    view.setIndicatorType(IndicatorType::activity());
    Completions done;
    // Four slow loads, then the quick one: the earlier ones finish later and are refused.
    for (int i = 0; i < 4; ++i)
        pt::setImage(&view, network(slow(), QStringLiteral("slow-%1").arg(i)), nullptr, std::nullopt, {}, done.record());
    pt::setImage(&view, network(png()), nullptr, std::nullopt, {}, done.record());
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 5; }));
    // After the fifth completion, a short extra wait confirms that no load completes twice.
    QTest::qWait(50);
    ASSERT_EQ(done.results.size(), 5);
    int succeeded = 0;
    for (qsizetype i = 0; i < 5; ++i) {
        succeeded += done.results[i].isSuccess();
        // Results are in completion order. Each must be either the single success or a refusal
        // because the view had moved on.
        EXPECT_TRUE(done.results[i].isSuccess() || done.notCurrent(i)) << i;
        // An overtaken load still hands over what it got.
        if (done.results[i].isFailure()) {
            // A refusal carries the overtaken load's own setting result, which still holds the
            // 32×24 download.
            const auto* overtaken = done.results[i].error().payload<ImageSetting::SettingResult>();
            ASSERT_TRUE(overtaken) << i;
            ASSERT_TRUE(overtaken->isSuccess()) << i;
            EXPECT_EQ(overtaken->value().image.pixelSize(), QSizeF(32, 24));
        }
    }
    // Exactly one load, the quick PNG, was applied.
    EXPECT_EQ(succeeded, 1);
    EXPECT_TRUE(shows(view.image(), QSize(32, 24)));
    // With every load ended, the view keeps no task identifier.
    EXPECT_FALSE(ImageSetting::taskIdentifier(&view));
    // The activity indicator was set above, so this cast matches. A count of zero shows each start
    // of the spinner was matched by one stop.
    auto* spinner = static_cast<ActivityIndicator*>(view.indicator().get());
    EXPECT_EQ(spinner->animatingCount(), 0) << "stopped once per load";
}

TEST_F(WidgetImageLoadingTest, NoSourceShowsThePlaceholderAndFailsAtOnce)
{
    ImageView view;
    Completions done;
    // No source means no task is returned. The completion fires synchronously with `emptySource`,
    // yet the placeholder is still applied.
    EXPECT_FALSE(pt::setImage(&view, std::nullopt, std::make_shared<ImagePlaceholder>(placeholderImage()), std::nullopt, {}, done.record()));
    ASSERT_EQ(done.results.size(), 1) << "before setImage returned";
    EXPECT_EQ(done.results[0].error().reason(), PictorError::Reason::emptySource);
    EXPECT_TRUE(shows(view.image(), QSize(4, 4)));
}

TEST_F(WidgetImageLoadingTest, PlaceholderAndFailureImageByOptions)
{
    struct Case {
        const char* name;
        bool showsBefore;
        QList<PictorOptionsInfoItem> options;
        bool failing;
        std::optional<QSize> shownWhileLoading;
        std::optional<QSize> shownAtEnd;
    };
    // Each case holds: whether an 8×8 image is shown before, the options, whether the source
    // fails, and the size expected while loading and at the end. For example, "keep needs
    // something shown" has nothing shown, so the keep option falls back to the 4×4 placeholder.
    // With `onFailureImage(nullopt)`, a 404 clears the view.
    const QList<Case> cases = {
        {"placeholder while loading", true, {}, false, QSize(4, 4), QSize(32, 24)},
        {"keep what is shown", true, {PictorOptionsInfoItem::keepCurrentImageWhileLoading()}, false, QSize(8, 8), QSize(32, 24)},
        {"keep needs something shown", false, {PictorOptionsInfoItem::keepCurrentImageWhileLoading()}, false, QSize(4, 4), QSize(32, 24)},
        {"failure keeps the placeholder", true, {}, true, QSize(4, 4), QSize(4, 4)},
        {"failure image of none clears", true, {PictorOptionsInfoItem::onFailureImage(std::nullopt)}, true, QSize(4, 4), std::nullopt},
    };
    for (const Case& c : cases) {
        ImageView view;
        if (c.showsBefore)
            view.setImage(Image(testimages::quadrants(QSize(8, 8))));
        Completions done;
        // The case name is the cache key, so cases never share cached results.
        pt::setImage(&view, network(c.failing ? missing() : slow(), QString::fromLatin1(c.name)),
                     std::make_shared<ImagePlaceholder>(placeholderImage()), c.options, {}, done.record());
        // Read right after `setImage` returns, before any response can arrive.
        EXPECT_EQ(view.image() ? std::optional(view.image()->bitmap().size()) : std::nullopt, c.shownWhileLoading) << c.name;
        ASSERT_TRUE(waitFor([&] { return done.results.size() == 1; })) << c.name;
        EXPECT_EQ(done.results[0].isFailure(), c.failing) << c.name;
        EXPECT_EQ(view.image() ? std::optional(view.image()->bitmap().size()) : std::nullopt, c.shownAtEnd) << c.name;
    }
}

TEST_F(WidgetImageLoadingTest, AWidgetPlaceholderLeavesOnSuccessAndMayBeDestroyedMeanwhile)
{
    ImageView view;
    auto* label = new QLabel(QStringLiteral("loading"));
    Completions done;
    pt::setImage(&view, network(slow()), std::make_shared<WidgetPlaceholder>(label), std::nullopt, {}, done.record());
    // While loading, the placeholder label is a child of the view.
    EXPECT_EQ(label->parentWidget(), &view);
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 1; }));
    // On success the label is detached but not deleted, which is why the next load can reuse it.
    EXPECT_EQ(label->parentWidget(), nullptr);
    EXPECT_TRUE(shows(view.image(), QSize(32, 24)));

    pt::setImage(&view, network(slow(), QStringLiteral("again")), std::make_shared<WidgetPlaceholder>(label), std::nullopt, {}, done.record());
    // Deleting the placeholder mid-load must not disturb the load or the view.
    delete label;
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 2; }));
    EXPECT_TRUE(done.results[1].isSuccess());
}

TEST_F(WidgetImageLoadingTest, ATargetDestroyedWhileLoadingGetsOneRefusal)
{
    Completions done;
    auto* view = new ImageView;
    auto* button = new QPushButton;
    auto* document = new QTextDocument;
    pt::setImage(view, network(slow()), nullptr, std::nullopt, {}, done.record());
    pt::setImage(button, network(slow()), std::nullopt, std::nullopt, {}, done.record());
    // The attachment has no viewport function, and its document is destroyed before the load ends.
    pt::setImage(TextAttachment{document, QUrl(QStringLiteral("pictor://cover")), {}}, network(slow()), std::nullopt, std::nullopt, {},
                 done.record());
    // All three targets are destroyed while their loads are still pending.
    delete view;
    delete button;
    delete document;
    // A null target also starts a load and yields the fourth refusal.
    pt::setImage(static_cast<ImageView*>(nullptr), network(slow()), nullptr, std::nullopt, {}, done.record());
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 4; }));
    // A short extra wait confirms that nothing completes twice.
    QTest::qWait(50);
    ASSERT_EQ(done.results.size(), 4);
    for (qsizetype i = 0; i < 4; ++i)
        EXPECT_TRUE(done.notCurrent(i)) << i;
}

TEST_F(WidgetImageLoadingTest, TabsCellsAndTheTrayIconTakeOnlyTheirLatestLoad)
{
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("first"));
    tabs.addTab(new QWidget, QStringLiteral("second"));
    // The model is 2×2 with an item placed at (1, 1). The tab loads go to tab 1 and the cell loads
    // to (0, 1).
    QStandardItemModel model(2, 2);
    auto* item = new QStandardItem;
    model.setItem(1, 1, item);
    QSystemTrayIcon tray;
    using Load = std::function<void(const Source&, ImageSetting::Completion)>;
    struct Target {
        const char* name;
        Load load;
        std::function<QSize()> shown;
    };
    // Each target has a loader and a probe reporting the shown size. An empty icon or missing
    // pixmap reports an empty `QSize`.
    const QList<Target> targets{
        {"tab", [&](const Source& source, auto done) { pt::setTabImage(&tabs, 1, source, std::nullopt, std::nullopt, {}, done); },
         [&] { return tabs.tabIcon(1).isNull() ? QSize() : tabs.tabIcon(1).availableSizes().value(0); }},
        {"cell", [&](const Source& source, auto done) { pt::setImage(QPersistentModelIndex(model.index(0, 1)), source, std::nullopt, std::nullopt, {}, done); },
         [&] { return model.index(0, 1).data(Qt::DecorationRole).value<QPixmap>().size(); }},
        {"standardItem", [&](const Source& source, auto done) { pt::setImage(item, source, std::nullopt, std::nullopt, {}, done); },
         [&] { return item->data(Qt::DecorationRole).value<QPixmap>().size(); }},
        {"tray", [&](const Source& source, auto done) { pt::setImage(&tray, source, std::nullopt, std::nullopt, {}, done); },
         [&] { return tray.icon().isNull() ? QSize() : tray.icon().availableSizes().value(0); }},
    };
    for (const Target& target : targets) {
        Completions done;
        // The slow load finishes last and is refused: what shows is the newer one's image.
        target.load(network(slow(), QStringLiteral("slow-") + QLatin1String(target.name)), done.record());
        target.load(network(png(), QStringLiteral("quick-") + QLatin1String(target.name)), done.record());
        ASSERT_TRUE(waitFor([&] { return done.results.size() == 2; })) << target.name;
        // The quick load ends first, so it is at index 0 and succeeds. The slow load at index 1 is
        // refused.
        EXPECT_TRUE(done.results[0].isSuccess()) << target.name;
        ASSERT_TRUE(done.notCurrent(1)) << target.name << " the slow one ends second and is not current";
        EXPECT_EQ(target.shown(), QSize(32, 24)) << target.name;
    }
    // The other cells and tabs are untouched.
    EXPECT_TRUE(tabs.tabIcon(0).isNull());
    // Cell (0, 0) was never loaded and has no decoration.
    EXPECT_FALSE(model.index(0, 0).data(Qt::DecorationRole).isValid());
}

// A model that tells how many persistent indexes it keeps.
class CountingModel : public QStandardItemModel {
public:
    using QStandardItemModel::persistentIndexList;
};

// Before each test, a 6×6 image is cached under the key "quick". Loads from `quick()` therefore
// come from the cache at 6×6, while other PNG loads download at 32×24.
class ModelCellLoadingTest : public WidgetImageLoadingTest {
protected:
    void SetUp() override
    {
        WidgetImageLoadingTest::SetUp();
        storeAndWait(Image(testimages::quadrants(QSize(6, 6))), QStringLiteral("quick"));
        fillRows();
    }
    // Rows "d" to "a" of two cells, so that sorting turns them round.
    void fillRows()
    {
        // `clear` also drops the column count. The four two-cell rows give a 4×2 model whose first
        // column runs "d" to "a".
        model.clear();
        for (const char* text : {"d", "c", "b", "a"})
            model.appendRow({new QStandardItem(QString::fromLatin1(text)), new QStandardItem});
    }
    Source quick() const { return network(png(), QStringLiteral("quick")); }
    // A persistent index follows its item when rows move, which the tests compare against
    // `cell(0)` taken afresh.
    QPersistentModelIndex cell(int row, int column = 0) const { return QPersistentModelIndex(model.index(row, column)); }
    // Reports an empty size when the cell has no pixmap.
    static QSize shown(const QPersistentModelIndex& cell) { return cell.data(Qt::DecorationRole).value<QPixmap>().size(); }

    CountingModel model;
};

TEST_F(ModelCellLoadingTest, AnEndedLoadLeavesNoPersistentIndexOfItsCell)
{
    // Loads ending every way: downloaded, from the cache, failed, cancelled.
    Completions done;
    // Four rows end four ways: downloaded, served from the cache, a 404, and a silent load
    // cancelled next.
    pt::setImage(QPersistentModelIndex(model.index(0, 0)), network(png()), std::nullopt, std::nullopt, {}, done.record());
    pt::setImage(QPersistentModelIndex(model.index(1, 0)), quick(), std::nullopt, std::nullopt, {}, done.record());
    pt::setImage(QPersistentModelIndex(model.index(2, 0)), network(missing()), std::nullopt, std::nullopt, {}, done.record());
    pt::setImage(QPersistentModelIndex(model.index(3, 0)), network(silent()), std::nullopt, std::nullopt, {}, done.record());
    pt::cancelDownloadTask(QPersistentModelIndex(model.index(3, 0)));
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 4; }));
    // The test's own temporary indexes are gone by now, so any persistent index left would belong
    // to a load. The check polls until none remain.
    ASSERT_EVENTUALLY(model.persistentIndexList().isEmpty(), kHungMs) << model.persistentIndexList().size();
}

TEST_F(ModelCellLoadingTest, ALoadStaysWithItsCellWhileRowsMove)
{
    struct Case {
        const char* name;
        std::function<void(QStandardItemModel&)> rearrange;
    };
    // Inserting two rows at the top moves the loading item to row 2. Sorting ascending moves "d"
    // from row 0 to row 3.
    const QList<Case> cases = {
        {"rows inserted above", [](QStandardItemModel& m) { m.insertRows(0, 2); }},
        {"rows sorted", [](QStandardItemModel& m) { m.sort(0); }},
    };
    for (const Case& c : cases) {
        fillRows();
        Completions done;
        const QPersistentModelIndex loading = cell(0);
        const Source slowly = network(slow(), QStringLiteral("slow-") + QLatin1String(c.name));
        pt::setImage(loading, slowly, std::nullopt, std::nullopt, {}, done.record());
        c.rearrange(model);
        // The persistent index has moved, so row 0 is now a different cell.
        ASSERT_NE(loading.row(), 0) << c.name;
        // Another cell now holds row 0: its load is its own.
        pt::setImage(cell(0), quick(), std::nullopt, std::nullopt, {}, done.record());
        ASSERT_TRUE(waitFor([&] { return done.results.size() == 2; })) << c.name;
        EXPECT_TRUE(done.results[0].isSuccess() && done.results[1].isSuccess()) << c.name;
        // The slow load lands on its item at the item's new row.
        EXPECT_EQ(shown(loading), QSize(32, 24)) << c.name;
        // The new row-0 cell shows only its own cached 6×6 image.
        EXPECT_EQ(shown(cell(0)), QSize(6, 6)) << c.name;
    }
}

TEST_F(ModelCellLoadingTest, AMovedCellTakesOnlyItsNewestLoad)
{
    Completions done;
    const QPersistentModelIndex moving = cell(0);
    pt::setImage(moving, network(slow()), std::nullopt, std::nullopt, {}, done.record());
    // Sorting moves "d" to row 3. The persistent index follows it, so the second load targets the
    // same cell.
    model.sort(0);
    pt::setImage(moving, quick(), std::nullopt, std::nullopt, {}, done.record());
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 2; }));
    // The cached quick load ends first and is applied.
    EXPECT_TRUE(done.results[0].isSuccess()) << "the quick load, from the cache";
    EXPECT_TRUE(done.notCurrent(1)) << "the older load ends after the newer one and is refused";
    EXPECT_EQ(shown(moving), QSize(6, 6));
}

TEST_F(ModelCellLoadingTest, CancellingReachesOnlyTheCellsOwnLoad)
{
    Completions done;
    const QPersistentModelIndex moving = cell(0);
    const QPersistentModelIndex neighbour = cell(0, 1);
    pt::setImage(moving, network(slow(), QStringLiteral("moving")), std::nullopt, std::nullopt, {}, done.record());
    pt::setImage(neighbour, network(slow(), QStringLiteral("neighbour")), std::nullopt, std::nullopt, {}, done.record());
    model.sort(0);
    // The cells now at the loading cells' old places have no load of their own to cancel.
    pt::cancelDownloadTask(cell(0));
    pt::cancelDownloadTask(cell(0, 1));
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 2; }));
    EXPECT_TRUE(done.results[0].isSuccess() && done.results[1].isSuccess());
    EXPECT_EQ(shown(moving), QSize(32, 24));
    EXPECT_EQ(shown(neighbour), QSize(32, 24));

    // The moved cell's own cancel ends its load.
    pt::setImage(moving, network(silent()), std::nullopt, std::nullopt, {}, done.record());
    // Sorting descending brings "d" back to row 0 before the cancel by its persistent index.
    model.sort(0, Qt::DescendingOrder);
    pt::cancelDownloadTask(moving);
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 3; }));
    EXPECT_TRUE(done.results[2].error().isTaskCancelled());
}

TEST_F(ModelCellLoadingTest, ARemovedCellLetsGoOfItsDownload)
{
    struct Case {
        const char* name;
        std::function<void(QStandardItemModel&)> remove;
    };
    const QList<Case> cases = {
        {"row removed", [](QStandardItemModel& m) { m.removeRow(1); }},
        {"column removed", [](QStandardItemModel& m) { m.removeColumn(0); }},
        {"model cleared", [](QStandardItemModel& m) { m.clear(); }},
    };
    Completions done;
    for (const Case& c : cases) {
        fillRows();
        // The weak reference expiring shows that only the cell was keeping the task alive.
        std::weak_ptr<DownloadTask> download = pt::setImage(cell(1), network(silent(), QLatin1String(c.name)), std::nullopt, std::nullopt, {},
                                                            done.record());
        ASSERT_FALSE(download.expired()) << c.name;
        c.remove(model);
        EXPECT_TRUE(download.expired()) << c.name;
        // Removing the cell ends its hold on the task but reports nothing yet.
        EXPECT_TRUE(done.results.isEmpty()) << c.name << ": the transfer runs on, only the cell forgets it";
    }
    // Cancelling the still-running silent transfers delivers one refusal per case, in case order.
    downloader->cancelAll();
    ASSERT_TRUE(waitFor([&] { return done.results.size() == cases.size(); }));
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(done.notCurrent(i)) << cases[i].name;
}

TEST_F(ModelCellLoadingTest, CellsOfOneRowLoadApart)
{
    Completions done;
    // Two cells of row 1 load separately: column 0 downloads slowly, column 1 comes from the
    // cache.
    pt::setImage(cell(1, 0), network(slow()), std::nullopt, std::nullopt, {}, done.record());
    pt::setImage(cell(1, 1), quick(), std::nullopt, std::nullopt, {}, done.record());
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 2; }));
    EXPECT_TRUE(done.results[0].isSuccess() && done.results[1].isSuccess());
    EXPECT_EQ(shown(cell(1, 0)), QSize(32, 24));
    EXPECT_EQ(shown(cell(1, 1)), QSize(6, 6));
}

TEST_F(WidgetImageLoadingTest, CancellingEndsTheLoadWithTheCancellation)
{
    ImageView view;
    Completions done;
    pt::setImage(&view, network(slow()), nullptr, std::nullopt, {}, done.record());
    // A pending load leaves a task on the view.
    ASSERT_TRUE(ImageSetting::imageTask(&view));
    pt::cancelDownloadTask(&view);
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 1; }));
    EXPECT_TRUE(done.results[0].error().isTaskCancelled());
    // After the cancel, both the task and the identifier are gone.
    EXPECT_FALSE(ImageSetting::imageTask(&view));
    EXPECT_FALSE(ImageSetting::taskIdentifier(&view));
}

TEST_F(WidgetImageLoadingTest, AnOvertakenLoadsRetryNeverTakesTheNewerLoadsPlace)
{
    ImageView view;
    Completions done;
    const QList<PictorOptionsInfoItem> retrying{
        PictorOptionsInfoItem::retryStrategy(std::make_shared<DelayRetryStrategy>(1, DelayRetryStrategy::Seconds{0.05}))};
    pt::setImage(&view, network(missing()), nullptr, retrying, {}, done.record());
    // Starting the second load makes the first one overtaken.
    const std::shared_ptr<DownloadTask> newer = pt::setImage(&view, network(silent()), nullptr, std::nullopt, {}, done.record());
    ASSERT_TRUE(newer);
    // The overtaken load fails, retries with a download of its own, fails again and is refused.
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 1; }));
    EXPECT_TRUE(done.notCurrent(0));
    // At least two hits on the 404 route show that the retry really went out.
    EXPECT_GE(server.hits("/status/404"), 2);
    // Lets any queued retry work run before checking that the view's task is still the newer one.
    QCoreApplication::processEvents();
    EXPECT_EQ(ImageSetting::imageTask(&view), newer);
    pt::cancelDownloadTask(&view);
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 2; }));
    EXPECT_TRUE(done.results[1].error().isTaskCancelled()) << "the cancel reached the newer load";
}

TEST_F(WidgetImageLoadingTest, AnImageViewDecodesAnimationsWholeAndAnAnimatedViewFrameByFrame)
{
    const QByteArray gif = testimages::gif(QSize(4, 4), {{QSize(4, 4), 1, 5}, {QSize(4, 4), 2, 5}});
    ImageView still;
    AnimatedImageView animated;
    // Each case pairs a view with the `preloadAll` value its decode should use: true for the plain
    // view, false for the animated one.
    const QList<std::pair<ImageView*, bool>> cases{{&still, true}, {&animated, false}};
    for (const auto& [view, preloadsAll] : cases) {
        Completions done;
        // A distinct name per case keeps the second decode from reusing the first one's result.
        const Source source = Source::provider(std::make_shared<RawImageDataProvider>(gif, QStringLiteral("gif-%1").arg(preloadsAll)));
        pt::setImage(view, source, nullptr, std::nullopt, {}, done.record());
        ASSERT_TRUE(waitFor([&] { return done.results.size() == 1; })) << preloadsAll;
        ASSERT_TRUE(done.results[0].isSuccess()) << preloadsAll;
        const std::optional<ImageCreatingOptions> made = done.results[0].value().image.creatingOptions();
        ASSERT_TRUE(made) << preloadsAll;
        EXPECT_EQ(made->preloadAll, preloadsAll);
    }
}

TEST_F(WidgetImageLoadingTest, ACacheHitStartsNoDownloadAndLeavesNoTask)
{
    // The key matches the default key of `network(png())`, so the load below is a memory-cache hit
    // on the 40×30 picture.
    storeAndWait(picture(), png().toString());
    ImageView view;
    Completions done;
    // A cache hit returns no download task.
    EXPECT_FALSE(pt::setImage(&view, network(png()), nullptr, std::nullopt, {}, done.record()));
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 1; }));
    EXPECT_EQ(done.results[0].value().cacheType, CacheType::memory);
    EXPECT_TRUE(shows(view.image(), QSize(40, 30)));
    EXPECT_FALSE(ImageSetting::imageTask(&view));
}

TEST_F(WidgetImageLoadingTest, AButtonsImageAndAlternateImageAreIndependentLoads)
{
    QPushButton button;
    button.setCheckable(true);
    // The alternate load's key "on" is pre-cached at 6×6, so it finishes before the slow
    // normal-state load.
    storeAndWait(Image(testimages::quadrants(QSize(6, 6))), QStringLiteral("on"));
    Completions done;
    pt::setImage(&button, network(slow()), placeholderImage(), std::nullopt, {}, done.record());
    pt::setAlternateImage(&button, network(png(), QStringLiteral("on")), std::nullopt, std::nullopt, {}, done.record());
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 2; }));
    EXPECT_TRUE(done.results[0].isSuccess() && done.results[1].isSuccess());
    const QIcon icon = button.icon();
    // The off state holds the slow 32×24 download and the on state holds the cached 6×6.
    EXPECT_EQ(icon.pixmap(QSize(64, 64), QIcon::Normal, QIcon::Off).size(), QSize(32, 24));
    EXPECT_EQ(icon.pixmap(QSize(64, 64), QIcon::Normal, QIcon::On).size(), QSize(6, 6));
}

TEST_F(WidgetImageLoadingTest, AnActionKeepsItsIconUntilTheNewOneArrives)
{
    QAction action;
    storeAndWait(Image(testimages::quadrants(QSize(6, 6))), QStringLiteral("first"));
    Completions done;
    pt::setImage(&action, network(png(), QStringLiteral("first")), std::nullopt, std::nullopt, {}, done.record());
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 1; }));
    // With the keep option, the action holds its 6×6 icon rather than switching to the 4×4
    // placeholder.
    pt::setImage(&action, network(slow()), placeholderImage(), QList<PictorOptionsInfoItem>{PictorOptionsInfoItem::keepCurrentImageWhileLoading()},
                 {}, done.record());
    EXPECT_EQ(action.icon().pixmap(QSize(64, 64)).size(), QSize(6, 6));
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 2; }));
    EXPECT_EQ(action.icon().pixmap(QSize(64, 64)).size(), QSize(32, 24));
}

TEST_F(WidgetImageLoadingTest, ATextAttachmentRepaintsItsViewOncePerAppliedImage)
{
    QTextEdit edit;
    edit.setHtml(QStringLiteral("<p>Cover: <img src=\"pictor://cover\"></p>"));
    int asked = 0;
    // The viewport function counts how often it is asked, which is once per image applied to the
    // document.
    const TextAttachment attachment{edit.document(), QUrl(QStringLiteral("pictor://cover")), [&] {
                                        ++asked;
                                        return edit.viewport();
                                    }};
    Completions done;
    pt::setImage(attachment, network(slow()), std::nullopt, std::nullopt, {}, done.record());
    // The PNG load overtakes the slow one, and the slow one is refused when it ends.
    pt::setImage(attachment, network(png()), std::nullopt, std::nullopt, {}, done.record());
    ASSERT_TRUE(waitFor([&] { return done.results.size() == 2; }));
    EXPECT_EQ(asked, 1) << "the refused load touches nothing";
    // The document's image resource under the attachment's name is the applied 32×24 picture.
    EXPECT_EQ(edit.document()->resource(QTextDocument::ImageResource, attachment.name).value<QImage>().size(), QSize(32, 24));
}

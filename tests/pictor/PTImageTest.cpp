/*
 * Tests PTImage and PTAnimatedImage, which load a Source through a renderer holding a binder, a
 * placeholder layer and a holding view. The tests check that loading waits until the widget is
 * shown unless asked to start early, that the placeholder layer goes once the load succeeds, and
 * cancelling on hide with reloading on show. They also cover the failure view, the empty-source
 * error, and the order of configure callbacks. slow() points at the server's slow path, so a load
 * is still running when a test looks at it.
 */
#include "WidgetFixture.h"

#include "pictor/views/PTAnimatedImage.h"
#include "pictor/views/PTImage.h"
#include "support/Eventually.h"

#include <QLabel>

using namespace pictor;

class PTImageTest : public WidgetFixture {
protected:
    Source slow() const { return network(server.url(QStringLiteral("/slow.png"))); }
};

TEST_F(PTImageTest, LoadsWhenShownAndDropsThePlaceholderLayer)
{
    int successes = 0;
    PTImage image(slow());
    image.placeholder([](PTImageBinder*) { return new QLabel(QStringLiteral("loading")); })
        .onSuccess([&](const RetrieveImageResult&) { ++successes; })
        .fade(0.05);
    image.resize(80, 60);
    QTest::qWait(10);
    // Ten milliseconds of event processing before show still start no load.
    EXPECT_FALSE(image.renderer()->binder()->isLoading()) << "nothing loads before it is shown";
    image.show();
    // While the load runs, the placeholder layer is present.
    ASSERT_TRUE(image.renderer()->placeholderLayer());
    EXPECT_TRUE(image.renderer()->binder()->isLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return successes == 1; }, kHungMs));
    EXPECT_FALSE(image.renderer()->placeholderLayer());
    ASSERT_TRUE(image.renderer()->holdingView()->image());
    EXPECT_EQ(image.renderer()->holdingView()->image()->bitmap().size(), QSize(32, 24));
}

TEST_F(PTImageTest, CancelledOnDisappearTheStaleResultNeverShowsAndTheNextAppearanceLoadsAgain)
{
    QList<PictorError> failures;
    int successes = 0;
    PTImage image(slow());
    image.cancelOnDisappear().onFailure([&](const PictorError& e) { failures.append(e); }).onSuccess([&](const RetrieveImageResult&) {
        ++successes;
    });
    image.show();
    QTest::qWait(10);
    PTImageBinder* binder = image.renderer()->binder();
    ASSERT_TRUE(binder->isLoading());
    // Hiding cancels the running load: the binder stops loading and drops its download task;
    // showing again starts a new load.
    image.hide();
    EXPECT_FALSE(binder->isLoading());
    EXPECT_FALSE(binder->downloadTask());
    image.show();
    EXPECT_TRUE(binder->isLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return successes == 1 && failures.size() == 1; }, kHungMs));
    // The one failure is the cancelled load, reported as no longer the current task. Its stale
    // result sets no failure view, and the new load's image is kept.
    EXPECT_TRUE(failures[0].isNotCurrentTask());
    EXPECT_FALSE(binder->failureView());
    EXPECT_TRUE(binder->loadedImage());
}

TEST_F(PTImageTest, AFailureShowsTheFailureViewAndAnAbsentSourceDownloadsNothing)
{
    PTImage failing(network(server.url(QStringLiteral("/status/500"))));
    failing.onFailureView([] { return new QLabel(QStringLiteral("failed")); });
    failing.show();
    // A 500 status fails the load, and the failure view is shown inside the placeholder layer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(failing.renderer()->binder()->failureView()); }, kHungMs));
    ASSERT_TRUE(failing.renderer()->placeholderLayer());
    EXPECT_TRUE(failing.renderer()->placeholderLayer()->findChild<QLabel*>());

    int emptySources = 0;
    PTImage empty(std::nullopt);
    // An absent source reports emptySource once and never starts loading.
    empty.onFailure([&](const PictorError& e) { emptySources += e.reason() == PictorError::Reason::emptySource; });
    empty.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return emptySources == 1; }, kHungMs));
    EXPECT_FALSE(empty.renderer()->binder()->isLoading());
}

TEST_F(PTImageTest, StartsBeforeAppearingWhenAskedAndConfiguresItsViewInOrder)
{
    QStringList order;
    PTAnimatedImage image(slow());
    // The widget is never shown, yet loading starts. renderConfigure runs before configure, and
    // the repeat count it sets stays on the holding view, which the static_cast takes to be an
    // AnimatedImageView.
    image.startLoadingBeforeViewAppear()
        .configure([&](ImageView&) { order << QStringLiteral("view"); })
        .renderConfigure([&](AnimatedImageView& view) {
            order << QStringLiteral("animated");
            view.setRepeatCount(RepeatCount::once());
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return image.renderer() && image.renderer()->binder()->isLoading(); }, kHungMs));
    EXPECT_EQ(order, (QStringList{QStringLiteral("animated"), QStringLiteral("view")}));
    auto* view = static_cast<AnimatedImageView*>(image.renderer()->holdingView());
    EXPECT_EQ(view->repeatCount(), RepeatCount::once());
}

/*
 * Tests LivePhotoView together with LivePhotoLoading::setLivePhoto against the fixture's image
 * server. One test loads a still and a movie, checks the decoded still, and plays the movie
 * through an injected view factory. The other checks that each setLivePhoto call reports to its
 * completion exactly once, whether the source is empty, the load is overtaken by a newer one, it
 * is stopped, or its view is destroyed. Results gathers the completions so a test can wait on the
 * size of its list.
 */
#include "WidgetFixture.h"

#include "pictor/views/LivePhotoLoading.h"
#include "pictor/views/LivePhotoView.h"
#include "support/Eventually.h"

#include <QLabel>

using namespace pictor;

class LivePhotoViewTest : public WidgetFixture {
protected:
    // Builds a live photo from two server URLs. The still path can be changed so separate loads
    // ask for distinct URLs, as the "/slow.png" variants with query strings do below.
    LivePhotoSource photo(const QString& still = QStringLiteral("/image.png")) const
    {
        return LivePhotoSource::fromURLs({server.url(still), server.url(QStringLiteral("/movie.mp4"))});
    }
    struct Results {
        QList<Result<RetrieveLivePhotoResult, PictorError>> list;
        // The returned completion captures this, so the Results object must outlive every load it
        // is handed to.
        LivePhotoLoading::Completion record()
        {
            return [this](Result<RetrieveLivePhotoResult, PictorError> result) { list.append(std::move(result)); };
        }
    };
};

TEST_F(LivePhotoViewTest, ShowsTheStillAndPlaysTheMovieThroughTheGivenView)
{
    LivePhotoView view;
    QUrl played;
    view.setMovieViewFactory([&](const QUrl& movie, QWidget* parent) {
        played = movie;
        return new QLabel(QStringLiteral("movie"), parent);
    });
    EXPECT_FALSE(view.playMovie()) << "nothing to play yet";
    Results results;
    ASSERT_TRUE(LivePhotoLoading::setLivePhoto(&view, photo(), std::nullopt, results.record()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.list.size() == 1; }, kHungMs));
    ASSERT_TRUE(results.list[0].isSuccess()) << results.list[0].error().what();
    ASSERT_TRUE(view.image());
    EXPECT_EQ(view.image()->bitmap().size(), QSize(32, 24));
    ASSERT_TRUE(view.playMovie());
    EXPECT_TRUE(view.isPlayingMovie());
    EXPECT_TRUE(played.isLocalFile());
    view.setLivePhoto(std::nullopt);
    EXPECT_FALSE(view.isPlayingMovie());
}

TEST_F(LivePhotoViewTest, EveryLoadEndsOnceWhateverHappensToIt)
{
    Results results;
    LivePhotoView view;
    // With no source, no stop source is returned and the completion has already run before the
    // call returns, which is why the size is checked without waiting.
    EXPECT_FALSE(LivePhotoLoading::setLivePhoto(&view, std::nullopt, std::nullopt, results.record()));
    ASSERT_EQ(results.list.size(), 1);
    EXPECT_EQ(results.list[0].error().reason(), PictorError::Reason::emptySource);

    // Overtaken, stopped, and a view destroyed meanwhile.
    LivePhotoLoading::setLivePhoto(&view, photo(QStringLiteral("/slow.png")), std::nullopt, results.record());
    // This load on the same view overtakes the one just started, and is then stopped through its
    // own stop source.
    std::optional<std::stop_source> stop = LivePhotoLoading::setLivePhoto(&view, photo(QStringLiteral("/slow.png?b")), std::nullopt, results.record());
    stop->request_stop();
    auto* gone = new LivePhotoView;
    LivePhotoLoading::setLivePhoto(gone, photo(QStringLiteral("/slow.png?c")), std::nullopt, results.record());
    delete gone;
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.list.size() == 4; }, kHungMs));
    // Waiting a further 100 ms and checking the count again catches any load that would report a
    // second time.
    QTest::qWait(100);
    ASSERT_EQ(results.list.size(), 4);
    QList<PictorError::Reason> reasons;
    for (qsizetype i = 1; i < 4; ++i)
        reasons.append(results.list[i].error().reason());
    // Completions may arrive in any order, so the reasons are sorted: one cancellation and two
    // not-current errors, for the overtaken and destroyed-view loads.
    std::sort(reasons.begin(), reasons.end());
    EXPECT_EQ(reasons, (QList<PictorError::Reason>{PictorError::Reason::livePhotoTaskCancelled, PictorError::Reason::notCurrentLivePhotoSourceTask,
                                                   PictorError::Reason::notCurrentLivePhotoSourceTask}));
}

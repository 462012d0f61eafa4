/*
 * Tests the builder returned by PT::source, PT::url, PT::data and PT::resource. It covers how
 * processor setters combine into one chained identifier, how flags and cache serializers are set,
 * and that later success callbacks replace earlier ones. It also covers the empty-source path that
 * shows the placeholder and fails at once, and that a builder keeps the manager's default options
 * as they were when it was created.
 */
#include "WidgetFixture.h"

#include "pictor/views/ImageView.h"
#include "pictor/views/PT.h"
#include "support/Eventually.h"

#include <QPushButton>

using namespace pictor;

namespace {

// Dereferences the processor directly, so the cases that clear processors expect a processor with
// an empty identifier rather than none.
QString identifierAfter(const std::function<void(PTBuilder&)>& set)
{
    auto builder = PT::source(std::nullopt);
    set(*builder);
    return builder->options().processor->identifier();
}

} // namespace

TEST(PTOptionSetterTest, ProcessorSettersChainIdentifiers)
{
    const QString blur = QStringLiteral("com.quillmoth.Pictor.BlurImageProcessor(2.0)");
    const QString blackWhite = QStringLiteral("com.quillmoth.Pictor.BlackWhiteProcessor");
    const QString down = DownsamplingImageProcessor(QSizeF(10, 10)).identifier();
    // Expected results: blur on a fresh or cleared builder gets a leading "|>", downsampling on a
    // fresh builder gives its bare identifier, setProcessor(nullptr) after blur drops the blur,
    // and explicit processors are joined with "|>" in the order given.
    const QList<std::pair<std::function<void(PTBuilder&)>, QString>> cases = {
        {[](PTBuilder& b) { b.setProcessors({}); }, QString()},
        {[](PTBuilder& b) { b.blur(2).setProcessor(nullptr); }, QString()},
        {[](PTBuilder& b) { b.setProcessor(nullptr).blur(2); }, QStringLiteral("|>") + blur},
        {[](PTBuilder& b) { b.blur(2); }, QStringLiteral("|>") + blur},
        {[](PTBuilder& b) { b.downsampling(QSizeF(10, 10)); }, down},
        {[](PTBuilder& b) { b.setProcessor(std::make_shared<BlurImageProcessor>(2)).downsampling(QSizeF(10, 10)); }, blur + "|>" + down},
        {[](PTBuilder& b) {
             b.setProcessors({std::make_shared<BlurImageProcessor>(2), std::make_shared<BlackWhiteProcessor>(),
                              std::make_shared<DownsamplingImageProcessor>(QSizeF(10, 10))});
         },
         blur + "|>" + blackWhite + "|>" + down},
    };
    for (const auto& [set, expected] : cases)
        EXPECT_EQ(identifierAfter(set), expected);
}

TEST(PTOptionSetterTest, FlagsCanBeClearedAndSerializersFollowTheFormat)
{
    auto builder = PT::source(std::nullopt);
    // forceRefresh(false) clears the flag set just before. An unknown format falls back to a PNG
    // serializer, and the 0.5 quality is then not kept.
    builder->forceRefresh(true).forceRefresh(false).serialize(ImageFormat::unknown, 0.5);
    EXPECT_FALSE(builder->options().forceRefresh);
    const auto* png = dynamic_cast<const FormatIndicatedCacheSerializer*>(builder->options().cacheSerializer.get());
    ASSERT_TRUE(png);
    EXPECT_EQ(png->imageFormat, ImageFormat::PNG);
    EXPECT_FALSE(png->jpegCompressionQuality);
    builder->serialize(ImageFormat::JPEG);
    const auto* jpeg = dynamic_cast<const FormatIndicatedCacheSerializer*>(builder->options().cacheSerializer.get());
    // A JPEG serializer given no quality gets 1.0.
    EXPECT_EQ(jpeg->jpegCompressionQuality, 1.0);
}

class PTBuilderTest : public WidgetFixture {};

TEST_F(PTBuilderTest, ReportsOnceToTheLastRegisteredBlocks)
{
    ImageView view;
    int first = 0, second = 0, failures = 0;
    auto builder = PT::url(server.url(QStringLiteral("/image.png")));
    builder->onSuccess([&](const RetrieveImageResult&) { ++first; })
        .onSuccess([&](const RetrieveImageResult&) { ++second; })
        .onFailure([&](const PictorError&) { ++failures; })
        .setTo(&view);
    // Only the last onSuccess block is expected to run; the 20 ms wait gives any earlier block or
    // a failure time to fire before the counts are checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second == 1; }, kHungMs));
    QTest::qWait(20);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(failures, 0);
    ASSERT_TRUE(view.image());
}

TEST_F(PTBuilderTest, NoProcessorLoadsWithTheDefaultOne)
{
    ImageView view;
    std::optional<bool> succeeded;
    // Clearing the processor still leaves a load that succeeds.
    PT::url(server.url(QStringLiteral("/image.png")))
        ->setProcessor(nullptr)
        .onSuccess([&](const RetrieveImageResult&) { succeeded = true; })
        .onFailure([&](const PictorError&) { succeeded = false; })
        .setTo(&view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return succeeded.has_value(); }, kHungMs));
    EXPECT_TRUE(*succeeded);
    EXPECT_TRUE(view.image());
}

TEST_F(PTBuilderTest, WithoutSourceShowsThePlaceholderAndFailsAtOnce)
{
    const Image placeholder(testimages::quadrants(QSize(4, 4)));
    // All three builders lack a source: setTo returns false and calls onFailure before returning,
    // and the placeholder is set as the button's icon.
    for (const auto& builder : {PT::url(std::nullopt), PT::data(std::nullopt, QStringLiteral("k")), PT::resource(nullptr)}) {
        QPushButton button;
        std::optional<PictorError> error;
        builder->placeholder(placeholder).onFailure([&](const PictorError& e) { error = e; });
        EXPECT_FALSE(builder->setTo(&button));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->reason(), PictorError::Reason::emptySource);
        EXPECT_FALSE(button.icon().isNull());
    }
}

TEST_F(PTBuilderTest, KeepsTheDefaultOptionsOfItsCreation)
{
    const auto& shared = PictorManager::shared();
    const QList<PictorOptionsInfoItem> saved = shared->defaultOptions();
    auto before = PT::source(std::nullopt);
    shared->setDefaultOptions({PictorOptionsInfoItem::forceRefresh()});
    // Changing the defaults afterwards does not reach a builder made earlier, while a new builder
    // picks them up; the saved defaults are restored for later tests.
    EXPECT_FALSE(before->options().forceRefresh);
    EXPECT_TRUE(PT::source(std::nullopt)->options().forceRefresh);
    shared->setDefaultOptions(saved);
}

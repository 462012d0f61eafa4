/*
 * Checks that MediaFactsText turns resolutions, sizes and lengths written in many ways into one
 * display form, and gives nullopt where the text cannot be read that way. Each table pairs a
 * written input with its expected output and runs both through the same call, tagging any failure
 * with the input.
 */
#include "model/MediaFactsText.h"

#include <gtest/gtest.h>

namespace {

TEST(MediaFactsText, ResolutionsFromAnyWritingComeOutOneWay)
{
    // The separator may be x, X or ×, with spaces around it or around the whole text; a
    // height-only or named resolution such as 2160p or 4K has no width, so it gives nullopt.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"3840x2160", QStringLiteral("3840×2160")},
        {"3840 X 2160", QStringLiteral("3840×2160")},
        {"1920×1080", QStringLiteral("1920×1080")},
        {" 1280*720 ", QStringLiteral("1280×720")},
        {"2160p", std::nullopt},
        {"4K", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [written, expected] : cases)
        EXPECT_EQ(MediaFactsText::resolution(QString::fromUtf8(written)), expected) << written;
    EXPECT_EQ(MediaFactsText::resolution(1920, 1080), QStringLiteral("1920×1080"));
}

TEST(MediaFactsText, SizesFromAnyWritingComeOutInWholeMegabytes)
{
    // Sizes round to whole megabytes in steps of 1024: 1.5 GB gives 1.5 × 1024 = 1536, 2048 KB
    // gives 2048 / 1024 = 2, and 18,6 with a decimal comma rounds up to 19. A bare number is read
    // as megabytes.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"18.4 MB", QStringLiteral("18MB")},
        {"54MB", QStringLiteral("54MB")},
        {"1.5 GB", QStringLiteral("1536MB")},
        {"2048 KB", QStringLiteral("2MB")},
        {"18,6 mb", QStringLiteral("19MB")},
        {"54", QStringLiteral("54MB")},
        {"big", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [written, expected] : cases)
        EXPECT_EQ(MediaFactsText::megabytes(QString::fromUtf8(written)), expected) << written;
}

// A length reads as minutes and seconds, with no unit after them; one a record kept by an earlier
// version wrote that way shows the same.
TEST(MediaFactsText, LengthsReadAsMinutesAndSeconds)
{
    // Minutes are never carried into hours, so 3600 s reads 60:00.
    EXPECT_EQ(MediaFactsText::duration(qint64(4)), QStringLiteral("0:04"));
    EXPECT_EQ(MediaFactsText::duration(qint64(3600)), QStringLiteral("60:00"));
    // Only a well-formed m:ss loses its trailing s; 4s and 0:4s lack that shape and come back
    // unchanged.
    const std::pair<const char*, const char*> stored[] = {
        {"0:04s", "0:04"},
        {"12:30s", "12:30"},
        {"0:04", "0:04"},
        {"4s", "4s"},
        {"0:4s", "0:4s"},
        {"about a minute", "about a minute"},
    };
    for (const auto& [written, shown] : stored)
        EXPECT_EQ(MediaFactsText::duration(QString::fromUtf8(written)), QString::fromUtf8(shown)) << written;
}

} // namespace

/*
 * Fixes the values and lookups of the small types that describe a compression job: source format,
 * preset, output format, size limit and the options that combine them. Lookups from text give
 * nullopt for what they do not know, and raw values must survive a round trip unchanged. The
 * remaining tests cover what is computed from a case, such as the scale for a given width or the
 * format that results from a source.
 */
#include "core/CompressionError.h"
#include "core/CompressionOptions.h"
#include "core/ImageFormat.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace velmora;

TEST(ImageFormat, PathExtensionsMatchIgnoringCase)
{
    // Only letter case is ignored. The text is not trimmed, so "png " with a trailing space is
    // unknown.
    const struct
    {
        const char *extension;
        std::optional<ImageFormat> expected;
    } cases[] = {
        {"png", ImageFormat::png},   {"JPG", ImageFormat::jpeg}, {"Jpeg", ImageFormat::jpeg},
        {"TIF", ImageFormat::tiff},  {"HEIF", ImageFormat::heic}, {"webp", ImageFormat::webp},
        {"gif", std::nullopt},       {"jp2", std::nullopt},       {"", std::nullopt},
        {"png ", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ImageFormat::fromPathExtension(c.extension), c.expected) << c.extension;
}

TEST(ImageFormat, TypeIdentifiersMatchExactly)
{
    // Two identifiers lead to the same heic case, so the way back from a format to an identifier
    // is not unique.
    EXPECT_EQ(ImageFormat::fromTypeIdentifier("public.heif"), ImageFormat::heic);
    EXPECT_EQ(ImageFormat::fromTypeIdentifier("public.heic"), ImageFormat::heic);
    EXPECT_EQ(ImageFormat::fromTypeIdentifier("org.webmproject.webp"), ImageFormat::webp);
    // Unlike path extensions, type identifiers are compared with their case.
    EXPECT_EQ(ImageFormat::fromTypeIdentifier("public.PNG"), std::nullopt);
    EXPECT_EQ(ImageFormat::fromTypeIdentifier("com.compuserve.gif"), std::nullopt);
}

TEST(ImageFormat, PerCaseValues)
{
    ASSERT_EQ(ImageFormat::allCases().size(), 5u);
    EXPECT_EQ(ImageFormat(ImageFormat::jpeg).fileExtension(), "jpg");
    EXPECT_EQ(ImageFormat(ImageFormat::tiff).fileExtension(), "tiff");
    EXPECT_EQ(ImageFormat(ImageFormat::webp).displayName(), "WebP");
    // The order matters to this test: heic comes first and heif is the alternative spelling.
    const auto heicExtensions = ImageFormat(ImageFormat::heic).allExtensions();
    ASSERT_EQ(heicExtensions.size(), 2u);
    EXPECT_EQ(heicExtensions[0], "heic");
    EXPECT_EQ(heicExtensions[1], "heif");
}

TEST(Enumerations, RawValuesRoundTripAndAreCaseSensitive)
{
    // Looping over allCases() takes in a newly added case without a change here.
    for (ImageFormat f : ImageFormat::allCases())
        EXPECT_EQ(ImageFormat::fromRawValue(f.rawValue()), f);
    for (CompressionPreset p : CompressionPreset::allCases())
        EXPECT_EQ(CompressionPreset::fromRawValue(p.rawValue()), p);
    for (OutputFormat o : OutputFormat::allCases())
        EXPECT_EQ(OutputFormat::fromRawValue(o.rawValue()), o);
    for (MaxDimensions m : MaxDimensions::allCases())
        EXPECT_EQ(MaxDimensions::fromRawValue(m.rawValue()), m);

    EXPECT_EQ(CompressionPreset::fromRawValue("highQuality"), CompressionPreset::highQuality);
    EXPECT_EQ(CompressionPreset::fromRawValue("highquality"), std::nullopt);
    EXPECT_EQ(ImageFormat::fromRawValue("PNG"), std::nullopt);
    EXPECT_EQ(MaxDimensions::fromRawValue(""), std::nullopt);
}

// Code that addresses cases by position depends on this order, so inserting a case in front of
// these moves them and fails the test.
TEST(Enumerations, DeclarationOrder)
{
    EXPECT_EQ(CompressionPreset::allCases()[0], CompressionPreset::balanced);
    EXPECT_EQ(OutputFormat::allCases()[1], OutputFormat::webp);
    EXPECT_EQ(MaxDimensions::allCases()[4], MaxDimensions::width1280);
}

TEST(OutputFormat, ResolvesAgainstSource)
{
    // keepOriginal hands back the source format, while the other choices ignore the source, even
    // when it is already in the target format.
    for (ImageFormat f : ImageFormat::allCases()) {
        EXPECT_EQ(OutputFormat(OutputFormat::keepOriginal).resolved(f), f);
        EXPECT_EQ(OutputFormat(OutputFormat::webp).resolved(f), ImageFormat::webp);
        EXPECT_EQ(OutputFormat(OutputFormat::jpeg).resolved(f), ImageFormat::jpeg);
        EXPECT_EQ(OutputFormat(OutputFormat::png).resolved(f), ImageFormat::png);
    }
}

TEST(MaxDimensions, ScaleNeverEnlargesExceptHalfScaleHalvesAll)
{
    // For a width limit the scale is the limit divided by the width, but at most 1. A width of
    // 1921 against 1920 gives about 0.9995, 5120 against 2560 gives 0.5, and 100 against 1280
    // stays at 1. halfScale gives 0.5 even at width 1, and original gives 1 even at width 0.
    const struct
    {
        MaxDimensions limit;
        std::int64_t width;
        double expected;
    } cases[] = {
        {MaxDimensions::width1920, 1920, 1.0},
        {MaxDimensions::width1920, 1921, 1920.0 / 1921.0},
        {MaxDimensions::width2560, 5120, 0.5},
        {MaxDimensions::width1280, 100, 1.0},
        {MaxDimensions::halfScale, 1, 0.5},
        {MaxDimensions::halfScale, 4000, 0.5},
        {MaxDimensions::original, 100000, 1.0},
        {MaxDimensions::original, 0, 1.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(c.limit.scale(c.width), c.expected) << c.limit.rawValue() << " " << c.width;
}

TEST(CompressionPreset, QualitiesAndTexts)
{
    EXPECT_DOUBLE_EQ(CompressionPreset(CompressionPreset::balanced).quality(), 0.8);
    EXPECT_DOUBLE_EQ(CompressionPreset(CompressionPreset::aggressive).quality(), 0.65);
    EXPECT_DOUBLE_EQ(CompressionPreset(CompressionPreset::highQuality).quality(), 0.9);
    EXPECT_EQ(CompressionPreset(CompressionPreset::balanced).displayName(), "Balanced (Recommended)");
    // The text repeats the quality of 0.65 checked above, so the two have to change together.
    EXPECT_EQ(CompressionPreset(CompressionPreset::aggressive).detail(), "About 65% quality, maximum savings");
}

TEST(CompressionOptions, ValueEquality)
{
    const CompressionOptions a{CompressionPreset::balanced, OutputFormat::webp, MaxDimensions::width2560, true};
    // The copy differs from the original in one field only, which shows that stripMetadata takes
    // part in the comparison.
    CompressionOptions b = a;
    EXPECT_EQ(a, b);
    b.stripMetadata = false;
    EXPECT_NE(a, b);
}

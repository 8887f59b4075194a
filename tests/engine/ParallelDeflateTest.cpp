/*
 * Checks that data compressed in several chunks still forms one ordinary zlib stream. The number
 * of chunks depends on the input size and the processor count, which ProcessorCount fixes for a
 * scope and then resets. inflateAll, built on plain zlib, is the judge of correctness, while other
 * checks cover the header, checksum, size and repeatability.
 */
#include "engine/ParallelDeflate.h"

#include "PaletteTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace velmora;
using velmora::testing::inflateAll;
using velmora::testing::ProcessorCount;

namespace {

// Random blocks repeated with small changes: long matches that cross every chunk seam.
std::vector<std::uint8_t> sampleData(std::size_t size, unsigned seed)
{
    // The 5000-byte period is well inside deflate's 32 KiB window, so the previous copy is always
    // within reach. About one byte in 97 is replaced, which breaks up the matches.
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> block(5000);
    for (auto &b : block)
        b = std::uint8_t(rng() % 7);
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = rng() % 97 == 0 ? std::uint8_t(rng()) : block[i % block.size()];
    return data;
}

// Reads the Adler-32 value that ends a zlib stream, high byte first. The stream must have at least
// 4 bytes.
std::uint32_t trailer(const std::vector<std::uint8_t> &stream)
{
    return velmora::testing::readBigEndian(&stream[stream.size() - 4]);
}

} // namespace

TEST(ParallelDeflate, EveryStreamInflatesToTheInput)
{
    // The count is the size divided by 262,144, rounded down, then limited to the processor count
    // and never below 1. So 524,287 bytes give 1, 1,000,000 give 3, and 3,000,001 would give 11
    // but stop at 8.
    const struct
    {
        std::size_t size;
        int processors;
        std::size_t chunks;
    } cases[] = {
        {1, 8, 1},          {100, 8, 1},        {262'143, 8, 1},    {262'144, 8, 1},    {262'144, 1, 1},
        {524'287, 8, 1},    {524'288, 8, 2},    {524'288, 2, 2},    {524'288, 1, 1},    {524'289, 8, 2},
        {3'000'001, 8, 8},  {3'000'001, 2, 2},  {3'000'001, 1, 1},  {1'000'000, 15, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " bytes, " << c.processors << " processors");
        ProcessorCount processors(c.processors);
        EXPECT_EQ(ParallelDeflate::chunkCount(c.size), c.chunks);
        const auto data = sampleData(c.size, unsigned(c.size));
        const auto stream = ParallelDeflate::zlibStream(data, 9);
        ASSERT_TRUE(stream);
        ASSERT_GE(stream->size(), 6u);
        EXPECT_EQ((*stream)[0], 0x78);
        EXPECT_EQ((*stream)[1], 0xDA);
        // The checksum must cover the whole input, not just the last chunk.
        EXPECT_EQ(trailer(*stream), adler32(1, data.data(), uInt(data.size())));
        EXPECT_EQ(inflateAll(*stream, data.size()), data);
    }
}

TEST(ParallelDeflate, ChunksArePrimedWithThePrecedingWindow)
{
    // The second chunk starts inside a repeating 5000-byte pattern; primed with the 32 KiB before
    // it, it needs no literals to pick the pattern up again.
    const auto data = sampleData(524'288, 4);
    // The lambda ends the override before the next one starts. Overrides do not nest: the
    // destructor resets the count to 0 and not to the earlier value.
    const auto one = [&] {
        ProcessorCount processors(1);
        return ParallelDeflate::zlibStream(data, 9);
    }();
    const auto two = [&] {
        ProcessorCount processors(8);
        return ParallelDeflate::zlibStream(data, 9);
    }();
    ASSERT_TRUE(one && two);
    // Different bytes show that the second run really was split; otherwise the size limit below
    // would hold trivially. For a 100,000-byte single-chunk result that limit is 101,064.
    EXPECT_NE(*one, *two);
    EXPECT_LE(double(two->size()), double(one->size()) * 1.01 + 64);
    // The same chunk count gives the same bytes on any machine.
    ProcessorCount processors(2);
    EXPECT_EQ(ParallelDeflate::zlibStream(data, 9), two);
}

TEST(ParallelDeflate, LevelsAndIncompressibleInput)
{
    std::mt19937 rng(1);
    std::vector<std::uint8_t> noise(700'000);
    for (auto &b : noise)
        b = std::uint8_t(rng());
    // 700,000 bytes make 2 chunks here, so the seam is tested at each level, including level 0,
    // which stores without compressing.
    ProcessorCount processors(4);
    for (const int level : {0, 1, 6, 9}) {
        const auto stream = ParallelDeflate::zlibStream(noise, level);
        ASSERT_TRUE(stream) << level;
        EXPECT_EQ(inflateAll(*stream, noise.size()), noise) << level;
    }
}

TEST(ParallelDeflate, RefusesEmptyInputAndBadLevels)
{
    EXPECT_FALSE(ParallelDeflate::zlibStream({}, 9));
    const std::vector<std::uint8_t> data(600'000, 1);
    // With two processors 600,000 bytes split into 2 chunks, so the bad level is met on the
    // parallel path; the 100-byte slice meets it in a single chunk.
    ProcessorCount processors(2);
    EXPECT_FALSE(ParallelDeflate::zlibStream(data, 42));
    EXPECT_FALSE(ParallelDeflate::zlibStream(std::span(data).first(100), -7));
}

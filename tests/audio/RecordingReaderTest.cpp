#include "audio/RecordingReader.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace korvane::audio {
namespace {

// A long FLAC recording of noise (which compresses worst, so every frame is decoded for real), read
// in blocks of odd sizes, from its start and from a position inside it: every sample as a plain
// sequential read of the file gives it, however many threads decode it.
class LongFlac : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(LongFlac, ReadsEverySampleAsStoredFromAnyPosition) {
    test::TempDir dir;
    const std::string path = dir.Path("long.flac");
    // Three and a half of the stretches the reader decodes at once, and a bit.
    const std::int64_t length = (std::int64_t{1} << 20) * 7 / 2 + 12345;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(length));
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-3000, 3000);
    for (auto& s : samples) s = static_cast<std::int16_t>(value(random));
    {
        SF_INFO info{};
        info.samplerate = 22050;
        info.channels = 1;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(sf_write_short(file, samples.data(), length), length);
        sf_close(file);
    }
    const std::int64_t skip = GetParam();
    RecordingReader reader(path, 22050, skip);
    std::vector<std::int16_t> got;
    std::vector<std::int16_t> block(7919);
    while (true) {
        const std::size_t n = reader.Read(block);
        got.insert(got.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
        if (n < block.size()) break;
    }
    EXPECT_TRUE(reader.AtEnd());
    ASSERT_EQ(got.size(), samples.size() - static_cast<std::size_t>(skip));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), samples.begin() + skip));
}

INSTANTIATE_TEST_SUITE_P(From, LongFlac, ::testing::Values(0, 1'000'003),
                         [](const ::testing::TestParamInfo<std::int64_t>& info) {
                             return info.param == 0 ? std::string("Start") : std::string("Inside");
                         });

}  // namespace
}  // namespace korvane::audio

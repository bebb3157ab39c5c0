/*
 * Tests the way from a file's bytes to a checked MIDI header. Loading keeps the bytes from the
 * header tag on and notes how many came before it; parsing then judges the header at the start of
 * those bytes and fills the image, the context and the results. Tests of loading write real files
 * into a temporary folder, while tests of parsing alone set the image's bytes directly. Values
 * such as the track count and closeTicks() are read only after a parse that returned Valid.
 */
#include "core/smf_image.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/smf_builder.h"

using namespace vormel::core;

namespace vormel {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::hex;
using test::SmfBuilder;

// Gives each test a fresh folder of its own and removes it with its contents afterwards, also when
// the test fails.
class SmfImageFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template must be a writable string;
        // afterwards it holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "vormel-image-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern + "/";
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string dir;
};

TEST(SmfImage, FindsTheFirstHeaderTagAnywhereInTheBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        // Offset of the tag's first byte. Offset 0 is a find, distinct from nullopt.
        std::optional<std::uint32_t> want;
    };
    // In "MMTMThdMThd" the partial match at 1 breaks off at the second M of the tag search, and
    // that same M at 3 begins the real tag. The last case ends in the middle of a tag, where the
    // search must not read past the end.
    const Case cases[] = {
        {"empty", "", std::nullopt},
        {"shorter than the tag", "MTh", std::nullopt},
        {"tag alone", "MThd", 0},
        {"tag at the very end", "xxxxMThd", 4},
        {"stray M before the tag", "MMTMThdMThd", 3},
        {"no tag", "MTrkMThXMTh", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        EXPECT_EQ(findHeader(data, c.bytes.size()), c.want);
    }
}

TEST_F(SmfImageFile, KeepsTheFileFromItsHeaderOnAfterJunk) {
    const Bytes song = SmfBuilder().noteOn(0, 60).delta(480).noteOff(0, 60).bytes();
    // A stray "MTh" in the junk must not be taken for the header.
    Bytes file = hex("00 11 22 4D 54 68 00 FF 4D 4D 54 68 78 01 02 03 04 05 06 07");
    // Guards the 20 that the offset and size checks below rely on.
    ASSERT_EQ(file.size(), 20u);
    file.insert(file.end(), song.begin(), song.end());
    const std::string path = dir + "wrapped.mid";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
        // Closing flushes the buffered bytes, so this has to come before the load.
        std::fclose(f);
    }

    SmfImage image;
    ASSERT_EQ(loadSmfImage(path, image), LoadStatus::Ok);
    // The offset counts the junk bytes dropped from the front; the image itself begins at the tag.
    EXPECT_EQ(image.smfOffset, 20u);
    EXPECT_EQ(image.size(), file.size() - 20);
    EXPECT_EQ(image.bytes, song);

    CheckContext ctx;
    Results results;
    EXPECT_EQ(parseHeader(image, ctx, results), HeaderStatus::Valid);
    EXPECT_EQ(results.smfFormat, 0);
    EXPECT_EQ(ctx.trackCount, 1);
}

TEST_F(SmfImageFile, KeepsAFileWithoutHeaderWholeAndRefusesItsHeader) {
    const std::string path = dir + "plain.bin";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("no header in here", f);
        std::fclose(f);
    }
    SmfImage image;
    ASSERT_EQ(loadSmfImage(path, image), LoadStatus::Ok);
    EXPECT_EQ(image.smfOffset, 0u);
    // The length of the text alone, since fputs writes no terminating zero.
    EXPECT_EQ(image.size(), 17u);
    CheckContext ctx;
    Results results;
    // With 17 bytes the file is long enough for the 14-byte header, so the tag is what fails, not
    // the length.
    EXPECT_EQ(parseHeader(image, ctx, results), HeaderStatus::BadTag);

    const std::string empty = dir + "empty.mid";
    std::fclose(std::fopen(empty.c_str(), "wb"));
    // Loads into the image that still holds the previous file; its 17 bytes must be gone. An empty
    // file loads without error and is refused only by parseHeader().
    ASSERT_EQ(loadSmfImage(empty, image), LoadStatus::Ok);
    EXPECT_EQ(image.size(), 0u);
    EXPECT_EQ(parseHeader(image, ctx, results), HeaderStatus::TooShort);

    EXPECT_EQ(loadSmfImage(dir + "missing.mid", image), LoadStatus::CannotOpen);
}

TEST(SmfImage, ValidatesTheHeader) {
    auto header = [](const char* text) { return hex(text); };
    struct Case {
        const char* name;
        Bytes bytes;
        HeaderStatus want;
    };
    // The hex groups are tag, length, format, track count and division: 0040 is 64 tracks and 01E0
    // is 480 ticks per quarter note. Length 0x0106 has the right low byte, so it fails only if the
    // whole field is read. A division with its top bit set is SMPTE: E7 is -25, for 25 frames per
    // second.
    const Case cases[] = {
        {"format 0, one track", header("4D546864 00000006 0000 0001 01E0"), HeaderStatus::Valid},
        {"format 1, three tracks", SmfBuilder().track().track().track().bytes(),
         HeaderStatus::Valid},
        {"unknown low format byte", header("4D546864 00000006 0007 0001 01E0"),
         HeaderStatus::Valid},
        {"64 tracks", header("4D546864 00000006 0001 0040 01E0"), HeaderStatus::Valid},
        {"empty input", {}, HeaderStatus::TooShort},
        {"truncated header", header("4D546864 00000006 0000 0001 01"), HeaderStatus::TooShort},
        {"wrong tag", header("4D54726B 00000006 0000 0001 01E0"), HeaderStatus::BadTag},
        {"length 7", SmfBuilder().headerLength(7).bytes(), HeaderStatus::BadLength},
        {"length 0x0106", header("4D546864 00000106 0000 0001 01E0"), HeaderStatus::BadLength},
        {"format high byte", header("4D546864 00000006 0100 0001 01E0"), HeaderStatus::BadFormat},
        {"format 2", SmfBuilder().format(2).track().track().bytes(), HeaderStatus::Format2},
        {"256 tracks", header("4D546864 00000006 0001 0100 01E0"), HeaderStatus::Valid},
        {"65535 tracks", header("4D546864 00000006 0001 FFFF 01E0"), HeaderStatus::Valid},
        {"SMPTE 25 fps", header("4D546864 00000006 0000 0001 E728"), HeaderStatus::SmpteDivision},
        {"division 0", SmfBuilder().division(0).bytes(), HeaderStatus::ZeroDivision},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmfImage image;
        image.bytes = c.bytes;
        CheckContext ctx;
        Results results;
        EXPECT_EQ(parseHeader(image, ctx, results), c.want);
    }
}

TEST(SmfImage, FillsFormatTracksDivisionAndCloseTicks) {
    struct Case {
        int format;
        int tracks;
        int division;
        std::uint16_t unitDivisor;
        std::uint32_t closeTicks;
    };
    // The divisor is the division capped at 480, and closeTicks is the division over it, rounded
    // down: 959 / 480 gives 1, 960 / 480 gives 2 and 32767 / 480 gives 68. Below 480 the two are
    // equal, which gives 1, so the result is never 0 here.
    const Case cases[] = {
        {1, 3, 96, 96, 1},    {0, 1, 480, 480, 1}, {1, 2, 959, 480, 1},    {1, 2, 960, 480, 2},
        {1, 3, 1920, 480, 4}, {0, 1, 1, 1, 1},     {1, 3, 32767, 480, 68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.division);
        SmfBuilder song;
        song.format(c.format).division(c.division);
        for (int t = 0; t < c.tracks; ++t)
            song.track();
        SmfImage image;
        image.bytes = song.bytes();
        CheckContext ctx;
        Results results;
        // Stops the test on a refused header, whose remaining values would mean nothing.
        ASSERT_EQ(parseHeader(image, ctx, results), HeaderStatus::Valid);
        EXPECT_EQ(results.smfFormat, c.format);
        EXPECT_EQ(ctx.trackCount, c.tracks);
        EXPECT_EQ(ctx.division, c.division);
        EXPECT_EQ(image.unitDivisor, c.unitDivisor);
        EXPECT_EQ(closeTicks(image), c.closeTicks);
    }
}

}  // namespace
}  // namespace vormel

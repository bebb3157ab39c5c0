// Songs of many tracks, and headers that miscount them: every track the
// file holds and the header announces is walked; a count that disagrees is
// one finding at 1:1:0 that counts as an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "core/reporting.h"
#include "reports/event_listing.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using test::SmfBuilder;
using test::TempDir;

// The message of a mismatch as the display and the error report show it.
std::string mismatchMessage(const std::string& text, int offset) {
    return "<WARNING>  " + text + " (byte " + std::to_string(offset) + ")";
}

TEST(TrackCount, AHeaderThatMiscountsItsTracksIsOneErrorAndTheTracksThereAreChecked) {
    // Each track repeats a controller at one tick: one error per track checked.
    const auto twice = [](SmfBuilder& b) -> SmfBuilder& {
        return b.control(0, 7, 100).control(0, 7, 90);
    };
    struct Case {
        const char* name;
        test::Bytes song;
        const char* mismatch;  // nullptr: the counts agree
        int controllerFindings;
        int offset = 10;  // of the header's track count in the file
    };
    SmfBuilder one, extra, foreign, none, afterJunk;
    twice(one.track()).trackCountOverride(2);
    twice(afterJunk.track()).trackCountOverride(2).prefix({1, 2, 3});
    twice(twice(extra.track()).track()).trackCountOverride(1);
    twice(twice(foreign.track()).track()).tag(1, "XFIH").trackCountOverride(1);
    twice(none.track()).trackCountOverride(0);
    const Case cases[] = {
        {"announces 2, holds 1", one.bytes(), "The header announces 2 tracks; the file holds 1.",
         1},
        // The chunk the header does not count is not checked.
        {"announces 1, holds 2", extra.bytes(), "The header announces 1 track; the file holds 2.",
         1},
        // Only chunks tagged as tracks count beyond the announced ones.
        {"a foreign chunk after the tracks", foreign.bytes(), nullptr, 1},
        {"announces 0, holds 1", none.bytes(), "The header announces 0 tracks; the file holds 1.",
         0},
        // Bytes before the header count: the offset is the file's.
        {"announces 2, holds 1, after 3 bytes of junk", afterJunk.bytes(),
         "The header announces 2 tracks; the file holds 1.", 1, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        auto settings = test::withoutInitBlockChecks(test::defaultSettings());
        settings.outputErrorFile = 1;
        const auto result = test::runSong(c.song, settings, dir);
        EXPECT_EQ(result.outcome.status, run::RunStatus::Checked);
        const auto controller = std::count_if(
            result.lines.begin(), result.lines.end(),
            [](const std::string& line) { return line.find("ControlChange #7") != line.npos; });
        EXPECT_EQ(controller, c.controllerFindings);
        EXPECT_EQ(result.run->report.errorsFound, c.controllerFindings + (c.mismatch ? 1 : 0));
        if (c.mismatch == nullptr) {
            EXPECT_EQ(result.lines[1].find("The header announces"), std::string::npos);
            continue;
        }
        // Right behind the format line, before any event's finding.
        ASSERT_GE(result.lines.size(), 2u);
        const std::string message = mismatchMessage(c.mismatch, c.offset);
        EXPECT_EQ(result.lines[1], core::displayLine(" 1:1:0     ", message));
        const std::string report = result.errorReport().value_or("");
        EXPECT_NE(report.find(" 1:1:0     \t\t\t\t\t\t\t" + message + "\r\n"), std::string::npos)
            << report;
    }
}

// "tick<TAB>track<TAB>bytes" lines of the event listing of a song.
std::vector<std::string> listing(const test::Bytes& song) {
    const TempDir dir;
    test::writeFile(dir.file("SONG.MID"), std::string(song.begin(), song.end()));
    const settings::RunSettings settings = test::defaultSettings();
    core::MemoryObserver observer;
    auto run = core::makeCheckRun(settings, observer);
    EXPECT_TRUE(core::loadSong(dir.file("SONG.MID"), run->image, run->ctx, run->results).ok());
    core::resetCheckContext(run->ctx, run->noteOff, run->nrpn, run->results, settings);
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(reports::listEvents(*run, out), reports::ListingResult::Ok);
    std::rewind(out);
    std::vector<std::string> lines;
    char line[256];
    while (std::fgets(line, sizeof line, out) != nullptr)
        lines.emplace_back(line);
    std::fclose(out);
    return lines;
}

TEST(TrackCount, FourHundredBusyTracksGoByTickThenTrack) {
    SmfBuilder song;
    std::vector<std::tuple<std::uint32_t, int, std::string>> want;
    for (int t = 0; t < 400; ++t) {
        song.track();
        std::uint32_t tick = 0;
        for (int i = 0; i < 5; ++i) {
            const auto delta = static_cast<std::uint32_t>((t * 7 + i * 13) % 40);
            tick += delta;
            song.delta(delta).noteOn(t % 16, 60 + i);
            char bytes[16];
            std::snprintf(bytes, sizeof bytes, "%02X %02X 64", 0x90 | (t % 16), 60 + i);
            want.emplace_back(tick, t, bytes);
        }
        want.emplace_back(tick, t, "FF 2F 00");
    }
    // Within a track its own order; across tracks by tick, then track.
    std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    std::vector<std::string> lines;
    for (const auto& [tick, track, bytes] : want)
        lines.push_back(std::to_string(tick) + "\t" + std::to_string(track) + "\t" + bytes + "\n");
    EXPECT_EQ(listing(song.bytes()), lines);
}

TEST(TrackCount, TheMostTracksAHeaderCanCountAreChecked) {
    SmfBuilder song;
    song.track().program(0, 5);
    for (int t = 1; t < 65535; ++t)
        song.track();
    const test::Bytes bytes = song.bytes();
    const std::vector<std::string> lines = listing(bytes);
    ASSERT_EQ(lines.size(), 65536u);
    EXPECT_EQ(lines.front(), "0\t0\tC0 05\n");
    EXPECT_EQ(lines.back(), "0\t65534\tFF 2F 00\n");

    const TempDir dir;
    const auto result =
        test::runSong(bytes, test::withoutInitBlockChecks(test::defaultSettings()), dir);
    EXPECT_EQ(result.outcome.status, run::RunStatus::Checked);
    EXPECT_EQ(result.run->ctx.trackCount, 65535);
    for (const std::string& line : result.lines)
        EXPECT_EQ(line.find("The header announces"), std::string::npos) << line;
}

}  // namespace
}  // namespace vormel

/*
 * Builds short songs in memory, runs the event listing on them and compares the lines and the
 * result code with expected ones. Song bytes pass through listSong, which parses the header,
 * resets the check context, lists into a temporary stream and reads that back as a string.
 * Expected lines are literals or come from a separate model sorted by tick and track.
 */
#include "reports/event_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/smf_builder.h"

using namespace vormel::core;
using namespace vormel::reports;
using namespace vormel::settings;

namespace vormel {
namespace {

using test::Bytes;
using test::hex;
using test::SmfBuilder;

struct Listed {
    ListingResult result;
    std::string text;
};

Listed listSong(const Bytes& song) {
    RunSettings settings;
    MemoryObserver observer;
    auto run = makeCheckRun(settings, observer);
    run->image.bytes = song;
    EXPECT_EQ(parseHeader(run->image, run->ctx, run->results), HeaderStatus::Valid);
    resetCheckContext(run->ctx, run->noteOff, run->nrpn, run->results, settings);

    std::FILE* out = std::tmpfile();
    // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a function
    // returning Listed; the check below then keeps a null stream from being listed.
    EXPECT_NE(out, nullptr);
    if (out == nullptr)
        return {ListingResult::WriteError, ""};
    Listed listed{listEvents(*run, out), ""};
    // Writing leaves the position at the end, and C requires a repositioning call before reading
    // what was written.
    std::rewind(out);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        listed.text.append(buffer, n);
    std::fclose(out);
    return listed;
}

// Puts a space between bytes but none after the last: {0xC0, 0x05} gives "C0 05", and no bytes
// give an empty string.
std::string hexText(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            s += ' ';
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 0x0F];
    }
    return s;
}

TEST(EventListing, WritesTickTrackAndBytesOfEveryEvent) {
    Bytes longText = hex("FF 01 81 00");  // a two-byte length
    // The length bytes 81 00 mean 1 * 128 + 0 = 128, so 128 text bytes must follow.
    longText.resize(longText.size() + 128, 0x41);
    const Bytes song = SmfBuilder()
                           .track()
                           .tempo(500000)
                           .timeSignature(3, 2, 24, 8)
                           .text(0x03, "Song")
                           .delta(1440)
                           .endOfTrack()
                           .track()
                           .program(0, 5)
                           .noteOn(0, 60)
                           .delta(480)
                           .raw({0x3C, 0x00})  // running status
                           .gmSystemOn()
                           .raw(longText)
                           .delta(129)
                           .raw({0x3E, 0x40})  // still running across SysEx and meta
                           .bytes();
    const Listed listed = listSong(song);
    EXPECT_EQ(listed.result, ListingResult::Ok);
    // Ticks add up per track: track 1 ends at 480 + 129 = 609, before track 0 at 1440. Events
    // under running status are expected with the status restored, so 3C 00 reads 90 3C 00.
    EXPECT_EQ(listed.text,
              "0\t0\tFF 51 03 07 A1 20\n"
              "0\t0\tFF 58 04 03 02 18 08\n"
              "0\t0\tFF 03 04 53 6F 6E 67\n"
              "0\t1\tC0 05\n"
              "0\t1\t90 3C 64\n"
              "480\t1\t90 3C 00\n"
              "480\t1\tF0 05 7E 7F 09 01 F7\n"
              "480\t1\t" +
                  hexText(longText) +
                  "\n"
                  "609\t1\t90 3E 40\n"
                  "609\t1\tFF 2F 00\n"
                  "1440\t0\tFF 2F 00\n");
}

// Lines in merge order worked out apart from the walk: every event placed at
// its absolute tick, then ordered by tick and track, file order kept.
TEST(EventListing, ListsEventsInTickThenTrackOrder) {
    struct Expected {
        std::uint32_t tick;
        int track;
        std::string bytes;
    };
    std::vector<Expected> expected;
    SmfBuilder song;
    std::uint32_t seed = 12345;
    // The fixed seed gives the same song on each run. The upper bits are used because the low bits
    // of such a generator repeat quickly. Results lie in 0 to range - 1, so range must not be 0.
    auto next = [&seed](std::uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int t = 0; t < 5; ++t) {
        song.track();
        std::uint32_t tick = 0;
        // True while 0x90 is the track's running status; text events leave it unchanged.
        bool noteSent = false;
        for (int i = 0; i < 40; ++i) {
            // About three in four deltas are 0 to 2, so that ticks often collide and the tie order
            // matters.
            const std::uint32_t delta = next(4) == 0 ? next(300) : next(3);
            tick += delta;
            song.delta(delta);
            const int ch = t;
            const int value = static_cast<int>(next(128));
            Bytes event;
            switch (next(4)) {
                case 0:
                    song.noteOn(ch, value);
                    event = {static_cast<std::uint8_t>(0x90 | ch), static_cast<std::uint8_t>(value),
                             100};
                    noteSent = true;
                    break;
                case 1:
                    if (noteSent) {
                        song.raw({static_cast<std::uint8_t>(value), 0});
                        event = {static_cast<std::uint8_t>(0x90 | ch),
                                 static_cast<std::uint8_t>(value), 0};
                        noteSent = true;
                        break;
                    }
                    // With no note status in force, bare data bytes would have no status or run
                    // under a program change, so a program change is written instead.
                    [[fallthrough]];
                case 2:
                    song.program(ch, value);
                    event = {static_cast<std::uint8_t>(0xC0 | ch),
                             static_cast<std::uint8_t>(value)};
                    noteSent = false;
                    break;
                default:
                    song.text(0x01, std::string(static_cast<std::size_t>(value % 5), 'x'));
                    event = {0xFF, 0x01, static_cast<std::uint8_t>(value % 5)};
                    event.resize(event.size() + static_cast<std::size_t>(value % 5), 'x');
                    break;
            }
            expected.push_back({tick, t, hexText(event)});
        }
        const std::uint32_t delta = next(50);
        song.delta(delta).endOfTrack();
        expected.push_back({tick + delta, t, "FF 2F 00"});
    }
    // Entries were added in file order; a stable sort keeps it where tick and track are equal.
    std::stable_sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
    });
    std::string want;
    for (const Expected& e : expected)
        want += std::to_string(e.tick) + "\t" + std::to_string(e.track) + "\t" + e.bytes + "\n";

    const Listed listed = listSong(song.bytes());
    EXPECT_EQ(listed.result, ListingResult::Ok);
    EXPECT_EQ(listed.text, want);
}

TEST(EventListing, StopsAtAnUnreadableEventWithTheLinesBeforeIt) {
    struct Case {
        const char* name;
        Bytes song;
        const char* want;
    };
    // Each song opens with a readable event whose line must survive. The truncated SysEx declares
    // 0x10 = 16 bytes but has one; a SysEx leaves 3C 00 without a running status; a delta takes at
    // most four bytes, so five fail even with the value 0.
    const Case cases[] = {
        {"F4 status", SmfBuilder().program(0, 1).raw({0xF4}).bytes(), "0\t0\tC0 01\n"},
        {"running status with no status", SmfBuilder().sysex({0xF7}).raw({0x3C, 0x00}).bytes(),
         "0\t0\tF0 01 F7\n"},
        {"truncated SysEx",
         SmfBuilder().program(0, 1).sysexRaw(0xF0, {0x10}, {0x7E}).noEndOfTrack().bytes(),
         "0\t0\tC0 01\n"},
        {"5-byte delta",
         SmfBuilder().program(0, 1).rawDelta(hex("80 80 80 80 00")).program(0, 2).bytes(),
         "0\t0\tC0 01\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Listed listed = listSong(c.song);
        EXPECT_EQ(listed.result, ListingResult::DataError);
        EXPECT_EQ(listed.text, c.want);
    }
}

}  // namespace
}  // namespace vormel

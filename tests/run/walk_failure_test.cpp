/*
 * Feeds damaged songs to the checker and compares the recorded failure, as text with track, byte
 * and tick, to the exact expected string. Each song goes through two readers, the full run and the
 * event listing, and both must give the same reason. The builders at the top fix the byte layout
 * that the expected offsets are counted from. A last test covers a song that reads through without
 * fault.
 */
#include "core/walk_failure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "reports/event_listing.h"
#include "run/run_driver.h"
#include "support/run_helpers.h"
#include "support/smf_builder.h"

namespace vormel {
namespace {

using core::walkFailureText;
using run::RunStatus;
using test::Bytes;
using test::hex;
using test::SmfBuilder;
using test::TempDir;

// The reason the --events listing gives for the same song, loaded as the
// command line loads it.
std::string listingReason(const TempDir& dir, const Bytes& song) {
    const std::string path = dir.file("LIST.MID");
    // The song is binary and may hold zero bytes, so its length is passed along instead of relying
    // on a terminator.
    test::writeFile(path,
                    std::string_view(reinterpret_cast<const char*>(song.data()), song.size()));
    const settings::RunSettings settings = test::defaultSettings();
    core::MemoryObserver quiet;
    auto run = core::makeCheckRun(settings, quiet);
    // The fallback texts "refused", "no temporary file" and "read" match no expected reason, so a
    // song that ends in one of them fails the comparison and shows which way it went.
    if (!core::loadSong(path, run->image, run->ctx, run->results).ok())
        return "refused";
    // The listing walks the run's context, so it is reset after loading and before listEvents.
    core::resetCheckContext(run->ctx, run->noteOff, run->nrpn, run->results, settings);
    std::FILE* out = std::tmpfile();
    if (out == nullptr)
        return "no temporary file";
    const reports::ListingResult listed = reports::listEvents(*run, out);
    std::fclose(out);
    // The failure record is turned into text only when the listing reports a data error.
    return listed == reports::ListingResult::DataError ? walkFailureText(run->failure) : "read";
}

// One note at tick 0 of track 0, whose data starts at byte 22, then a
// delta of 1 at byte 26: the event under test starts at byte 27.
SmfBuilder noteThen() {
    // The header chunk takes 14 bytes and the track chunk's tag and length 8, which puts the data
    // at byte 22. The note is a delta byte and three event bytes, 22 to 25.
    SmfBuilder b;
    b.noteOn(0, 60).delta(1);
    return b;
}

// Builds the longest legal deltas until the tick no longer fits in 32 bits. 16 deltas of 268435455
// reach 4294967280, which still fits; the 17th would go past 4294967295. The first note takes
// bytes 22 to 25 and each later delta and note 4 + 3 bytes, so the failing delta starts at 26 + 16
// * 7 = 138.
SmfBuilder tickOverflow() {
    SmfBuilder b;
    b.noteOn(0, 60);
    for (int i = 0; i < 16; ++i)
        b.delta(0x0FFFFFFF).noteOn(0, 60, 0);
    return b.delta(0x0FFFFFFF).noteOn(0, 60, 0);
}

TEST(WalkFailure, DataErrorSaysWhereAndWhy) {
    struct Case {
        const char* name;
        Bytes song;
        std::string reason;
    };
    // A fault in an event is reported at the event's first byte, with the delta already added:
    // byte 27, tick 1. A fault in a delta is reported at the delta's first byte with the tick
    // before it, as in the 5-byte delta at byte 26, tick 0. The end named in a reason is the first
    // byte past the limit: 90 3C at 27 and 28 gives 29. That limit is the chunk's end, or the
    // file's when the chunk claims more than the file holds.
    const Case cases[] = {
        {"status F4", noteThen().raw(hex("F4")).bytes(),
         "track 0, byte 27, tick 1: status byte F4 inside a track"},
        {"status F8", noteThen().raw(hex("F8")).bytes(),
         "track 0, byte 27, tick 1: status byte F8 inside a track"},
        {"status FE", noteThen().raw(hex("FE")).bytes(),
         "track 0, byte 27, tick 1: status byte FE inside a track"},
        {"data byte first in the track", SmfBuilder().raw(hex("3C 40")).bytes(),
         "track 0, byte 23, tick 0: data byte 3C with no running status"},
        {"note cut by the chunk end", noteThen().raw(hex("90 3C")).noEndOfTrack().bytes(),
         "track 0, byte 27, tick 1: event runs past the end of its track chunk at byte 29"},
        {"running-status note cut by the chunk end",
         noteThen().raw(hex("3C")).noEndOfTrack().bytes(),
         "track 0, byte 27, tick 1: event runs past the end of its track chunk at byte 28"},
        {"meta type cut by the chunk end", noteThen().raw(hex("FF")).noEndOfTrack().bytes(),
         "track 0, byte 27, tick 1: event runs past the end of its track chunk at byte 28"},
        {"chunk that claims more than the file holds",
         noteThen().raw(hex("90 3C")).noEndOfTrack().chunkLengthOverride(0, 100).bytes(),
         "track 0, byte 27, tick 1: event runs past the end of the file at byte 29"},
        {"5-byte delta",
         SmfBuilder().noteOn(0, 60).rawDelta(hex("81 80 80 80 00")).noteOn(0, 62).bytes(),
         "track 0, byte 26, tick 0: delta time longer than 4 bytes"},
        {"delta cut by the chunk end",
         SmfBuilder().noteOn(0, 60).rawDelta(hex("81")).raw({}).noEndOfTrack().bytes(),
         "track 0, byte 26, tick 0: delta time runs past the end of its track chunk at byte 27"},
        {"no event after the last delta", noteThen().raw({}).noEndOfTrack().bytes(),
         "track 0, byte 27, tick 1: no event after the delta time: its track chunk ends at byte "
         "27"},
        {"meta length past the chunk", noteThen().raw(hex("FF 01 10 41")).noEndOfTrack().bytes(),
         "track 0, byte 27, tick 1: meta event length 16 runs past the end of its track chunk at "
         "byte 31"},
        {"SysEx length past the chunk", noteThen().raw(hex("F0 10 41")).noEndOfTrack().bytes(),
         "track 0, byte 27, tick 1: SysEx length 16 runs past the end of its track chunk at byte "
         "30"},
        {"meta length field of 5 bytes", noteThen().raw(hex("FF 01 81 80 80 80 00")).bytes(),
         "track 0, byte 27, tick 1: meta event length field longer than 4 bytes"},
        {"F7 length field of 5 bytes", noteThen().raw(hex("F7 81 80 80 80 00")).bytes(),
         "track 0, byte 27, tick 1: SysEx length field longer than 4 bytes"},
        // Offsets count the bytes before "MThd" too.
        {"junk before the header", noteThen().raw(hex("F4")).prefix(hex("00 11 22 33 44")).bytes(),
         "track 0, byte 32, tick 1: status byte F4 inside a track"},
        // Track 0's chunk (tempo, End of Track) takes bytes 14 to 32.
        {"second track",
         SmfBuilder().track().tempo(500000).track().noteOn(0, 60).delta(1).raw(hex("F5")).bytes(),
         "track 1, byte 46, tick 1: status byte F5 inside a track"},
        {"tick past 32 bits", tickOverflow().bytes(),
         "track 0, byte 138, tick 4294967280: delta time takes the tick past 4294967295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case, shared by the full run and the listing.
        const TempDir dir;
        const auto result =
            test::runSong(c.song, test::withoutInitBlockChecks(test::defaultSettings()), dir);
        EXPECT_EQ(result.outcome.status, RunStatus::DataError);
        // The user sees just one general box; the detail is kept in the run's failure record.
        EXPECT_EQ(result.boxes, std::vector<std::string>{"ERROR: File data error.  "});
        EXPECT_EQ(walkFailureText(result.run->failure), c.reason);
        // The listing reads by the same rules, so it stops at the same byte.
        EXPECT_EQ(listingReason(dir, c.song), c.reason);
    }
}

// A run that reads the song whole leaves the record empty.
TEST(WalkFailure, CleanSongLeavesNoFailure) {
    const TempDir dir;
    const auto result = test::runSong(SmfBuilder().noteOn(0, 60).bytes(),
                                      test::withoutInitBlockChecks(test::defaultSettings()), dir);
    EXPECT_EQ(result.outcome.status, RunStatus::Checked);
    EXPECT_EQ(result.run->failure.fault, core::WalkFault::None);
}

}  // namespace
}  // namespace vormel

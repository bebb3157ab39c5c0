// Songs broken the ways real songs are, through the built program with every
// output and every repair on: the exit status, what stderr says (the message
// and the line that says where and why), which files are written, and that a
// repaired copy holds every event the check read but the one repaired.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_bench.h"
#include "support/run_helpers.h"
#include "support/smf_builder.h"

namespace vormel {
namespace {

using test::Bytes;
using test::hex;
using test::SmfBuilder;
using test::TempDir;

// The program in folder `work`, with no settings of its own.
test::CliResult runProgram(const test::CliBench& bench, std::vector<std::string> args) {
    args.insert(args.begin(), "--no-config");
    return bench.run(args);
}

// The listing's lines without End of Track: a repaired copy ends every track
// with one, where the song may have none.
std::vector<std::string> eventsOf(const std::string& listing) {
    std::vector<std::string> lines;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);)
        if (!line.ends_with("FF 2F 00"))
            lines.push_back(line);
    return lines;
}

// A song that starts with the one thing every repair run changes: two
// volume controllers at one tick, of which the copy keeps the second.
SmfBuilder repairable() {
    SmfBuilder b;
    b.track().control(0, 7, 100).control(0, 7, 90);
    return b;
}
const char kRepairedLine[] = "0\t0\tB0 07 64";

// Each further track plays one note of its own tick, so that no repair
// touches it.
Bytes manyTracks(int count) {
    SmfBuilder b = repairable();
    for (int t = 1; t < count; ++t)
        b.track()
            .delta(static_cast<std::uint32_t>(20 * t))
            .noteOn(t % 16, 60)
            .delta(10)
            .noteOn(t % 16, 60, 0);
    return b.bytes();
}

// "tick<TAB>track<TAB>..." lines in the listing's order: by tick, then track.
void sortAsListed(std::vector<std::string>& lines) {
    const auto key = [](const std::string& line) {
        std::istringstream in(line);
        std::uint64_t tick = 0, track = 0;
        in >> tick >> track;
        return std::pair(tick, track);
    };
    std::stable_sort(lines.begin(), lines.end(),
                     [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
}

const std::vector<std::string> kOutputs = {"SONG.ERR", "SONG.INF", "SONG.MID", "SONG.TXT"};
const std::vector<std::string> kOutputsAndCopy = {"SONG$.MID", "SONG.ERR", "SONG.INF", "SONG.MID",
                                                  "SONG.TXT"};

TEST(BrokenSongs, EachIsCheckedRepairedOrRefusedAndSaysWhy) {
    const std::string dataError = "vormel: ERROR: File data error.  \n";
    struct Case {
        const char* name;
        Bytes song;
        int exitCode;
        std::string err;  // what stderr holds, beyond "adjusted song written"
        std::vector<std::string> files;
        // Events of chunks the header does not count, which only the copy lists.
        std::vector<std::string> unannounced = {};
    };
    Bytes noTracks = SmfBuilder().bytes();
    noTracks.resize(14);
    noTracks[11] = 0;
    SmfBuilder afterMeta = repairable(), afterSysEx = repairable(), tooMany = repairable(),
               tooFew = repairable();
    afterMeta.noteOn(0, 60).text(0x01, "A").delta(480).raw({0x3C, 0x00});
    afterSysEx.noteOn(0, 62).gmSystemOn().delta(480).raw({0x3E, 0x00});
    tooMany.trackCountOverride(2);
    tooFew.track().noteOn(1, 60).delta(10).noteOn(1, 60, 0).trackCountOverride(1);
    const Case cases[] = {
        {"no header",
         hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"),
         2,
         "vormel: SONG.MID: no MThd header chunk\n",
         {"SONG.MID"}},
        {"a cut header",
         hex("4D 54 68 64 00 00 00 06 00 00 00"),
         2,
         "vormel: SONG.MID: file too short for a MIDI header\n",
         {"SONG.MID"}},
        {"division 0",
         repairable().division(0).bytes(),
         2,
         "vormel: SONG.MID: time division of 0\n",
         {"SONG.MID"}},
        {"a chunk length past the end", repairable().chunkLengthOverride(0, 1000).bytes(), 1, "",
         kOutputsAndCopy},
        {"a track without End of Track", repairable().noEndOfTrack().bytes(), 1, "",
         kOutputsAndCopy},
        {"padding after End of Track", repairable().endOfTrack().raw(hex("00 00 F4")).bytes(), 1,
         "", kOutputsAndCopy},
        {"running status after a meta", afterMeta.bytes(), 1, "", kOutputsAndCopy},
        {"running status after a SysEx", afterSysEx.bytes(), 1, "", kOutputsAndCopy},
        {"status byte F1", repairable().raw(hex("F1 10")).bytes(), 1, "", kOutputsAndCopy},
        {"status byte F2", repairable().raw(hex("F2 10 20")).bytes(), 1, "", kOutputsAndCopy},
        {"status byte F3", repairable().raw(hex("F3 01")).bytes(), 1, "", kOutputsAndCopy},
        {"a numerator of 0", repairable().timeSignature(0, 2, 24, 8).bytes(), 1, "",
         kOutputsAndCopy},
        {"a tick gap of 2^28 - 1", repairable().delta(0x0FFFFFFF).noteOn(0, 60).bytes(), 1, "",
         kOutputsAndCopy},
        {"0 tracks", noTracks, 0, "", kOutputs},
        {"70 tracks", manyTracks(70), 1, "", kOutputsAndCopy},
        {"65535 tracks", manyTracks(65535), 1, "", kOutputsAndCopy},
        {"a header that announces too many tracks", tooMany.bytes(), 1, "", kOutputsAndCopy},
        {"a header that announces too few tracks",
         tooFew.bytes(),
         1,
         "",
         kOutputsAndCopy,
         {"0\t1\t91 3C 64", "10\t1\t91 3C 00"}},
        {"a 5-byte delta", repairable().rawDelta(hex("81 80 80 80 00")).noteOn(0, 60).bytes(), 1,
         dataError + "vormel: SONG.MID: track 0, byte 30, tick 0: delta time longer than 4 bytes\n",
         kOutputs},
        {"a data byte with no running status", SmfBuilder().raw({0x3C, 0x40}).bytes(), 1,
         dataError + "vormel: SONG.MID: track 0, byte 23, tick 0: data byte 3C with no running "
                     "status\n",
         kOutputs},
        {"a meta length past the chunk",
         repairable().raw(hex("FF 01 20 41")).noEndOfTrack().bytes(), 1,
         dataError + "vormel: SONG.MID: track 0, byte 31, tick 0: meta event length 32 runs past "
                     "the end of its track chunk at byte 35\n",
         kOutputs},
        {"a SysEx length past the chunk", repairable().raw(hex("F0 20 41")).noEndOfTrack().bytes(),
         1,
         dataError + "vormel: SONG.MID: track 0, byte 31, tick 0: SysEx length 32 runs past the "
                     "end of its track chunk at byte 34\n",
         kOutputs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::CliBench bench;
        const TempDir& work = bench.work;
        bench.song("SONG.MID", c.song);
        const test::CliResult r =
            runProgram(bench, {"--text", "--errors", "--info", "--adjust", "all", "SONG.MID"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        std::string err = r.err;
        const std::string written = "vormel: adjusted song written to ./SONG$.MID\n";
        if (const auto at = err.find(written); at != std::string::npos)
            err.erase(at, written.size());
        const std::string name = c.name;
        if (name.starts_with("a header that announces")) {
            EXPECT_NE(r.out.find("<WARNING>  The header announces"), std::string::npos);
        }
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(work.names(), c.files);
        EXPECT_EQ(test::readFile(work.file("SONG.MID")).value_or(""),
                  std::string(c.song.begin(), c.song.end()));
        if (std::find(c.files.begin(), c.files.end(), "SONG$.MID") == c.files.end())
            continue;
        // The copy: the song's events but the repaired one, read back as the check reads them.
        std::vector<std::string> want = eventsOf(runProgram(bench, {"--events", "SONG.MID"}).out);
        const auto repaired = std::find(want.begin(), want.end(), kRepairedLine);
        ASSERT_NE(repaired, want.end());
        want.erase(repaired);
        want.insert(want.end(), c.unannounced.begin(), c.unannounced.end());
        sortAsListed(want);
        const test::CliResult copy = runProgram(bench, {"--events", "SONG$.MID"});
        EXPECT_EQ(copy.exitCode, 0) << copy.err;
        EXPECT_EQ(eventsOf(copy.out), want);
    }
}

// Every status byte that no song may carry ends the check with its reason,
// and no copy is written.
TEST(BrokenSongs, StatusBytesNoSongMayCarryEndTheCheck) {
    for (const int status : {0xF4, 0xF5, 0xF6, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE}) {
        char hexByte[3];
        std::snprintf(hexByte, sizeof hexByte, "%02X", status);
        SCOPED_TRACE(hexByte);
        const test::CliBench bench;
        const TempDir& work = bench.work;
        const Bytes song = repairable().raw({static_cast<std::uint8_t>(status)}).bytes();
        bench.song("SONG.MID", song);
        const test::CliResult r =
            runProgram(bench, {"--text", "--errors", "--info", "--adjust", "all", "SONG.MID"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err,
                  "vormel: ERROR: File data error.  \nvormel: SONG.MID: track 0, byte 31, "
                  "tick 0: status byte " +
                      std::string(hexByte) + " inside a track\n");
        EXPECT_EQ(work.names(), kOutputs);
        // The repair alone stops at it the same way: a data error, as the check's.
        const test::CliResult repair =
            runProgram(bench, {"--adjust-only", "--adjust", "all", "SONG.MID"});
        EXPECT_EQ(repair.exitCode, 1);
        EXPECT_NE(repair.err.find("vormel: SONG.MID: track 0, byte 31, tick 0: status byte " +
                                  std::string(hexByte) + " inside a track\n"),
                  std::string::npos)
            << repair.err;
        EXPECT_EQ(work.names(), kOutputs);
    }
}

}  // namespace
}  // namespace vormel

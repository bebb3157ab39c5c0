/*
 * Checks the way from file bytes to a song and back. Reading merges the tracks of a format-1 song
 * into the first one, in tick order, with each event marked by the track it came from; writing
 * splits them into their tracks again. The helper written makes this round trip, so its expected
 * files show what the writer makes uniform, such as full status bytes and shortest deltas. The
 * last tests turn to writeFileReplacing, which puts new bytes in a file's place or leaves it as it
 * was.
 */
#include "adjust/smf_file.h"

#include <gtest/gtest.h>

#include "support/adjust_song_builder.h"

using namespace vormel::adjust;

namespace vormel {
namespace {

using test::Bytes;
using test::TrackData;

// Neither check stops the helper, so a song that can't be written comes back as empty bytes and an
// empty optional is not read.
Bytes written(const Bytes& file) {
    SmfSong song;
    EXPECT_EQ(readSongBytes(file, song), ReadResult::Ok);
    std::optional<Bytes> out = songBytes(song);
    EXPECT_TRUE(out.has_value());
    return out.value_or(Bytes{});
}

TEST(SmfReader, ReadsWhatTheCheckReadsAndRefusesTheRest) {
    const Bytes note = test::format0(TrackData().ev(0, {0x90, 60, 100}).end(480));
    // Changes one byte of a good file. The header takes bytes 0 to 13: the tag from 0, its length
    // ending at 7, the format ending at 9, and the division from 12, where 0xE7 has the top bit
    // set and so means SMPTE time. Byte 14 starts the track chunk's tag.
    auto withByte = [&](std::size_t at, std::uint8_t value) {
        Bytes b = note;
        b[at] = value;
        return b;
    };
    std::vector<TrackData> nineteen(19, TrackData().end());
    TrackData seventeenLongDeltas;  // 17 deltas of 2^28 - 1 pass 2^32 ticks
    // Sixteen such deltas come to 2^32 - 16, which still fits in 32 bits; the seventeenth passes
    // the limit.
    for (int i = 0; i < 17; ++i)
        seventeenLongDeltas.ev(kMaxVarLen, {0xC0, 1});
    struct Case {
        const char* name;
        Bytes file;
        ReadResult want;
    };
    // Two cases share a lone 0x81, whose top bit promises another byte. Before End of Track that
    // is a cut delta and an error; after it the byte is ignored and the song is read.
    const Case cases[] = {
        {"empty input", {}, ReadResult::DataError},
        {"junk without a header", {'j', 'u', 'n', 'k', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         ReadResult::DataError},
        {"truncated header", Bytes(note.begin(), note.begin() + 13), ReadResult::DataError},
        {"header length 8", withByte(7, 8), ReadResult::DataError},
        {"format 2", withByte(9, 2), ReadResult::DataError},
        {"SMPTE division", withByte(12, 0xE7), ReadResult::DataError},
        {"19 tracks", test::smf(1, 480, nineteen), ReadResult::Ok},
        // The copy holds the tracks that are there, as the check reads them.
        {"missing track chunk", test::concat(test::header(0, 2, 480), test::chunk(TrackData().end())),
         ReadResult::Ok},
        {"chunk length past the end", Bytes(note.begin(), note.end() - 1), ReadResult::DataError},
        {"event past its chunk", test::format0(TrackData().ev(0, {0x90, 60})), ReadResult::DataError},
        {"meta length past its chunk", test::format0(TrackData().ev(0, {0xFF, 0x01, 0x05, 'a'})),
         ReadResult::DataError},
        {"5-byte delta", test::format0(TrackData().raw({0x81, 0x80, 0x80, 0x80, 0x00}).end()),
         ReadResult::DataError},
        {"delta cut by the chunk end", test::format0(TrackData().ev(0, {0xC0, 1}).raw({0x81})),
         ReadResult::DataError},
        // The track ends at its End of Track, as the check walk ends it.
        {"bytes after End of Track", test::format0(TrackData().end().raw({0x81})), ReadResult::Ok},
        {"running status with no status", test::format0(TrackData().ev(0, {60, 100}).end()),
         ReadResult::DataError},
        {"status F1", test::format0(TrackData().ev(0, {0xF1, 0x00}).end()), ReadResult::Ok},
        {"status F8", test::format0(TrackData().ev(0, {0xF8}).end()), ReadResult::DataError},
        {"status FE", test::format0(TrackData().ev(0, {0xFE}).end()), ReadResult::DataError},
        {"ticks past 32 bits", test::format0(seventeenLongDeltas), ReadResult::DataError},
        // The header is found and judged as the check finds and judges it.
        {"a tag only in the last four bytes", test::concat(withByte(0, 'X'), {'M', 'T', 'h', 'd'}),
         ReadResult::DataError},
        {"division 0", test::smf(0, 0, {TrackData().end()}), ReadResult::DataError},
        {"a foreign chunk tag", [&] { Bytes b = note; b[14] = 'X'; return b; }(), ReadResult::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmfSong song;
        EXPECT_EQ(readSongBytes(c.file, song), c.want);
    }
}

// Nothing to merge or split: the copy is the header alone.
TEST(SmfReader, ASongOfNoTrackChunksWritesBackAsItsHeader) {
    for (const int announced : {0, 2}) {
        SCOPED_TRACE(announced);
        // Announced tracks don't count, only the chunks that are there: with 0 or 2 in the input,
        // the copy's header says 0 tracks and keeps format 1.
        const Bytes header = test::header(1, static_cast<std::uint16_t>(announced), 480);
        Bytes want = test::header(1, 0, 480);
        EXPECT_EQ(written(header), want);
    }
}

TEST(SmfReader, ASongThatCannotBeOpenedFailsQuietly) {
    SmfSong song;
    EXPECT_EQ(readSong("/nonexistent/folder/SONG.MID", song), ReadResult::OpenFailed);
    EXPECT_EQ(readSong("/dev/zero", song), ReadResult::OpenFailed);  // would never end
    test::TempDir dir;
    EXPECT_EQ(readSong(dir.folder(), song), ReadResult::OpenFailed);
}

TEST(SmfWriter, WritesAFormat0SongBackWithFullStatusAndShortDeltas) {
    // The seven bytes before the header are skipped on reading and not written back. The raw event
    // also changes the running status, so the {62, 0} after it is a note-off with status 0x80.
    const Bytes in = test::concat(
        {'R', 'I', 'F', 'F', 1, 2, 3},
        test::format0(TrackData()
                          .ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})
                          .ev(0, {0x90, 60, 100})
                          .ev(0, {62, 90})                          // running status
                          .raw({0x80, 0x80, 0x00, 0x80, 60, 0x40})  // delta 0 in three bytes
                          .ev(240, {62, 0})
                          .ev(0, {0xF0, 0x03, 0x43, 0x10, 0xF7})
                          .end(1000),
                      96));
    const Bytes want = test::format0(TrackData()
                                         .ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})
                                         .ev(0, {0x90, 60, 100})
                                         .ev(0, {0x90, 62, 90})
                                         .ev(0, {0x80, 60, 0x40})
                                         .ev(240, {0x80, 62, 0})
                                         .ev(0, {0xF0, 0x03, 0x43, 0x10, 0xF7})
                                         .end(1000),
                                     96);
    EXPECT_EQ(written(in), want);
}

// Track 0 ends after its last event; track 2 uses running status; track 3
// holds nothing but its end.
TrackData conductor() {
    return TrackData()
        .ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})
        .ev(240, {0xFF, 0x01, 0x01, 'x'})
        .end(720);
}
TrackData piano() {
    return TrackData().ev(0, {0x90, 60, 100}).ev(240, {0x80, 60, 0}).ev(0, {0xB0, 7, 90}).end(240);
}
TrackData bass() {
    // The ticks are 0, 240, 240 and 720, with the end at 720. Only the first event carries a
    // status byte; the rest repeat 0x91, with velocity 0 in place of a note-off.
    return TrackData()
        .ev(0, {0x91, 40, 100})
        .ev(240, {40, 0})
        .ev(0, {43, 80})
        .ev(480, {43, 0})
        .end();
}

TEST(SmfReader, MergesAFormat1SongIntoOneTrackInTickOrder) {
    SmfSong song;
    ASSERT_EQ(
        readSongBytes(test::smf(1, 480, {conductor(), piano(), bass(), TrackData().end()}), song),
        ReadResult::Ok);
    // The header describes the merged song, while the file fields keep the format and track count
    // that were read.
    EXPECT_EQ(song.header.format, 0);
    EXPECT_EQ(song.header.trackCount, 1);
    EXPECT_EQ(song.fileFormat, 1);
    EXPECT_EQ(song.fileTrackCount, 4);
    struct Want {
        std::uint32_t tick;
        std::uint8_t status, track;
    };
    // On equal ticks the lower track comes first and a track's own events keep their order, as at
    // 240: track 0, then both of track 1, then both of track 2. Of the four ends only the one at
    // 960 is in the list.
    const Want want[] = {
        {0, 0xFF, 0},   {0, 0x90, 1},   {0, 0x91, 2},   {240, 0xFF, 0}, {240, 0x80, 1},
        {240, 0xB0, 1}, {240, 0x91, 2}, {240, 0x91, 2}, {720, 0x91, 2}, {960, 0xFF, 0},
    };
    const SmfTrack& merged = song.tracks[0];
    ASSERT_EQ(merged.events.count(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        const SmfEvent& e = *merged.events.getAt(i + 1);
        EXPECT_EQ(e.tick, want[i].tick);
        EXPECT_EQ(statusByte(e), want[i].status);
        EXPECT_EQ(e.trackNumber, want[i].track);
    }
    EXPECT_TRUE(isEndOfTrack(*merged.events.last()));
    EXPECT_EQ(merged.events.last()->trackNumber, 0);
    for (std::size_t t = 1; t < song.tracks.size(); ++t)
        EXPECT_EQ(song.tracks[t].events.count(), 0u);
}

TEST(SmfWriter, SplitsAMergedSongBackIntoItsTracks) {
    const Bytes in = test::smf(1, 480, {conductor(), piano(), bass(), TrackData().end()});
    // The output differs from the input in the bass track alone, whose status bytes are now
    // written out. The fourth track had nothing but its end and still gets its chunk back.
    const Bytes want = test::smf(1, 480,
                                 {conductor(), piano(),
                                  TrackData()
                                      .ev(0, {0x91, 40, 100})
                                      .ev(240, {0x91, 40, 0})
                                      .ev(0, {0x91, 43, 80})
                                      .ev(480, {0x91, 43, 0})
                                      .end(),
                                  TrackData().end()});
    EXPECT_EQ(written(in), want);
}

// Each track's end keeps its tick, so the song keeps its length: here the
// conductor track ends two bars after its last event.
TEST(SmfWriter, KeepsTheEndOfEveryTrackWhereTheFileHadIt) {
    // The ends at 1920 and 10 lie before the song's end at 3840, so they can't be derived from its
    // length or from the last event of their track. The input is already in the writer's form and
    // returns byte for byte.
    const Bytes in = test::smf(1, 480,
                               {TrackData().ev(0, {0xFF, 0x03, 0x01, 's'}).end(3840),
                                TrackData().end(1920), TrackData().ev(0, {0xC0, 1}).end(10)});
    EXPECT_EQ(written(in), in);
}

// A track without its end-of-track keeps its last event and gains an end.
TEST(SmfWriter, GivesATrackWithoutEndOfTrackAnEndAndKeepsItsLastEvent) {
    const Bytes in = test::smf(
        1, 480, {TrackData().end(), TrackData().ev(0, {0x90, 60, 1}).ev(10, {0x80, 60, 0})});
    const Bytes want = test::smf(
        1, 480, {TrackData().end(), TrackData().ev(0, {0x90, 60, 1}).ev(10, {0x80, 60, 0}).end()});
    EXPECT_EQ(written(in), want);
}

TEST(SmfWriter, AFailedWriteLeavesTheEarlierFileAndNoTemporaryFile) {
    test::TempDir dir;
    const std::string path = dir.file("SONG$.MID");
    const Bytes earlier = {'o', 'l', 'd'};
    test::writeFileBytes(path, earlier);
    {
        // The limit holds inside this block only, so the second write below can succeed.
        test::FileSizeLimit limit(4);
        EXPECT_FALSE(writeFileReplacing(path, Bytes(100000, 0x42)));
    }
    EXPECT_EQ(test::readFileBytes(path), earlier);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"SONG$.MID"});

    EXPECT_TRUE(writeFileReplacing(path, Bytes{1, 2, 3, 4}));
    EXPECT_EQ(test::readFileBytes(path), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"SONG$.MID"});
}

TEST(SmfWriter, NeverOpensAnExistingTemporaryName) {
    test::TempDir dir;
    const std::string path = dir.file("A$.MID");
    test::writeFileBytes(path + ".tmp0", {'k', 'e', 'e', 'p'});
    // With .tmp0 taken, the write has to find another temporary name and still succeed.
    EXPECT_TRUE(writeFileReplacing(path, Bytes{9}));
    EXPECT_EQ(test::readFileBytes(path + ".tmp0"), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(test::readFileBytes(path), Bytes{9});
    EXPECT_FALSE(writeFileReplacing(dir.file("missing/A$.MID"), Bytes{9}));
}

}  // namespace
}  // namespace vormel

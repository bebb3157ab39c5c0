/*
 * Checks how events and tracks are stored in memory: the variable-length numbers, where an event
 * keeps its bytes, the list that counts from one, and the chunk length a track carries along.
 * Edits adjust that length by the event put in or taken out and leave the deltas alone, so
 * recomputeTrack has to follow a change of ticks to bring deltas and length back in line.
 */
#include "adjust/event_store.h"

#include <gtest/gtest.h>

#include "adjust/smf_file.h"

using namespace vormel::adjust;

namespace vormel {
namespace {

using Bytes = std::vector<std::uint8_t>;

SmfEvent event(std::uint32_t tick, const Bytes& bytes, std::uint8_t track = 0) {
    std::optional<SmfEvent> e = makeEvent(tick, 0, bytes, track);
    EXPECT_TRUE(e.has_value());
    return std::move(*e);
}

// Puts an event back into file order: the status byte, rebuilt from kind and channel, then the
// data, which is kept without it.
Bytes bytesOf(const SmfEvent& e) {
    Bytes out = {statusByte(e)};
    for (std::uint8_t b : eventData(e))
        out.push_back(b);
    return out;
}

TEST(EventStore, VariableLengthQuantitiesTakeTheirShortestForm) {
    struct Case {
        std::uint32_t value;
        Bytes want;
    };
    // Each byte carries seven bits and all but the last have the top bit set, so the cases sit on
    // either side of a change in size: 127 fits in one byte, 128 is 1 * 128 + 0 and becomes 81 00.
    // Four bytes end at 2^28 - 1.
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {kMaxVarLen, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Bytes out;
        appendVarLen(out, c.value);
        EXPECT_EQ(out, c.want);
        EXPECT_EQ(varLenSize(c.value), c.want.size());
    }
}

TEST(EventStore, EventsOfUpToFiveBytesKeepTheirDataInside) {
    // The status counts among the five bytes: here four data bytes follow it, in the next event
    // five, which need a block of their own.
    const SmfEvent five = event(0, {0xF0, 0x03, 0x43, 0x10, 0xF7});
    const SmfEvent six = event(0, {0xF0, 0x04, 0x43, 0x10, 0x4C, 0xF7});
    EXPECT_FALSE(hasSeparateBlock(five));
    EXPECT_TRUE(hasSeparateBlock(six));
    EXPECT_EQ(eventData(six).size(), 5u);
    EXPECT_EQ(bytesOf(five), (Bytes{0xF0, 0x03, 0x43, 0x10, 0xF7}));
    EXPECT_EQ(bytesOf(six), (Bytes{0xF0, 0x04, 0x43, 0x10, 0x4C, 0xF7}));

    const SmfEvent note = event(0, {0x93, 60, 100});
    EXPECT_EQ(note.statusKind, 0x90);
    EXPECT_EQ(note.channel, 3);
    EXPECT_EQ(statusByte(note), 0x93);
    EXPECT_FALSE(makeEvent(0, 0, Bytes{}, 0).has_value());
}

TEST(EventStore, PositionsCountFromOne) {
    EventList list;
    EXPECT_TRUE(list.append(event(10, {0x90, 60, 1})));
    EXPECT_TRUE(list.insertAt(event(20, {0x90, 61, 1}), 2));  // count + 1 appends
    EXPECT_TRUE(list.insertAt(event(5, {0x90, 59, 1}), 1));
    EXPECT_FALSE(list.insertAt(event(0, {0x90, 0, 1}), 0));
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(list.first()->tick, 5u);
    EXPECT_EQ(list.last()->tick, 20u);
    EXPECT_EQ(list.getAt(2)->tick, 10u);
    EXPECT_EQ(list.getAt(0), nullptr);
    EXPECT_EQ(list.getAt(4), nullptr);
    EXPECT_EQ(list.indexOf(list.getAt(3)), 3u);
    // An event that isn't in the list gives 0, which can't be mistaken for a place because
    // positions begin at 1.
    const SmfEvent stranger = event(0, {0x90, 1, 1});
    EXPECT_EQ(list.indexOf(&stranger), 0u);

    EXPECT_FALSE(list.removeAt(0).has_value());
    EXPECT_FALSE(list.removeAt(4).has_value());
    std::optional<SmfEvent> taken = list.removeAt(1);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->tick, 5u);
    EXPECT_EQ(list.count(), 2u);
    EXPECT_EQ(list.first()->tick, 10u);
}

// The chunk length must match what the writer puts out, or every later chunk
// of the file is misplaced.
TEST(EventStore, ChunkLengthFollowsEveryEdit) {
    SmfSong song;
    SmfTrack& track = song.tracks[0];
    auto appendAt = [&](std::uint32_t tick, std::uint32_t delta, const Bytes& bytes) {
        std::optional<SmfEvent> e = makeEvent(tick, delta, bytes, 0);
        ASSERT_TRUE(e && appendEvent(track, std::move(*e)));
    };
    appendAt(0, 0, {0x90, 60, 100});
    appendAt(127, 127, {0x80, 60, 0});
    appendAt(255, 128, {0xC0, 5});
    appendAt(16638, 16383, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    appendAt(33022, 16384, {0xFF, 0x2F, 0x00});
    // Each term is delta bytes plus event bytes: deltas 0 and 127 take one byte, 128 and 16383
    // two, 16384 three.
    EXPECT_EQ(track.chunkLength, (1 + 3) + (1 + 3) + (2 + 2) + (2 + 6) + (3 + 3));

    std::optional<SmfEvent> removed = removeEventAt(track, 2);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(track.chunkLength, 4u + 4 + 8 + 6);
    removed->tick = 16638;
    ASSERT_TRUE(insertEvent(track, std::move(*removed), 4));
    EXPECT_EQ(track.chunkLength, 4u + 4 + 8 + 4 + 6);  // still its old delta of 127

    recomputeTrack(track);
    // These are the differences between the ticks 0, 255, 16638, 16638 and 33022. The moved
    // event's delta falls from 127 to 0 and still takes one byte.
    const std::uint32_t deltas[] = {0, 255, 16383, 0, 16384};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(track.events.getAt(i + 1)->delta, deltas[i]);
    EXPECT_EQ(track.chunkLength, (1u + 3) + (2 + 2) + (2 + 6) + (1 + 3) + (3 + 3));
    const std::optional<Bytes> file = songBytes(song);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->size(), 14u + 8 + track.chunkLength);
}

TEST(EventStore, ANewSongHoldsOneEmptyTrack) {
    const SmfSong song;
    EXPECT_EQ(song.header.format, 0);
    EXPECT_EQ(song.header.trackCount, 1);
    EXPECT_EQ(song.header.division, 480);
    EXPECT_EQ(song.fileFormat, 0);
    EXPECT_EQ(song.fileTrackCount, 1);
    ASSERT_EQ(song.tracks.size(), 1u);
    EXPECT_EQ(song.tracks[0].trackNumber, 0);
    EXPECT_EQ(song.tracks[0].events.count(), 0u);
    EXPECT_EQ(song.tracks[0].chunkLength, 0u);
}

}  // namespace
}  // namespace vormel

// The editable song of an adjust run: event records with absolute ticks, the
// ordered list that holds a track's events, and the track operations that keep
// each chunk length equal to the bytes the track takes when written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vormel::adjust {

constexpr std::uint32_t kMaxVarLen = 0x0FFFFFFF;  // the largest value four bytes can hold
constexpr std::uint32_t kInlineEventLength = 5;   // events up to this length keep data inline

// Bytes the value takes as a variable-length quantity in its shortest form;
// values above kMaxVarLen take 5 (the writer refuses them).
std::uint32_t varLenSize(std::uint32_t value);
void appendVarLen(std::vector<std::uint8_t>& out, std::uint32_t value);

// SmfEvent::stepsBefore of an event that a pass has moved to another tick:
// it stands behind the events its own track has there.
inline constexpr std::uint16_t kBehindItsTrack = 0xFFFF;

struct SmfEvent {
    std::uint32_t tick = 0;
    std::uint32_t delta = 0;      // to the previous event of the track, as it will be written
    std::uint32_t length = 0;     // bytes including the status byte
    std::uint8_t statusKind = 0;  // high nibble below F0, else the whole status byte
    std::uint8_t channel = 0;
    std::uint16_t trackNumber = 0;  // the track the event was read from
    // The steps of its tick that can change the beat the check walk gives an
    // event, taken before it as the reader found it: time signatures, and
    // moves on to a later round of the tick (see LaterRounds); kBehindItsTrack
    // once moved. Counts stop one short of that. (Placed so that the fields
    // before block leave no gap: the passes move events in bulk.)
    std::uint16_t stepsBefore = 0;
    std::array<std::uint8_t, kInlineEventLength - 1> inlineData{};
    bool marked = false;
    std::unique_ptr<std::uint8_t[]> block;  // the length − 1 data bytes of a longer event
};

// bytes holds the status byte first. Fails when bytes is empty or the data
// block cannot be allocated.
std::optional<SmfEvent> makeEvent(std::uint32_t tick, std::uint32_t delta,
                                  std::span<const std::uint8_t> bytes, std::uint16_t trackNumber);
// The same with the status byte apart, as the reader has it under running status.
std::optional<SmfEvent> makeEvent(std::uint32_t tick, std::uint32_t delta, std::uint8_t status,
                                  std::span<const std::uint8_t> data, std::uint16_t trackNumber);

std::uint8_t statusByte(const SmfEvent& e);
// The bytes after the status byte, as they stand in the file.
std::span<const std::uint8_t> eventData(const SmfEvent& e);
std::span<std::uint8_t> eventData(SmfEvent& e);
// The event as it is written: status byte, then its data.
std::vector<std::uint8_t> eventBytes(const SmfEvent& e);
bool hasSeparateBlock(const SmfEvent& e);
bool isNoteOn(const SmfEvent& e);   // 9n with velocity not 0
bool isNoteOff(const SmfEvent& e);  // 8n, or 9n with velocity 0
bool isEndOfTrack(const SmfEvent& e);
// Bytes the event takes in its track: delta as variable-length quantity plus length.
std::uint32_t writtenSize(const SmfEvent& e);

// An ordered list of events with positions counted from 1. Every operation
// that can run out of memory answers false instead of throwing.
class EventList {
public:
    std::size_t count() const { return events_.size(); }
    bool append(SmfEvent&& e);
    // A position above count appends; position 0 fails.
    bool insertAt(SmfEvent&& e, std::size_t position);
    // Position 0 or above count gives nothing.
    std::optional<SmfEvent> removeAt(std::size_t position);
    SmfEvent* getAt(std::size_t position);
    const SmfEvent* getAt(std::size_t position) const;
    SmfEvent* first() { return getAt(1); }
    SmfEvent* last() { return getAt(count()); }
    const SmfEvent* first() const { return getAt(1); }
    const SmfEvent* last() const { return getAt(count()); }
    // Position of the event held by this list, or 0.
    std::size_t indexOf(const SmfEvent* e) const;
    void removeAll() { events_.clear(); }
    bool reserve(std::size_t capacity);

    // Whole-list access for the passes, which edit in bulk and then rebuild
    // the track with recomputeTrack.
    std::span<SmfEvent> all() { return events_; }
    std::span<const SmfEvent> all() const { return events_; }
    // Destroys every marked event, keeping the order of the others; answers how many.
    std::size_t removeMarked();
    // Takes the list's events out, leaving it empty; replace() puts a list back.
    std::vector<SmfEvent> take() { return std::move(events_); }
    void replace(std::vector<SmfEvent>&& events) { events_ = std::move(events); }

private:
    std::vector<SmfEvent> events_;
};

struct SmfHeader {
    std::array<char, 4> id{'M', 'T', 'h', 'd'};
    std::uint32_t chunkLength = 6;
    std::uint16_t format = 0;
    std::uint16_t trackCount = 1;
    std::uint16_t division = 480;
};

struct SmfTrack {
    std::array<char, 4> id{'M', 'T', 'r', 'k'};
    std::uint32_t chunkLength = 0;  // sum of writtenSize over the events
    std::uint16_t trackNumber = 0;
    EventList events;
};

// A tick at which the check walk takes tracks again, behind a zero delta of
// more than one byte: before each later round it moves time on by no ticks,
// which carries a tick that a time signature left past its new bar line
// over into the next measure.
struct LaterRounds {
    std::uint32_t tick = 0;
    std::uint32_t count = 0;  // rounds after the first

    bool operator==(const LaterRounds&) const = default;
};

struct SmfSong {
    // One empty track, as a new header announces.
    SmfSong();

    SmfHeader header;
    std::vector<SmfTrack> tracks;  // one per track chunk, up to 65535
    std::uint16_t fileFormat = 0;
    std::uint16_t fileTrackCount = 1;
    // The tracks the check walks: those the file's header announces. A chunk
    // beyond them is kept in the copy but was never checked.
    std::uint16_t walkedTrackCount = 1;
    std::vector<LaterRounds> laterRounds;  // by tick, as the reader found them
    // Tick of each read track's own end-of-track event, so that writing the
    // tracks back keeps each track's length.
    std::vector<std::uint32_t> endTicks;

    // Makes room for count tracks numbered from 0, each empty.
    void setTrackCount(std::uint16_t count);
};

bool appendEvent(SmfTrack& track, SmfEvent&& e);
bool insertEvent(SmfTrack& track, SmfEvent&& e, std::size_t position);
std::optional<SmfEvent> removeEventAt(SmfTrack& track, std::size_t position);
// Puts e in place of the event at position, keeping the chunk length.
bool replaceEventAt(SmfTrack& track, std::size_t position, SmfEvent&& e);
// Deltas from the ticks, then the chunk length from the deltas.
void recomputeTrack(SmfTrack& track);

}  // namespace vormel::adjust

/*
 * Stores the events of a song's tracks and keeps each track's byte count in step with edits.
 * makeEvent splits raw bytes into status and data, with short data inside the event and longer
 * data in a block it owns; eventData hides the difference. Positions in an EventList count from 1,
 * and 0 stands for no event. Edits made through the track functions update chunkLength, while
 * edits made directly on the list or on an event's tick need recomputeTrack afterwards.
 */
#include "adjust/event_store.h"

#include <algorithm>
#include <new>

namespace vormel::adjust {

// Seven bits go into each byte: 127 takes one, 128 takes two. Zero still takes one, as the loop
// does not run.
std::uint32_t varLenSize(std::uint32_t value) {
    std::uint32_t size = 1;
    while (value >>= 7)
        ++size;
    return size;
}

void appendVarLen(std::vector<std::uint8_t>& out, std::uint32_t value) {
    const std::uint32_t size = varLenSize(value);
    // Highest group first, with the top bit set on all but the last byte: 200 becomes 0x81 0x48.
    for (std::uint32_t i = size; i-- > 0;) {
        auto group = static_cast<std::uint8_t>((value >> (7 * i)) & 0x7F);
        out.push_back(i == 0 ? group : static_cast<std::uint8_t>(group | 0x80));
    }
}

std::optional<SmfEvent> makeEvent(std::uint32_t tick, std::uint32_t delta,
                                  std::span<const std::uint8_t> bytes, std::uint16_t trackNumber) {
    if (bytes.empty())
        return std::nullopt;
    return makeEvent(tick, delta, bytes[0], bytes.subspan(1), trackNumber);
}

std::optional<SmfEvent> makeEvent(std::uint32_t tick, std::uint32_t delta, std::uint8_t status,
                                  std::span<const std::uint8_t> data, std::uint16_t trackNumber) {
    // length is 32 bits wide and counts the status byte too, so data.size() + 1 has to fit.
    if (data.size() >= 0xFFFFFFFFu)
        return std::nullopt;
    SmfEvent e;
    e.tick = tick;
    e.delta = delta;
    e.length = static_cast<std::uint32_t>(data.size() + 1);
    // 0x93 is kept as 0x90 with channel 3. From 0xF0 up the whole byte is the kind and the channel
    // is 0, so statusByte can join the two with a plain OR in both cases.
    e.statusKind = status < 0xF0 ? static_cast<std::uint8_t>(status & 0xF0) : status;
    e.channel = status < 0xF0 ? static_cast<std::uint8_t>(status & 0x0F) : 0;
    e.trackNumber = trackNumber;
    std::uint8_t* target = e.inlineData.data();
    // The limit is compared with the length including the status byte. The nothrow form lets a
    // memory shortage come back as an empty result instead of an exception.
    if (e.length > kInlineEventLength) {
        e.block.reset(new (std::nothrow) std::uint8_t[data.size()]);
        if (!e.block)
            return std::nullopt;
        target = e.block.get();
    }
    std::copy(data.begin(), data.end(), target);
    return e;
}

std::uint8_t statusByte(const SmfEvent& e) {
    return static_cast<std::uint8_t>(e.statusKind | e.channel);
}

std::span<const std::uint8_t> eventData(const SmfEvent& e) {
    const std::uint8_t* data = e.block ? e.block.get() : e.inlineData.data();
    // length includes the status byte, which is not in the data. The test for 0 keeps the unsigned
    // subtraction from wrapping to a huge size.
    return {data, e.length == 0 ? 0 : e.length - 1};
}

std::span<std::uint8_t> eventData(SmfEvent& e) {
    std::uint8_t* data = e.block ? e.block.get() : e.inlineData.data();
    return {data, e.length == 0 ? 0 : e.length - 1};
}

std::vector<std::uint8_t> eventBytes(const SmfEvent& e) {
    const std::span<const std::uint8_t> data = eventData(e);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(data.size() + 1);
    bytes.push_back(statusByte(e));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

bool hasSeparateBlock(const SmfEvent& e) {
    return e.block != nullptr;
}

bool isNoteOn(const SmfEvent& e) {
    // Index 1 is the velocity, since the data starts after the status; the length test must come
    // first so that it exists. A note-on with velocity 0 counts as a note-off.
    return e.statusKind == 0x90 && e.length >= 3 && eventData(e)[1] != 0;
}

bool isNoteOff(const SmfEvent& e) {
    return e.length >= 3 &&
           (e.statusKind == 0x80 || (e.statusKind == 0x90 && eventData(e)[1] == 0));
}

bool isEndOfTrack(const SmfEvent& e) {
    return e.statusKind == 0xFF && e.length >= 2 && eventData(e)[0] == 0x2F;
}

std::uint32_t writtenSize(const SmfEvent& e) {
    // Counts a status byte for every event, so running status saves nothing here.
    return varLenSize(e.delta) + e.length;
}

bool EventList::append(SmfEvent&& e) {
    try {
        events_.push_back(std::move(e));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The event lands at the given position and those from there on move up by one. With three events,
// position 3 pushes the old third to fourth, while 4 or more appends.
bool EventList::insertAt(SmfEvent&& e, std::size_t position) {
    if (position == 0)
        return false;
    if (position > events_.size())
        return append(std::move(e));
    try {
        events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(position - 1), std::move(e));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::optional<SmfEvent> EventList::removeAt(std::size_t position) {
    if (position == 0 || position > events_.size())
        return std::nullopt;
    auto it = events_.begin() + static_cast<std::ptrdiff_t>(position - 1);
    // Moved out before the erase, so the caller gets the event with its data block.
    std::optional<SmfEvent> taken(std::move(*it));
    events_.erase(it);
    return taken;
}

// The pointer holds only until the list grows or its events shift.
SmfEvent* EventList::getAt(std::size_t position) {
    if (position == 0 || position > events_.size())
        return nullptr;
    return &events_[position - 1];
}

const SmfEvent* EventList::getAt(std::size_t position) const {
    if (position == 0 || position > events_.size())
        return nullptr;
    return &events_[position - 1];
}

// Reverse of getAt; a pointer from outside the list gives 0.
std::size_t EventList::indexOf(const SmfEvent* e) const {
    if (events_.empty() || e < events_.data() || e >= events_.data() + events_.size())
        return 0;
    return static_cast<std::size_t>(e - events_.data()) + 1;
}

bool EventList::reserve(std::size_t capacity) {
    try {
        events_.reserve(capacity);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// Keeps the order of the remaining events. The list does not know its track, so deltas and
// chunkLength are stale until recomputeTrack runs.
std::size_t EventList::removeMarked() {
    const std::size_t before = events_.size();
    std::erase_if(events_, [](const SmfEvent& e) { return e.marked; });
    return before - events_.size();
}

SmfSong::SmfSong() {
    setTrackCount(1);
}

void SmfSong::setTrackCount(std::uint16_t count) {
    // Cleared first so that no old track survives the resize with its events.
    tracks.clear();
    tracks.resize(count);
    for (std::uint16_t t = 0; t < count; ++t)
        tracks[t].trackNumber = t;
    endTicks.assign(count, 0);
    header.trackCount = count;
    fileTrackCount = count;
    walkedTrackCount = count;
}

bool appendEvent(SmfTrack& track, SmfEvent&& e) {
    // Measured before the event is moved away, and added only once the list has taken it.
    const std::uint32_t size = writtenSize(e);
    if (!track.events.append(std::move(e)))
        return false;
    track.chunkLength += size;
    return true;
}

// The event keeps the delta it came with and the following event's delta is not adjusted;
// recomputeTrack derives both from the ticks.
bool insertEvent(SmfTrack& track, SmfEvent&& e, std::size_t position) {
    const std::uint32_t size = writtenSize(e);
    if (!track.events.insertAt(std::move(e), position))
        return false;
    track.chunkLength += size;
    return true;
}

std::optional<SmfEvent> removeEventAt(SmfTrack& track, std::size_t position) {
    std::optional<SmfEvent> e = track.events.removeAt(position);
    if (e)
        track.chunkLength -= writtenSize(*e);
    return e;
}

bool replaceEventAt(SmfTrack& track, std::size_t position, SmfEvent&& e) {
    SmfEvent* old = track.events.getAt(position);
    if (!old)
        return false;
    // Must precede the assignment, which overwrites the old event's delta and length.
    track.chunkLength = track.chunkLength - writtenSize(*old) + writtenSize(e);
    *old = std::move(e);
    return true;
}

void recomputeTrack(SmfTrack& track) {
    std::uint32_t previous = 0;
    std::uint32_t length = 0;
    for (SmfEvent& e : track.events.all()) {
        // Ticks decide and deltas follow: ticks 0, 96, 96 give 0, 96, 0. Events must be in tick
        // order, or the unsigned difference wraps. The size is added after this, because it
        // depends on the new delta.
        e.delta = e.tick - previous;
        previous = e.tick;
        length += writtenSize(e);
    }
    track.chunkLength = length;
}

}  // namespace vormel::adjust

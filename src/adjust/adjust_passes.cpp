#include "adjust/adjust_passes.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "core/byte_reader.h"
#include "core/smf_image.h"

namespace vormel::adjust {

namespace {

constexpr std::uint32_t kMaxAdjustedSysExLength = 1024;

int songTrackCount(const SmfSong& song) {
    return std::min<int>(song.header.trackCount, static_cast<int>(song.tracks.size()));
}

using ChangeLog = std::vector<EventChange>;

bool multipleNotesInTrack(SmfTrack& track, std::uint32_t closeTicks, ChangeLog* log);
bool controlNoteOnInTrack(SmfTrack& track, std::uint32_t closeTicks, ChangeLog* log);
bool controlSameTickInTrack(SmfTrack& track, ChangeLog* log);

// A change of e as it stands; a rewrite sets after once the bytes are new.
EventChange changeOf(ChangeAction action, const SmfEvent& e) {
    EventChange c;
    c.action = action;
    c.track = e.trackNumber;
    c.tick = c.newTick = e.tick;
    c.stepsBefore = e.stepsBefore;
    c.before = eventBytes(e);
    if (action != ChangeAction::Removed)
        c.after = c.before;
    return c;
}

// The payload (the bytes after the count) of a system-exclusive event short
// enough for passes 4-6. The reader makes count and bytes agree; an event
// whose count says otherwise is left alone.
std::optional<std::span<std::uint8_t>> sysExPayload(SmfEvent& e) {
    if (e.statusKind != 0xF0 || e.length > kMaxAdjustedSysExLength)
        return std::nullopt;
    const std::span<std::uint8_t> data = eventData(e);
    core::ByteReader reader(data.data(), data.data() + data.size());
    std::uint32_t count = 0;
    if (!reader.readVarLen(count) || count != reader.remaining())
        return std::nullopt;
    return data.subspan(reader.offset());
}

// Replaces the event at position with F0, the count and the payload given,
// keeping tick, delta and track.
bool replaceSysEx(SmfTrack& track, std::size_t position, std::span<const std::uint8_t> payload,
                  ChangeLog* log) {
    const SmfEvent& old = *track.events.getAt(position);
    std::optional<EventChange> change;
    if (log)
        change = changeOf(ChangeAction::Rewritten, old);
    std::vector<std::uint8_t> data;
    try {
        appendVarLen(data, static_cast<std::uint32_t>(payload.size()));
        data.insert(data.end(), payload.begin(), payload.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::optional<SmfEvent> e = makeEvent(old.tick, old.delta, 0xF0, data, old.trackNumber);
    if (e)
        e->stepsBefore = old.stepsBefore;
    if (!e || !replaceEventAt(track, position, std::move(*e)))
        return false;
    if (change) {
        change->after = eventBytes(*track.events.getAt(position));
        log->push_back(std::move(*change));
    }
    return true;
}

template <typename TrackPass>
bool forEachTrack(SmfSong& song, bool& changed, TrackPass pass) {
    try {
        for (int t = 0; t < songTrackCount(song); ++t) {
            std::optional<bool> trackChanged = pass(song.tracks[t]);
            if (!trackChanged)
                return false;
            changed = changed || *trackChanged;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

std::uint32_t closeTicksOf(const SmfHeader& header) {
    return core::closeTicksOf(header.division);
}

bool adjustMultipleNotes(SmfSong& song, std::uint32_t closeTicks, bool& changed, ChangeLog* log) {
    return forEachTrack(song, changed, [&](SmfTrack& track) -> std::optional<bool> {
        return multipleNotesInTrack(track, closeTicks, log);
    });
}

bool adjustControlNoteOn(SmfSong& song, std::uint32_t closeTicks, bool& changed, ChangeLog* log) {
    return forEachTrack(song, changed, [&](SmfTrack& track) -> std::optional<bool> {
        return controlNoteOnInTrack(track, closeTicks, log);
    });
}

bool adjustControlSameTick(SmfSong& song, bool& changed, ChangeLog* log) {
    return forEachTrack(song, changed, [&](SmfTrack& track) -> std::optional<bool> {
        return controlSameTickInTrack(track, log);
    });
}

bool adjustSysExDevice(SmfSong& song, bool& changed, ChangeLog* log) {
    return forEachTrack(song, changed, [&](SmfTrack& track) -> std::optional<bool> {
        bool any = false;
        for (SmfEvent& e : track.events.all()) {
            const std::optional<std::span<std::uint8_t>> payload = sysExPayload(e);
            if (!payload || payload->size() < 3)
                continue;
            const std::span<std::uint8_t> p = *payload;
            if (p[0] == 0x43 && (p[1] & 0xF0) == 0x10 && (p[1] & 0x0F) != 0 && p[2] == 0x4C) {
                std::optional<EventChange> change;
                if (log)
                    change = changeOf(ChangeAction::Rewritten, e);
                p[1] = 0x10;
                if (change) {
                    change->after = eventBytes(e);
                    log->push_back(std::move(*change));
                }
                any = true;
            }
        }
        return any;
    });
}

bool adjustMasterVolume(SmfSong& song, bool& changed, ChangeLog* log) {
    return forEachTrack(song, changed, [&](SmfTrack& track) -> std::optional<bool> {
        bool any = false;
        for (std::size_t pos = 1; pos <= track.events.count(); ++pos) {
            const std::optional<std::span<std::uint8_t>> payload =
                sysExPayload(*track.events.getAt(pos));
            if (!payload || payload->size() < 7)
                continue;
            const std::span<const std::uint8_t> p = *payload;
            std::uint8_t volume[] = {0x7F, 0x7F, 0x04, 0x01, 0, 0, 0xF7};
            if (p[0] == 0x7F && p[1] == 0x7F && p[2] == 0x04 && p[3] == 0x01) {
                if (p[6] == 0xF7)
                    continue;
                volume[4] = p[4];
                volume[5] = p[5];
            } else if (p.size() == 8 && p[0] == 0x43 && p[1] == 0x10 && p[2] == 0x4C &&
                       p[3] == 0x00 && p[4] == 0x00 && p[5] == 0x04) {
                volume[4] = 0x11;
                volume[5] = p[6];
            } else {
                continue;
            }
            if (!replaceSysEx(track, pos, volume, log))
                return std::nullopt;
            any = true;
        }
        return any;
    });
}

bool adjustEndOfExclusive(SmfSong& song, bool& changed, ChangeLog* log) {
    return forEachTrack(song, changed, [&](SmfTrack& track) -> std::optional<bool> {
        bool any = false;
        for (std::size_t pos = 1; pos <= track.events.count(); ++pos) {
            const std::optional<std::span<std::uint8_t>> payload =
                sysExPayload(*track.events.getAt(pos));
            if (!payload)
                continue;
            const std::span<const std::uint8_t> p = *payload;
            std::size_t trailing = 0;
            while (trailing < p.size() && p[p.size() - 1 - trailing] == 0xF7)
                ++trailing;
            if (trailing < 2)
                continue;
            const std::size_t keep = p.size() - (trailing - 1);
            // Copied before the old event, which p points into, is replaced.
            const std::vector<std::uint8_t> kept(p.begin(), p.begin() + keep);
            if (!replaceSysEx(track, pos, kept, log))
                return std::nullopt;
            any = true;
        }
        return any;
    });
}

namespace {

// Pass 1 as a sweep per key. Following the rule event by event, every note-on
// in track order looks ahead among the events of its own channel and note
// only, and a note-off it ends early lands, among the events that stay in
// place, after every one of a tick not above its new tick; moved note-offs
// of one tick keep the order of the note-ons that moved them. So the result
// is reached with one pass per key and one merge, in place of a scan and a
// list move per note.
bool multipleNotesInTrack(SmfTrack& track, std::uint32_t closeTicks, ChangeLog* log) {
    std::span<SmfEvent> ev = track.events.all();
    const std::size_t n = ev.size();
    constexpr std::size_t kKeys = 16 * 256;
    auto keyOf = [&](const SmfEvent& e) { return std::size_t{e.channel} * 256 + eventData(e)[0]; };
    auto isNote = [](const SmfEvent& e) { return isNoteOn(e) || isNoteOff(e); };

    std::vector<std::uint32_t> keyStart(kKeys + 1, 0);
    for (const SmfEvent& e : ev)
        if (isNote(e))
            ++keyStart[keyOf(e) + 1];
    for (std::size_t k = 0; k < kKeys; ++k)
        keyStart[k + 1] += keyStart[k];
    std::vector<std::uint32_t> byKey(keyStart[kKeys]);
    {
        std::vector<std::uint32_t> fill(keyStart.begin(), keyStart.end() - 1);
        for (std::size_t i = 0; i < n; ++i)
            if (isNote(ev[i]))
                byKey[fill[keyOf(ev[i])]++] = static_cast<std::uint32_t>(i);
    }

    struct Move {
        std::uint32_t index;  // the note-off
        std::uint32_t tick;   // its new tick
        std::uint32_t order;  // the note-on that moved it
    };
    constexpr std::uint8_t kDeleted = 1, kMoved = 2;
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    std::vector<std::uint8_t> state(n, 0);
    std::vector<Move> moves;
    std::vector<std::uint32_t> ons, offs;
    bool any = false;
    // Changes by the index of their event, put in track order at the end:
    // the sweep goes key by key.
    std::vector<std::pair<std::uint32_t, EventChange>> logged;

    for (std::size_t k = 0; k < kKeys; ++k) {
        ons.clear();
        offs.clear();
        for (std::uint32_t g = keyStart[k]; g < keyStart[k + 1]; ++g)
            (isNoteOn(ev[byKey[g]]) ? ons : offs).push_back(byKey[g]);
        std::size_t nextOff = 0;
        for (std::size_t a = 0; a < ons.size(); ++a) {
            const std::uint32_t e1 = ons[a];
            if (state[e1] & kDeleted)
                continue;
            const std::uint8_t velocityBefore = eventData(ev[e1])[1];
            std::size_t b = a + 1;
            for (;;) {
                while (nextOff < offs.size() && offs[nextOff] < e1)
                    ++nextOff;
                const std::uint32_t off = nextOff < offs.size() ? offs[nextOff] : kNone;
                while (b < ons.size() && (state[ons[b]] & kDeleted))
                    ++b;
                if (b == ons.size())
                    break;
                const std::uint32_t e2 = ons[b];
                if (off != kNone && off < e2)
                    break;  // the note ends before it is struck again
                if (ev[e2].tick == ev[e1].tick) {
                    std::uint8_t& velocity = eventData(ev[e1])[1];
                    velocity = std::max(velocity, eventData(ev[e2])[1]);
                    state[e2] |= kDeleted;
                    if (log)
                        logged.emplace_back(e2, changeOf(ChangeAction::Removed, ev[e2]));
                    // With no note-off left in the track the second strike is
                    // still the same note; it merges all the same.
                    if (off != kNone) {
                        state[off] |= kDeleted;
                        if (log)
                            logged.emplace_back(off, changeOf(ChangeAction::Removed, ev[off]));
                        ++nextOff;
                    }
                    any = true;
                    continue;
                }
                // With no note-off to move the note is left as it is.
                if (off != kNone) {
                    const std::int64_t early = std::int64_t{ev[e2].tick} - closeTicks;
                    const auto tick =
                        static_cast<std::uint32_t>(std::max<std::int64_t>(early, ev[e1].tick));
                    moves.push_back({off, tick, e1});
                    state[off] |= kMoved;
                    if (log) {
                        logged.emplace_back(off, changeOf(ChangeAction::Moved, ev[off]));
                        logged.back().second.newTick = tick;
                    }
                    ++nextOff;
                    any = true;
                }
                break;
            }
            // One record for the strike however many it took in.
            if (log && eventData(ev[e1])[1] != velocityBefore) {
                EventChange raised = changeOf(ChangeAction::Rewritten, ev[e1]);
                raised.before[2] = velocityBefore;
                logged.emplace_back(e1, std::move(raised));
            }
        }
    }
    if (!any)
        return false;
    if (log) {
        std::sort(logged.begin(), logged.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        for (auto& [index, change] : logged)
            log->push_back(std::move(change));
    }

    std::sort(moves.begin(), moves.end(), [](const Move& x, const Move& y) {
        return x.tick != y.tick ? x.tick < y.tick : x.order < y.order;
    });
    std::vector<SmfEvent> out;
    out.reserve(n);
    std::size_t m = 0;
    auto emitMove = [&] {
        const Move& move = moves[m++];
        ev[move.index].tick = move.tick;
        ev[move.index].stepsBefore = kBehindItsTrack;
        out.push_back(std::move(ev[move.index]));
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (state[i])
            continue;
        while (m < moves.size() && moves[m].tick < ev[i].tick)
            emitMove();
        out.push_back(std::move(ev[i]));
    }
    while (m < moves.size())
        emitMove();
    track.events.replace(std::move(out));
    recomputeTrack(track);
    return true;
}

// The ticks of note-ons, each with the tick a controller on it moves to:
// walking down closeTicks at a time while a note-on sits there, 0 at the
// latest. Each answer builds on the one below it, so the walk is done once
// per note-on tick.
class NoteOnTicks {
public:
    void add(std::uint64_t key) { keys_.push_back(key); }

    void resolve(std::uint32_t closeTicks) {
        std::sort(keys_.begin(), keys_.end());
        keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
        target_.resize(keys_.size());
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            const std::uint64_t high = keys_[i] & ~std::uint64_t{0xFFFFFFFF};
            const std::int64_t below = std::int64_t(keys_[i] & 0xFFFFFFFF) - closeTicks;
            if (below <= 0) {
                target_[i] = 0;
                continue;
            }
            const std::optional<std::size_t> at = find(high | std::uint64_t(below));
            target_[i] = at ? target_[*at] : static_cast<std::uint32_t>(below);
        }
    }

    // The tick an event at key moves to, or nothing when no note-on is there.
    std::optional<std::uint32_t> target(std::uint64_t key) const {
        const std::optional<std::size_t> at = find(key);
        if (!at)
            return std::nullopt;
        return target_[*at];
    }

private:
    std::optional<std::size_t> find(std::uint64_t key) const {
        auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
        if (it == keys_.end() || *it != key)
            return std::nullopt;
        return static_cast<std::size_t>(it - keys_.begin());
    }

    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> target_;
};

// Pass 2. Placing each moved event, from the lowest up, right after the
// nearest earlier event of a tick not above its own is an insertion sort of
// a list that was in tick order before; a stable sort by tick gives the same
// list in one step.
bool controlNoteOnInTrack(SmfTrack& track, std::uint32_t closeTicks, ChangeLog* log) {
    std::span<SmfEvent> ev = track.events.all();
    NoteOnTicks sameChannel, anyChannel;
    for (const SmfEvent& e : ev) {
        if (!isNoteOn(e))
            continue;
        sameChannel.add((std::uint64_t{e.channel} << 32) | e.tick);
        anyChannel.add(e.tick);
    }
    sameChannel.resolve(closeTicks);
    anyChannel.resolve(closeTicks);

    bool any = false;
    for (SmfEvent& e : ev) {
        const bool channelEvent = e.statusKind >= 0xA0 && e.statusKind <= 0xE0;
        if ((!channelEvent && e.statusKind != 0xF0) || e.tick == 0)
            continue;
        const std::optional<std::uint32_t> tick =
            channelEvent ? sameChannel.target((std::uint64_t{e.channel} << 32) | e.tick)
                         : anyChannel.target(e.tick);
        if (!tick)
            continue;
        if (log) {
            log->push_back(changeOf(ChangeAction::Moved, e));
            log->back().newTick = *tick;
        }
        e.tick = *tick;
        e.stepsBefore = kBehindItsTrack;
        any = true;
    }
    // A controller that moves in time but keeps its place in the list has
    // still changed the song: its new tick must reach the file.
    if (!any)
        return false;
    std::stable_sort(ev.begin(), ev.end(),
                     [](const SmfEvent& x, const SmfEvent& y) { return x.tick < y.tick; });
    recomputeTrack(track);
    return true;
}

// What makes two events at one tick repeat each other.
struct DuplicateKey {
    std::uint32_t group = 0;  // first position of the tick's run of events
    std::uint8_t statusKind = 0;
    std::uint8_t channel = 0;
    std::uint32_t extra = 0;
    std::span<const std::uint8_t> bytes;
};

bool sameKey(const DuplicateKey& a, const DuplicateKey& b) {
    return a.group == b.group && a.statusKind == b.statusKind && a.channel == b.channel &&
           a.extra == b.extra &&
           std::equal(a.bytes.begin(), a.bytes.end(), b.bytes.begin(), b.bytes.end());
}

std::size_t hashKey(const DuplicateKey& k) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(k.group);
    mix(k.statusKind);
    mix(k.channel);
    mix(k.extra);
    for (std::uint8_t b : k.bytes)
        mix(b);
    return static_cast<std::size_t>(h);
}

// Meta events that set a state, of which only the last at a tick counts.
bool isSettingMeta(std::uint8_t type) {
    switch (type) {
        case 0x00:  // sequence number
        case 0x20:  // channel prefix
        case 0x21:  // port
        case 0x51:  // tempo
        case 0x54:  // SMPTE offset
        case 0x58:  // time signature
        case 0x59:  // key signature
            return true;
        default:
            return false;
    }
}

// Bytes after the status byte that decide whether two SysEx messages of one
// length are the same: the address of a parameter change or bulk dump, the
// head of a master volume message, or every byte.
std::size_t sysExComparedBytes(std::span<const std::uint8_t> d) {
    auto at = [&](std::size_t i) { return i - 1 < d.size() ? d[i - 1] : 0x100; };
    std::size_t compared = d.size() + 1;
    if (at(2) == 0x43 && at(3) <= 0x0F && at(4) == 0x4C)
        compared = 10;
    else if (at(2) == 0x43 && at(3) >= 0x10 && at(3) <= 0x1F && at(4) == 0x4C)
        compared = 8;
    else if (at(2) == 0x43 && at(3) >= 0x10 && at(3) <= 0x1F && at(4) == 0x27 && at(5) == 0x30 &&
             at(6) == 0x00 && at(7) == 0x00)
        compared = 8;
    else if (at(2) == 0x7F && at(3) == 0x7F && at(4) == 0x04 && at(5) == 0x01 && at(6) == 0x11)
        compared = 7;
    return std::min(compared - 1, d.size());
}

std::optional<DuplicateKey> duplicateKeyOf(const SmfEvent& e, std::uint32_t group) {
    DuplicateKey k;
    k.group = group;
    k.statusKind = e.statusKind;
    const std::span<const std::uint8_t> d = eventData(e);
    switch (e.statusKind) {
        case 0xA0:
        case 0xC0:
        case 0xD0:
        case 0xE0:
            k.channel = e.channel;
            return k;
        case 0xB0:
            k.channel = e.channel;
            k.extra = d[0];
            return k;
        case 0xF0:
            // Longer messages count as different, so they always stay.
            if (e.length > kMaxAdjustedSysExLength)
                return std::nullopt;
            k.extra = e.length;
            k.bytes = d.first(sysExComparedBytes(d));
            return k;
        case 0xFF:
            if (d.empty())
                return std::nullopt;
            k.extra = (std::uint32_t{e.trackNumber} << 8) | d[0];
            // Two texts at one tick (a UJ header and its lyric header, say)
            // are both content: only a true copy is a repeat.
            if (!isSettingMeta(d[0]))
                k.bytes = d;
            return k;
        default:
            return std::nullopt;
    }
}

// Pass 3. Each event that a later one at its tick repeats is marked, so of
// every set of repeats the last stays; a set of the keys seen, walking each
// tick from its end, finds them without comparing every pair.
bool controlSameTickInTrack(SmfTrack& track, ChangeLog* log) {
    std::span<SmfEvent> ev = track.events.all();
    const std::size_t n = ev.size();
    std::vector<std::uint32_t> group(n);
    for (std::size_t i = 0; i < n; ++i)
        group[i] =
            i > 0 && ev[i].tick == ev[i - 1].tick ? group[i - 1] : static_cast<std::uint32_t>(i);
    std::vector<DuplicateKey> keys;
    keys.reserve(n);
    std::vector<std::uint32_t> keyed;  // event index of each key
    keyed.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (std::optional<DuplicateKey> k = duplicateKeyOf(ev[i], group[i])) {
            keys.push_back(*k);
            keyed.push_back(static_cast<std::uint32_t>(i));
        }
    }
    auto hash = [&](std::uint32_t k) { return hashKey(keys[k]); };
    auto equal = [&](std::uint32_t a, std::uint32_t b) { return sameKey(keys[a], keys[b]); };
    std::unordered_set<std::uint32_t, decltype(hash), decltype(equal)> seen(keys.size() * 2, hash,
                                                                            equal);
    bool any = false;
    for (std::size_t k = keys.size(); k-- > 0;) {
        if (!seen.insert(static_cast<std::uint32_t>(k)).second) {
            ev[keyed[k]].marked = true;
            any = true;
        }
    }
    if (!any)
        return false;
    if (log)
        for (const SmfEvent& e : ev)
            if (e.marked)
                log->push_back(changeOf(ChangeAction::Removed, e));
    track.events.removeMarked();
    recomputeTrack(track);
    return true;
}

}  // namespace

}  // namespace vormel::adjust

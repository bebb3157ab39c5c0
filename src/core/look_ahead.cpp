#include "core/look_ahead.h"

#include <algorithm>

#include "core/check_run.h"
#include "core/track_scan.h"

namespace vormel::core {

namespace {

// Open questions while a track is read: the note-ons whose note-off has not
// come, the events waiting for a note-on, the bank selects waiting for a
// program change. Each asking event enters once and leaves once. The lists
// (4096 of notes, by channel and note byte, 16 of each other kind) share one
// pool of nodes linked by index: a track holds few open questions at once,
// and 4128 vectors would be built, allocated into and freed for every track.
class OpenQuestions {
public:
    using List = std::uint32_t;  // the index of its first node, or kEmpty
    static constexpr List kEmpty = UINT32_MAX;

    std::array<List, 16 * 256> notes;
    std::array<List, 16> nearNotes;
    std::array<List, 16> banks;

    OpenQuestions() {
        notes.fill(kEmpty);
        nearNotes.fill(kEmpty);
        banks.fill(kEmpty);
    }

    // key: the scan start of the asking event; tick: its tick in the track.
    void add(List& list, std::uint32_t key, std::uint32_t tick) {
        std::uint32_t n = free_;
        if (n == kEmpty) {
            n = static_cast<std::uint32_t>(nodes_.size());
            nodes_.emplace_back();
        } else {
            free_ = nodes_[n].next;
        }
        nodes_[n] = {key, tick, list};
        list = n;
    }

    // Hands every question of list to answer(key, tick) and empties the list.
    template <typename Answer>
    void close(List& list, Answer&& answer) {
        if (list == kEmpty)
            return;
        std::uint32_t n = list;
        for (;;) {
            Node& node = nodes_[n];
            answer(node.key, node.tick);
            if (node.next == kEmpty)
                break;
            n = node.next;
        }
        nodes_[n].next = free_;  // the whole list goes back to the pool at once
        free_ = list;
        list = kEmpty;
    }

private:
    struct Node {
        std::uint32_t key = 0, tick = 0;
        List next = kEmpty;
    };
    std::vector<Node> nodes_;
    List free_ = kEmpty;
};

// The master-volume parameter as the fade scans know it: a single length
// byte of 8, then the body with its volume at body[6].
constexpr std::array<std::uint8_t, 7> kMasterVolumeHead = {0x08, 0x43, 0x10, 0x4C,
                                                           0x00, 0x00, 0x04};

// What the answers take from one event of the track.
enum class PassRead : std::uint8_t {
    Channel,       // status, data1 and data2 filled
    MasterVolume,  // data1 holds the volume
    Skipped,       // system common, another SysEx or a meta event: only its delta counts
    End,           // End of Track, or where stepTrackEvent fails
};

struct PassEvent {
    PassRead read = PassRead::End;
    std::uint8_t status = 0, data1 = 0, data2 = 0;  // data2 is 0 for a two-byte event
    std::uint32_t delta = 0;
};

// The event after its delta when it is not a channel event with room for
// its bytes: SysEx, meta, system common, a status no song carries, or bytes
// near the end.
PassEvent readOtherEvent(ByteReader& reader, std::uint8_t& runningStatus, PassEvent out) {
    out.read = PassRead::End;
    std::uint8_t first = 0;
    if (!reader.peek(first))
        return out;
    out.status = runningStatus;
    if (first & 0x80) {
        out.status = first;
        reader.skip(1);
    } else if (runningStatus == 0) {
        return out;  // a data byte with no running status
    }
    if (const int size = channelEventSize(out.status); size != 0) {
        out.data2 = 0;
        if (!reader.readByte(out.data1) || (size == 3 && !reader.readByte(out.data2)))
            return out;
        runningStatus = out.status;
        out.read = out.status < 0xF0 ? PassRead::Channel : PassRead::Skipped;
        return out;
    }
    // Any End of Track ends the pass before its length is read: read whole
    // or cut short, the pass would end there either way.
    std::uint8_t metaType = 0;
    if (out.status == 0xFF && (!reader.readByte(metaType) || metaType == 0x2F))
        return out;
    if (out.status != 0xFF && out.status != 0xF0 && out.status != 0xF7)
        return out;                  // F4-F6, F8-FE do not belong in a song
    const ByteReader body = reader;  // a SysEx's length field, a meta event's after its type
    std::uint32_t dataLength = 0;
    if (!reader.readVarLen(dataLength) || !reader.skip(dataLength))
        return out;
    std::uint8_t last = 0;
    out.read = PassRead::Skipped;
    if (out.status == 0xF0 && reader.offset() - body.offset() == kMasterVolumeHead.size() + 2 &&
        body.startsWith(kMasterVolumeHead) && body.peekAt(8, last) && last == 0xF7) {
        body.peekAt(7, out.data1);
        out.read = PassRead::MasterVolume;
    }
    return out;
}

// stepTrackEvent's reading for this pass alone: the same bytes read under
// the same bounds and the same running status, without a TrackStep for
// events whose bytes the answers never look at.
inline PassEvent readPassEvent(ByteReader& reader, std::uint8_t& runningStatus) {
    PassEvent out;
    if (!reader.readVarLen(out.delta))
        return out;
    // Most events are channel events: with three bytes left, any of them is
    // read from the view at once, its bounds checked by that one test.
    if (reader.remaining() >= 3) {
        const std::uint8_t* const p = reader.position();
        // Selects rather than branches: whether a status byte comes follows
        // the song's order of events, which no branch predictor guesses.
        const std::size_t statusBytes = p[0] >> 7;
        const std::uint8_t status = statusBytes != 0 ? p[0] : runningStatus;
        if (const int size = channelEventSize(status); size != 0 && status < 0xF0) {
            out.read = PassRead::Channel;
            out.status = status;
            out.data1 = p[statusBytes];
            out.data2 = size == 3 ? p[statusBytes + 1] : 0;
            runningStatus = status;
            reader.skip(statusBytes + static_cast<std::size_t>(size - 1));
            return out;
        }
    }
    return readOtherEvent(reader, runningStatus, out);
}

// Worked backwards, each answer from the one after it: the whole list in one pass.
void resolveFades(std::vector<MasterVolumeStep>& steps) {
    int rises =
        0;  // length of the strictly rising run from step i on (from i + 1 before the update)
    for (std::size_t i = steps.size(); i-- > 0;) {
        MasterVolumeStep& s = steps[i];
        const MasterVolumeStep* next = i + 1 < steps.size() ? &steps[i + 1] : nullptr;
        s.fallsToZero =
            s.volume == 0 || (next != nullptr && next->volume < s.volume && next->fallsToZero);
        rises = next != nullptr && next->volume > s.volume ? rises + 1 : 1;
        s.risesFourTimes = s.volume > 0 && rises >= 4;
    }
}

void buildAnswers(CheckRun& run, int track, TrackAnswers& answers) {
    const CheckContext& ctx = run.ctx;
    const settings::RunSettings& s = run.settings;
    const bool wantShort = checkOn(run, settings::CheckBit::ShortDuration);
    const bool wantControl = checkOn(run, settings::CheckBit::ControlChange);
    const std::uint32_t close = closeTicks(run.image);
    const std::uint32_t unit = run.image.unitDivisor == 0 ? 1u : run.image.unitDivisor;
    // The 32-bit product the rule names; shortDuration is 1-480 and the division 16 bits.
    const std::uint32_t shortTicks = static_cast<std::uint32_t>(ctx.division) *
                                     static_cast<std::uint32_t>(s.shortDuration) / unit;

    const TrackCursor& cursor = ctx.tracks[track];
    for (ScanStartSet* set : {&answers.shortNotes, &answers.nearNoteOns, &answers.unansweredBanks})
        set->reset(cursor.start, cursor.end);
    OpenQuestions open;
    const std::uint8_t* base = run.image.bytes.data();
    ByteReader reader(base + cursor.start, base + cursor.end);
    std::uint8_t running = 0;
    std::uint32_t tick = 0;
    const auto answered = [](std::uint32_t, std::uint32_t) {};
    for (PassEvent e; (e = readPassEvent(reader, running)).read != PassRead::End;) {
        tick += e.delta;  // wraps as the checks' "within N ticks after" does
        if (e.read == PassRead::Skipped)
            continue;
        const auto key = static_cast<std::uint32_t>(reader.position() - base);
        if (e.read == PassRead::MasterVolume) {
            answers.masterVolumes.push_back({key, e.data1});
            continue;
        }
        const int channel = e.status & 0x0F;
        switch (e.status & 0xF0) {
            case 0x90:
                if (e.data2 != 0) {
                    open.close(open.nearNotes[channel], [&](std::uint32_t p, std::uint32_t at) {
                        if (tick - at < close)
                            answers.nearNoteOns.insert(p);
                    });
                    // A note-on before any program change: those bank selects are unanswered.
                    open.close(open.banks[channel], [&](std::uint32_t bank, std::uint32_t) {
                        answers.unansweredBanks.insert(bank);
                    });
                    if (wantShort)
                        open.add(open.notes[channel * 256 + e.data1], key, tick);
                    break;
                }
                [[fallthrough]];  // velocity 0 ends the note
            case 0x80:
                open.close(open.notes[channel * 256 + e.data1],
                           [&](std::uint32_t p, std::uint32_t at) {
                               if (tick - at <= shortTicks)
                                   answers.shortNotes.insert(p);
                           });
                break;
            case 0xB0: {
                const bool bankSelect = e.data1 == 0 || e.data1 == 32;
                if (bankSelect)
                    open.close(open.banks[channel], answered);  // a bank byte follows
                if (wantControl) {
                    open.add(open.nearNotes[channel], key, tick);
                    if (bankSelect)
                        open.add(open.banks[channel], key, tick);
                }
                break;
            }
            case 0xC0:
                open.close(open.banks[channel], answered);  // a program change follows
                break;
            default:
                break;
        }
    }
    // Questions still open at the track's end answer no; the bank selects
    // among them are the unanswered ones.
    for (OpenQuestions::List& banks : open.banks)
        open.close(banks, [&](std::uint32_t bank, std::uint32_t) {
            answers.unansweredBanks.insert(bank);
        });
    resolveFades(answers.masterVolumes);
    answers.built = true;
}

TrackAnswers& currentAnswers(CheckRun& run) {
    const int track = run.ctx.currentTrack;
    TrackAnswers& answers = run.lookAhead.tracks[static_cast<std::size_t>(track)];
    if (!answers.built)
        buildAnswers(run, track, answers);
    return answers;
}

std::uint32_t scanStart(const CheckRun& run) {
    return run.ctx.track().pos;
}

// The first master-volume parameter change that starts at or after the scan
// start, or null; the cursor passes the ones before it.
const MasterVolumeStep* nextMasterVolume(TrackAnswers& a, std::uint32_t start) {
    // A step's key is the offset after it: it starts at or after start when its key is beyond.
    while (a.volumeCursor < a.masterVolumes.size() && a.masterVolumes[a.volumeCursor].key <= start)
        ++a.volumeCursor;
    return a.volumeCursor < a.masterVolumes.size() ? &a.masterVolumes[a.volumeCursor] : nullptr;
}

}  // namespace

bool noteEndsWithinShortDuration(CheckRun& run) {
    TrackAnswers& a = currentAnswers(run);
    return a.shortNotes.contains(scanStart(run));
}

bool noteOnFollowsWithin(CheckRun& run) {
    TrackAnswers& a = currentAnswers(run);
    return a.nearNoteOns.contains(scanStart(run));
}

bool programChangeFollows(CheckRun& run) {
    TrackAnswers& a = currentAnswers(run);
    return !a.unansweredBanks.contains(scanStart(run));
}

bool masterVolumeFadesOut(CheckRun& run, std::uint32_t from, std::uint8_t startVolume) {
    const MasterVolumeStep* next = nextMasterVolume(currentAnswers(run), from);
    return next != nullptr && next->volume < startVolume && next->fallsToZero;
}

bool masterVolumeFadesIn(CheckRun& run, std::uint32_t from) {
    const MasterVolumeStep* next = nextMasterVolume(currentAnswers(run), from);
    return next != nullptr && next->risesFourTimes;
}

}  // namespace vormel::core

#include "core/look_ahead.h"
#include "core/track_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/check_helpers.h"

// The look-ahead answers are seen through whole check runs: the short-duration
// finding (68), "ControlChange/NoteOn are too close" (31) and "No program
// change found." (69) each rest on one of the three questions.

namespace vormel {
namespace {

using settings::CheckBit;
using test::Bytes;
using test::finding;
using test::hex;
using test::Lines;
using test::SmfBuilder;

constexpr const char* kShort = "<WARNING> short duration.";
constexpr const char* kNearNote =
    "<WARNING>  ControlChange/NoteOn are too close.(1/480 tick required)";
constexpr const char* kNoProgram = "<WARNING> No program change found.";
constexpr const char* kNoBankSelect = "<ERROR>      Can't find BankSelect message";
constexpr const char* kBankOrder = "<WARNING>  BankSelect order is MSB->LSB";

// Position text in 4/4 at the given division, padded to 11 characters, with its tab.
std::string at(std::uint32_t tick, std::uint32_t division = 480) {
    const std::uint32_t measure = tick / (4 * division) + 1;
    const std::uint32_t inMeasure = tick % (4 * division);
    std::string text = " " + std::to_string(measure) + ":" +
                       std::to_string(inMeasure / division + 1) + ":" +
                       std::to_string(inMeasure % division);
    text.resize(std::max<std::size_t>(text.size(), 11), ' ');
    return text + '\t';
}

std::string noteOnText(std::uint32_t tick, int channel, int note, int velocity = 100,
                       std::uint32_t division = 480) {
    return at(tick, division) + "On\t" + std::to_string(channel + 1) + "Ch\t" +
           std::to_string(note) + '\t' + std::to_string(velocity);
}

std::string controlText(std::uint32_t tick, int channel, int controller, int value,
                        std::uint32_t division = 480) {
    return at(tick, division) + "Ctrl\t" + std::to_string(channel + 1) + "Ch\t#" +
           std::to_string(controller) + '\t' + std::to_string(value);
}

std::string programText(std::uint32_t tick, int channel, int program, int msb, int lsb) {
    return at(tick) + "PrCh\t" + std::to_string(channel + 1) + "Ch\t#" + std::to_string(program) +
           "\tMSB " + std::to_string(msb) + "\tLSB " + std::to_string(lsb);
}

SmfBuilder song(int division = 480) {
    return SmfBuilder().division(division).timeSignature(4, 2, 24, 8);
}

// A song() chunk opens with its time signature: a delta and seven bytes.
constexpr std::uint32_t kTimeSignatureBytes = 8;

struct Case {
    const char* name;
    Bytes song;
    Lines want;
};

TEST(LookAhead, FindsTheNoteOffOfTheNoteOnInItsOwnTrack) {
    const Case cases[] = {
        {"at the short length at division 480",
         song().noteOn(0, 60).delta(10).noteOff(0, 60).bytes(),
         {finding(noteOnText(0, 0, 60), kShort)}},
        {"a tick past the short length at division 480",
         song().noteOn(0, 60).delta(11).noteOff(0, 60).bytes(),
         {}},
        {"at the short length at division 960",
         song(960).noteOn(0, 60).delta(20).noteOff(0, 60).bytes(),
         {finding(noteOnText(0, 0, 60, 100, 960), kShort)}},
        {"a tick past the short length at division 960",
         song(960).noteOn(0, 60).delta(21).noteOff(0, 60).bytes(),
         {}},
        {"at the short length at division 96",
         song(96).noteOn(0, 60).delta(10).noteOff(0, 60).bytes(),
         {finding(noteOnText(0, 0, 60, 100, 96), kShort)}},
        {"velocity 0 under running status after a text event",
         song().noteOn(0, 60).delta(4).text(0x01, "x").delta(4).raw(hex("3C 00")).bytes(),
         {finding(noteOnText(0, 0, 60), kShort)}},
        {"8n under running status after a SysEx",
         song()
             .noteOn(0, 60)
             .delta(2)
             .noteOff(0, 62)
             .delta(2)
             .sysex(hex("7E 7F 09 01 F7"))
             .delta(2)
             .raw(hex("3C 40"))
             .bytes(),
         {finding(noteOnText(0, 0, 60), kShort)}},
        {"another channel's or another note's note-off",
         song()
             .noteOn(0, 60)
             .delta(2)
             .noteOff(1, 60)
             .delta(2)
             .noteOff(0, 62)
             .delta(20)
             .noteOff(0, 60)
             .bytes(),
         {}},
        {"one note-off for two note-ons",
         song().noteOn(0, 60).delta(2).noteOn(0, 60).delta(8).noteOff(0, 60).bytes(),
         {finding(noteOnText(0, 0, 60), kShort), finding(noteOnText(2, 0, 60), kShort)}},
        {"note-off in another track",
         song().noteOn(0, 60).track().delta(5).noteOff(0, 60).bytes(),
         {}},
        {"note-off after End of Track",
         song().noteOn(0, 60).delta(5).endOfTrack().noteOff(0, 60).bytes(),
         {}},
        {"note-off after an End of Track with a length, where the walk ends too",
         song().noteOn(0, 60).delta(5).meta(0x2F, {0x00}).noteOff(0, 60).bytes(),
         {}},
        {"note-off as the last event of a track without End of Track",
         song().noteOn(0, 60).delta(5).noteOff(0, 60).noEndOfTrack().bytes(),
         {finding(noteOnText(0, 0, 60), kShort)}},
        {"note-off behind the end of a chunk that holds it whole",
         song()
             .noteOn(0, 60)
             .delta(5)
             .noteOff(0, 60)
             .chunkLengthOverride(0, kTimeSignatureBytes + 8)
             .bytes(),
         {finding(noteOnText(0, 0, 60), kShort)}},
        {"note-off past the end of the chunk",
         song()
             .noteOn(0, 60)
             .delta(5)
             .noteOff(0, 60)
             .chunkLengthOverride(0, kTimeSignatureBytes + 4)
             .bytes(),
         {}},
        {"note-off cut by the end of the chunk",
         song()
             .noteOn(0, 60)
             .delta(5)
             .noteOff(0, 60)
             .chunkLengthOverride(0, kTimeSignatureBytes + 7)
             .bytes(),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::runChecks(c.song, {CheckBit::ShortDuration}).findings, c.want);
    }
}

TEST(LookAhead, FindsANoteOnOfTheChannelSoonAfterAControlChange) {
    const Case cases[] = {
        {"note-on at the same tick",
         song().control(0, 1, 0).noteOn(0, 60).bytes(),
         {finding(controlText(0, 0, 1, 0), kNearNote)}},
        {"note-on a tick later at division 480",
         song().control(0, 1, 0).delta(1).noteOn(0, 60).bytes(),
         {}},
        {"note-on a tick later at division 960",
         song(960).control(0, 1, 0).delta(1).noteOn(0, 60).bytes(),
         {finding(controlText(0, 0, 1, 0, 960), kNearNote)}},
        {"note-on two ticks later at division 960",
         song(960).control(0, 1, 0).delta(2).noteOn(0, 60).bytes(),
         {}},
        {"note-on under running status after a text event",
         song().control(0, 1, 0).noteOn(0, 62, 0).text(0x01, "x").raw(hex("3C 64")).bytes(),
         {finding(controlText(0, 0, 1, 0), kNearNote)}},
        {"a note-off and another channel's note-on do not count",
         song()
             .control(0, 1, 0)
             .noteOn(0, 62, 0)
             .noteOff(0, 62)
             .noteOn(1, 60)
             .delta(1)
             .noteOn(0, 60)
             .bytes(),
         {}},
        {"note-on in another track", song().control(0, 1, 0).track().noteOn(0, 60).bytes(), {}},
        {"note-on after End of Track",
         song().control(0, 1, 0).endOfTrack().noteOn(0, 60).bytes(),
         {}},
        {"note-on past the end of the chunk",
         song()
             .control(0, 1, 0)
             .noteOn(0, 60)
             .chunkLengthOverride(0, kTimeSignatureBytes + 4)
             .bytes(),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::runChecks(c.song, {CheckBit::ControlChange}).findings, c.want);
    }
}

TEST(LookAhead, FindsWhatAnswersABankSelectBeforeTheNextNoteOn) {
    // MSB at tick 0, LSB at tick 1, program change at tick 2.
    const SmfBuilder bankAndProgram =
        song().control(0, 0, 0).delta(1).control(0, 32, 0).delta(1).program(0, 5);
    const std::uint32_t lsbEnd = kTimeSignatureBytes + 8;
    const Case cases[] = {
        {"LSB under running status after a text event",
         song()
             .control(0, 0, 0)
             .delta(1)
             .text(0x01, "x")
             .raw(hex("20 00"))
             .delta(1)
             .noteOn(0, 60)
             .delta(1)
             .program(0, 5)
             .bytes(),
         {finding(controlText(1, 0, 32, 0), kNoProgram)}},
        {"program change in another track",
         song().control(0, 0, 0).delta(1).control(0, 32, 0).track().delta(2).program(0, 5).bytes(),
         {finding(controlText(1, 0, 32, 0), kNoProgram)}},
        {"program change after End of Track",
         song()
             .control(0, 0, 0)
             .delta(1)
             .control(0, 32, 0)
             .endOfTrack()
             .delta(1)
             .program(0, 5)
             .bytes(),
         {finding(controlText(1, 0, 32, 0), kNoProgram)}},
        {"program change as the last event of a track without End of Track",
         SmfBuilder(bankAndProgram).noEndOfTrack().bytes(),
         {}},
        {"program change past the end of the chunk",
         SmfBuilder(bankAndProgram).chunkLengthOverride(0, lsbEnd).bytes(),
         {finding(controlText(1, 0, 32, 0), kNoProgram)}},
        {"program change cut by the end of the chunk",
         SmfBuilder(bankAndProgram).chunkLengthOverride(0, lsbEnd + 2).bytes(),
         {finding(controlText(1, 0, 32, 0), kNoProgram)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::runChecks(c.song, {CheckBit::ControlChange}).findings, c.want);
    }
}

TEST(LookAhead, AnswersTheQuestionsOfTwoTracksInTheirOrder) {
    // Track 1 holds, on the same channel, what would answer track 0's
    // questions differently if a scan ran into it.
    const Bytes bytes = song()
                            .control(0, 0, 0)  // 0: the LSB answers
                            .delta(2)
                            .control(0, 32, 0)  // 2: a note-on comes first
                            .delta(3)
                            .noteOn(0, 60)  // 5: ends at 30
                            .delta(3)
                            .control(0, 1, 1)  // 8: a note-on at the same tick
                            .noteOn(0, 62)     // 8: ends at 12
                            .delta(4)
                            .noteOff(0, 62)
                            .control(0, 0, 1)  // 12: the program change answers
                            .delta(2)
                            .program(0, 3)  // 14: only an MSB since the one at 3
                            .delta(6)
                            .noteOn(0, 64)  // 20: ends at 21
                            .delta(1)
                            .noteOff(0, 64)
                            .control(0, 1, 3)  // 21: no note-on follows here
                            .delta(9)
                            .noteOff(0, 60)
                            .control(0, 32, 5)  // 30: nothing follows
                            .track()
                            .delta(3)
                            .program(0, 7)  // 3
                            .delta(3)
                            .noteOff(0, 60)  // 6: ends note 60 of track 0
                            .delta(15)
                            .noteOn(0, 66)  // 21: ends at 22
                            .delta(1)
                            .noteOff(0, 66)
                            .bytes();
    const Lines want = {
        finding(controlText(2, 0, 32, 0), kNoProgram),
        finding(controlText(8, 0, 1, 1), kNearNote),
        finding(noteOnText(8, 0, 62), kShort),
        finding(programText(14, 0, 3, 1, 0), kNoBankSelect),
        finding(noteOnText(20, 0, 64), kShort),
        finding(noteOnText(21, 0, 66), kShort),
        finding(controlText(30, 0, 32, 5), kBankOrder),
        finding(controlText(30, 0, 32, 5), kNoProgram),
    };
    EXPECT_EQ(test::runChecks(bytes, {CheckBit::ControlChange, CheckBit::ShortDuration}).findings,
              want);
}

// A track as the walk reads it, and as a scan from any of its events reads on.
struct ReadEvent {
    std::uint32_t tick = 0;
    std::uint8_t status = 0, data1 = 0, data2 = 0;
};

struct ReadTrack {
    std::vector<ReadEvent> events;  // up to End of Track or the last whole event
    bool unreadable = false;        // an event cut by the chunk's end follows them
    std::uint32_t unreadableTick = 0;
};

// The random songs write deltas, SysEx and meta lengths in one byte each.
ReadTrack readTrack(const Bytes& chunk) {
    ReadTrack track;
    std::size_t pos = 0;
    std::uint8_t running = 0;
    std::uint32_t tick = 0;
    while (pos < chunk.size()) {
        tick += chunk[pos++];
        const std::size_t eventStart = pos;
        std::uint8_t status = running;
        if (pos < chunk.size() && (chunk[pos] & 0x80) != 0)
            status = chunk[pos++];
        std::size_t dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;
        if (status >= 0xF0) {
            const std::size_t lengthAt = pos + (status == 0xFF ? 1 : 0);
            dataBytes = lengthAt < chunk.size() ? lengthAt - pos + 1 + chunk[lengthAt] : SIZE_MAX;
        }
        if (eventStart == chunk.size() || status == 0 || dataBytes > chunk.size() - pos) {
            track.unreadable = true;
            track.unreadableTick = tick;
            break;
        }
        ReadEvent e{tick, status, chunk[pos], dataBytes > 1 ? chunk[pos + 1] : std::uint8_t{0}};
        pos += dataBytes;
        track.events.push_back(e);
        // Meta and SysEx events leave the running status of the channel events alone.
        if (status < 0xF0)
            running = status;
        if (status == 0xFF && e.data1 == 0x2F)
            break;
    }
    return track;
}

bool isNoteOn(const ReadEvent& e) {
    return (e.status & 0xF0) == 0x90 && e.data2 != 0;
}

bool isNoteOff(const ReadEvent& e) {
    return (e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.data2 == 0);
}

bool sameChannel(const ReadEvent& a, const ReadEvent& b) {
    return a.status < 0xF0 && b.status < 0xF0 && (a.status & 0x0F) == (b.status & 0x0F);
}

struct Limits {
    std::uint32_t division = 480, closeTicks = 1, shortTicks = 10;
};

// The findings 68, 31 and 69 of a run of the Control Change and Short Duration
// checks, each look-ahead answered by rescanning the rest of the event's track.
Lines rescanFindings(const std::vector<ReadTrack>& tracks, const Limits& limits) {
    struct Step {
        std::uint32_t tick;
        std::size_t track, index;  // index == events.size(): the unreadable event
        bool operator<(const Step& o) const {
            return std::tie(tick, track, index) < std::tie(o.tick, o.track, o.index);
        }
    };
    std::vector<Step> walk;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        for (std::size_t i = 0; i < tracks[t].events.size(); ++i)
            walk.push_back({tracks[t].events[i].tick, t, i});
        if (tracks[t].unreadable)
            walk.push_back({tracks[t].unreadableTick, t, tracks[t].events.size()});
    }
    std::sort(walk.begin(), walk.end());

    std::uint32_t lastNoteOnTick[16], nearNoteTick[16];
    std::uint8_t nearNoteControl[16];
    std::fill(std::begin(lastNoteOnTick), std::end(lastNoteOnTick), 0xEFFFFFFF);
    std::fill(std::begin(nearNoteTick), std::end(nearNoteTick), 0xEFFFFFFF);
    std::fill(std::begin(nearNoteControl), std::end(nearNoteControl), 255);
    Lines out;
    for (const Step& step : walk) {
        const std::vector<ReadEvent>& events = tracks[step.track].events;
        if (step.index == events.size())
            break;  // the walk ends on an event it cannot read
        const ReadEvent& e = events[step.index];
        const auto rest = [&events, &step](auto answer) {
            for (std::size_t j = step.index + 1; j < events.size(); ++j)
                if (const std::optional<bool> a = answer(events[j]))
                    return *a;
            return false;
        };
        const int channel = e.status & 0x0F;
        if (isNoteOn(e)) {
            lastNoteOnTick[channel] = e.tick;
            const bool shortNote = rest([&](const ReadEvent& f) -> std::optional<bool> {
                if (isNoteOff(f) && sameChannel(e, f) && f.data1 == e.data1)
                    return f.tick - e.tick <= limits.shortTicks;
                return std::nullopt;
            });
            if (shortNote)
                out.push_back(finding(
                    noteOnText(e.tick, channel, e.data1, e.data2, limits.division), kShort));
        }
        if ((e.status & 0xF0) != 0xB0)
            continue;
        const std::string text = controlText(e.tick, channel, e.data1, e.data2, limits.division);
        const bool givenHere =
            nearNoteTick[channel] == e.tick && nearNoteControl[channel] == e.data1;
        const bool afterNote = e.tick - lastNoteOnTick[channel] < limits.closeTicks && !givenHere;
        const bool beforeNote = rest([&](const ReadEvent& f) -> std::optional<bool> {
            if (f.tick - e.tick >= limits.closeTicks)
                return false;
            if (isNoteOn(f) && sameChannel(e, f))
                return true;
            return std::nullopt;
        });
        if (afterNote || beforeNote) {
            out.push_back(finding(text, kNearNote));
            nearNoteTick[channel] = e.tick;
            nearNoteControl[channel] = e.data1;
        }
        if (e.data1 != 0 && e.data1 != 32)
            continue;
        const bool answered = rest([&](const ReadEvent& f) -> std::optional<bool> {
            if (!sameChannel(e, f))
                return std::nullopt;
            if (isNoteOn(f))
                return false;
            const bool bank = (f.status & 0xF0) == 0xB0 && (f.data1 == 0 || f.data1 == 32);
            if (bank || (f.status & 0xF0) == 0xC0)
                return true;
            return std::nullopt;
        });
        if (!answered)
            out.push_back(finding(text, kNoProgram));
    }
    return out;
}

// A number from low to high, both included, drawn from rng.
auto pickerOf(std::mt19937& rng) {
    return [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
}

// The channel events both kinds of random chunk draw, by kind 0 to 8:
// note-ons (three in nine), a note-off, a note-on of velocity 0, bank selects
// of MSB and LSB, a modulation and a program change.
constexpr int kChannelKinds = 9;
Bytes channelEventOfKind(int kind, std::uint8_t channel, std::uint8_t note, std::uint8_t value) {
    switch (kind) {
        case 3:
            return {static_cast<std::uint8_t>(0x80 | channel), note, 64};
        case 4:
            return {static_cast<std::uint8_t>(0x90 | channel), note, 0};
        case 5:
            return {static_cast<std::uint8_t>(0xB0 | channel), 0, value};
        case 6:
            return {static_cast<std::uint8_t>(0xB0 | channel), 32, value};
        case 7:
            return {static_cast<std::uint8_t>(0xB0 | channel), 1, value};
        case 8:
            return {static_cast<std::uint8_t>(0xC0 | channel), value};
        default:
            return {static_cast<std::uint8_t>(0x90 | channel), note, 100};
    }
}

// One of the endings a track can have: End of Track (six in ten), End of
// Track with junk behind it, none, or the last event cut by 1 to
// lastEventSize bytes.
template <typename Pick>
void endChunk(Bytes& chunk, Pick& pick, std::size_t lastEventSize, const char* junk) {
    switch (pick(0, 9)) {
        case 6: {
            const Bytes tail = hex(junk);
            chunk.insert(chunk.end(), tail.begin(), tail.end());
            break;
        }
        case 7:
            break;
        case 8:
        case 9:
            chunk.resize(chunk.size() -
                         static_cast<std::size_t>(pick(1, static_cast<int>(lastEventSize))));
            break;
        default: {
            const Bytes end = hex("00 FF 2F 00");
            chunk.insert(chunk.end(), end.begin(), end.end());
            break;
        }
    }
}

// A chunk of a few events on two channels and two notes, with running status
// where the status repeats, text and SysEx events between, and one of the
// endings a track can have.
Bytes randomChunk(std::mt19937& rng, bool first) {
    const auto pick = pickerOf(rng);
    static constexpr std::uint8_t kDeltas[] = {0, 0, 0, 1, 1, 2, 3, 5, 9, 10, 11, 20, 21};
    Bytes chunk = first ? hex("00 FF 58 04 04 02 18 08") : Bytes{};
    std::uint8_t running = 0;
    std::size_t lastEventSize = 0;
    for (int k = pick(3, 10); k > 0; --k) {
        chunk.push_back(kDeltas[pick(0, std::size(kDeltas) - 1)]);
        const auto channel = static_cast<std::uint8_t>(pick(0, 1));
        const auto note = static_cast<std::uint8_t>(60 + 2 * pick(0, 1));
        const auto value = static_cast<std::uint8_t>(pick(0, 2));
        const int kind = pick(0, 9);
        Bytes event = kind < kChannelKinds ? channelEventOfKind(kind, channel, note, value)
                      : pick(0, 1)         ? hex("FF 01 01 78")
                                           : hex("F0 05 7E 7F 09 01 F7");
        if (event[0] < 0xF0) {
            if (event[0] == running && pick(0, 1))
                event.erase(event.begin());
            else
                running = event[0];
        }
        chunk.insert(chunk.end(), event.begin(), event.end());
        lastEventSize = event.size();
    }
    // Cut inside the last event, or right after its delta.
    endChunk(chunk, pick, lastEventSize,
             "00 FF 2F 00 00 90 3C 64 00 3E 64 05 80 3C 40 00 B0 20 00 00 C0 01");
    return chunk;
}

std::string hexText(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
        out += ' ';
    }
    return out;
}

// One to three tracks of the chunks chunkOf(track) makes, added to builder,
// and their bytes in hex for the trace; returns the count.
template <typename ChunkOf>
int addRandomTracks(SmfBuilder& builder, std::mt19937& rng, ChunkOf&& chunkOf, std::string& dump) {
    const int trackCount = static_cast<int>(rng() % 3) + 1;
    for (int t = 0; t < trackCount; ++t) {
        const Bytes chunk = chunkOf(t);
        builder.track().rawDelta({}).raw(chunk).noEndOfTrack();
        dump += "\n  " + hexText(chunk);
    }
    return trackCount;
}

TEST(LookAhead, AnswersAsARescanOfTheTrackOnRandomSongs) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 400; ++round) {
        static constexpr std::uint32_t kDivisions[] = {96, 480, 960};
        const std::uint32_t division = kDivisions[rng() % 3];
        const std::int16_t shortDuration = rng() % 2 ? 3 : 10;
        const std::uint32_t unit = division > 479 ? 480 : division;
        const Limits limits{division, division / unit,
                            division * static_cast<std::uint32_t>(shortDuration) / unit};

        SmfBuilder builder;
        builder.division(static_cast<int>(division));
        std::vector<ReadTrack> tracks;
        std::string dump;
        addRandomTracks(
            builder, rng,
            [&](int t) {
                Bytes chunk = randomChunk(rng, t == 0);
                tracks.push_back(readTrack(chunk));
                return chunk;
            },
            dump);
        SCOPED_TRACE("round " + std::to_string(round) + ", division " + std::to_string(division) +
                     ", short duration " + std::to_string(shortDuration) + dump);

        const auto out = test::runChecks(
            builder.bytes(), {CheckBit::ControlChange, CheckBit::ShortDuration},
            [shortDuration](settings::RunSettings& s) { s.shortDuration = shortDuration; });
        ASSERT_LT(out.findings.size(), 100u) << "the display would cut the findings";
        Lines found;
        for (const std::string& line : out.findings)
            for (const char* message : {kShort, kNearNote, kNoProgram})
                if (line.find(message) != std::string::npos)
                    found.push_back(line);
        EXPECT_EQ(found, rescanFindings(tracks, limits));
    }
}

// The fade scans of the master-volume parameter, asked at every event of
// random tracks and compared with a rescan of the rest of the track.

constexpr std::uint8_t kVolumeHead[] = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x04};

// The rescan: the RQ master-volume parameter changes (F0, length byte 8,
// 43 10 4C 00 00 04 vv F7) from offset on, up to End of Track or the first
// event that cannot be read.
std::vector<std::uint8_t> volumesFrom(const core::CheckRun& run, int track, std::uint32_t offset) {
    const std::uint8_t* base = run.image.bytes.data();
    core::ByteReader reader(base + offset, base + run.ctx.tracks[track].end);
    std::uint8_t running = run.ctx.tracks[track].runningStatus;
    core::TrackStep step;
    std::vector<std::uint8_t> out;
    while (core::stepTrackEvent(reader, running, step)) {
        if (step.status == 0xFF && step.body[0] == 0x2F)
            break;
        if (step.status == 0xF0 && step.bodyLength == 9 && step.body[0] == 8 &&
            std::equal(std::begin(kVolumeHead), std::end(kVolumeHead), step.body + 1) &&
            step.body[8] == 0xF7)
            out.push_back(step.body[7]);
    }
    return out;
}

bool rescanFadeOut(const std::vector<std::uint8_t>& volumes, std::uint8_t start) {
    std::uint8_t last = start;
    for (std::uint8_t v : volumes) {
        if (v >= last)
            return false;
        last = v;
        if (v == 0)
            return true;
    }
    return false;
}

bool rescanFadeIn(const std::vector<std::uint8_t>& volumes) {
    std::uint8_t last = 0;
    int steps = 0;
    for (std::uint8_t v : volumes) {
        if (v <= last)
            return false;
        last = v;
        if (++steps == 4)
            return true;
    }
    return false;
}

// Master-volume parameter changes of small volumes, so that fades happen,
// among near misses and other events.
Bytes randomVolumeChunk(std::mt19937& rng) {
    const auto pick = pickerOf(rng);
    Bytes chunk;
    std::size_t lastEventSize = 0;
    int level = pick(0, 6);
    bool rising = pick(0, 1) == 1;
    for (int k = pick(2, 14); k > 0; --k) {
        chunk.push_back(static_cast<std::uint8_t>(pick(0, 3)));
        // Runs up and down, so that both fades happen.
        level = pick(0, 3) == 0 ? pick(0, 6) : std::clamp(level + (rising ? 1 : -1), 0, 6);
        if (pick(0, 3) == 0)
            rising = !rising;
        const auto v = static_cast<std::uint8_t>(level);
        Bytes event;
        switch (pick(0, 9)) {
            case 0:
                event = {0x90, 60, 100};
                break;
            case 1:
                event = {60, 0};
                break;  // running status, or none to run on
            case 2:
                event = hex("FF 01 01 78");
                break;
            case 3:
                event = {0xF0, 0x09, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, v, v, 0xF7};
                break;
            case 4:
                event = {0xF7, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, v, 0xF7};
                break;
            case 5:
                event = {0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, v, 0x00};
                break;
            default:
                event = {0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, v, 0xF7};
                break;
        }
        chunk.insert(chunk.end(), event.begin(), event.end());
        lastEventSize = event.size();
    }
    endChunk(chunk, pick, lastEventSize, "00 FF 2F 00 00 F0 08 43 10 4C 00 00 04 00 F7");
    return chunk;
}

TEST(LookAhead, AnswersTheFadeScansAsARescanOnRandomTracks) {
    std::mt19937 rng(20240612);
    const settings::RunSettings settings = test::defaultSettings();
    int fadesOut = 0, fadesIn = 0;  // the rounds must hold both answers
    for (int round = 0; round < 500; ++round) {
        SmfBuilder builder;
        std::string dump;
        const int trackCount = addRandomTracks(
            builder, rng, [&](int) { return randomVolumeChunk(rng); }, dump);
        SCOPED_TRACE("round " + std::to_string(round) + dump);
        core::MemoryObserver observer;
        auto run = core::makeCheckRun(settings, observer);
        ASSERT_TRUE(test::prepareWalk(*run, builder.bytes()));
        // Each track's questions in its order, at every event the walk would reach.
        for (int t = 0; t < trackCount; ++t) {
            run->ctx.currentTrack = static_cast<std::uint16_t>(t);
            const std::uint8_t* base = run->image.bytes.data();
            core::ByteReader reader(base + run->ctx.tracks[t].start, base + run->ctx.tracks[t].end);
            std::uint8_t running = 0;
            core::TrackStep step;
            while (core::stepTrackEvent(reader, running, step)) {
                if (step.status == 0xFF && step.body[0] == 0x2F)
                    break;
                const auto key = static_cast<std::uint32_t>(reader.position() - base);
                run->ctx.tracks[t].runningStatus = running;
                const std::vector<std::uint8_t> volumes = volumesFrom(*run, t, key);
                const auto start = static_cast<std::uint8_t>(rng() % 7);
                fadesOut += rescanFadeOut(volumes, start) ? 1 : 0;
                fadesIn += rescanFadeIn(volumes) ? 1 : 0;
                EXPECT_EQ(core::masterVolumeFadesOut(*run, key, start),
                          rescanFadeOut(volumes, start))
                    << "track " << t << ", offset " << key << ", start " << int(start);
                EXPECT_EQ(core::masterVolumeFadesIn(*run, key), rescanFadeIn(volumes))
                    << "track " << t << ", offset " << key;
            }
        }
    }
    EXPECT_GT(fadesOut, 10);
    EXPECT_GT(fadesIn, 10);
}

// Every question asked at every event of random tracks of every event shape a
// track reader meets (deltas and lengths of one to four bytes, a delta of
// five, system-common events and the running status they set, status bytes
// no song carries, data bytes with no running status, an End of Track with a
// length, a track cut anywhere), each answer compared with a rescan of the
// rest of the track by the general track reader.

// A variable-length quantity of value in at least width bytes (leading 80s pad it).
Bytes varLen(std::uint32_t value, int width) {
    Bytes out;
    for (int shift = 21; shift > 0; shift -= 7)
        if (value >> shift != 0 || width > shift / 7)
            out.push_back(static_cast<std::uint8_t>(0x80 | ((value >> shift) & 0x7F)));
    out.push_back(static_cast<std::uint8_t>(value & 0x7F));
    return out;
}

Bytes randomShapeChunk(std::mt19937& rng) {
    const auto pick = pickerOf(rng);
    Bytes chunk;
    std::size_t lastEventSize = 0;
    for (int k = pick(3, 16); k > 0; --k) {
        static constexpr std::uint32_t kDeltas[] = {0, 0, 0, 1, 1, 2, 3, 5, 20, 130, 0x0FFFFFFF};
        // One byte too many, but not first: the walk would not start.
        const Bytes delta = !chunk.empty() && pick(0, 40) == 0
                                ? hex("80 80 80 80 00")
                                : varLen(kDeltas[pick(0, std::size(kDeltas) - 1)],
                                         pick(0, 5) == 0 ? pick(1, 3) : 0);
        chunk.insert(chunk.end(), delta.begin(), delta.end());
        const auto channel = static_cast<std::uint8_t>(pick(0, 1));
        const auto note = static_cast<std::uint8_t>(60 + 2 * pick(0, 1));
        const auto value = static_cast<std::uint8_t>(pick(0, 2));
        const auto v = static_cast<std::uint8_t>(pick(0, 3));
        const int kind = pick(0, 19);
        Bytes event;
        switch (kind) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
            case 6:
            case 7:
            case 8:
                event = channelEventOfKind(kind, channel, note, value);
                break;
            case 9:
                event = {static_cast<std::uint8_t>(0xD0 | channel), value};
                break;
            case 10:
                event = {static_cast<std::uint8_t>(0xE0 | channel), note, value};
                break;
            case 11:  // data bytes under whatever runs, or under none
                event = pick(0, 1) ? Bytes{note, 0} : Bytes{note, 100};
                break;
            case 12:  // system common: they set the running status the data bytes after use
                event = pick(0, 2) == 0 ? hex("F1 01")
                        : pick(0, 1)    ? hex("F2 3C 00")
                                        : hex("F3 02");
                break;
            case 13:  // a status byte no song carries
                event = {
                    static_cast<std::uint8_t>(pick(0, 1) ? 0xF4 + pick(0, 2) : 0xF8 + pick(0, 6))};
                break;
            case 14: {  // a long SysEx, its length in two bytes
                event = {static_cast<std::uint8_t>(pick(0, 1) ? 0xF0 : 0xF7)};
                const Bytes length = varLen(130, 2);
                event.insert(event.end(), length.begin(), length.end());
                event.resize(event.size() + 129, 0x11);
                event.push_back(0xF7);
                break;
            }
            case 15:  // the master-volume parameter, its length in one byte or padded to two
                event =
                    pick(0, 3) ? hex("F0 08 43 10 4C 00 00 04") : hex("F0 80 08 43 10 4C 00 00 04");
                event.push_back(v);
                event.push_back(0xF7);
                break;
            case 16:  // a meta event, its length in one to three bytes
                event = {0xFF, 0x01};
                {
                    const Bytes length = varLen(2, pick(1, 3));
                    event.insert(event.end(), length.begin(), length.end());
                }
                event.push_back('a');
                event.push_back('b');
                break;
            case 17:  // an End of Track with a length: the walk ends there too
                event = hex("FF 2F 01 00");
                break;
            default:
                event = hex("FF 01 01 78");
                break;
        }
        chunk.insert(chunk.end(), event.begin(), event.end());
        lastEventSize = event.size() + delta.size();
    }
    // Cut anywhere in the last event or its delta.
    endChunk(chunk, pick, lastEventSize,
             "00 FF 2F 00 00 90 3C 64 00 3E 64 05 80 3C 40 00 B0 20 00");
    return chunk;
}

struct RescanAnswers {
    bool shortNote = false;      // a note-on whose note-off follows within shortTicks
    bool nearNoteOn = false;     // a control change whose channel's next note-on is near
    bool programFollows = true;  // not a bank select, or one that something answers
};

// The events of the track from the reader on, as the general reader steps
// through them, up to End of Track or the first it cannot read.
RescanAnswers rescanFrom(core::ByteReader reader, std::uint8_t running, std::uint8_t status,
                         std::uint8_t data1, std::uint8_t data2, std::uint32_t closeTicks,
                         std::uint32_t shortTicks) {
    RescanAnswers out;
    const int kind = status & 0xF0;
    const bool noteOn = kind == 0x90 && data2 != 0;
    const bool control = kind == 0xB0;
    const bool bank = control && (data1 == 0 || data1 == 32);
    bool noteOffSeen = false, noteOnSeen = false, bankAnswered = false;
    std::uint32_t elapsed = 0;
    core::TrackStep step;
    while (core::stepTrackEvent(reader, running, step)) {
        elapsed += step.delta;
        if (step.status == 0xFF && step.body[0] == 0x2F)
            break;
        if (step.status >= 0xF0 || status >= 0xF0 || (step.status & 0x0F) != (status & 0x0F))
            continue;
        const int k = step.status & 0xF0;
        const std::uint8_t d1 = step.body[0], d2 = step.bodyLength > 1 ? step.body[1] : 0;
        const bool isOn = k == 0x90 && d2 != 0;
        const bool isOff = k == 0x80 || (k == 0x90 && d2 == 0);
        if (noteOn && !noteOffSeen && isOff && d1 == data1) {
            noteOffSeen = true;
            out.shortNote = elapsed <= shortTicks;
        }
        if (isOn && !noteOnSeen) {
            noteOnSeen = true;
            out.nearNoteOn = control && elapsed < closeTicks;
            if (bank && !bankAnswered)
                out.programFollows = false;
        }
        if (bank && !noteOnSeen && (k == 0xC0 || (k == 0xB0 && (d1 == 0 || d1 == 32))))
            bankAnswered = true;
    }
    if (bank && !noteOnSeen && !bankAnswered)
        out.programFollows = false;
    return out;
}

TEST(LookAhead, AnswersAsARescanOnTracksOfEveryEventShape) {
    std::mt19937 rng(20240613);
    settings::RunSettings settings = test::defaultSettings();
    settings.runMode = settings::RunMode::Custom;
    settings.checkMask =
        settings::bitOf(CheckBit::ControlChange) | settings::bitOf(CheckBit::ShortDuration);
    int yes[3] = {0, 0, 0};  // the rounds must hold every answer
    for (int round = 0; round < 600; ++round) {
        settings.shortDuration = rng() % 2 ? 3 : 10;
        SmfBuilder builder;
        builder.division(960);  // close is 2 ticks, short 2 * shortDuration
        std::string dump;
        const int trackCount = addRandomTracks(
            builder, rng, [&](int) { return randomShapeChunk(rng); }, dump);
        SCOPED_TRACE("round " + std::to_string(round) + dump);
        core::MemoryObserver observer;
        auto run = core::makeCheckRun(settings, observer);
        ASSERT_TRUE(test::prepareWalk(*run, builder.bytes()));
        const std::uint32_t closeTicks = 2;
        const auto shortTicks = static_cast<std::uint32_t>(2 * settings.shortDuration);
        for (int t = 0; t < trackCount; ++t) {
            core::TrackCursor& cursor = run->ctx.tracks[t];
            run->ctx.currentTrack = static_cast<std::uint16_t>(t);
            const std::uint8_t* base = run->image.bytes.data();
            core::ByteReader reader(base + cursor.start, base + cursor.end);
            std::uint8_t running = 0;
            core::TrackStep step;
            while (core::stepTrackEvent(reader, running, step)) {
                if (step.status == 0xFF && step.body[0] == 0x2F)
                    break;
                const auto key = static_cast<std::uint32_t>(reader.position() - base);
                const RescanAnswers want =
                    rescanFrom(reader, running, step.status, step.body[0],
                               step.bodyLength > 1 ? step.body[1] : 0, closeTicks, shortTicks);
                cursor.pos = key;
                cursor.runningStatus = running;
                yes[0] += want.shortNote ? 1 : 0;
                yes[1] += want.nearNoteOn ? 1 : 0;
                yes[2] += want.programFollows ? 0 : 1;
                EXPECT_EQ(core::noteEndsWithinShortDuration(*run), want.shortNote)
                    << "track " << t << ", offset " << key;
                EXPECT_EQ(core::noteOnFollowsWithin(*run), want.nearNoteOn)
                    << "track " << t << ", offset " << key;
                EXPECT_EQ(core::programChangeFollows(*run), want.programFollows)
                    << "track " << t << ", offset " << key;
                const std::vector<std::uint8_t> volumes = volumesFrom(*run, t, key);
                const auto start = static_cast<std::uint8_t>(rng() % 4);
                EXPECT_EQ(core::masterVolumeFadesOut(*run, key, start),
                          rescanFadeOut(volumes, start))
                    << "track " << t << ", offset " << key << ", start " << int(start);
                EXPECT_EQ(core::masterVolumeFadesIn(*run, key), rescanFadeIn(volumes))
                    << "track " << t << ", offset " << key;
            }
        }
    }
    for (const int count : yes)
        EXPECT_GT(count, 20);
}

}  // namespace
}  // namespace vormel

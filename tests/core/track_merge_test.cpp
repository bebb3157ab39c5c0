/*
 * Tests how the tracks of a song are merged into one walk in time order, along with the song clock
 * and traffic window that move with it and the readers that take single events from raw bytes. The
 * walk tests build a song with SmfBuilder, parse its header and reset the context, then run
 * mergeTracks with Recorder as the step or walkSong, and compare the recorded events or the state
 * left in the context. Two of them check long generated songs against a plain model written out in
 * the test: one for the order of steps, one for the traffic window. The tests of scanEvent and
 * isEndOfTrack need no run and work on byte arrays directly.
 */
#include "core/track_merge.h"
#include "core/event_readers.h"
#include "core/song_clock.h"
#include "core/track_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "run/dispatcher.h"
#include "support/run_helpers.h"
#include "support/smf_builder.h"

using namespace vormel::core;
using namespace vormel::settings;
using vormel::run::walkSong;

namespace vormel {
namespace {

using test::Bytes;
using test::hex;
using test::SmfBuilder;
using Lines = std::vector<std::string>;

// Two uppercase digits per byte with a single space between bytes, so 90 3C 64 gives "90 3C 64". A
// count of 0 gives an empty string and never touches the pointer, which the scan case without a
// buffer relies on.
std::string hexText(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            s += ' ';
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 0x0F];
    }
    return s;
}

// A song loaded, header-checked and reset as the run driver leaves it
// before the walk.
struct SongRun {
    // The order of these members matters. They are initialised from top to bottom: makeCheckRun
    // gets the settings and the observer, so both must exist before owner, and run and ctx are
    // bound through owner, so they come after it.
    RunSettings settings;
    MemoryObserver observer;
    std::unique_ptr<CheckRun> owner;
    CheckRun& run;
    CheckContext& ctx;

    explicit SongRun(const Bytes& song, const RunSettings& s = {})
        : settings(s), owner(makeCheckRun(settings, observer)), run(*owner), ctx(owner->ctx) {
        run.image.bytes = song;
        // A constructor cannot use the ASSERT macros, so a bad header is reported as a failure
        // here but the test carries on.
        EXPECT_EQ(parseHeader(run.image, ctx, run.results), HeaderStatus::Valid);
        // In this body the name settings means the member, not the parameter s, so the reset sees
        // the same object the run was made with.
        resetCheckContext(ctx, run.noteOff, run.nrpn, run.results, settings);
    }
};

// A dispatch step that reads each event with the track readers and records
// "tick track bytes", running status expanded.
struct Recorder {
    // One entry per event, in the order of dispatch. inRange grows in step with it, so the same
    // index in both means the same event.
    Lines lines;
    std::vector<int> inRange;
    // Off by default, so that tests of the order alone leave the traffic window empty.
    bool countTraffic = false;
    std::vector<int> trafficSeen;  // trafficSum before the event is counted

    // The callback for mergeTracks, which hands back the Recorder through user. One call takes the
    // first due event of the current track and goes on for as long as continueAtSameTick finds
    // another that belongs to the same step. A zero delta of one byte keeps the step going; a zero
    // written as 80 00 ends it and leaves the event to a later call at the same tick.
    static WalkResult step(CheckRun& run, void* user) {
        Recorder& r = *static_cast<Recorder*>(user);
        CheckContext& ctx = run.ctx;
        do {
            EventBytes event;
            // An event that cannot be read adds no line, so the lines hold what was read before
            // the error.
            if (!readEventBytes(run, event))
                return WalkResult::DataError;
            r.lines.push_back(std::to_string(ctx.currentTick) + " " +
                              std::to_string(ctx.currentTrack) + " " +
                              hexText(event.data(), event.count));
            r.inRange.push_back(ctx.inMeasureRange);
            if (r.countTraffic) {
                // Taken before countTrafficEvent, so an event does not see itself: the first event
                // of a song records 0.
                r.trafficSeen.push_back(ctx.trafficSum);
                countTrafficEvent(ctx);
            }
            if (event.endOfTrack) {
                // Retires the track so that the merge does not come back to it. The step returns
                // without asking continueAtSameTick, so bytes behind the End of Track are not read
                // as events.
                ctx.track().active = false;
                return WalkResult::Success;
            }
        } while (continueAtSameTick(run));
        return WalkResult::Success;
    }
};

TEST(TrackMerge, DispatchesByTickThenTrackThenFileOrder) {
    const Bytes song = SmfBuilder()
                           .track()
                           .program(0, 1)
                           .control(0, 7, 100)
                           .rawDelta(hex("80 00"))  // a zero that waits for the other tracks
                           .control(0, 10, 64)
                           .delta(10)
                           .noteOff(0, 60)
                           .endOfTrack()
                           .track()
                           .program(1, 2)
                           .noteOn(1, 60)
                           .delta(10)
                           .raw({0x3C, 0x00})  // running status
                           .endOfTrack()
                           .track()
                           .program(2, 3)
                           .endOfTrack()
                           .bytes();
    SongRun s(song);
    Recorder r;
    EXPECT_EQ(mergeTracks(s.run, Recorder::step, &r), WalkResult::Success);
    // Track 0 runs its first two events in one step, then yields at the 80 00; tracks 1 and 2 have
    // their turn before its second controller comes, still at tick 0. At tick 10 track 0 goes
    // first again, and the running-status note of track 1 appears with its 91 restored.
    const Lines want = {
        "0 0 C0 01",     "0 0 B0 07 64",  "0 1 C1 02",     "0 1 91 3C 64",
        "0 2 C2 03",     "0 2 FF 2F 00",  "0 0 B0 0A 40",  "10 0 80 3C 40",
        "10 0 FF 2F 00", "10 1 91 3C 00", "10 1 FF 2F 00",
    };
    EXPECT_EQ(r.lines, want);
}

// The order of the steps on songs of many tracks that meet at the same
// ticks, next to the order written out round by round: at each tick the
// tracks due in ascending order, each with the events behind one-byte zero
// deltas; then, at the same tick, those behind a zero of two bytes. The
// counts cover the queue of a few tracks (up to 32, at a whole and a part
// power of two) and the heap of more.
TEST(TrackMerge, StepsTheTracksDueAtATickInRoundsAtAnyTrackCount) {
    struct Event {
        std::uint32_t delta;
        bool longZero;  // the delta is 0 written as 80 00
    };
    // A single track has nothing to merge with, 31, 32 and 33 sit around the limit between queue
    // and heap, and 200 is far beyond it.
    for (const int trackCount : {1, 2, 3, 5, 16, 31, 32, 33, 200}) {
        SCOPED_TRACE(trackCount);
        // A fixed seed per track count makes each song the same on each run, so a failure can be
        // repeated. The arithmetic is unsigned and wraps at 32 bits, which is well defined.
        std::uint32_t seed = 12345u + static_cast<std::uint32_t>(trackCount);
        auto random = [&seed](std::uint32_t n) {
            // The result is drawn from the upper 16 bits, since the low bits of such a generator
            // repeat after short periods.
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        std::vector<std::vector<Event>> tracks(static_cast<std::size_t>(trackCount));
        SmfBuilder builder;
        for (int t = 0; t < trackCount; ++t) {
            builder.track();
            for (int e = 0; e < 24; ++e) {
                // Mostly small steps, so that tracks meet; a two-byte delta now and then.
                const std::uint32_t kind = random(8);
                // Of the eight kinds, 0 is a one-byte zero, 1 a zero of two bytes, 2 to 6 a delta
                // of 0 to 2, and 7 a delta of 100 to 299. A delta of 0 from kinds 2 to 6 counts as
                // a one-byte zero too, because longZero is set for kind 1 alone.
                Event event{kind < 2 ? 0 : kind < 7 ? random(3) : 100 + random(200), kind == 1};
                if (event.longZero)
                    builder.rawDelta(hex("80 00"));
                else
                    builder.delta(event.delta);
                // The program number is the event's index in its track, so a line that is skipped
                // or out of order shows in the comparison. Tracks 0 and 16 share a channel, but
                // the recorded track number tells them apart.
                builder.program(t, e);
                tracks[static_cast<std::size_t>(t)].push_back(event);
            }
        }
        SongRun s(builder.bytes());
        Recorder r;
        EXPECT_EQ(mergeTracks(s.run, Recorder::step, &r), WalkResult::Success);

        Lines want;
        // Index of the next event of each track. A value equal to the number of events stands for
        // the End of Track still to come, and one more than that for a finished track, hence the
        // <= in the tests below.
        std::vector<std::size_t> next(tracks.size(), 0);
        // The absolute tick at which the next event of each track is due, starting with its first
        // delta.
        std::vector<std::uint32_t> tick(tracks.size(), 0);
        for (std::size_t t = 0; t < tracks.size(); ++t)
            tick[t] = tracks[t][0].delta;
        for (;;) {
            // The earliest tick among the unfinished tracks. The separate flag tells "none left"
            // from a real tick, and ends the loop.
            std::uint32_t now = UINT32_MAX;
            bool any = false;
            for (std::size_t t = 0; t < tracks.size(); ++t)
                if (next[t] <= tracks[t].size()) {
                    now = std::min(now, tick[t]);
                    any = true;
                }
            if (!any)
                break;
            // The round is fixed before any of its tracks runs. A track that becomes due again at
            // this tick is therefore not added to it but found by the next pass, after the other
            // tracks.
            std::vector<std::size_t> round;
            for (std::size_t t = 0; t < tracks.size(); ++t)
                if (next[t] <= tracks[t].size() && tick[t] == now)
                    round.push_back(t);
            for (const std::size_t t : round) {
                const std::string head = std::to_string(now) + " " + std::to_string(t) + " ";
                for (;;) {
                    if (next[t] == tracks[t].size()) {
                        want.push_back(head + "FF 2F 00");  // behind a one-byte zero
                        ++next[t];
                        break;
                    }
                    const std::uint8_t program[] = {static_cast<std::uint8_t>(0xC0 | (t & 0x0F)),
                                                    static_cast<std::uint8_t>(next[t])};
                    want.push_back(head + hexText(program, 2));
                    ++next[t];
                    // After the last program the loop goes round once more to write the End of
                    // Track, which belongs to the same step.
                    if (next[t] == tracks[t].size())
                        continue;
                    const Event& event = tracks[t][next[t]];
                    if (event.delta == 0 && !event.longZero)
                        continue;
                    // A two-byte zero adds nothing here, so the track stays due at the same tick
                    // and the next pass picks it up. A larger delta moves it to a later round.
                    tick[t] += event.delta;
                    break;
                }
            }
        }
        EXPECT_EQ(r.lines, want);
    }
}

TEST(TrackMerge, ReadsEveryChunkAsATrackWhateverItsTagAndLength) {
    // Track 0 is longer than 16 bits can say; track 1 carries another tag.
    const Bytes song =
        SmfBuilder().track().sysex(Bytes(70000, 0x11)).track().program(1, 2).tag(1, "XTrk").bytes();
    SongRun s(song);
    Recorder r;
    EXPECT_EQ(mergeTracks(s.run, Recorder::step, &r), WalkResult::Success);
    // Two lines per chunk: the event and the End of Track. The test must stop here if the count
    // differs, since the lines below are read by index.
    ASSERT_EQ(r.lines.size(), 4u);
    // 84 A2 70 is the length 70000 in groups of seven bits: 4 * 16384 + 34 * 128 + 112. Cut down
    // to 16 bits it would be 4464, and the reader would land in the middle of the data.
    EXPECT_EQ(r.lines[0].substr(0, 20), "0 0 F0 84 A2 70 11 1");
    EXPECT_EQ(r.lines[2], "0 1 C1 02");
    EXPECT_EQ(r.lines[3], "0 1 FF 2F 00");
}

TEST(TrackMerge, WalksOnlyToTheEndOfTheMeasureRange) {
    RunSettings settings;
    settings.measureRangeOn = 1;
    settings.measureFrom = 2;
    settings.measureTo = 2;
    // A 4/4 measure at 480 ticks per quarter has 1920 ticks, so measure 2 covers ticks 1920 to
    // 3839. The events sit before it, on its first tick, on its last tick and one tick past it.
    const Bytes song = SmfBuilder()
                           .program(0, 0)
                           .delta(1920)
                           .program(0, 1)
                           .delta(1919)
                           .program(0, 2)
                           .delta(1)
                           .program(0, 3)
                           .bytes();
    SongRun s(song, settings);
    Recorder r;
    EXPECT_EQ(mergeTracks(s.run, Recorder::step, &r), WalkResult::Success);
    // The event before the range is still dispatched, marked as outside, while the one at tick
    // 3840 is not dispatched at all.
    EXPECT_EQ(r.lines, (Lines{"0 0 C0 00", "1920 0 C0 01", "3839 0 C0 02"}));
    EXPECT_EQ(r.inRange, (std::vector<int>{0, 1, 1}));
    // The clock has already moved to the tick that ends the walk, although its event was not
    // handed to the step: 3840 is the first tick of measure 3.
    EXPECT_EQ(s.ctx.currentMeasure, 3u);
    EXPECT_EQ(s.ctx.currentTick, 3840u);
    EXPECT_EQ(s.ctx.inMeasureRange, 0);  // the walk ends out of the range
}

TEST(TrackMerge, StopsAfterTheFirstNoteOnTrackWhenOnlyTheInitializationChecksRun) {
    // Track 0 has a program change before its note, one behind it at the same tick and one ten
    // ticks later, and track 1 has one at tick 0. The last program in force on each channel tells
    // how far the walk came.
    const Bytes song = SmfBuilder()
                           .track()
                           .program(0, 5)
                           .noteOn(0, 60)
                           .program(0, 6)
                           .delta(10)
                           .program(0, 7)
                           .track()
                           .program(1, 8)
                           .bytes();
    struct Case {
        std::uint32_t mask;
        int program0, program1;
        std::uint32_t endTick;
    };
    // With the first three masks the walk stops right after the note: program 5 stays, the program
    // 6 at the same tick is not reached, and track 1 is not started. Mask 6 adds another bit to
    // mask 4, and with it the song is walked to its end at tick 10.
    const Case cases[] = {{4, 5, 0, 0}, {512, 5, 0, 0}, {516, 5, 0, 0}, {6, 7, 8, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        RunSettings settings;
        settings.runMode = RunMode::Custom;
        settings.checkMask = c.mask;
        SongRun s(song, settings);
        // If the mask did not reach the context, the expectations below would be about some other
        // set of checks.
        ASSERT_EQ(s.ctx.runCheckMask, c.mask);
        EXPECT_EQ(walkSong(s.run), WalkResult::Success);
        EXPECT_EQ(s.ctx.firstNoteSeen, 1);
        EXPECT_EQ(s.ctx.programNumber[0], c.program0);
        EXPECT_EQ(s.ctx.programNumber[1], c.program1);
        EXPECT_EQ(s.ctx.currentTick, c.endTick);
    }
}

TEST(TrackMerge, PlacesTicksInMeasuresAndBeats) {
    auto at = [](std::uint32_t tick, int division = 480) {
        return SmfBuilder().division(division).delta(tick).program(0, 1);
    };
    // The largest delta four bytes can hold is 0x0FFFFFFF. Sixteen of them make 4294967280, and
    // 0x0F more gives 4294967295, the highest tick 32 bits can count.
    SmfBuilder lastTick;
    for (int i = 0; i < 16; ++i)
        lastTick.delta(0x0FFFFFFF).program(0, i);
    lastTick.delta(0x0F).program(0, 16);
    struct Case {
        const char* name;
        Bytes song;
        const char* position;
        std::uint32_t measure, measureTick;
    };
    // The position is measure, beat and tick, with measures and beats counted from 1 and ticks
    // from 0, padded to 11 characters. At 480 ticks per quarter, tick 2401 is 1920 + 480 + 1, so
    // 2:2:1. In 6/8 a beat is an eighth of 240 ticks and a measure has 1440, so tick 1680 is
    // 2:2:0. The last case needs 14 characters and must not be cut: 2236962 measures of 1920 ticks
    // leave 255.
    const Case cases[] = {
        {"4/4 bar line", at(1920).bytes(), " 2:1:0     ", 2, 0},
        {"4/4 second beat", at(2400).bytes(), " 2:2:0     ", 2, 480},
        {"4/4 a tick later", at(2401).bytes(), " 2:2:1     ", 2, 481},
        {"6/8 bar line", SmfBuilder().timeSignature(6, 3, 24, 8).delta(1440).program(0, 1).bytes(),
         " 2:1:0     ", 2, 0},
        {"6/8 second beat",
         SmfBuilder().timeSignature(6, 3, 24, 8).delta(1680).program(0, 1).bytes(), " 2:2:0     ",
         2, 240},
        {"6/8 last tick of the first measure",
         SmfBuilder().timeSignature(6, 3, 24, 8).delta(1439).program(0, 1).bytes(), " 1:6:239   ",
         1, 1439},
        // The new lengths count from the bar line already passed.
        {"3/4 from the middle of a 4/4 measure",
         SmfBuilder().delta(960).timeSignature(3, 2, 24, 8).delta(480).program(0, 1).bytes(),
         " 2:1:0     ", 2, 0},
        {"numerator 0 draws no bar lines",
         SmfBuilder().timeSignature(0, 2, 24, 8).delta(100000).program(0, 1).bytes(), " 1:209:160 ",
         1, 100000},
        {"measures longer than 16 bits", at(100000, 30000).bytes(), " 1:4:10000 ", 1, 100000},
        {"more than 65535 measures", at(280000, 1).bytes(), " 70001:1:0 ", 70001, 0},
        {"the last tick there is", lastTick.bytes(), " 2236963:1:255", 2236963, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongRun s(c.song);
        EXPECT_EQ(walkSong(s.run), WalkResult::Success);
        // The whole field is compared, with its leading space and its padding.
        EXPECT_STREQ(positionText(s.ctx).data(), c.position);
        EXPECT_EQ(s.ctx.currentMeasure, c.measure);
        EXPECT_EQ(s.ctx.measureTick, c.measureTick);
    }
}

// Keeps each finding's position beside the position its event text starts with.
class FindingPositions : public MemoryObserver {
public:
    // Findings are switched on in the constructor, so a test has nothing more to set up.
    FindingPositions() { setTakesFindings(true); }
    void finding(const Finding& f) override {
        // The event text starts with the position, which ends at the first tab. Without a tab find
        // returns npos, and substr then keeps the whole text.
        const std::string_view text = f.eventText;
        seen.push_back(std::string(f.position()) + " / " +
                       std::string(trimSpaces(text.substr(0, text.find('\t')))));
    }
    // Owned strings, since the entries are compared after the walk, when the finding they were
    // taken from may be gone.
    Lines seen;
};

// Walks song with every check but those of the initiation block.
std::unique_ptr<CheckRun> walkAllChecks(const Bytes& song, const RunSettings& settings,
                                        RunObserver& observer) {
    std::unique_ptr<CheckRun> run = makeCheckRun(settings, observer);
    run->image.bytes = song;
    EXPECT_EQ(parseHeader(run->image, run->ctx, run->results), HeaderStatus::Valid);
    resetCheckContext(run->ctx, run->noteOff, run->nrpn, run->results, settings);
    EXPECT_EQ(walkSong(*run), WalkResult::Success);
    return run;
}

// The beats of a tick count anew from a time signature there: each event the
// walk meets after it shows its position under the new lengths, in its text
// and in its finding alike, and each one before it under the old.
TEST(TrackMerge, ATimeSignatureCountsTheBeatsOfItsTickAnew) {
    const Bytes deviceOne = hex("43 11 4C 08 00 07 40 F7");
    struct Case {
        const char* name;
        Bytes song;
        Lines want;
    };
    // Each song is built to give a single finding, and comparing the whole list also catches an
    // extra one. Tick 960 is the third beat of 480 ticks in 4/4 but the fifth beat of 240 ticks in
    // 6/8, so 1:3:0 or 1:5:0 shows which lengths were in force. Within a round the lower track
    // comes first, so a time signature in a later track is too late for the event.
    const Case cases[] = {
        {"6/8 before the event in its track",
         SmfBuilder().delta(960).timeSignature(6, 3, 24, 8).polyPressure(0, 60, 1).bytes(),
         {"1:5:0 / 1:5:0"}},
        {"6/8 behind the event in its track",
         SmfBuilder().delta(960).polyPressure(0, 60, 1).timeSignature(6, 3, 24, 8).bytes(),
         {"1:3:0 / 1:3:0"}},
        {"6/8 in an earlier track",
         SmfBuilder()
             .track()
             .delta(960)
             .timeSignature(6, 3, 24, 8)
             .track()
             .delta(960)
             .polyPressure(0, 60, 1)
             .bytes(),
         {"1:5:0 / 1:5:0"}},
        {"6/8 in a later track",
         SmfBuilder()
             .track()
             .delta(960)
             .polyPressure(0, 60, 1)
             .track()
             .delta(960)
             .timeSignature(6, 3, 24, 8)
             .bytes(),
         {"1:3:0 / 1:3:0"}},
        {"6/8 behind a zero delta of two bytes, after the later track",
         SmfBuilder()
             .track()
             .delta(960)
             .tempo(500000)
             .rawDelta({0x80, 0x00})
             .timeSignature(6, 3, 24, 8)
             .track()
             .delta(960)
             .polyPressure(0, 60, 1)
             .bytes(),
         {"1:3:0 / 1:3:0"}},
        // The tick keeps its place in the measure: 48 ticks are two beats of 3/8.
        {"3/8 at division 48 before a parameter change",
         SmfBuilder().division(48).delta(48).timeSignature(3, 3, 24, 8).sysex(deviceOne).bytes(),
         {"1:3:0 / 1:3:0"}},
    };
    const RunSettings settings = test::withoutInitBlockChecks(test::defaultSettings());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FindingPositions observer;
        walkAllChecks(c.song, settings, observer);
        EXPECT_EQ(observer.seen, c.want);
    }
}

// A note behind a time signature of its tick is quoted where its own line
// puts it: by the finding on a second strike of its key, and as the place of
// the maximum polyphony.
TEST(TrackMerge, QuotesANoteBehindATimeSignatureOfItsTickAtItsOwnPosition) {
    // The key is struck twice at tick 960, behind the change to 6/8, so the second strike finds
    // the first still sounding. Two note-offs then end both strikes.
    const Bytes song = SmfBuilder()
                           .delta(960)
                           .timeSignature(6, 3, 24, 8)
                           .noteOn(0, 60)
                           .noteOn(0, 60)
                           .delta(240)
                           .noteOff(0, 60)
                           .noteOff(0, 60)
                           .bytes();
    MemoryObserver observer;
    const std::unique_ptr<CheckRun> run =
        walkAllChecks(song, test::withoutInitBlockChecks(test::defaultSettings()), observer);
    // The quoted position keeps the padding of its field; the channel text follows it.
    const std::string quoted = "( " + std::string(" 1:5:0     ") + "  1Ch";
    // A matching line must both start at the new position and quote the first strike there. Had
    // the first note been stored under the old lengths, the quote would read 1:3:0.
    EXPECT_EQ(std::count_if(observer.lines.begin(), observer.lines.end(),
                            [&](const std::string& line) {
                                return line.starts_with(" 1:5:0") &&
                                       line.find(quoted) != std::string::npos;
                            }),
              1)
        << testing::PrintToString(observer.lines);
    EXPECT_STREQ(run->ctx.polyphonyMaxPosition.data(), " 1:5:0     ");
}

TEST(TrackMerge, HoldsThePositionOfTickZeroBeforeTimeAdvances) {
    SongRun s(SmfBuilder().program(0, 1).track().program(1, 2).bytes());
    // Planted after the reset done by SongRun, so the walk itself has to replace it. All events
    // are at tick 0, which means time never advances and no later step could put it right.
    s.ctx.positionMark = {57, 960, 480};  // left by an earlier song
    EXPECT_EQ(walkSong(s.run), WalkResult::Success);
    EXPECT_STREQ(positionText(s.ctx).data(), " 1:1:0     ");
}

TEST(TrackMerge, CutsTheFileNameCopyTo99Characters) {
    SongRun s(SmfBuilder().bytes());
    // The path has 7 + 150 + 4 = 161 characters, so the copy keeps the directory and 92 of the
    // letters and loses the extension, while inputPath stays whole.
    s.run.files.inputPath = "/songs/" + std::string(150, 'a') + ".mid";
    EXPECT_EQ(walkSong(s.run), WalkResult::Success);
    EXPECT_EQ(std::string(s.ctx.fileName.data()), s.run.files.inputPath.substr(0, 99));
}

TEST(TrackMerge, ComputesTempoAndDurations) {
    struct Case {
        std::uint32_t usPerQuarter;
        std::uint16_t division;
        std::uint16_t bpm, ticksPer100ms;
    };
    // The beats per minute are 60000000 / usPerQuarter, rounded down and held at 65535. The ticks
    // per 100 ms fit bpm * division / 600, also rounded down: 120 * 480 / 600 = 96, and 120 * 96 /
    // 600 = 19.2 gives 19. At the limit 65535 * 480 / 600 gives 52428, so the second value follows
    // from the limited first one.
    const Case cases[] = {
        {500000, 480, 120, 96},  {428571, 480, 140, 112},      {500000, 96, 120, 19},
        {0xFFFFFF, 480, 3, 2},   {32 * 28, 480, 65535, 52428},  // too fast for 16 bits
        {31, 480, 65535, 52428},                                // would divide by zero
        {0, 480, 65535, 52428},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usPerQuarter);
        // A context on its own is enough here; the division is the one field the test has to
        // supply.
        CheckContext ctx;
        ctx.division = c.division;
        setTempo(ctx, c.usPerQuarter);
        EXPECT_EQ(ctx.tempoBpm, c.bpm);
        EXPECT_EQ(ctx.ticksPer100ms, c.ticksPer100ms);
    }

    // Without a tempo event the tempo stays 0 and a duration is 0, although 960 ticks have passed.
    SongRun before(SmfBuilder().delta(960).program(0, 1).bytes());
    EXPECT_EQ(walkSong(before.run), WalkResult::Success);
    EXPECT_EQ(before.ctx.tempoBpm, 0);
    EXPECT_EQ(durationMs(before.ctx, 0), 0.0);

    SongRun s(SmfBuilder().tempo(500000).delta(960).program(0, 1).bytes());
    EXPECT_EQ(walkSong(s.run), WalkResult::Success);
    EXPECT_EQ(s.ctx.tempoBpm, 120);
    EXPECT_EQ(s.ctx.ticksPer100ms, 96);
    EXPECT_EQ(s.ctx.currentTick, 960u);
    // The second argument is the tick the duration starts from. A quarter of 480 ticks lasts 500
    // ms, so 960 ticks make 1000 ms, and the 48 ticks since 912 make 50 ms.
    EXPECT_EQ(durationMs(s.ctx, 0), 1000.0);
    EXPECT_EQ(durationMs(s.ctx, 912), 50.0);
}

TEST(TrackMerge, ExpiresTheTrafficWindowAsTimeAdvances) {
    const Bytes song = SmfBuilder()
                           .program(0, 1)
                           .program(0, 2)
                           .program(0, 3)
                           .delta(50)
                           .program(0, 4)
                           .delta(1000)
                           .program(0, 5)
                           .noEndOfTrack()
                           .bytes();
    SongRun s(song);
    Recorder r;
    r.countTraffic = true;
    EXPECT_EQ(mergeTracks(s.run, Recorder::step, &r), WalkResult::Success);
    // The event at tick 50 still sees the three from tick 0; the jump of 1000 ticks clears them
    // all. The End of Track is left out of this song because it would be counted as a sixth event.
    EXPECT_EQ(r.trafficSeen, (std::vector<int>{0, 1, 2, 3, 0}));
    // Only the last event is left in the ring.
    EXPECT_EQ(std::accumulate(std::begin(s.ctx.trafficRing), std::end(s.ctx.trafficRing), 0), 1);
    // The head starts at 100, the length of the window, and moves with the ticks, but by at most
    // 255 for one delta. The sum 405 wraps to slot 149; moving by the full 1000 would end at 126
    // instead.
    EXPECT_EQ(s.ctx.trafficHead, static_cast<std::uint8_t>(100 + 50 + 255));
}

// The window's sum before each event, next to a window stepped one tick at
// a time. The song counts at every tick for 255 ticks or a little more, so
// that every slot a step retires holds something, then jumps: the tail's slot
// is tick % 256, and each jump starts at a chosen bit of the 64-bit words
// of slot bits and retires a chosen number of slots (a word's first or last
// bit, up to its end, one or two past it, a whole word, two, the whole ring
// and past it). Every seventh tick has a second round behind a zero of two
// bytes. Every slot's bit must be set exactly while the slot counts something.
TEST(TrackMerge, RetiresTheTrafficWindowAsIfTickByTick) {
    struct Jump {
        std::uint32_t bit, ticks;
    };
    const Jump jumps[] = {{0, 1},   {5, 59},  {5, 60},   {5, 61},  {63, 1},
                          {63, 2},  {0, 64},  {1, 64},   {0, 128}, {10, 200},
                          {0, 255}, {7, 256}, {3, 1000}, {62, 3},  {32, 100}};
    // One delta per main event. The song is built from this list and the model below is driven by
    // it, so both see the same times.
    std::vector<std::uint32_t> deltas;
    std::uint32_t tick = 0;
    for (const Jump& jump : jumps) {
        // The added 0 to 63 ticks make the jump start at a tick equal to jump.bit modulo 64. For
        // the first jump, (0 - 63 + 64) % 64 is 1, so 256 single ticks are written and the jump
        // starts at tick 256. Adding 64 after the subtraction keeps the result right when the bit
        // is the smaller number.
        const std::uint32_t dense = 255 + (jump.bit - (tick + 255) % 64 + 64) % 64;
        deltas.insert(deltas.end(), dense, 1);
        deltas.push_back(jump.ticks);
        tick += dense + jump.ticks;
    }
    // Lengths from the shortest to the longest tested, with 63 and 64 on either side of a full
    // word of slot bits.
    for (const int window : {1, 63, 64, 100, 255}) {
        SCOPED_TRACE(window);
        SmfBuilder builder;
        for (std::size_t i = 0; i < deltas.size(); ++i) {
            builder.delta(deltas[i]).program(0, 1);
            if (i % 7 == 0)
                builder.rawDelta(hex("80 00")).program(0, 2);
        }
        RunSettings settings;
        settings.dataTrafficTicks = static_cast<std::uint8_t>(window);
        SongRun s(builder.bytes(), settings);
        Recorder r;
        r.countTraffic = true;
        EXPECT_EQ(mergeTracks(s.run, Recorder::step, &r), WalkResult::Success);

        std::array<int, 256> ring{};
        // The head runs a fixed window length ahead of the tail. Both are 8 bits wide and wrap at
        // 256, the size of the ring, so neither needs a bounds check.
        std::uint8_t head = static_cast<std::uint8_t>(window), tail = 0;
        int sum = 0;
        std::vector<int> want;
        const auto count = [&] {
            want.push_back(sum);
            ++ring[head];
            ++sum;
        };
        for (std::size_t i = 0; i < deltas.size(); ++i) {
            // A longer delta moves the window by 255 slots and no further, the same limit the test
            // above shows in trafficHead.
            for (std::uint32_t step = 0; step < std::min<std::uint32_t>(deltas[i], 255); ++step) {
                // The slot is taken out of the sum and emptied before the head moves. With a
                // window of 255 the head steps onto the very slot just retired, so old counts left
                // there would be added to the new ones.
                sum -= ring[tail];
                ring[tail++] = 0;
                ++head;
            }
            count();
            // The second round is at the same tick, so it goes into the same slot and already sees
            // the first event in the sum.
            if (i % 7 == 0)
                count();
        }
        count();  // the End of Track, behind a zero after the last event
        EXPECT_EQ(r.trafficSeen, want);
        for (std::size_t slot = 0; slot < 256; ++slot) {
            // Slot bits are packed 64 to a word: slot 130 is bit 2 of word 2.
            const bool filled = ((s.ctx.trafficFilled[slot / 64] >> (slot % 64)) & 1) != 0;
            EXPECT_EQ(filled, s.ctx.trafficRing[slot] != 0) << slot;
        }
    }
}

TEST(TrackMerge, ScansEventsAhead) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint8_t runningIn;
        std::size_t bufferSize;
        // length is the size of the event with its status byte, even where running status leaves
        // that byte out of the track. consumed is what the reader moves over, delta included. For
        // 81 00 3C 00 the delta is 128, the length 3 and the bytes consumed 4.
        std::uint32_t delta, length, consumed;
        std::uint8_t status;  // also the scanner's running status afterwards
        const char* copied;
    };
    // The length field 81 00 means 128 data bytes. With F0 and the two length bytes the event is
    // 131 bytes long, and with its delta 132.
    Bytes longSysEx = hex("00 F0 81 00");
    longSysEx.resize(longSysEx.size() + 128, 0x22);
    // A short buffer limits what is copied but not what is measured: the long SysEx puts 6 bytes
    // in the buffer and still reports 131, and an empty buffer serves to measure alone.
    const Case cases[] = {
        {"note on", hex("00 90 3C 64"), 0, 8, 0, 3, 4, 0x90, "90 3C 64"},
        {"running status", hex("81 00 3C 00"), 0x90, 8, 128, 3, 4, 0x90, "90 3C 00"},
        {"program", hex("00 C5 07"), 0x90, 8, 0, 2, 3, 0xC5, "C5 07"},
        {"channel pressure", hex("00 D0 40"), 0, 8, 0, 2, 3, 0xD0, "D0 40"},
        {"pitch bend", hex("00 E0 00 40"), 0, 8, 0, 3, 4, 0xE0, "E0 00 40"},
        {"sysex", hex("00 F0 05 7E 7F 09 01 F7"), 0, 8, 0, 7, 8, 0xF0, "F0 05 7E 7F 09 01 F7"},
        {"escape", hex("00 F7 01 F7"), 0x90, 8, 0, 3, 4, 0xF7, "F7 01 F7"},
        {"tempo", hex("83 60 FF 51 03 07 A1 20"), 0, 8, 480, 6, 8, 0xFF, "FF 51 03 07 A1 20"},
        {"song position", hex("00 F2 01 02"), 0, 8, 0, 3, 4, 0xF2, "F2 01 02"},
        {"song select", hex("00 F3 01"), 0, 8, 0, 2, 3, 0xF3, "F3 01"},
        {"sysex cut to the buffer", longSysEx, 0, 6, 0, 131, 132, 0xF0, "F0 81 00 22 22 22"},
        {"no buffer", hex("00 90 3C 64"), 0, 0, 0, 3, 4, 0x90, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader reader(c.bytes.data(), c.bytes.data() + c.bytes.size());
        std::uint8_t running = c.runningIn;
        std::vector<std::uint8_t> buffer(c.bufferSize, 0);
        ScannedEvent e;
        // Without a scanned event the fields of e would mean nothing, so the test stops here.
        ASSERT_TRUE(scanEvent(reader, running, buffer, e));
        EXPECT_EQ(e.delta, c.delta);
        EXPECT_EQ(e.length, c.length);
        EXPECT_EQ(e.consumed, c.consumed);
        EXPECT_EQ(reader.offset(), c.consumed);
        EXPECT_EQ(e.status, c.status);
        // Only a channel or system-common event sets the running status, as in the walk.
        EXPECT_EQ(running, channelEventSize(c.status) != 0 ? c.status : c.runningIn);
        // length can exceed the buffer, so the smaller of the two bounds what is read back.
        EXPECT_EQ(hexText(buffer.data(), std::min<std::size_t>(buffer.size(), e.length)), c.copied);
    }
}

TEST(TrackMerge, ScanRefusesWhatCannotBeRead) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint8_t runningIn;
    };
    // The bytes end too early, a delta or length field runs to a fifth byte, or there is no status
    // to go by. In the truncated SysEx the field announces 5 data bytes and 2 are there.
    const Case cases[] = {
        {"empty", {}, 0x90},
        {"delta only", hex("00"), 0x90},
        {"5-byte delta", hex("80 80 80 80 00 90 3C 64"), 0},
        {"running status with no status", hex("00 3C 64"), 0},
        {"F4", hex("00 F4 00 00"), 0},
        {"F8", hex("00 F8"), 0},
        {"FE", hex("00 FE"), 0},
        {"truncated note", hex("00 90 3C"), 0},
        {"truncated sysex", hex("00 F0 05 7E 7F"), 0},
        {"truncated length field", hex("00 FF 01 85"), 0},
        {"5-byte length field", hex("00 F0 81 81 81 81 00"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader reader(c.bytes.data(), c.bytes.data() + c.bytes.size());
        std::uint8_t running = c.runningIn;
        std::array<std::uint8_t, 8> buffer{};
        ScannedEvent e;
        EXPECT_FALSE(scanEvent(reader, running, buffer, e));
        // A refused scan leaves no trace: the reader is back at the start and the running status
        // is unchanged, even where a delta and a new status byte had been read, as in the
        // truncated note.
        EXPECT_EQ(reader.offset(), 0u);
        EXPECT_EQ(running, c.runningIn);
    }
}

TEST(TrackMerge, ScansATrackAheadToItsEndOfTrack) {
    // A sysex in between leaves the note's running status in force, as in the walk.
    const Bytes track =
        hex("00 90 3C 64  60 3C 00  10 F0 01 F7  81 00 3C 00  00 80 3C 40  00 FF 2F 00");
    ByteReader reader(track.data(), track.data() + track.size());
    std::uint8_t running = 0;
    std::array<std::uint8_t, 4> buffer{};
    ScannedEvent e;
    std::uint32_t ticks = 0;
    Lines seen;
    while (scanEvent(reader, running, buffer, e)) {
        ticks += e.delta;
        seen.push_back(hexText(buffer.data(), std::min<std::size_t>(e.length, buffer.size())));
        // The full length goes in beside the buffer, so an event cut to four bytes cannot be taken
        // for an End of Track.
        if (isEndOfTrack(buffer, e.length))
            break;
    }
    EXPECT_EQ(seen,
              (Lines{"90 3C 64", "90 3C 00", "F0 01 F7", "90 3C 00", "80 3C 40", "FF 2F 00"}));
    // The deltas add up to 96 + 16 + 128 = 240 ticks; 81 00 is the 128.
    EXPECT_EQ(ticks, 0x60u + 0x10 + 0x80);
    EXPECT_TRUE(reader.atEnd());
}

TEST(TrackMerge, RecognisesOnlyTheThreeByteEndOfTrack) {
    struct Case {
        Bytes bytes;
        std::uint32_t length;
        bool want;
    };
    // The length must be exactly 3, and the bytes must really be there: FF 2F with a stated length
    // of 3 is refused because the third byte is not in the buffer.
    const Case cases[] = {
        {hex("FF 2F 00"), 3, true}, {hex("FF 2F 01 00"), 4, false}, {hex("FF 01 00"), 3, false},
        {hex("FF 2F"), 3, false},   {hex("FF 2F 00 00"), 4, false}, {hex("B0 2F 00"), 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hexText(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(isEndOfTrack(c.bytes, c.length), c.want);
    }
}

TEST(TrackMerge, ReadsDataLengthsOfOneToFourBytes) {
    struct Case {
        const char* name;
        std::uint8_t b1;
        Bytes rest;  // the bytes behind b1, cursor on the first
        // The count from the cursor to the end of the data: the data bytes plus the rest of the
        // length field. 81 00 means 128 bytes of data, and the one field byte behind b1 makes it
        // 129. It is empty if the field or its data does not fit the track.
        std::optional<std::uint32_t> want;
        std::uint32_t extra;
    };
    // Appends the data a length field announces, so that a case fails on the field and not on a
    // track that is too short, unless that is what it tests.
    auto filled = [](Bytes field, std::size_t data) {
        field.resize(field.size() + data, 0x11);
        return field;
    };
    const Case cases[] = {
        {"one byte", 0x05, filled({}, 5), 5, 0},
        {"one byte, zero", 0x00, {}, 0, 0},
        {"two bytes", 0x81, filled({0x00}, 128), 129, 1},
        {"two bytes, top of the range", 0x81, filled({0x7F}, 255), 256, 1},
        {"three bytes", 0x81, filled({0x80, 0x00}, 16384), 16386, 2},
        {"three bytes for a short length", 0x80, filled({0x80, 0x03}, 3), 5, 2},
        {"four bytes", 0x80, filled({0x80, 0x80, 0x02}, 2), 5, 3},
        {"data past the track", 0x05, filled({}, 4), std::nullopt, 0},
        {"field cut off", 0x81, {}, std::nullopt, 0},
        {"five-byte field", 0x80, filled({0x80, 0x80, 0x80, 0x00}, 8), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings settings;
        MemoryObserver observer;
        auto run = makeCheckRun(settings, observer);
        run->image.bytes = c.rest;
        run->ctx.currentTrack = 0;
        // The image holds nothing but the bytes behind b1, and the track ends where the image
        // ends. The first length byte counts as read already and is passed as an argument.
        run->ctx.tracks.assign(1, TrackCursor{.end = run->image.size()});
        EXPECT_EQ(readDataLength(*run, c.b1), c.want);
        // The count of extra bytes is checked where a length was read, since without one there is
        // no field to count.
        if (c.want) {
            EXPECT_EQ(extraLengthBytes(*run, c.b1), c.extra);
        }
    }
}

TEST(TrackMerge, EndsTheWalkOnMalformedTracks) {
    // Sixteen of these deltas reach tick 4294967280; the seventeenth goes past the 4294967295 that
    // 32 bits can hold.
    SmfBuilder overflow;
    for (int i = 0; i < 17; ++i)
        overflow.delta(0x0FFFFFFF).program(0, i);
    struct Case {
        const char* name;
        Bytes song;
        WalkResult want;
    };
    // The line runs between a track that ends and an event that breaks. A track may stop after a
    // whole event, without an End of Track, and still succeed; once a delta has begun, a readable
    // event must follow. Length fields of three bytes are accepted, those of five are not.
    const Case cases[] = {
        {"empty track", SmfBuilder().track().noEndOfTrack().track().program(1, 1).bytes(),
         WalkResult::Success},
        {"no End of Track", SmfBuilder().noteOn(0, 60).noEndOfTrack().bytes(), WalkResult::Success},
        {"no tracks at all", SmfBuilder().bytes(), WalkResult::Success},
        {"bytes after End of Track", SmfBuilder().endOfTrack().raw(hex("F4 F4")).bytes(),
         WalkResult::Success},
        {"meta length in three bytes", SmfBuilder().raw(hex("FF 01 80 80 03 61 62 63")).bytes(),
         WalkResult::Success},
        {"last chunk length past the end", SmfBuilder().chunkLengthOverride(0, 1000).bytes(),
         WalkResult::Success},
        {"chunk length past the end, no End of Track",
         SmfBuilder().noteOn(0, 60).noEndOfTrack().chunkLengthOverride(0, 1000).bytes(),
         WalkResult::Success},
        // A track the file does not hold is left out, and reported.
        {"chunk header past the end",
         SmfBuilder().track().chunkLengthOverride(0, 1000).track().bytes(), WalkResult::Success},
        {"more tracks announced than written", SmfBuilder().trackCountOverride(2).bytes(),
         WalkResult::Success},
        {"5-byte delta", SmfBuilder().rawDelta(hex("80 80 80 80 00")).program(0, 1).bytes(),
         WalkResult::DataError},
        {"delta cut off",
         SmfBuilder().program(0, 1).rawDelta(hex("81")).raw({}).noEndOfTrack().bytes(),
         WalkResult::DataError},
        {"delta with no event", SmfBuilder().program(0, 1).delta(5).raw({}).noEndOfTrack().bytes(),
         WalkResult::DataError},
        {"running status with no status", SmfBuilder().raw({0x3C, 0x64}).bytes(),
         WalkResult::DataError},
        {"F4 status", SmfBuilder().raw({0xF4}).bytes(), WalkResult::DataError},
        {"F8 status", SmfBuilder().raw({0xF8}).bytes(), WalkResult::DataError},
        {"truncated note", SmfBuilder().raw({0x90, 0x3C}).noEndOfTrack().bytes(),
         WalkResult::DataError},
        {"truncated SysEx",
         SmfBuilder().sysexRaw(0xF0, {0x10}, {0x7E, 0x7F}).noEndOfTrack().bytes(),
         WalkResult::DataError},
        {"truncated meta", SmfBuilder().raw(hex("FF 51")).noEndOfTrack().bytes(),
         WalkResult::DataError},
        {"5-byte meta length", SmfBuilder().raw(hex("FF 01 80 80 80 80 00")).bytes(),
         WalkResult::DataError},
        {"ticks past 32 bits", overflow.bytes(), WalkResult::DataError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SongRun expects a valid header for each of these songs, so faults in chunk lengths and
        // track counts must get past the header check and show in the walk.
        SongRun s(c.song);
        EXPECT_EQ(walkSong(s.run), c.want);
    }
}

}  // namespace
}  // namespace vormel

/*
 * Tests the state a check run starts from and the position text it keeps while walking a song.
 * Most tests build a ResetRun, which fills a context with leftovers, resets it in its constructor
 * and then offers it read-only, so a field the reset forgets shows up as a stale value. They cover
 * the voice state, the walk state, the mask of active checks and the lookup tables for effect
 * types and kit notes. The last two tests call markPosition on a context themselves, since the
 * text depends on what was marked before.
 */
#include "core/check_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/check_run.h"
#include "core/song_clock.h"

using namespace vormel::core;
using namespace vormel::settings;

namespace vormel {
namespace {

// A run whose context holds the leftovers of an earlier song before the reset.
struct ResetRun {
    // The order of these members matters: owner is made from settings and observer, so both must
    // be constructed before it, and they are destroyed after it.
    RunSettings settings;
    MemoryObserver observer;
    std::unique_ptr<CheckRun> owner;

    // The values planted here differ from those the reset should leave, for instance a volume of 1
    // against 100. The track count and division are planted for the opposite reason: they must
    // survive.
    explicit ResetRun(const RunSettings& s) : settings(s), owner(makeCheckRun(settings, observer)) {
        CheckContext& ctx = owner->ctx;
        ctx.trackCount = 3;
        ctx.division = 480;
        for (int j = 0; j < kVoicePartCount; ++j) {
            ctx.bankMsb[j] = 8;
            ctx.volume[j] = 1;
            ctx.reverbSend[j] = 2;
        }
        ctx.tracks.assign(8, TrackCursor{.pos = 999, .runningStatus = 0x90, .active = true});
        ctx.currentMeasure = 17;
        ctx.measureTick = 5;
        ctx.currentTick = 7000;
        ctx.beatsPerMeasure = 6.0;
        ctx.beatQuarters = 0.5;
        ctx.lastControlTick[17] = 3;
        ctx.timeSignatureTick = 0;
        ctx.noteSlot[17][95] = NoteSlot{60, 100};
        ctx.sfxKitNotes[2][10] = 1;
        // 100/2 is not an effect type, so writing the known types into the table does not remove
        // this entry; the reset has to clear the table first.
        ctx.effectTypeLimit[100][2] = 3;
        owner->results.errorLineCount = 57;
        owner->results.controlTickByNumber[17][127] = 5;
        owner->results.lastSystemTick = 12;
        owner->nrpn.nrpnMsb[3] = 0;
        owner->nrpn.lastMasterVolumeTick = 40;
        owner->noteOff.noteOffNumber[0][0] = 61;
        resetCheckContext(ctx, owner->noteOff, owner->nrpn, owner->results, settings);
    }
    const CheckContext& ctx() const { return owner->ctx; }
};

TEST(CheckContext, ResetSetsTheVoiceStateOfEveryPart) {
    const ResetRun r{RunSettings{}};
    for (int j = 0; j < kVoicePartCount; ++j) {
        SCOPED_TRACE(j);
        // Parts 16 and 17 start with volume and reverb at 0 instead of 100 and 36. Part 9 differs
        // only in its bank, 127 instead of 0.
        const bool unreachable = j == 16 || j == 17;
        EXPECT_EQ(r.ctx().bankMsb[j], j == 9 ? 127 : 0);
        EXPECT_EQ(r.ctx().volume[j], unreachable ? 0 : 100);
        EXPECT_EQ(r.ctx().reverbSend[j], unreachable ? 0 : 36);
    }
}

TEST(CheckContext, ResetKeepsTheHeaderFieldsAndClearsTheWalkState) {
    const ResetRun r{RunSettings{}};
    const CheckContext& ctx = r.ctx();
    EXPECT_EQ(ctx.trackCount, 3);
    EXPECT_EQ(ctx.division, 480);
    // The count restarts at 2, not at 0.
    EXPECT_EQ(r.owner->results.errorLineCount, 2);

    EXPECT_TRUE(ctx.tracks.empty());  // placed anew when the walk starts
    EXPECT_EQ(ctx.currentMeasure, 1u);
    EXPECT_EQ(ctx.measureTick, 0u);
    EXPECT_EQ(ctx.currentTick, 0u);
    EXPECT_EQ(ctx.beatsPerMeasure, 4.0);
    EXPECT_EQ(ctx.beatQuarters, 1.0);
    // Four beats of one quarter at the kept division of 480 make 4 * 480 = 1920 ticks.
    EXPECT_EQ(ticksPerMeasure(ctx), 1920u);
    EXPECT_EQ(ticksPerBeat(ctx), 480u);
    EXPECT_EQ(ctx.trafficHead, 100);
    EXPECT_EQ(ctx.trafficTail, 0);
    EXPECT_EQ(ctx.lastControlTick[17], kNoLastTick);
    // Tick 0 is a real position, and it is what was planted, so "none yet" needs a marker of its
    // own. The -1 of the tick fields below serves the same purpose.
    EXPECT_EQ(ctx.timeSignatureTick, kNoFirstTick);
    // MIDI note numbers end at 127, so 255 can mark an empty slot without being taken for a note.
    EXPECT_EQ(ctx.noteSlot[17][95].number, 255);
    EXPECT_EQ(r.owner->noteOff.noteOffNumber[0][0], 255);
    EXPECT_EQ(r.owner->nrpn.nrpnMsb[3], 127);
    EXPECT_EQ(r.owner->nrpn.lastMasterVolumeTick, -1);
    EXPECT_EQ(r.owner->results.controlTickByNumber[17][127], -1);
    EXPECT_EQ(r.owner->results.lastSystemTick, -1);
}

TEST(CheckContext, RunCheckMaskFollowsTheModeAndTheInformationFile) {
    struct Case {
        const char* name;
        RunMode mode;
        std::uint32_t checkMask;
        std::int16_t outputInfoFile;
        std::uint32_t want;
    };
    // Mode All ignores checkMask: even 0 gives all bits but 0x80. Custom starts from checkMask and
    // loses 0x80 as well, so 0x80 alone ends as 0. Bit 0x800 follows the information file in both
    // modes: off turns 0x1FF7F into 0x1F77F, and on sets the bit even when checkMask is 0.
    const Case cases[] = {
        {"all, information file on", RunMode::All, 0, 1, 0xFFFFFF7Fu},
        {"all, information file off", RunMode::All, 0x1FFFF, 0, 0xFFFFF77Fu},
        {"custom, all 17 on, information file on", RunMode::Custom, 0x1FFFF, 1, 0x1FF7Fu},
        {"custom, all 17 on, information file off", RunMode::Custom, 0x1FFFF, 0, 0x1F77Fu},
        {"custom, only running status", RunMode::Custom, 0x80, 0, 0u},
        {"custom, initialization only", RunMode::Custom, 4, 0, 4u},
        {"custom, nothing, information file on", RunMode::Custom, 0, 1, 0x800u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings s;
        s.runMode = c.mode;
        s.checkMask = c.checkMask;
        s.outputInfoFile = c.outputInfoFile;
        // The temporary ResetRun lives until the whole comparison is done, so the reference from
        // ctx() is still valid when the mask is read.
        EXPECT_EQ(ResetRun{s}.ctx().runCheckMask, c.want);
    }
}

TEST(CheckContext, ResetSpreadsTheEffectTableByTypeMsbAndLsb) {
    const ResetRun r{RunSettings{}};
    struct Case {
        int msb, lsb;
        int limit, index;
    };
    // A limit of 0 is what tells that a pair is not a type. The index cannot tell it, because 0 is
    // also the row of NO EFFECT, whose limit is 7.
    const Case cases[] = {
        {0, 0, 7, 0},    // NO EFFECT
        {1, 0, 5, 1},    // HALL1
        {1, 1, 5, 27},   // HALL2
        {2, 2, 5, 34},   // ROOM3
        {64, 0, 4, 12},  // THRU
        {65, 0, 6, 13},  // CHORUS1
        {66, 2, 6, 36},  // CELESTE3
        {78, 0, 4, 26},  // AUTO WAH(LFO)
        {1, 2, 0, 0},    // not a type
        {100, 2, 0, 0},  // not a type, left over before the reset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.msb << "/" << c.lsb);
        EXPECT_EQ(r.ctx().effectTypeLimit[c.msb][c.lsb], c.limit);
        EXPECT_EQ(r.ctx().effectTypeIndex[c.msb][c.lsb], c.index);
    }
    // The index must lead back to the table row the limit came from: 66/2 gives 36, the row of
    // CELESTE3.
    EXPECT_STREQ(effectTypeTable[r.ctx().effectTypeIndex[66][2]].name, "CELESTE3");

    // Counting the filled cells also catches leftovers, as the entry planted at 100/2 would make
    // one too many. Two rows with the same MSB and LSB would fill a single cell and make one too
    // few.
    int named = 0;
    for (const auto& row : r.ctx().effectTypeLimit)
        for (std::uint8_t v : row)
            named += v != 0;
    EXPECT_EQ(named, kEffectTypeCount);  // no two rows share a type
}

TEST(CheckContext, ResetMarksThe49SfxKitNotes) {
    const ResetRun r{RunSettings{}};
    // The marks are 0 or 1, so their sum is the number of marked notes. The mark planted in kit 2
    // at note 10 would raise it to 50.
    int marked = 0;
    for (const auto& kit : r.ctx().sfxKitNotes)
        for (std::uint8_t v : kit)
            marked += v;
    EXPECT_EQ(marked, 49);
    struct Case {
        int kit, note, want;
    };
    // Neighbours on both sides of an edge, such as 41 and 42 in kit 0 or 62 and 63 in kit 1, catch
    // a range that is one note too long or too short.
    const Case cases[] = {
        {0, 35, 0}, {0, 36, 1}, {0, 41, 1}, {0, 42, 0}, {0, 52, 1}, {0, 68, 1},
        {0, 73, 1}, {0, 84, 1}, {0, 91, 1}, {0, 92, 0}, {1, 42, 1}, {1, 53, 1},
        {1, 62, 1}, {1, 63, 0}, {1, 87, 1}, {1, 88, 0}, {2, 10, 0}, {2, 36, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kit " << c.kit << " note " << c.note);
        EXPECT_EQ(r.ctx().sfxKitNotes[c.kit][c.note], c.want);
    }
}

}  // namespace
}  // namespace vormel

// The tick's position text is rewritten only from the tick on while the
// measure and beat stay: whatever the order of ticks, beat lengths and measure
// numbers, it must read as the text made whole, cut to its slot.
TEST(CheckContext, PositionTextReadsAsTheWholeTextAtEveryTick) {
    RunSettings settings;
    MemoryObserver observer;
    const std::unique_ptr<CheckRun> run = makeCheckRun(settings, observer);
    CheckContext& ctx = run->ctx;
    struct Step {
        std::uint32_t measure, measureTick;
        std::uint16_t perBeat;
    };
    // One context goes through all the steps, so their order is part of the test. From 479 to 480
    // the beat changes, from 480 to 481 only the tick; then the measure alone changes and gains a
    // digit from 9 to 10. Beat lengths of 0 must give a text too, and the largest numbers test the
    // cut to the slot.
    const Step steps[] = {
        {1, 0, 480},
        {1, 5, 480},
        {1, 479, 480},
        {1, 480, 480},
        {1, 481, 480},
        {9, 481, 480},
        {10, 1, 480},
        {10, 123456, 480},
        {10, 1, 0},
        {10, 99999999, 0},
        {10, 2, 7},
        {99999, 10, 100},
        {99999, 4294967295u, 1},
        {4294967295u, 3, 480},
        {4294967295u, 4, 480},
        {1234567890, 0, 1},
        {1234567890, 12, 1},
        {1, 0, 480},
        {1, 7, 480},
    };
    for (const Step& s : steps) {
        ctx.currentMeasure = s.measure;
        ctx.measureTick = s.measureTick;
        markPosition(ctx, s.perBeat);
        // The whole text as a note slot keeps it, under a meter of the same beat.
        ctx.division = s.perBeat;
        // With one quarter to the beat, a division of 480 gives beats of 480 ticks, the same
        // length that markPosition was handed directly.
        ctx.beatsPerMeasure = 4.0;
        ctx.beatQuarters = 1.0;
        ctx.beatMultiplier = 1;
        char whole[kPositionTextMax];
        const std::size_t n = writePositionText(ctx, s.measure, s.measureTick, whole);
        // The last character of the slot is kept for the terminating zero, so a longer text is cut
        // to one less than the slot's size.
        const std::string expected(whole, std::min(n, positionText(ctx).size() - 1));
        EXPECT_EQ(std::string(positionText(ctx).data()), expected)
            << s.measure << " " << s.measureTick << " " << s.perBeat;
        EXPECT_EQ(positionTextLength(ctx), expected.size());
        // The mark stored in the context must lead to the same text as positionText does.
        EXPECT_EQ(std::string(positionSlotOf(ctx.positionMark).data()), expected);
    }
}

// A run that fails while placing its tracks reads no position of the song
// checked before it.
TEST(CheckContext, AResetLeavesNoPositionOfTheSongBefore) {
    RunSettings settings;
    MemoryObserver observer;
    const std::unique_ptr<CheckRun> run = makeCheckRun(settings, observer);
    CheckContext& ctx = run->ctx;
    ctx.currentMeasure = 57;
    markPosition(ctx, 480);
    // This shows that there is a text to lose; without it the empty text after the reset would
    // prove nothing. Beats count from 1 and ticks from 0.
    EXPECT_STREQ(positionText(ctx).data(), " 57:1:0    ");
    resetCheckContext(ctx, run->noteOff, run->nrpn, run->results, settings);
    // Both have to go: the flag that calls the text current, and the text itself with its length.
    EXPECT_FALSE(ctx.positionTextCurrent);
    EXPECT_STREQ(positionText(ctx).data(), "");
    EXPECT_EQ(positionTextLength(ctx), 0);
}

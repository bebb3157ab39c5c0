/*
 * Runs whole adjustments on files in a temporary folder and compares what they leave behind: the
 * status, path and report returned, the texts shown to the observer and the bytes on disk. Two
 * hand-built songs carry much of the work: faultySong is the input and repairedSong the bytes that
 * the full set of passes must make of it. Each test that writes has its own folder, so a listing
 * of it also shows a stray copy or temporary. The last test needs no files and checks how the copy
 * is named.
 */
#include "adjust/adjust_run.h"

#include <gtest/gtest.h>

#include "adjust/smf_file.h"
#include "support/adjust_song_builder.h"

using namespace vormel::adjust;
using namespace vormel::core;
using namespace vormel::settings;

namespace vormel {
namespace {

using test::Bytes;
using test::TrackData;

// Logs the progress titles in the order shown, on top of what MemoryObserver records.
class TitleObserver : public MemoryObserver {
public:
    void showProgressStatus(std::string_view text) override { titles.emplace_back(text); }
    std::vector<std::string> titles;
};

// Turns on the six passes and sets the folder for the copy. Tests that want fewer passes start
// from a plain RunSettings, in which none is chosen.
RunSettings allPasses(const std::string& outputFolder) {
    RunSettings run;
    run.adjustMultipleNotes = run.adjustControlNoteOn = run.adjustControlSameTick = 1;
    run.adjustSysExDevice = run.adjustMasterVolume = run.adjustEndOfExclusive = 1;
    run.outputFolder = outputFolder;
    return run;
}

// A format-1 song with one fault for each pass.
Bytes faultySong() {
    // In track 0 the device byte 0x13, the volume 0x64 and the doubled F7 are what the SysEx
    // passes look for. In track 1 the deltas 0, 240, 0, 0, 60, 180 put a second strike of note 60
    // at tick 240 while the first still sounds, two controller 7 events on that same tick, and the
    // note-offs at 300 and 480.
    return test::smf(1, 480,
                     {TrackData()
                          .ev(0, {0xF0, 0x08, 0x43, 0x13, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7})
                          .ev(0, {0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, 0x64, 0xF7})
                          .ev(0, {0xF0, 0x05, 0x43, 0x10, 0x4C, 0xF7, 0xF7})
                          .end(960),
                      TrackData()
                          .ev(0, {0x90, 60, 100})
                          .ev(240, {0x90, 60, 90})
                          .ev(0, {0xB0, 7, 100})
                          .ev(0, {0xB0, 7, 110})
                          .ev(60, {0x80, 60, 0})
                          .ev(180, {0x80, 60, 0})
                          .end()});
}

Bytes repairedSong() {
    // The deltas 0, 239, 0, 1, 240 give ticks 0, 239, 239, 240, 480, so the track still ends at
    // 480. Each SysEx length byte counts what follows it and shrinks with its message: 8 to 7 for
    // the volume, 5 to 4 where one F7 goes.
    return test::smf(1, 480,
                     {TrackData()
                          .ev(0, {0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7})
                          .ev(0, {0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x11, 0x64, 0xF7})
                          .ev(0, {0xF0, 0x04, 0x43, 0x10, 0x4C, 0xF7})
                          .end(960),
                      TrackData()
                          .ev(0, {0x90, 60, 100})
                          .ev(239, {0x80, 60, 0})
                          .ev(0, {0xB0, 7, 110})
                          .ev(1, {0x90, 60, 90})
                          .ev(240, {0x80, 60, 0})
                          .end()});
}

// faultySong as DEMO.MID in dir, through every pass.
AdjustOutcome adjustFaultySong(const test::TempDir& dir, MemoryObserver& observer,
                               const AdjustOptions& options = {}) {
    // The input is written afresh on each call, so a test may call this twice in one folder and
    // both runs start from the same faults.
    test::writeFileBytes(dir.file("DEMO.MID"), faultySong());
    return runAdjust(dir.file("DEMO.MID"), allPasses(dir.folder()), observer, options);
}

TEST(AdjustRun, RepairsEveryFaultAndKeepsTheSongsLayout) {
    test::TempDir dir;
    TitleObserver observer;
    const AdjustOutcome outcome = adjustFaultySong(dir, observer);
    ASSERT_EQ(outcome.status, AdjustStatus::Written);
    EXPECT_EQ(outcome.outputPath, dir.file("DEMO$.MID"));
    EXPECT_EQ(test::readFileBytes(outcome.outputPath), repairedSong());
    EXPECT_EQ(test::readFileBytes(dir.file("DEMO.MID")), faultySong());
    EXPECT_EQ(observer.boxes, std::vector<std::string>{});
    // Titles arrive indented by five spaces; the report holds the same titles without the indent.
    EXPECT_EQ(observer.titles, (std::vector<std::string>{
                                   "     Adjust Multiple Notes.",
                                   "     Adjust Control + Note On.",
                                   "     Adjust Control On Same Tick.",
                                   "     Adjust SysEx Device Number.",
                                   "     Adjust Uni. SysEx. Master Volume.",
                                   "     Adjust End of Exclusive.",
                               }));
}

// What each pass changed in faultySong, as the records a front end renders.
TEST(AdjustRun, ReportsEachChangeAsAPlainRecord) {
    test::TempDir dir;
    MemoryObserver observer;
    const AdjustOutcome outcome = adjustFaultySong(dir, observer);
    ASSERT_EQ(outcome.status, AdjustStatus::Written);
    EXPECT_EQ(outcome.report.passes,
              (std::vector<PassRun>{{"multiple-notes", "Adjust Multiple Notes."},
                                    {"control-note-on", "Adjust Control + Note On."},
                                    {"control-same-tick", "Adjust Control On Same Tick."},
                                    {"sysex-device", "Adjust SysEx Device Number."},
                                    {"master-volume", "Adjust Uni. SysEx. Master Volume."},
                                    {"end-of-exclusive", "Adjust End of Exclusive."}}));
    // Builds the record of a track 1 event that changed only its tick, so the bytes before and
    // after are the same.
    auto moved = [](std::string_view pass, std::uint32_t tick, std::string position,
                    std::uint32_t newTick, std::string newPosition, const Bytes& bytes) {
        return EventChange{pass,    ChangeAction::Moved,    1,     tick, std::move(position),
                           newTick, std::move(newPosition), bytes, bytes};
    };
    // Builds the record of a track 0 event rewritten where it stands, at tick 0. The new position
    // is empty because nothing moved.
    auto atStart = [](std::string_view pass, ChangeAction action, const Bytes& before,
                      const Bytes& after) {
        return EventChange{pass, action, 0, 0, "1:1:0", 0, "", before, after};
    };
    // A later pass starts from what an earlier one left. The note-off at 300 moves to 239, just
    // before the strike at 240; the controllers then move to 239 too; the same-tick pass finds
    // them together there and drops the first, value 100, so 110 remains. In a position the first
    // two parts count from 1 and the last from 0.
    const std::vector<EventChange> want = {
        moved("multiple-notes", 300, "1:1:300", 239, "1:1:239", {0x80, 60, 0}),
        // Both volume controllers leave the note-on's tick, in their order.
        moved("control-note-on", 240, "1:1:240", 239, "1:1:239", {0xB0, 7, 100}),
        moved("control-note-on", 240, "1:1:240", 239, "1:1:239", {0xB0, 7, 110}),
        // The controller the pass before moved here, behind its track's events.
        {"control-same-tick",
         ChangeAction::Removed,
         1,
         239,
         "1:1:239",
         239,
         "",
         {0xB0, 7, 100},
         {},
         kBehindItsTrack},
        atStart("sysex-device", ChangeAction::Rewritten,
                {0xF0, 0x08, 0x43, 0x13, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},
                {0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}),
        atStart("master-volume", ChangeAction::Rewritten,
                {0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, 0x64, 0xF7},
                {0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x11, 0x64, 0xF7}),
        atStart("end-of-exclusive", ChangeAction::Rewritten,
                {0xF0, 0x05, 0x43, 0x10, 0x4C, 0xF7, 0xF7}, {0xF0, 0x04, 0x43, 0x10, 0x4C, 0xF7}),
    };
    EXPECT_EQ(outcome.report.changes, want);
}

TEST(AdjustRun, ADryRunReportsAllAndWritesNothing) {
    test::TempDir dir;
    MemoryObserver observer;
    const AdjustOutcome written = adjustFaultySong(dir, observer);
    // With this copy gone, the folder listing at the end would show any copy the dry run made.
    std::filesystem::remove(written.outputPath);
    const AdjustOutcome dry = adjustFaultySong(dir, observer, {.writeCopy = false});
    EXPECT_EQ(dry.status, AdjustStatus::DryRun);
    EXPECT_EQ(dry.outputPath, dir.file("DEMO$.MID"));
    EXPECT_EQ(dry.report.passes, written.report.passes);
    EXPECT_EQ(dry.report.changes, written.report.changes);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"DEMO.MID"});
}

TEST(AdjustRun, ShowsTheTitlesOfTheChosenPassesOnly) {
    test::TempDir dir;
    const std::string input = dir.file("DEMO.MID");
    test::writeFileBytes(input, faultySong());
    RunSettings run;
    // Both passes find something to repair, the two controllers at tick 240 and the doubled F7,
    // hence the status Written.
    run.adjustControlSameTick = run.adjustEndOfExclusive = 1;
    run.outputFolder = dir.folder();
    TitleObserver observer;
    EXPECT_EQ(runAdjust(input, run, observer).status, AdjustStatus::Written);
    EXPECT_EQ(observer.titles, (std::vector<std::string>{"     Adjust Control On Same Tick.",
                                                         "     Adjust End of Exclusive."}));
}

TEST(AdjustRun, WritesNothingWhenNoPassIsChosenOrNothingChanges) {
    test::TempDir dir;
    const std::string input = dir.file("CLEAN.MID");
    test::writeFileBytes(input, repairedSong());

    RunSettings none;
    none.outputFolder = dir.folder();
    TitleObserver quiet;
    // The answer is the same for a file that doesn't exist: with no pass chosen, the run ends
    // before the input matters.
    EXPECT_EQ(runAdjust(dir.file("ABSENT.MID"), none, quiet).status, AdjustStatus::NothingToDo);
    EXPECT_EQ(runAdjust(input, none, quiet).status, AdjustStatus::NothingToDo);
    EXPECT_EQ(quiet.titles, std::vector<std::string>{});

    TitleObserver observer;
    // Now the six passes do run and show their titles, but none changes an event, so the path
    // stays empty and no file is created.
    const AdjustOutcome outcome = runAdjust(input, allPasses(dir.folder()), observer);
    EXPECT_EQ(outcome.status, AdjustStatus::Unchanged);
    EXPECT_EQ(outcome.outputPath, "");
    EXPECT_EQ(observer.titles.size(), 6u);
    EXPECT_EQ(observer.boxes, std::vector<std::string>{});
    EXPECT_EQ(dir.names(), std::vector<std::string>{"CLEAN.MID"});
}

TEST(AdjustRun, ReportsASongItCannotAdjust) {
    test::TempDir dir;
    const std::string input = dir.file("BAD.MID");
    test::writeFileBytes(input, test::format0(TrackData().ev(0, {0xF4}).end()));
    MemoryObserver observer;
    EXPECT_EQ(runAdjust(input, allPasses(dir.folder()), observer).status, AdjustStatus::Failed);
    EXPECT_EQ(observer.boxes,
              std::vector<std::string>{"ERROR: File data error.  Adjusted song not written."});

    // An input that can't be opened gives the same status but no box, so a caller that wants to
    // tell the user must do it itself.
    MemoryObserver unopened;
    EXPECT_EQ(runAdjust(dir.file("ABSENT.MID"), allPasses(dir.folder()), unopened).status,
              AdjustStatus::Failed);
    EXPECT_EQ(unopened.boxes, std::vector<std::string>{});
    EXPECT_EQ(dir.names(), std::vector<std::string>{"BAD.MID"});
}

// Merging the repeated strike deletes the note-off between two events that
// lie 2^28 ticks apart or more; no delta of four bytes can span the gap.
TEST(AdjustRun, ReportsARepairThatCannotBeWrittenAsAFileDataError) {
    test::TempDir dir;
    const std::string input = dir.file("GAP.MID");
    // The strikes are at tick 0 and the note-offs at 268,435,455 and 536,870,910. Both gaps can be
    // written as they stand; without the first note-off one gap of 536,870,910 ticks is left,
    // twice what four bytes can hold.
    const Bytes song = test::format0(TrackData()
                                         .ev(0, {0x90, 60, 100})
                                         .ev(0, {0x90, 60, 50})
                                         .ev(kMaxVarLen, {0x80, 60, 0})
                                         .ev(kMaxVarLen, {0x80, 60, 0})
                                         .end());
    test::writeFileBytes(input, song);
    RunSettings run;
    run.adjustMultipleNotes = 1;
    run.outputFolder = dir.folder();
    MemoryObserver observer;
    EXPECT_EQ(runAdjust(input, run, observer).status, AdjustStatus::Failed);
    EXPECT_EQ(observer.boxes,
              std::vector<std::string>{"ERROR: File data error.  Adjusted song not written."});
    EXPECT_EQ(test::readFileBytes(input), song);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"GAP.MID"});
}

// The one name the rule maps onto itself, and a link planted where the copy
// goes: either way writing would replace the input.
TEST(AdjustRun, RefusesToWriteOverItsInput) {
    test::TempDir dir;
    // An eight-character base loses its first character and gains a "$" at the end, so eight "$"
    // come out as the same eight.
    const std::string selfNamed = dir.file("$$$$$$$$.MID");
    test::writeFileBytes(selfNamed, faultySong());
    MemoryObserver observer;
    EXPECT_EQ(runAdjust(selfNamed, allPasses(dir.folder()), observer).status, AdjustStatus::Failed);
    EXPECT_EQ(observer.boxes, std::vector<std::string>{"Error: Output file is the input file!"});
    EXPECT_EQ(test::readFileBytes(selfNamed), faultySong());

    const std::string input = dir.file("SONG.MID");
    test::writeFileBytes(input, faultySong());
    std::filesystem::create_directory(dir.file("out"));
    // A hard link is a second name for the same file. The two paths differ here, so comparing path
    // texts is not enough to notice that the output is the input.
    std::filesystem::create_hard_link(input, dir.file("out/SONG$.MID"));
    MemoryObserver linked;
    EXPECT_EQ(runAdjust(input, allPasses(dir.folder() + "out/"), linked).status,
              AdjustStatus::Failed);
    EXPECT_EQ(linked.boxes, std::vector<std::string>{"Error: Output file is the input file!"});
    EXPECT_EQ(test::readFileBytes(input), faultySong());
    EXPECT_EQ(test::readFileBytes(dir.file("out/SONG$.MID")), faultySong());
}

TEST(AdjustRun, AFailedWriteLeavesTheEarlierCopyWhole) {
    test::TempDir dir;
    const std::string input = dir.file("SONG.MID");
    test::writeFileBytes(input, faultySong());
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    test::writeFileBytes(dir.file("SONG$.MID"), earlier);
    MemoryObserver observer;
    {
        // A song needs more than 16 bytes, its header alone taking 14, so the write can't
        // complete. The block lifts the limit again before the later runs, which have to write a
        // whole song.
        test::FileSizeLimit limit(16);
        EXPECT_EQ(runAdjust(input, allPasses(dir.folder()), observer).status, AdjustStatus::Failed);
    }
    EXPECT_EQ(observer.boxes, std::vector<std::string>{"Error: Disk Full! Cannot write " +
                                                       dir.file("SONG$.MID") + ": File too large"});
    EXPECT_EQ(test::readFileBytes(dir.file("SONG$.MID")), earlier);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"SONG$.MID", "SONG.MID"}));

    // A missing folder fails a step earlier, when the file is created, and the run doesn't make
    // the folder itself.
    MemoryObserver noFolder;
    EXPECT_EQ(runAdjust(input, allPasses(dir.folder() + "missing/"), noFolder).status,
              AdjustStatus::Failed);
    EXPECT_EQ(noFolder.boxes, std::vector<std::string>{"Error: Disk Full! Cannot create " +
                                                       dir.file("missing/SONG$.MID") +
                                                       ": No such file or directory"});

    MemoryObserver again;
    EXPECT_EQ(runAdjust(input, allPasses(dir.folder()), again).status, AdjustStatus::Written);
    EXPECT_EQ(test::readFileBytes(dir.file("SONG$.MID")), repairedSong());
}

// A copy handed back pending is whole in its temporary and leaves any earlier
// copy as it was until the caller commits it.
TEST(AdjustRun, APendingCopyWaitsInItsTemporaryForTheCaller) {
    test::TempDir dir;
    test::writeFileBytes(dir.file("DEMO$.MID"), {'o', 'l', 'd'});
    MemoryObserver observer;
    // The caller owns the OutputFile and the options carry only a pointer to it, so it has to
    // outlive the run and be there for the commit.
    core::OutputFile copy;
    const AdjustOutcome outcome = adjustFaultySong(dir, observer, {.pendingCopy = &copy});
    ASSERT_EQ(outcome.status, AdjustStatus::Pending);
    EXPECT_EQ(outcome.outputPath, dir.file("DEMO$.MID"));
    EXPECT_FALSE(copy.isOpen());  // finished: no handle is held while it waits
    EXPECT_EQ(test::readFileBytes(copy.temporaryPath()), repairedSong());
    EXPECT_EQ(test::readFileBytes(dir.file("DEMO$.MID")), (Bytes{'o', 'l', 'd'}));
    // The commit gives the finished file its final name; the listing below shows that the
    // temporary name is gone with it.
    ASSERT_TRUE(copy.commit());
    EXPECT_EQ(test::readFileBytes(dir.file("DEMO$.MID")), repairedSong());
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"DEMO$.MID", "DEMO.MID"}));
}

// Interrupted before a pass or once the copy is whole, the run stops and
// leaves no copy: the earlier one stays.
TEST(AdjustRun, AnInterruptedRunLeavesNoCopy) {
    struct Case {
        const char* name;
        int interruptAfter;  // polls answered before interrupted() says yes
        std::size_t passes;  // that ran to their end
    };
    // The observer is polled once before each pass and once more when the copy is written. With 0
    // the first poll stops the run; with 2 two polls are answered no, two passes run and the third
    // poll stops it; with 6 all passes run and the seventh poll stops it.
    const Case cases[] = {
        {"before the first pass", 0, 0},
        {"before the third pass", 2, 2},
        {"before the copy takes its name", 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::writeFileBytes(dir.file("DEMO$.MID"), {'o', 'l', 'd'});
        MemoryObserver observer;
        observer.interruptAfter = c.interruptAfter;
        const AdjustOutcome outcome = adjustFaultySong(dir, observer);
        EXPECT_EQ(outcome.status, AdjustStatus::Interrupted);
        EXPECT_EQ(outcome.report.passes.size(), c.passes);
        EXPECT_TRUE(observer.boxes.empty());
        EXPECT_EQ(test::readFileBytes(dir.file("DEMO$.MID")), (Bytes{'o', 'l', 'd'}));
        // In the last case a whole copy was already in its temporary; that too must be gone.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"DEMO$.MID", "DEMO.MID"}));
    }
}

TEST(AdjustRun, NamesTheCopyAfterTheInput) {
    // The base is what stands before the last ".". A base of exactly eight characters loses its
    // first, any other length is kept whole, and "$" follows it: SONG has four and stays, ABCDEFGH
    // becomes BCDEFGH$, ABCDEFGHI has nine and stays.
    const std::pair<const char*, const char*> names[] = {
        {"SONG.MID", "SONG$.MID"},
        {"ABCDEFGH.MID", "BCDEFGH$.MID"},
        {"ABCDEFGHI.MID", "ABCDEFGHI$.MID"},
        {"SONG.MIDI", "SONG$.MIDI"},  // a longer extension stays whole
        {"ABCDEFGH.MIDI", "BCDEFGH$.MIDI"},
        {"README", "README$"},  // no extension: all of it is the base
        {"ABCDEFGH", "BCDEFGH$"},
        {"my.song.mid", "my.song$.mid"},  // the extension follows the last "."
        {".mid", "$.mid"},
        // A UTF-8 name counts characters and drops the whole first one.
        {"\u00C4bcdefg.mid", "\u00C4bcdefg$.mid"},  // issue 11: 7 characters in 8 bytes
        {"\u00C4bcdefgh.mid", "bcdefgh$.mid"},      // 8 characters in 9 bytes
        {"\xE6\x9B\xB2songxyz.mid", "songxyz$.mid"},
        {"\xF0\x9F\x8E\xB9pianoxy.mid", "pianoxy$.mid"},
        {"\xF0\x9F\x8E\xB9pianox.mid", "\xF0\x9F\x8E\xB9pianox$.mid"},
        {"\xE6\x9B\xB2\xE6\x9B\xB2\xE6\x9B\xB2", "\xE6\x9B\xB2\xE6\x9B\xB2\xE6\x9B\xB2$"},
        {"abcdefg\xC3\x84.mid", "bcdefg\xC3\x84$.mid"},
        {"abcdefgh.k\xC3\xA4r", "bcdefgh$.k\xC3\xA4r"},
        // Any other name counts bytes: Latin-1, a stray continuation byte, an
        // overlong form, a surrogate, a lone lead byte.
        {"\xC4hnliche.mid", "hnliche$.mid"},
        {"\x80songxyz.mid", "songxyz$.mid"},
        {"\xC0\xAFsongxy.mid", "\xAFsongxy$.mid"},
        {"\xED\xA0\x80songx.mid", "\xA0\x80songx$.mid"},
        {"abcdefg\xC3.mid", "bcdefg\xC3$.mid"},
        // Validity is judged on the whole name: a bad extension makes the base
        // count by bytes too (9 bytes, so nothing is dropped).
        {"\xC3\x84hnliche.\xFF", "\xC3\x84hnliche$.\xFF"},
    };
    for (const auto& [in, want] : names)
        EXPECT_EQ(adjustedFileName(in), want) << in;
    EXPECT_EQ(adjustedSongPath("/songs/TEST.MID", "/out/"), "/out/TEST$.MID");
    EXPECT_EQ(adjustedSongPath("/songs/TEST.MID", "/out"), "/out/TEST$.MID");
    EXPECT_EQ(adjustedSongPath("TEST.MID", "/out/"), "/out/TEST$.MID");
    // Only the file name is searched for a ".": the one in my.dir must not count as the start of
    // an extension.
    EXPECT_EQ(adjustedSongPath("/my.dir/TEST", "/out/"), "/out/TEST$");
}

}  // namespace
}  // namespace vormel

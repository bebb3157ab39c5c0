/*
 * Checks how a message reaches the display, the error report and the MIDI text file, how it is
 * counted, and what makes the run stop. ReportBench sends messages through reportMessage and
 * commits both files before reading one back, so a test reports first and reads last. The observer
 * collects display lines and boxes, while run->report holds the counts and the flags for a full
 * display, an abort and a failed write. checkAbort answers from that state whether the run must
 * end. The last test opens whole songs instead and compares where their findings lie.
 */
#include "core/reporting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_helpers.h"

using namespace vormel::core;
using namespace vormel::settings;

namespace vormel {
namespace {

using test::TempDir;

const std::string kErrorLimitBox = "ERROR: Too much errors. Aborted.  ";

// One run's reporting with both output files open on a temporary folder,
// whatever the output switches say, so that a test sees what the switches hold back.
class ReportBench {
public:
    // The run is built from the members, not from the parameter s, which may be a temporary.
    // startReporting is not called here; a test that asks who reads the texts calls it itself.
    explicit ReportBench(const RunSettings& s) : settings(s) {
        run = makeCheckRun(settings, observer);
        run->files.errorReportPath = dir.file("SONG.ERR");
        run->files.errorReport.open(run->files.errorReportPath);
        run->files.midiTextPath = dir.file("SONG.TXT");
        run->files.midiText.open(run->files.midiTextPath);
    }
    ~ReportBench() { close(); }

    // The last argument is message number 0, so nothing sent this way enters the counts by
    // severity. It can still count as an error towards the limit.
    void report(std::string_view text, std::string_view message, bool countAsError = false,
                bool replacesTextLine = false) {
        reportMessage(*run, text, message, countAsError, replacesTextLine, 0);
    }
    // An output takes its name only when committed, so close must come before the read. A file
    // that was opened but got no lines reads as "", while "(none)" means that it could not be read
    // at all.
    std::string errorReport() {
        close();
        return test::readFile(run->files.errorReportPath).value_or("(none)");
    }
    std::string midiText() {
        close();
        return test::readFile(run->files.midiTextPath).value_or("(none)");
    }

    // Members are destroyed in reverse order, so the run goes before the observer it reports to
    // and before the folder that holds its files. Keep run last.
    TempDir dir;
    RunSettings settings;
    MemoryObserver observer;
    std::unique_ptr<CheckRun> run;

private:
    // Runs at each read and again in the destructor, for both files each time, whichever one was
    // asked for.
    void close() {
        for (OutputFile* f : {&run->files.errorReport, &run->files.midiText})
            f->commit();
    }
};

RunSettings withErrorFile(bool on = true) {
    RunSettings s = test::defaultSettings();
    s.outputErrorFile = on ? 1 : 0;
    return s;
}

TEST(Reporting, PutsTheMessageInTheDisplayAndFileColumns) {
    struct Case {
        const char* name;
        std::string text;
        // The display expands tabs to stops of 8 columns and pads to 80: "a\tb" is a, 7 spaces, b
        // and 71 spaces. The file keeps the tabs and adds filler up to the eighth field, here 7 -
        // 1 = 6. One space parts text and message on the display, none in the file.
        std::string display;
        std::string fileLine;
    };
    const std::string eightFields = "1\t2\t3\t4\t5\t6\t7\t8";
    const std::string longText(90, 'x');
    const Case cases[] = {
        {"letter, tab, letter", "a\tb", "a" + std::string(7, ' ') + "b" + std::string(71, ' '),
         "a\tb" + std::string(6, '\t')},
        {"empty text", "", std::string(80, ' '), std::string(7, '\t')},
        {"closing tab counts its field", "a\tb\t",
         "a" + std::string(7, ' ') + "b" + std::string(71, ' '), "a\tb\t" + std::string(5, '\t')},
        {"eight fields need no filler", eightFields,
         "1       2       3       4       5       6       7       8" + std::string(23, ' '),
         eightFields},
        {"a text past 80 columns stays whole", longText, longText, longText + std::string(7, '\t')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportBench bench(withErrorFile());
        bench.report(c.text, "m");
        ASSERT_EQ(bench.observer.lines.size(), 1u);
        EXPECT_EQ(bench.observer.lines[0], c.display + " m\r\n");
        EXPECT_EQ(bench.errorReport(), c.fileLine + "m\r\n");
        // The count stands at 2 in a run that has reported nothing, as the abort test shows, so
        // one line makes it 3.
        EXPECT_EQ(bench.run->results.errorLineCount, 3);
    }
}

// A short text's fields are counted eight characters at a time, a long
// one's tab by tab: tabs at either side of a word's edge, tab runs across
// it, bytes that differ from a tab in the top bit alone, and texts at the
// length where the two ways part.
TEST(Reporting, FillerTabsCountEachFieldThatATabCloses) {
    struct Case {
        std::string text;
        std::size_t tabs;
    };
    // The filler is 7 less the tabs that close a field, and not below 0. A tab closes a field only
    // when a character other than a tab stands right before it: in "\t\ta\t\t" just the third tab
    // does, which leaves 6. Nine closed fields still give 0.
    const Case cases[] = {
        {"", 7},
        {"\t", 7},
        {"a\t", 6},
        {"\t\ta\t\t", 6},
        {"1234567\t", 6},
        {"12345678\t", 6},
        {"1234567\t\t8", 6},
        {"1234567\t8\t", 5},
        {"123456789012345\t\t789012\t\t", 5},
        {"a\tb\tc\td\te\tf\t", 1},
        {"a\tb\tc\td\te\tf\tg\t", 0},
        {"a\tb\tc\td\te\tf\tg\th\ti\t", 0},
        {"\x89\x89\x89\x89\x89\x89\x89\x89\x89", 7},
        {"\x89\t\x89", 6},
        {std::string(63, 'x') + "\t", 6},
        {std::string(64, 'x') + "\t", 6},
        {"\t" + std::string(70, 'x') + "\t\ty\t", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(columnFillerTabs(c.text), c.tabs) << testing::PrintToString(c.text);
}

TEST(Reporting, DisplayTakesAHundredLinesThenItsNote) {
    for (const bool errorFile : {true, false}) {
        SCOPED_TRACE(errorFile ? "with error file" : "without error file");
        ReportBench bench(withErrorFile(errorFile));
        // Reports 0 to 99 fill the display, the 101st is replaced by the note and the last two
        // leave nothing there. That makes 101 lines out of 103 reports.
        for (int i = 0; i < 103; ++i)
            bench.report("t" + std::to_string(i), "<WARNING> w");
        ASSERT_EQ(bench.observer.lines.size(), 101u);
        EXPECT_EQ(bench.observer.lines[99], "t99" + std::string(77, ' ') + " <WARNING> w\r\n");
        // The note names the error report only if that file is switched on; otherwise it ends
        // after "errors. ", trailing space included.
        EXPECT_EQ(bench.observer.lines[100], errorFile ? "Too many errors. See error report file " +
                                                             bench.run->files.errorReportPath +
                                                             " in detail.\r\n"
                                                       : std::string("Too many errors. \r\n"));
        EXPECT_TRUE(bench.run->report.displayFull);
        // The error report file takes every finding whatever the display does.
        const std::string file = bench.errorReport();
        // The bench opens the file in both cases, so a count of 0 shows that the switch held the
        // lines back, not that there was nowhere to write.
        EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), errorFile ? 103 : 0);
    }
}

// Sets both answers in the constructor, so they stand before startReporting notes them for the
// run.
struct ReadingObserver : MemoryObserver {
    ReadingObserver(bool findings, bool textLines) {
        setTakesFindings(findings);
        setTakesTextLines(textLines);
    }
};

// The walk asks who reads its texts at every event; the answers are noted
// once a run, and again when the display fills.
TEST(Reporting, ReadersFollowTheSettingsTheObserverAndAFullDisplay) {
    struct Case {
        bool display, errorFile, midiText, observerTakesFindings, observerTakesLines;
        // The expected answers: lines for textLinesRead, the other two for findingTextsRead. A
        // finding that replaces its text line is read if either findings or text lines are, so
        // with MIDI text alone replacing is true though findings is false.
        bool lines, findings, replacing;
    };
    const Case cases[] = {
        {false, false, false, false, false, false, false, false},
        {true, false, false, false, false, false, true, true},
        {false, true, false, false, false, false, true, true},
        {false, false, true, false, false, true, false, true},
        {false, false, false, true, false, false, true, true},
        {false, false, false, false, true, true, false, true},
    };
    for (const Case& c : cases) {
        RunSettings s = test::defaultSettings();
        s.onDisplay = c.display ? 1 : 0;
        s.outputErrorFile = c.errorFile ? 1 : 0;
        s.outputMidiText = c.midiText ? 1 : 0;
        ReadingObserver observer(c.observerTakesFindings, c.observerTakesLines);
        const auto run = makeCheckRun(s, observer);
        startReporting(*run);
        SCOPED_TRACE(testing::Message() << c.display << c.errorFile << c.midiText
                                        << c.observerTakesFindings << c.observerTakesLines);
        EXPECT_EQ(textLinesRead(*run), c.lines);
        EXPECT_EQ(findingTextsRead(*run, false), c.findings);
        EXPECT_EQ(findingTextsRead(*run, true), c.replacing);
    }
    // With both files off, the display is what keeps the finding texts read. A hundred lines and
    // the note use it up, and the answer turns false without a second startReporting.
    RunSettings s = withErrorFile(false);
    s.outputMidiText = 0;
    ReportBench bench(s);
    startReporting(*bench.run);
    ASSERT_TRUE(findingTextsRead(*bench.run, false));
    for (int i = 0; i < 101; ++i)
        bench.report("t", "<WARNING> w");
    EXPECT_FALSE(findingTextsRead(*bench.run, false));
}

TEST(Reporting, ErrorLimitStopsAfterTheFindingThatReachesIt) {
    struct Case {
        const char* name;
        // Adding 128 turns the abortion off, and the rest is the limit: 3 stops at the third
        // error, while 128 + 3 and 227 = 128 + 99 let all four through without a box.
        std::uint8_t errorControl;
        std::vector<std::string> boxes;
        std::size_t lines;
    };
    const Case cases[] = {
        {"limit 3", 3, {kErrorLimitBox}, 3},
        {"no abortion, limit 3", 128 + 3, {}, 4},
        {"no abortion, limit 99", 227, {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings s = withErrorFile();
        s.errorControl = c.errorControl;
        ReportBench bench(s);
        // The loop goes on past the limit on purpose: with abortion on, the fourth report must
        // leave no display line and no file line.
        for (int i = 1; i <= 4; ++i)
            bench.report("e" + std::to_string(i), "<ERROR> x");
        EXPECT_EQ(bench.observer.boxes, c.boxes);
        EXPECT_EQ(bench.observer.lines.size(), c.lines);
        EXPECT_EQ(bench.run->report.abortRequested, !c.boxes.empty());
        EXPECT_EQ(checkAbort(*bench.run), !c.boxes.empty());
        // The finding that reached the limit is still in the file; the next is not.
        const std::string file = bench.errorReport();
        EXPECT_EQ(file.find("e3\t") != std::string::npos, true);
        EXPECT_EQ(file.find("e4\t") != std::string::npos, c.boxes.empty());
    }
}

TEST(Reporting, FindingsThatCountAsErrors) {
    struct Case {
        const char* name;
        std::string text, message;
        bool countAsError;
        bool counts;
    };
    const Case cases[] = {
        {"error flag", "t", "<WARNING> w", true, true},
        {"message begins with <ERROR>", "t", "<ERROR>      x", false, true},
        {"event text begins with <ERROR>", "<ERROR> t", "<WARNING>  w", false, true},
        {"warning", "t", "<WARNING>  w", false, false},
        {"<ERROR> not at the start", "t", " <ERROR> x", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings s = test::defaultSettings();
        // With a limit of 1 the first counted error brings up the box, so the box shows whether
        // the finding counted towards the limit as well as in errorsFound.
        s.errorControl = 1;
        ReportBench bench(s);
        bench.report(c.text, c.message, c.countAsError);
        EXPECT_EQ(bench.observer.boxes.size(), c.counts ? 1u : 0u);
        EXPECT_EQ(bench.run->report.errorsFound, c.counts ? 1 : 0);
    }
}

// Each finding counts once, under the severity its tag names (a warning
// counted as an error stays a warning: its severity is its tag's); a line
// without a message number is no finding.
TEST(Reporting, CountsFindingsBySeverity) {
    struct Case {
        const char* name;
        std::string text, message;
        bool countAsError;
        int rule;
        // The first three follow the tag, and countedAsErrors follows the error flag too. A
        // flagged warning therefore gives 1 under both warnings and countedAsErrors, and 0 under
        // errors.
        int errors, warnings, infos, countedAsErrors;
    };
    const Case cases[] = {
        {"error", "t", "<ERROR>      x", false, 1, 1, 0, 0, 1},
        {"warning counted as an error", "t", "<WARNING>  w", true, 1, 0, 1, 0, 1},
        {"warning", "t", "<WARNING>  w", false, 1, 0, 1, 0, 0},
        {"warning in the event text", "<WARNING> t", "", false, 1, 0, 1, 0, 0},
        {"info", "t", "<INFO>  i", false, 1, 0, 0, 1, 0},
        {"the polyphony line is no finding", "\t<INFO>        max", "", false, 0, 0, 0, 0, 0},
        {"untagged line", "[Info.] SMF Format = 1", "", false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportBench bench(test::defaultSettings());
        // Calls reportMessage directly because the bench's report has no way to pass a message
        // number.
        reportMessage(*bench.run, c.text, c.message, c.countAsError, false, c.rule);
        const ReportState& r = bench.run->report;
        // Both vectors must list the counts in the same order; comparing them whole lets one
        // failure print all four.
        EXPECT_EQ((std::vector<int>{r.errorFindings, r.warningFindings, r.infoFindings,
                                    r.errorsFound}),
                  (std::vector<int>{c.errors, c.warnings, c.infos, c.countedAsErrors}));
    }
}

TEST(Reporting, FullDisplayStopsCountingAHiddenDisplayDoesNot) {
    for (const bool onDisplay : {true, false}) {
        SCOPED_TRACE(onDisplay ? "display on" : "display off");
        RunSettings s = test::defaultSettings();
        s.onDisplay = onDisplay ? 1 : 0;
        s.errorControl = 2;
        ReportBench bench(s);
        // A hundred warnings bring a shown display to its edge without adding to errorCount. The
        // first error then takes the note's place and counts, the second does not, so errorCount
        // stays at 1, below the limit of 2. With the display off both errors count and the box
        // appears.
        for (int i = 0; i < 100; ++i)
            bench.report("n", "<WARNING> w");
        // The first error becomes the display's note and still counts.
        bench.report("e", "<ERROR> x");
        bench.report("e", "<ERROR> x");
        EXPECT_EQ(bench.observer.lines.size(), onDisplay ? 101u : 0u);
        EXPECT_EQ(bench.observer.boxes,
                  onDisplay ? std::vector<std::string>{} : std::vector{kErrorLimitBox});
        EXPECT_EQ(int(bench.run->report.errorCount), onDisplay ? 1 : 2);
    }
}

TEST(Reporting, ReplacesTextLineWritesTheEventLine) {
    struct Case {
        const char* name;
        bool countAsError;
        std::int16_t midiText;
        // What the MIDI text file should hold: the event text and CR LF, without the message. A
        // finding flagged as an error writes no line here, even when it replaces the text line.
        std::string want;
    };
    const Case cases[] = {
        {"warning", false, 1, " 1:1:0     \tOn\r\n"},
        {"error flag", true, 1, ""},
        {"MIDI text off", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings s = test::defaultSettings();
        s.outputMidiText = c.midiText;
        ReportBench bench(s);
        bench.report(" 1:1:0     \tOn", "<WARNING> w", c.countAsError, true);
        // The bench has this file open even with MIDI text off, so the expected "" means an empty
        // file, not an absent one.
        EXPECT_EQ(bench.midiText(), c.want);
        EXPECT_EQ(bench.errorReport(), "");  // error file off
    }
    // Without the flag a finding gets no MIDI text line.
    RunSettings s = test::defaultSettings();
    s.outputMidiText = 1;
    ReportBench bench(s);
    bench.report(" 1:1:0     \tOn", "<WARNING> w");
    EXPECT_EQ(bench.midiText(), "");
}

TEST(Reporting, ReportingOffAfterTheLimitProducesNothing) {
    RunSettings s = withErrorFile();
    s.outputMidiText = 1;
    s.errorControl = 1;
    ReportBench bench(s);
    bench.report("e", "<ERROR> x");
    // This warning also asks for a MIDI text line, so all three outputs would show it if reporting
    // were still on. The error before it reached the limit of 1.
    bench.report("w", "<WARNING> w", false, true);
    EXPECT_EQ(bench.observer.lines.size(), 1u);
    EXPECT_EQ(bench.midiText(), "");
    EXPECT_EQ(bench.errorReport(), "e" + std::string(7, '\t') + "<ERROR> x\r\n");
}

TEST(Reporting, AbortWritesItsLineOnlyWithTheErrorFile) {
    for (const bool errorFile : {true, false}) {
        SCOPED_TRACE(errorFile ? "with error file" : "without error file");
        ReportBench bench(withErrorFile(errorFile));
        EXPECT_FALSE(checkAbort(*bench.run));  // the observer is asked at the first event
        bench.observer.abortAfter = 0;
        // and then at every kAbortPollEvents-th.
        for (std::uint32_t event = 1; event < kAbortPollEvents; ++event)
            EXPECT_FALSE(checkAbort(*bench.run));
        EXPECT_TRUE(checkAbort(*bench.run));
        EXPECT_TRUE(checkAbort(*bench.run));  // stays requested, written once
        // An abort that comes from the observer shows no box, unlike one from the error limit.
        EXPECT_TRUE(bench.observer.boxes.empty());
        EXPECT_EQ(bench.run->results.errorLineCount, 2);  // the line is not counted
        EXPECT_EQ(bench.errorReport(), errorFile ? "ABORT.....\r\n" : "");
    }
}

TEST(Reporting, FailedWriteShowsDiskFullOnceAndStopsTheRun) {
    // Set up without ReportBench, which would also open the MIDI text file; its temporary would
    // still lie in the folder when the last check expects it empty.
    RunSettings s = withErrorFile();
    MemoryObserver observer;
    auto run = makeCheckRun(s, observer);
    const TempDir dir;
    const std::string path = dir.file("SONG.ERR");
    ASSERT_TRUE(run->files.errorReport.open(path));
    // Set after the open and kept to the end of the test, so the commit below runs under the limit
    // too.
    const test::FileSizeLimit full(1000);

    // Writing nothing is no failure, even on a full disk.
    writeOutput(*run, run->files.errorReport, "");
    EXPECT_FALSE(checkAbort(*run));

    // Lines reach the file in blocks: the failure shows once a block is written.
    reportMessage(*run, "t", "<WARNING> w", false, false, 0);
    EXPECT_FALSE(run->report.writeFailed);
    // A message as long as a block cannot wait in the buffer, so a block goes out and runs into
    // the 1000-byte limit. The short line before it was only held back.
    reportMessage(*run, "t", std::string(OutputFile::kBlockSize, 'w'), false, false, 0);
    EXPECT_TRUE(run->report.writeFailed);
    EXPECT_TRUE(checkAbort(*run));
    EXPECT_TRUE(checkAbort(*run));
    EXPECT_EQ(observer.boxes, std::vector<std::string>{"Error: Disk Full! Cannot write " + path +
                                                       ": File too large"});
    // checkAbort has cleared writeFailed in showing the box, and diskFullShown records that it was
    // shown. The two calls above gave true both times but only one box.
    EXPECT_FALSE(run->report.writeFailed);
    EXPECT_TRUE(run->report.diskFullShown);
    // A file that lost lines never takes its name, and its temporary goes.
    EXPECT_FALSE(run->files.errorReport.commit());
    EXPECT_TRUE(dir.names().empty());
}

// Keeps the place of every finding the run hands over: rule, offset, length.
class FindingPlaces : public MemoryObserver {
public:
    // Taking findings is the observer's choice; the readers test shows that this answer alone gets
    // the finding texts read.
    FindingPlaces() { setTakesFindings(true); }
    void finding(const Finding& f) override { places.push_back({f.rule, f.offset, f.length}); }

    struct Place {
        int rule;
        std::uint32_t offset, length;
        // Lets a test compare a place with all its fields in one EXPECT_EQ.
        bool operator==(const Place&) const = default;
    };
    std::vector<Place> places;
};

TEST(Reporting, AFindingRecordSpansItsWholeEvent) {
    using test::SmfBuilder;
    const TempDir dir;
    // Each song's finding stands in its one track, after the header (14
    // bytes), the chunk head (8) and the event's delta.
    struct Case {
        const char* name;
        test::Bytes song;
        int rule;
        // Offset and length cover the event without its delta. The tempo starts at 14 + 8 + 1 = 23
        // and has 3 bytes of head and 3 of data. A second control change follows 3 bytes of event
        // and 1 of delta, at 27; under running status it has no status byte, hence length 2. The
        // track count stands at 10, after the chunk's name, its length and the format.
        std::uint32_t offset, length;
    };
    const Case cases[] = {
        {"channel event", SmfBuilder().control(0, 7, 100).delta(0).control(0, 7, 90).bytes(), 63,
         27, 3},
        {"running status", SmfBuilder().control(0, 7, 100).delta(0).raw({0x07, 90}).bytes(), 63, 27,
         2},
        {"meta event", SmfBuilder().tempo(4000000).noteOn(0, 60).bytes(), 10, 23, 6},
        // The offsets count from the file's start, junk before the header included.
        {"after junk", SmfBuilder().prefix({1, 2}).tempo(4000000).noteOn(0, 60).bytes(), 10, 25, 6},
        // Of the file's structure: the header's track count.
        {"header field", SmfBuilder().trackCountOverride(2).noteOn(0, 60).bytes(), 0, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("SONG.MID");
        test::writeFile(path, std::string(c.song.begin(), c.song.end()));
        RunSettings settings = test::defaultSettings(dir.folder());
        FindingPlaces observer;
        auto run = makeCheckRun(settings, observer);
        // The places are read right after this call, so the findings must arrive while the song is
        // being opened.
        run::openSong(*run, path);
        bool found = false;
        for (const FindingPlaces::Place& p : observer.places) {
            // A song may bring findings of other rules, which are passed over. Each one of the
            // expected rule must match, so a second one elsewhere fails, and found catches the
            // case where none came.
            if (p.rule == c.rule) {
                EXPECT_EQ(p, (FindingPlaces::Place{c.rule, c.offset, c.length}));
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
}

}  // namespace
}  // namespace vormel

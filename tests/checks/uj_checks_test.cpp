/*
 * Runs small songs built in memory through the checker and compares its findings, listing lines
 * and recorded ticks with text assembled from the constants and helpers at the top. With the
 * UjMessage check on, an invalid header field becomes a finding and loses its listing line; with
 * the check off, the line stays and nothing is reported. Table tests go through expectCases for
 * whole outputs or expectFieldRows for a single header field, and both reach the checker through
 * check(). In the expected lists the tag line is index 0 and the fields follow in song order, so
 * tests edit a copied list by index. The later tests cover buffer limits, NULs, escapes and the
 * first note.
 */
#include "checks/uj_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/check_helpers.h"

namespace vormel {
namespace {

using settings::CheckBit;
using test::Bytes;
using test::finding;
using test::Lines;
using test::SmfBuilder;

constexpr std::string_view kInvalid = "<ERROR>      invalid UJ data";
// The position column is padded to eleven characters before the tab. A longer position takes its
// room from the padding, as in " 1:1:10    \t" for tick 10 further down.
constexpr std::string_view kAt0 = " 1:1:0     \t";
// The literal is split after \x40 because a hex escape takes in every hex digit that follows.
// Joined up, the "E" of "Eng." would be read as part of the escape.
const std::string kHeaderCommand =
    "       \t\x81\x40"
    "Eng.             ";
const std::string kLyricCommand =
    "         \t\x81\x40"
    "Local                ";
// Built from the constants above when the program starts. Within one source file such objects are
// initialised from top to bottom, so the command strings have to stay defined before the two heads
// that use them.
const std::string kHeaderHead = std::string(kAt0) + "UJhd" + kHeaderCommand;
const std::string kLyricHead = std::string(kAt0) + "UJln" + kLyricCommand;
const std::string kVersionLine = std::string(kAt0) + "UJ Ver ID                          1.0";

// Called with a label alone, it gives the line expected for an empty or missing field. An explicit
// empty value gives only the label and its tabs, which the escape test uses to measure the prefix.
std::string field(std::string_view label, std::string_view value = "* No Data *") {
    return "\t\t" + std::string(label) + '\t' + std::string(value);
}

// The finding carries the position, the label and the value as the song wrote it, apart from
// escaped control bytes. A vocal code is therefore expected here as "f2" and not as a readable
// name.
std::string invalid(std::string_view label, std::string_view value) {
    return finding(std::string(kAt0) + std::string(label) + '\t' + std::string(value), kInvalid);
}

// The view carries its own length, so a std::string with a NUL inside goes into the event whole. A
// plain literal would end at its first NUL before it got here.
Bytes textSong(std::string_view s) {
    return SmfBuilder().text(0x01, s).bytes();
}

// The songs carry no note, so no placement check of the first note speaks:
// every finding and line is this family's.
test::CheckOutput check(const Bytes& song, bool ujCheck) {
    if (ujCheck)
        return test::runChecks(song, {CheckBit::UjMessage});
    // An empty set of checks still runs the song and yields listing lines, which is how the
    // check-off cases show that listing does not depend on the UjMessage bit.
    return test::runChecks(song, {});
}

struct Case {
    const char* name;
    std::string text;
    bool ujCheck;
    Lines findings;
    Lines textLines;
};

// Compares both lists in full and in order, so an extra, missing or misplaced line fails the case.
// Empty lists in a case mean that the text must leave no trace in the output.
void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::CheckOutput out = check(textSong(c.text), c.ujCheck);
        EXPECT_EQ(out.findings, c.findings);
        EXPECT_EQ(out.textLines, c.textLines);
        test::expectErrorsCounted(out);
    }
}

TEST(UjChecks, ListsAndValidatesTheUjHeader) {
    const std::string full = "UJhd:1998/05/01:Japan:J.Pop:8 Beat:1:f1:A:B:C:D:E";
    const std::string pop = "UJhd:1998/05/01:Japan:Pop:8 Beat:1:f1:A:B:C:D:E";
    // Five colons put the "0" in the fifth field, Melody part. The four fields before it are empty
    // and the six after it are missing; neither kind is reported.
    const std::string sparse = "UJhd:::::0";
    const Lines fullLines = {
        kHeaderHead,
        field("Date", "1998/05/01"),
        field("Country", "Japan"),
        field("Category", "J.Pop"),
        field("Beat", "8 Beat"),
        field("Melody part", "1"),
        field("Vocal Type", "Female Solo"),
        field("Composer", "A"),
        field("Lyricist", "B"),
        field("Arranger", "C"),
        field("Performer", "D"),
        field("Programmer", "E"),
    };
    Lines popOn = fullLines;
    // Index 3 is Category, after the tag line, Date and Country. With the check on, the rejected
    // value has no line at all, not even "* No Data *".
    popOn.erase(popOn.begin() + 3);
    Lines popOff = fullLines;
    popOff[3] = field("Category", "Pop");
    const Lines sparseOn = {
        kHeaderHead,       field("Date"),       field("Country"),    field("Category"),
        field("Beat"),     field("Vocal Type"), field("Composer"),   field("Lyricist"),
        field("Arranger"), field("Performer"),  field("Programmer"),
    };
    Lines sparseOff = sparseOn;
    // Melody part belongs between Beat at index 4 and Vocal Type. With the check off, its invalid
    // 0 is listed there as written.
    sparseOff.insert(sparseOff.begin() + 5, field("Melody part", "0"));
    expectCases({
        {"every field valid", full, true, {}, fullLines},
        {"an unknown category", pop, true, {invalid("Category", "Pop")}, popOn},
        {"empty fields are valid, melody part 0 is not",
         sparse,
         true,
         {invalid("Melody part", "0")},
         sparseOn},
        {"check off: every field valid", full, false, {}, fullLines},
        {"check off: an unknown category is listed", pop, false, {}, popOff},
        {"check off: melody part 0 is listed", sparse, false, {}, sparseOff},
    });
}

// A header always lists all eleven fields, however many the text supplies, and whatever follows
// the eleventh is dropped. Only the first four characters decide whether a text is a header, but
// the tag line prints everything up to the first colon.
TEST(UjChecks, SplitsTheHeaderIntoElevenFields) {
    Lines noData = {kHeaderHead};
    for (const char* label : {"Date", "Country", "Category", "Beat", "Melody part", "Vocal Type",
                              "Composer", "Lyricist", "Arranger", "Performer", "Programmer"})
        noData.push_back(field(label));
    Lines twoFields = noData;
    twoFields[1] = field("Date", "1999");
    twoFields[2] = field("Country", "US");
    Lines extra = noData;
    extra[11] = field("Programmer", "E");
    Lines otherTag = noData;
    otherTag[0] = std::string(kAt0) + "UJhdX" + kHeaderCommand;
    otherTag[1] = field("Date", "1999");
    expectCases({
        {"the tag alone", "UJhd", true, {}, noData},
        {"the tag and its colon", "UJhd:", true, {}, noData},
        {"the text ends after two fields", "UJhd:1999:US", true, {}, twoFields},
        {"a trailing colon opens an empty field", "UJhd:1999:US:", true, {}, twoFields},
        {"fields after the eleventh are ignored", "UJhd:::::::::::E:F:G", true, {}, extra},
        {"four characters make the tag; the rest of it is printed",
         "UJhdX:1999",
         true,
         {},
         otherTag},
        {"the tag is case-sensitive", "ujhd:1999", true, {}, {}},
        {"another text is left alone", "Hello:world", true, {}, {}},
        {"a text too short for a tag", "UJh", true, {}, {}},
    });
}

// One value in one field of an otherwise empty header: listed when valid,
// error 18 in its place otherwise.
struct FieldRow {
    // Counts from 0 after the tag, so it is one less than the field's index among the listing
    // lines, where the tag line comes first.
    int index;  // 2 category, 3 beat, 4 melody part, 5 vocal type
    std::string value;
    bool valid;
    std::string shownAs = "";  // when it differs from the value
};

void expectFieldRows(const std::vector<FieldRow>& rows) {
    // Indexed directly by FieldRow::index, so a row for a later field needs its label added here
    // first.
    static const char* const kLabels[] = {"Date", "Country",     "Category",
                                          "Beat", "Melody part", "Vocal Type"};
    for (const FieldRow& row : rows) {
        const std::string label = kLabels[row.index];
        SCOPED_TRACE(label + " " + row.value);
        // One colon ends the tag and one more skips each earlier field. For index 2 and "J.Pop"
        // the text is "UJhd:::J.Pop", which leaves Date and Country empty.
        const std::string text =
            "UJhd" + std::string(static_cast<std::size_t>(row.index) + 1, ':') + row.value;
        const test::CheckOutput out = check(textSong(text), true);
        const std::string line = field(label, row.shownAs.empty() ? row.value : row.shownAs);
        const bool listed =
            std::find(out.textLines.begin(), out.textLines.end(), line) != out.textLines.end();
        EXPECT_EQ(listed, row.valid);
        EXPECT_EQ(out.findings, row.valid ? Lines{} : Lines{invalid(label, row.value)});
        // The tag line and eleven fields make 12 lines. A rejected field drops out and leaves 11,
        // which also shows that the other fields were not disturbed.
        EXPECT_EQ(out.textLines.size(), row.valid ? 12u : 11u);
    }
}

// Each name must be accepted and listed exactly as spelled here, including the spaces, slashes and
// parentheses inside it. A name added to the checker's tables needs a row here to be covered.
TEST(UjChecks, AcceptsEveryCategoryAndBeatOfTheTables) {
    std::vector<FieldRow> rows;
    for (const char* name :
         {"Ballroom",  "Bossa-Samba", "Children's Song", "Christmas-Hymn", "Classical",
          "C&W",       "Dance",       "Easy Listening",  "Folk",           "Jazz-Fusion",
          "J.Enka",    "J.Folk-GS",   "J.Pop",           "J.Kayoukyoku",   "Latin",
          "March",     "NewAge",      "Reggae",          "Rock",           "Rock'n Roll-R&B",
          "Soul-Funk", "Soundtrack",  "Standard",        "Techno",         "World",
          "Others"})
        rows.push_back({2, name, true});
    for (const char* name :
         {"8 Beat", "16 Beat", "Other 4/4", "12/8 (6/8)", "Waltz", "Waltz(Swing)", "Other 3/4",
          "4 Beat(Swing)", "2 Beat(March)", "Shuffle(Bounce)", "24 Beat", "Others"})
        rows.push_back({3, name, true});
    expectFieldRows(rows);
}

// Names must match exactly: case, a trailing space or a name from the other table each make a
// value invalid. Melody part takes 1 to 128; leading zeros are allowed and kept in the listing, so
// "001" passes and is shown as "001". Vocal codes are case-sensitive, and the readable name is not
// accepted in place of its code.
TEST(UjChecks, RejectsValuesOutsideTheTables) {
    expectFieldRows({
        {2, "j.pop", false},
        {2, "J.Pop ", false},
        {2, "8 Beat", false},
        {3, "8beat", false},
        {3, "Rock", false},
        {4, "1", true},
        {4, "128", true},
        {4, "001", true},
        {4, "129", false},
        {4, "0", false},
        {4, "-1", false},
        {4, " 1", false},
        {4, "1a", false},     // not a number, though its character codes sum to 59
        {4, "65537", false},  // 1 in 16 bits
        {5, "f1", true, "Female Solo"},
        {5, "m1", true, "Male Solo"},
        {5, "fm", true, "Female & Male"},
        {5, "fp", true, "Female plural"},
        {5, "mp", true, "Male plural"},
        {5, "no", true, "No Vocal"},
        {5, "F1", false},
        {5, "f2", false},
        {5, "Female Solo", false},
    });
}

TEST(UjChecks, ShowsAnUnknownVocalCodeAsWrittenWithTheCheckOff) {
    const test::CheckOutput out = check(textSong("UJhd::::::x1"), false);
    EXPECT_EQ(out.findings, Lines{});
    ASSERT_EQ(out.textLines.size(), 12u);
    EXPECT_EQ(out.textLines[6], field("Vocal Type", "x1"));
}

// The lyric header has seven fields and no validation, so no case here expects a finding. A value
// wholly in parentheses is listed as no data, while "A(1)" is kept, so a closing parenthesis at
// the end is not enough to blank a value.
TEST(UjChecks, ListsTheLyricLineHeader) {
    Lines noData = {kLyricHead};
    for (const char* label :
         {"Language", "Song Name", "Composer", "Lyricist", "Arranger", "Performer", "Programmer"})
        noData.push_back(field(label));
    Lines jp = noData;
    jp[1] = field("Language", "JP");
    Lines all = {kLyricHead,
                 field("Language", "JP"),
                 field("Song Name", "Sakura"),
                 field("Composer", "A(1)"),
                 field("Lyricist", "B"),
                 field("Arranger", "C"),
                 field("Performer", "D"),
                 field("Programmer", "E")};
    Lines otherTag = jp;
    otherTag[0] = std::string(kAt0) + "UJln2" + kLyricCommand;
    expectCases({
        {"a value in parentheses stands for none", "UJln:JP:(none)", true, {}, jp},
        {"with the check off too", "UJln:JP:(none)", false, {}, jp},
        {"every field, a parenthesis inside a value kept",
         "UJln:JP:Sakura:A(1):B:C:D:E",
         true,
         {},
         all},
        {"fields after the seventh are ignored", "UJln:JP:Sakura:A(1):B:C:D:E:F:G", true, {}, all},
        {"the tag alone", "UJln", true, {}, noData},
        {"nothing is validated", "UJln2:JP", true, {}, otherTag},
    });
}

TEST(UjChecks, RecognisesTheUjVersionId) {
    const Bytes id = {0x43, 0x7B, 0x00, 0x55, 0x4A, 0x30, 0x31};
    Bytes longer = id;
    longer.push_back(0x99);
    // The event's length is now six bytes, one short of the ID. The delta of 0x31 is below 0x80
    // and so is stored as that single byte, which puts the missing value right behind the event.
    const Bytes cut(id.begin(), id.end() - 1);
    struct Row {
        const char* name;
        Bytes song;
        bool ujCheck;
        Lines textLines;
    };
    const Row rows[] = {
        {"the ID", SmfBuilder().meta(0x7F, id).bytes(), true, {kVersionLine}},
        {"the ID with the check off, in range",
         SmfBuilder().meta(0x7F, id).bytes(),
         false,
         {kVersionLine}},
        {"further bytes are ignored",
         SmfBuilder().meta(0x7F, longer).bytes(),
         true,
         {kVersionLine}},
        {"another maker's data",
         SmfBuilder().meta(0x7F, {0x43, 0x7B, 0x00, 0x55, 0x4A, 0x30, 0x32}).bytes(),
         true,
         {}},
        // The next byte, the delta, is 0x31: the ID must not be completed from it.
        {"an ID cut short by its length",
         SmfBuilder().meta(0x7F, cut).delta(0x31).bytes(),
         true,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const test::CheckOutput out = check(row.song, row.ujCheck);
        EXPECT_EQ(out.findings, Lines{});
        EXPECT_EQ(out.textLines, row.textLines);
        // The events sit at tick 0, so a recognised ID records 0. Data that does not match must
        // leave the tick at kNoFirstTick as well as leave the listing empty.
        EXPECT_EQ(out.song->run->ctx.sequencerSpecificTick,
                  row.textLines.empty() ? core::kNoFirstTick : 0u);
    }
}

// Deltas add up, so the events fall at ticks 0, 10, 30 and 60. The second header replaces the
// recorded tick of the first, giving 10 and not 0, while both are listed.
TEST(UjChecks, RecordsTheTickOfTheLastUjEventBeforeTheFirstNote) {
    const std::string header = "UJhd:1999";
    const test::CheckOutput out = check(SmfBuilder()
                                            .text(0x01, header)
                                            .delta(10)
                                            .text(0x01, "UJhd:2000")
                                            .delta(20)
                                            .text(0x01, "UJln:EN")
                                            .delta(30)
                                            .meta(0x7F, {0x43, 0x7B, 0x00, 0x55, 0x4A, 0x30, 0x31})
                                            .bytes(),
                                        true);
    const core::CheckContext& ctx = out.song->run->ctx;
    EXPECT_EQ(ctx.ujHeaderTick, 10u);
    EXPECT_EQ(ctx.ujLyricTick, 30u);
    EXPECT_EQ(ctx.sequencerSpecificTick, 60u);
    // The second header is listed again, at its own position.
    ASSERT_EQ(out.textLines.size(), 12u + 12u + 8u + 1u);
    EXPECT_EQ(out.textLines[12], " 1:1:10    \tUJhd" + kHeaderCommand);
    EXPECT_EQ(out.textLines[13], field("Date", "2000"));
}

// The note is at tick 0 and the UJ events follow at tick 10. "Pop" is an invalid category, so a
// header wrongly examined here would produce a finding with the check on and a listing line either
// way.
TEST(UjChecks, LeavesUjEventsAfterTheFirstNoteAlone) {
    for (const bool ujCheck : {false, true}) {
        SCOPED_TRACE(ujCheck ? "check on" : "check off");
        // The control-change check keeps the walk going past the first note.
        const test::CheckOutput out =
            test::runChecks(SmfBuilder()
                                .timeSignature(4, 2, 24, 8)
                                .noteOn(0, 60)
                                .delta(10)
                                .text(0x01, "UJhd:1998:Japan:Pop")
                                .text(0x01, "UJln:JP")
                                .meta(0x7F, {0x43, 0x7B, 0x00, 0x55, 0x4A, 0x30, 0x31})
                                .bytes(),
                            {CheckBit::ControlChange}, [&](settings::RunSettings& s) {
                                // The bit is added to the mask so that ControlChange stays set in
                                // both passes.
                                if (ujCheck)
                                    s.checkMask |= settings::bitOf(CheckBit::UjMessage);
                            });
        // Another check is running and may report things of its own, so the findings are searched
        // for the UJ message and not required to be empty.
        for (const std::string& line : out.findings)
            EXPECT_EQ(line.find(kInvalid), std::string::npos) << line;
        for (const std::string& line : out.textLines)
            EXPECT_EQ(line.find("UJhd"), std::string::npos) << line;
        const core::CheckContext& ctx = out.song->run->ctx;
        EXPECT_EQ(ctx.ujHeaderTick, core::kNoFirstTick);
        EXPECT_EQ(ctx.ujLyricTick, core::kNoFirstTick);
        EXPECT_EQ(ctx.sequencerSpecificTick, core::kNoFirstTick);
    }
}

TEST(UjChecks, ReadsTheTextAfterALongLengthField) {
    // 130 and 20000 bytes take two and three length bytes.
    for (const std::size_t size : {std::size_t{130}, std::size_t{20000}}) {
        SCOPED_TRACE(size);
        // "UJln:" and ":JP" take eight characters, so the whole text comes to exactly `size`
        // bytes.
        const std::string language(size - 8, 'a');
        const test::CheckOutput out = check(textSong("UJln:" + language + ":JP"), true);
        ASSERT_EQ(out.textLines.size(), 8u);
        const std::string want = field("Language", language);
        // Two limits apply to the long text. The text buffer keeps 4095 characters, of which 4090
        // are language; the 11-character prefix would make that a line of 4101, so the line is cut
        // to 4095 as well. For 130 bytes substr returns the whole line.
        EXPECT_EQ(out.textLines[1], want.substr(0, core::EventText::kCapacity - 1));
        // In the 20000-byte text the colon before "JP" lies beyond the text buffer, so the second
        // field never begins.
        EXPECT_EQ(out.textLines[2], field("Song Name", size < 4096 ? "JP" : "* No Data *"));
    }
}

TEST(UjChecks, CutsATextToItsBufferLeavingRoomForTheNul) {
    // The programmer's "X" is the text's 4095th character, the last the
    // buffer holds, or its 4096th, which is cut.
    for (const std::size_t size : {checks::kUjTextCapacity - 1, checks::kUjTextCapacity}) {
        SCOPED_TRACE(size);
        // "UJln:JP:" is 8 characters and ":::::X" is 6, hence the 14. The five colons step over
        // Composer to Performer, so "X" is the Programmer and the text's last character.
        const std::string text = "UJln:JP:" + std::string(size - 14, 'c') + ":::::X";
        ASSERT_EQ(text.size(), size);
        const test::CheckOutput out = check(textSong(text), true);
        ASSERT_EQ(out.textLines.size(), 8u);
        EXPECT_EQ(out.textLines[7], field("Programmer", size < 4096 ? "X" : "* No Data *"));
    }
}

TEST(UjChecks, EndsATextAtItsFirstNul) {
    // The length is given because the constructor would otherwise stop at the NUL: 7 characters,
    // the NUL and 7 more make 15. "Sakura" is in the event but must not reach the listing.
    const test::CheckOutput out = check(textSong(std::string("UJln:JP\0:Sakura", 15)), true);
    ASSERT_EQ(out.textLines.size(), 8u);
    EXPECT_EQ(out.textLines[1], field("Language", "JP"));
    EXPECT_EQ(out.textLines[2], field("Song Name"));
}

// Control bytes are shown as visible escapes in the tag, in field values and in findings. CR, LF
// and tab get two-character forms; ESC and DEL are written as \x and two hex digits.
TEST(UjChecks, WritesControlBytesOfTheTextAsEscapes) {
    expectCases({
        {"a CR and a line break in the lyric header's fields",
         "UJln:JP\r:Sakura\r\n",
         true,
         {},
         {kLyricHead, field("Language", "JP\\r"), field("Song Name", "Sakura\\r\\n"),
          field("Composer"), field("Lyricist"), field("Arranger"), field("Performer"),
          field("Programmer")}},
        {"a control byte in the tag",
         "UJhd\x1B:1998",
         false,
         {},
         {std::string(kAt0) + "UJhd\\x1B" + kHeaderCommand, field("Date", "1998"), field("Country"),
          field("Category"), field("Beat"), field("Melody part"), field("Vocal Type"),
          field("Composer"), field("Lyricist"), field("Arranger"), field("Performer"),
          field("Programmer")}},
        // The check reads the bytes as they are: "J.Pop" with a DEL is no category.
        {"an invalid value with a tab and an ESC byte",
         "UJhd::Japan:J.\tPop\x1B\x7F",
         true,
         {invalid("Category", "J.\\tPop\\x1B\\x7F")},
         {kHeaderHead, field("Date"), field("Country", "Japan"), field("Beat"),
          field("Melody part"), field("Vocal Type"), field("Composer"), field("Lyricist"),
          field("Arranger"), field("Performer"), field("Programmer")}},
    });
}

TEST(UjChecks, ErrorReportKeepsAnEscapedValueInItsColumn) {
    // A tab of the song's own would have counted as a column and taken one
    // of the tabs that line the message up.
    struct ReportCase {
        const char* name;
        std::string text;
        std::string want;
    };
    const ReportCase cases[] = {
        {"a tab and an ESC byte", "UJhd::Japan:J.\tPop\x1B",
         std::string(kAt0) + "Category\tJ.\\tPop\\x1B\t\t\t\t\t" + std::string(kInvalid)},
        {"a CR", "UJhd:::::x\r",
         std::string(kAt0) + "Melody part\tx\\r\t\t\t\t\t" + std::string(kInvalid)},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        settings::RunSettings s = test::defaultSettings();
        s.runMode = settings::RunMode::Custom;
        s.checkMask = settings::bitOf(CheckBit::UjMessage);
        s.outputErrorFile = 1;
        s.errorControl = 0x80;
        const test::TempDir dir;
        // runSong is called directly because the subject is the error file on disk. The folder is
        // declared before the run, so it still exists when errorReport reads the file.
        const test::SongRun run = test::runSong(textSong(c.text), s, dir);
        const std::string report = run.errorReport().value_or("(no file)");
        // Whole lines: after the start or a CR LF, up to a CR LF.
        EXPECT_NE(("\r\n" + report).find("\r\n" + c.want + "\r\n"), std::string::npos) << report;
        // A bare CR from the song would make the two counts differ even if the wanted line were
        // found.
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'),
                  std::count(report.begin(), report.end(), '\r'));
    }
}

TEST(UjChecks, NeverSplitsAnEscapeAtTheEndOfTheLine) {
    // "\t\tLanguage\t" comes before the value; the line holds 4095 characters.
    const std::size_t room = core::EventText::kCapacity - 1 - field("Language", "").size();
    const std::string fill(room - 4, 'f');
    struct CutCase {
        const char* name;
        std::string value;
        std::string shown;
    };
    const CutCase cases[] = {
        {"the escape fills the line", fill + "\x1B", fill + "\\x1B"},
        {"one place short: left off with the rest", fill + "g\x1Bh", fill + "g"},
        {"a two-character escape in the last two places", fill + "gg\r", fill + "gg\\r"},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::CheckOutput out = check(textSong("UJln:" + c.value + ":Sakura"), true);
        ASSERT_EQ(out.textLines.size(), 8u);
        EXPECT_EQ(out.textLines[1], field("Language", c.shown));
        // The longest of these texts is 5 + 4083 + 7 = 4095 characters, which the text buffer
        // still holds. Only the Language line is cut, and the next field must arrive whole.
        EXPECT_EQ(out.textLines[2], field("Song Name", "Sakura"));
    }
}

}  // namespace
}  // namespace vormel

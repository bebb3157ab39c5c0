/*
 * Builds small MIDI songs in memory, runs the checker over them and compares the listed lines, the
 * findings and the state left in the run context for System Exclusive messages. A song comes from
 * a builder as raw bytes, goes through the check helper with a chosen set of check bits and an
 * optional change of the settings, and comes back as text lines and findings plus the run itself.
 * Expected lines are put together from position, block name and hex bytes, so spacing and tabs
 * count as much as wording. Whether a message stands before or after the first note changes its
 * treatment, so most songs here place a note first. One test calls the data size rule directly,
 * and another group reads the written error report file back.
 */
#include "checks/sysex_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/check_helpers.h"

namespace vormel {
namespace {

using checks::ParameterAddress;
using settings::CheckBit;
using test::Bytes;
using test::finding;
using test::hex;
using test::Lines;
using test::SmfBuilder;

using Bits = std::vector<CheckBit>;
using Tune = std::function<void(settings::RunSettings&)>;

using test::kTimeSignatureLine;
// Channel index 0 of the builder is listed as 1Ch, and the 100 is the velocity the builder gives
// when none is passed. The position is padded to 11 characters before its tab, so the run of
// spaces must stay as it is.
const std::string kNoteOnLine = " 1:1:0     \tOn\t1Ch\t60\t100";
// The same note one tick later, for songs that put a message at tick 0 and the note after
// delta(1).
const std::string kLaterNoteOnLine = " 1:1:1     \tOn\t1Ch\t60\t100";
const std::string kAt = " 1:1:0     \t";

// These messages are compared as parts of whole lines, so the differing number of spaces after the
// tag belongs to the expected text.
constexpr std::string_view kUndefined = "<ERROR>      undefined parameters";
constexpr std::string_view kBadEffectType = "<WARNING>  Effect Type LSB Data is not exist";
constexpr std::string_view kPartTooHigh = "<ERROR>      do not use Part #17 or higher";
constexpr std::string_view kUseControl = "<WARNING>  replaceable SysEx for ControlChange";
constexpr std::string_view kBadDrumSetup = "<ERROR>      invalid Drum Setup(3/4)";
constexpr std::string_view kOptionAddress = "<ERROR>      Option address is prohibited";
constexpr std::string_view kDeviceNumber = "<ERROR>      Device number must be 0.";
constexpr std::string_view kNoGmOn = "<WARNING>  No GM System On found in the initiation block";
constexpr std::string_view kFormatError = "<ERROR>      Format Error";
constexpr std::string_view kFadeIn = "<ERROR>      Fade In by RQ Parameter Change";
constexpr std::string_view kFadeOut = "<ERROR>      Fade Out by RQ Parameter Change";
constexpr std::string_view kUseUniversal =
    "<WARNING>  Replaceable RQ Master Vol. for Uni. SysEx. Master Volume";
constexpr std::string_view kUseProgram = "<WARNING>  replaceable SysEx for ProgramChange";
constexpr std::string_view kDataSize = "<ERROR>      Parameter change data size is wrong.";

// Four quarters of 480 ticks make a measure of 1920 ticks; the 2 in the time signature is the
// power of two of the denominator. Positions in the expected lines rest on this: delta(1920) from
// the start lands on 2:1:0.
SmfBuilder song() {
    SmfBuilder b;
    b.division(480).timeSignature(4, 2, 24, 8);
    return b;
}

// A song whose note stands before the SysEx, so the message is checked as
// one after the first note.
Bytes afterNote(const Bytes& body) {
    // No delta stands between the note and the message, so both fall on tick 0 and share the
    // position of kAt. The note is written first, which is what makes the message a late one.
    return song().noteOn(0, 60).sysex(body).bytes();
}

// Runs with only the given checks; the time signature's line, which every
// song has, is taken off the MIDI text lines.
test::CheckOutput check(const Bytes& bytes, const Bits& bits, const Tune& tune = {}) {
    // An empty tune leaves the settings as the helper prepares them for the given bits; an empty
    // bit list turns on no check, which the tests use to see what is recorded regardless.
    test::CheckOutput out = test::runWithBits(bytes, bits, tune);
    test::dropTimeSignatureLine(out);
    return out;
}

// Makes further addresses known, such as 03 00 30, 08 00 70 and the blocks 09 and 0A. Without it a
// late message to one of these is reported as undefined, with it the finding names the block.
const Tune kExtension = [](settings::RunSettings& s) { s.extParameter = 1; };
// Information gathering is in force with the information file.
const Tune kInfoFile = [](settings::RunSettings& s) { s.outputInfoFile = 1; };

// The MIDI text line of a parameter change at 1:1:0.
std::string parameterLine(std::string_view block, std::string_view addressAndData) {
    // The caller supplies the tab between address and data and the space after the last byte, as
    // in "08 00 03 \t05 ". An effect type known by name replaces that whole part.
    return kAt + std::string(block) + '\t' + std::string(addressAndData);
}

// One song with its complete expected output. Both lists are compared in order and in full, so an
// extra line fails a case just as a lacking one does, and an empty list claims that nothing is
// reported.
struct Case {
    const char* name;
    Bytes song;
    Lines textLines;
    Lines findings;
    Tune tune = {};
};

void expectCases(const std::vector<Case>& cases, const Bits& bits) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::CheckOutput out = check(c.song, bits, c.tune);
        // EXPECT rather than ASSERT lets the findings be compared, and the remaining cases run,
        // after a mismatch here.
        EXPECT_EQ(out.textLines, c.textLines);
        EXPECT_EQ(out.findings, c.findings);
    }
}

TEST(SysExChecks, RecognisesSystemOnMessagesOnlyByTheirExactBytes) {
    const std::string gmOn = kAt + "GM ON";
    // The bodies given to the builder leave out F0, and the listing puts it back. The length that
    // a MIDI file stores after F0 is not part of the listed bytes.
    const std::string sysexGmDevice10 = kAt + "SysEx\tF0 7E 10 09 01 F7 ";
    const std::string rqDevice1 = kAt + "SysEx\tF0 43 11 4C 00 00 7E 00 F7 ";
    expectCases(
        {
            {"GM System On before the first note", song().gmSystemOn().bytes(), {gmOn}, {}},
            {"RQ System On before the first note",
             song().rqSystemOn().bytes(),
             {kAt + "RQ ON"},
             {}},
            {"GM System On to device 0x10 is a universal SysEx",
             song().sysex(hex("7E 10 09 01 F7")).bytes(),
             {sysexGmDevice10},
             {}},
            {"RQ System On to device 1 has the wrong device number",
             song().sysex(hex("43 11 4C 00 00 7E 00 F7")).bytes(),
             {},
             {finding(rqDevice1, kDeviceNumber)}},
            {"RQ System On after the first note is the parameter at 00 00 7E",
             afterNote(hex("43 10 4C 00 00 7E 00 F7")),
             {kNoteOnLine, parameterLine("SYSTEM", "00 00 7E \t00 ")},
             {}},
        },
        {CheckBit::ParameterChange});

    // No check bit is set, so this shows that the System On state is kept independently of the
    // checks.
    const test::CheckOutput gm = check(song().delta(5).gmSystemOn().bytes(), {});
    // Bit 0 of the masked value marks GM System On and bit 1 RQ System On. The mask keeps other
    // bits of metaSeen out of the comparison.
    EXPECT_EQ(gm.song->run->ctx.metaSeen & 3, 1);
    EXPECT_EQ(gm.song->run->ctx.gmOnTick, 5u);
    const test::CheckOutput gm10 = check(song().sysex(hex("7E 10 09 01 F7")).bytes(), {});
    EXPECT_EQ(gm10.song->run->ctx.metaSeen & 3, 0);
    // The message to device 10h is no System On, so the tick keeps its marker for "none"; 0 could
    // not serve as that marker because it is a valid tick.
    EXPECT_EQ(gm10.song->run->ctx.gmOnTick, core::kNoFirstTick);
    const test::CheckOutput rqLate = check(afterNote(hex("43 10 4C 00 00 7E 00 F7")), {});
    // After the first note the same bytes count as an ordinary parameter, so neither System On bit
    // is set.
    EXPECT_EQ(rqLate.song->run->ctx.metaSeen & 3, 0);
}

TEST(SysExChecks, RqSystemOnWithoutGmSystemOnIsAnErrorOfTheInitializationBlock) {
    // The song holds RQ System On alone, at tick 0, and the finding is worded for the GM System On
    // that it lacks.
    const test::CheckOutput out = check(song().rqSystemOn().bytes(), {CheckBit::RqInitialization});
    const std::string want = finding(kAt + "GM ON", kNoGmOn);
    // Searches the list instead of comparing it whole, so other findings of this check on such a
    // bare song do not matter here.
    EXPECT_NE(std::find(out.findings.begin(), out.findings.end(), want), out.findings.end());
    EXPECT_EQ(out.song->run->ctx.metaSeen & 3, 2);
}

// In a body such as 43 10 4C 08 10 03 05 F7 the three bytes after 4C are the address, high to low,
// and the rest up to F7 is data. For block 08 the middle byte is the part counted from 0, so 10h
// is part 17 and is refused. The data can decide as well: part mode 08 09 07 accepts 03, drum
// setup 2, but rejects 04, drum setup 3.
TEST(SysExChecks, TheAddressMapNamesEachBlockAndJudgesItsAddress) {
    // The outcome takes one of three shapes. An accepted parameter is listed under its block name,
    // and so is one with a wrong size or a replaceable one, which also gets a finding. An option
    // address, a part too high or a bad drum setup gives a finding with the block name but no text
    // line. An unknown address gives a finding that shows the plain SysEx bytes, again without a
    // text line.
    expectCases(
        {
            {"master tune",
             afterNote(hex("43 10 4C 00 00 00 00 00 00 00 F7")),
             {kNoteOnLine, parameterLine("SYSTEM", "00 00 00 \t00 00 00 00 ")},
             {}},
            {"master tune with three data bytes",
             afterNote(hex("43 10 4C 00 00 00 00 00 00 F7")),
             {kNoteOnLine, parameterLine("SYSTEM", "00 00 00 \t00 00 00 ")},
             {finding(parameterLine("SYSTEM", "00 00 00 \t00 00 00 "), kDataSize)}},
            {"a system address that does not exist",
             afterNote(hex("43 10 4C 00 00 01 00 F7")),
             {kNoteOnLine},
             {finding(kAt + "SysEx\tF0 43 10 4C 00 00 01 00 F7 ", kUndefined)}},
            {"a system address with AM not 0",
             afterNote(hex("43 10 4C 00 01 00 00 F7")),
             {kNoteOnLine},
             {finding(kAt + "SysEx\tF0 43 10 4C 00 01 00 00 F7 ", kUndefined)}},
            {"system info",
             afterNote(hex("43 10 4C 01 00 0E 05 F7")),
             {kNoteOnLine, parameterLine("System Info", "01 00 0E \t05 ")},
             {}},
            {"multi EQ",
             afterNote(hex("43 10 4C 02 40 14 05 F7")),
             {kNoteOnLine, parameterLine("MULTI EQ", "02 40 14 \t05 ")},
             {}},
            {"reverb time",
             afterNote(hex("43 10 4C 02 01 02 05 F7")),
             {kNoteOnLine, parameterLine("EFFECT 1\tReverb", "02 01 02 \t05 ")},
             {}},
            {"variation parameter 1 takes two bytes",
             afterNote(hex("43 10 4C 02 01 42 00 05 F7")),
             {kNoteOnLine, parameterLine("EFFECT 1\tVariation", "02 01 42 \t00 05 ")},
             {}},
            {"an option address of effect 1",
             afterNote(hex("43 10 4C 02 01 30 05 F7")),
             {kNoteOnLine},
             {finding(parameterLine("EFFECT 1\tChorus", "02 01 30 \t05 "), kOptionAddress)}},
            {"effect 2",
             afterNote(hex("43 10 4C 03 00 02 05 F7")),
             {kNoteOnLine},
             {finding(parameterLine("EFFECT 2", "03 00 02 \t05 "), kOptionAddress)}},
            {"effect 2 at 30 without the extension",
             afterNote(hex("43 10 4C 03 00 30 00 05 F7")),
             {kNoteOnLine},
             {finding(kAt + "SysEx\tF0 43 10 4C 03 00 30 00 05 F7 ", kUndefined)}},
            {"effect 2 at 30 with the extension",
             afterNote(hex("43 10 4C 03 00 30 00 05 F7")),
             {kNoteOnLine},
             {finding(parameterLine("EFFECT 2", "03 00 30 \t00 05 "), kOptionAddress)},
             kExtension},
            {"part 17",
             afterNote(hex("43 10 4C 08 10 03 05 F7")),
             {kNoteOnLine},
             {finding(parameterLine("MULTI PART", "08 10 03 \t05 "), kPartTooHigh)}},
            {"a program number",
             afterNote(hex("43 10 4C 08 00 03 05 F7")),
             {kNoteOnLine, parameterLine("MULTI PART", "08 00 03 \t05 ")},
             {finding(parameterLine("MULTI PART", "08 00 03 \t05 "), kUseProgram)}},
            {"part mode drum setup 3",
             afterNote(hex("43 10 4C 08 09 07 04 F7")),
             {kNoteOnLine},
             {finding(parameterLine("MULTI PART", "08 09 07 \t04 "), kBadDrumSetup)}},
            {"part mode drum setup 2",
             afterNote(hex("43 10 4C 08 09 07 03 F7")),
             {kNoteOnLine, parameterLine("MULTI PART", "08 09 07 \t03 ")},
             {}},
            {"pan random",
             afterNote(hex("43 10 4C 08 00 0E 00 F7")),
             {kNoteOnLine, parameterLine("MULTI PART", "08 00 0E \t00 ")},
             {}},
            {"pan centre",
             afterNote(hex("43 10 4C 08 00 0E 40 F7")),
             {kNoteOnLine, parameterLine("MULTI PART", "08 00 0E \t40 ")},
             {finding(parameterLine("MULTI PART", "08 00 0E \t40 "), kUseControl)}},
            {"a multi-part address that does not exist",
             afterNote(hex("43 10 4C 08 00 29 00 F7")),
             {kNoteOnLine},
             {finding(kAt + "SysEx\tF0 43 10 4C 08 00 29 00 F7 ", kUndefined)}},
            {"multi part 70 without the extension",
             afterNote(hex("43 10 4C 08 00 70 00 F7")),
             {kNoteOnLine},
             {finding(kAt + "SysEx\tF0 43 10 4C 08 00 70 00 F7 ", kUndefined)}},
            {"multi part 70 with the extension",
             afterNote(hex("43 10 4C 08 00 70 00 F7")),
             {kNoteOnLine},
             {finding(parameterLine("MULTI PART", "08 00 70 \t00 "), kOptionAddress)},
             kExtension},
            {"AH 09 without the extension",
             afterNote(hex("43 10 4C 09 10 00 00 F7")),
             {kNoteOnLine},
             {finding(kAt + "SysEx\tF0 43 10 4C 09 10 00 00 F7 ", kUndefined)}},
            {"AH 09 with the extension, part 17",
             afterNote(hex("43 10 4C 09 10 00 00 F7")),
             {kNoteOnLine},
             {finding(parameterLine("MULTI PART", "09 10 00 \t00 "), kPartTooHigh)},
             kExtension},
            {"AH 0A with the extension",
             afterNote(hex("43 10 4C 0A 00 21 00 F7")),
             {kNoteOnLine},
             {finding(parameterLine("MULTI PART", "0A 00 21 \t00 "), kOptionAddress)},
             kExtension},
            {"display letters",
             afterNote(hex("43 10 4C 07 7F 2F 41 F7")),
             {kNoteOnLine, parameterLine("DISP DATA", "07 7F 2F \t41 ")},
             {finding(parameterLine("DISP DATA", "07 7F 2F \t41 "), kDataSize)}},
            {"A/D part 2 volume",
             afterNote(hex("43 10 4C 10 01 0B 64 F7")),
             {kNoteOnLine, parameterLine("A/D PART", "10 01 0B \t64 ")},
             {}},
            {"A/D part 3",
             afterNote(hex("43 10 4C 10 02 0B 64 F7")),
             {kNoteOnLine},
             {finding(kAt + "SysEx\tF0 43 10 4C 10 02 0B 64 F7 ", kUndefined)}},
            {"drum setup level",
             afterNote(hex("43 10 4C 30 24 02 64 F7")),
             {kNoteOnLine, parameterLine("DRUM SETUP", "30 24 02 \t64 ")},
             {finding(parameterLine("DRUM SETUP", "30 24 02 \t64 "), kUseControl)}},
            {"drum setup of a note out of range",
             afterNote(hex("43 10 4C 31 0C 03 64 F7")),
             {kNoteOnLine},
             {finding(kAt + "SysEx\tF0 43 10 4C 31 0C 03 64 F7 ", kUndefined)}},
            {"drum setup 3",
             afterNote(hex("43 10 4C 32 24 03 64 F7")),
             {kNoteOnLine},
             {finding(parameterLine("DRUM SETUP", "32 24 03 \t64 "), kBadDrumSetup)}},
            {"drum setup 3 fine tuning",
             afterNote(hex("43 10 4C 32 24 0E 64 F7")),
             {kNoteOnLine, parameterLine("DRUM SETUP", "32 24 0E \t64 ")},
             {}},
            {"an undefined block",
             afterNote(hex("43 10 4C 04 00 00 00 F7")),
             {kNoteOnLine},
             {finding(kAt + "SysEx\tF0 43 10 4C 04 00 00 00 F7 ", kUndefined)}},
        },
        {CheckBit::ParameterChange});
}

// Before the first note an unknown message yields neither a line nor a finding, while the same
// bytes after it are reported. Two late messages still pass without a finding: model 27h leaves no
// line at all, and a universal message is listed as plain SysEx. A wrong device number is not
// covered by the early silence, as the RQ System On case for device 1 shows.
TEST(SysExChecks, OtherMessagesAreAcceptedSilentlyOnlyBeforeTheFirstNote) {
    const std::string other = "SysEx\tF0 41 10 42 12 40 00 7F 00 41 F7 ";
    const std::string model27 = "SysEx\tF0 43 10 27 30 00 00 F7 ";
    // The early cases put the note at tick 1, after the message at tick 0, which is why they
    // expect the later note line.
    expectCases(
        {
            {"another maker before the first note",
             song().sysex(hex("41 10 42 12 40 00 7F 00 41 F7")).delta(1).noteOn(0, 60).bytes(),
             {kLaterNoteOnLine},
             {}},
            {"an undefined address before the first note",
             song().sysex(hex("43 10 4C 04 00 00 00 F7")).delta(1).noteOn(0, 60).bytes(),
             {kLaterNoteOnLine},
             {}},
            {"another maker after the first note",
             afterNote(hex("41 10 42 12 40 00 7F 00 41 F7")),
             {kNoteOnLine},
             {finding(kAt + other, kUndefined)}},
            {"a parameter change to device 2 after the first note",
             afterNote(hex("43 12 4C 00 00 04 64 F7")),
             {kNoteOnLine},
             {finding(kAt + "SysEx\tF0 43 12 4C 00 00 04 64 F7 ", kDeviceNumber)}},
            {"model 0x27 after the first note",
             afterNote(hex("43 10 27 30 00 00 F7")),
             {kNoteOnLine},
             {}},
            {"a universal message after the first note",
             afterNote(hex("7E 7F 09 01 F7")),
             {kNoteOnLine, kAt + "SysEx\tF0 7E 7F 09 01 F7 "},
             {}},
        },
        {CheckBit::ParameterChange});
}

TEST(SysExChecks, WithoutTheParameterChangeCheckNoParameterChangeIsListed) {
    // Information gathering alone keeps the state but reports nothing.
    const test::CheckOutput out =
        check(afterNote(hex("43 10 4C 10 00 03 05 F7")), {CheckBit::InfoGathering}, kInfoFile);
    EXPECT_EQ(out.textLines, Lines{kNoteOnLine});
    EXPECT_EQ(out.findings, Lines{});
    // The A/D parts are stored behind the other parts at index 18 plus the middle address byte: 10
    // 00 03 sets the program of index 18, and 10 01 would go to 19.
    EXPECT_EQ(out.song->run->ctx.programNumber[18], 5);
    // Neither check: the plain SysEx line.
    const test::CheckOutput plain = check(afterNote(hex("43 10 4C 10 00 03 05 F7")), {});
    EXPECT_EQ(plain.textLines, (Lines{kNoteOnLine, kAt + "SysEx\tF0 43 10 4C 10 00 03 05 F7 "}));
    // With neither check on, the address is not interpreted, so the program keeps its 0 although
    // the message carries 05.
    EXPECT_EQ(plain.song->run->ctx.programNumber[18], 0);
}

TEST(SysExChecks, EffectTypesAreShownByNameAndKeptInTheEffectHistory) {
    const test::CheckOutput chorus =
        check(afterNote(hex("43 10 4C 02 01 20 41 00 F7")), {CheckBit::ParameterChange});
    // Type 41 00 suits the chorus block, so the line shows its name in place of address and data.
    EXPECT_EQ(chorus.textLines, (Lines{kNoteOnLine, parameterLine("EFFECT 1\tChorus", "CHORUS1")}));
    EXPECT_EQ(chorus.findings, Lines{});

    // CHORUS1 is no reverb type: the warning, and the history shows it all the same.
    const Bytes reverbSong =
        song().noteOn(0, 60).delta(1920).sysex(hex("43 10 4C 02 01 00 41 00 F7")).bytes();
    const test::CheckOutput reverb = check(reverbSong, {CheckBit::ParameterChange});
    // A type that does not fit the block falls back to address and hex data. The delta of 1920
    // ticks is one full measure, hence 2:1:0.
    const std::string text = " 2:1:0     \tEFFECT 1\tReverb\t02 01 00 \t41 00 ";
    EXPECT_EQ(reverb.findings, Lines{finding(text, kBadEffectType)});
    const core::CheckContext& ctx = reverb.song->run->ctx;
    // 41h is 65: the type is stored even though it was just reported as unsuitable.
    EXPECT_EQ(ctx.reverbType.msb, 65);
    // ASSERT stops the test if the entry was not recorded, since the lines below read it.
    ASSERT_EQ(ctx.effectHistoryCount, 1);
    EXPECT_STREQ(ctx.effectHistory[0].position.data(), " 2:1:0     \t");
    EXPECT_STREQ(ctx.effectHistory[0].names[0].data(), "CHORUS1");
    // An entry is a snapshot of reverb, chorus and variation in that order, not just of the
    // changed effect. The song sets no chorus or variation, so these two names come from the state
    // the run starts with.
    EXPECT_STREQ(ctx.effectHistory[0].names[1].data(), "CHORUS1");
    EXPECT_STREQ(ctx.effectHistory[0].names[2].data(), "DELAY L,C,R");

    // A type no row names shows as "----".
    const test::CheckOutput unknown =
        check(afterNote(hex("43 10 4C 02 01 40 7F 02 F7")), {}, kInfoFile);
    // Address 02 01 40 is the variation type, so its name is the third of the entry. The run has
    // no check bit but does gather information, and that is enough to fill the history.
    EXPECT_STREQ(unknown.song->run->ctx.effectHistory[0].names[2].data(), "----");

    // Twenty-one type changes: the twenty-first is tested but not recorded.
    SmfBuilder many = song();
    many.noteOn(0, 60);
    // The first twenty messages select 01 00, shown as HALL1, and the last one 03 00, so the
    // stored type and the last history entry can be told apart.
    for (int i = 0; i < 21; ++i)
        many.sysex(hex(i == 20 ? "43 10 4C 02 01 00 03 00 F7" : "43 10 4C 02 01 00 01 00 F7"));
    const test::CheckOutput full = check(many.bytes(), {CheckBit::ParameterChange});
    // The history stops at 20 entries while the current type goes on changing. Entry 19 therefore
    // still holds HALL1 although the reverb type has become 3; code that reads the history must
    // not take its end for the present state.
    EXPECT_EQ(full.song->run->ctx.effectHistoryCount, 20);
    EXPECT_EQ(full.song->run->ctx.reverbType.msb, 3);
    EXPECT_STREQ(full.song->run->ctx.effectHistory[19].names[0].data(), "HALL1");
}

TEST(SysExChecks, TheAdPartsKeepTheirVoiceSettings) {
    // Each setting gets a different value, so a value stored in the wrong field or under the wrong
    // part shows up. The messages go to middle byte 00, then 01, then the nonexistent 02.
    const Bytes bytes = song()
                            .noteOn(0, 60)
                            .sysex(hex("43 10 4C 10 00 01 07 F7"))
                            .sysex(hex("43 10 4C 10 00 02 08 F7"))
                            .sysex(hex("43 10 4C 10 00 03 09 F7"))
                            .sysex(hex("43 10 4C 10 01 0B 64 F7"))
                            .sysex(hex("43 10 4C 10 01 0E 20 F7"))
                            .sysex(hex("43 10 4C 10 01 12 11 F7"))
                            .sysex(hex("43 10 4C 10 01 13 12 F7"))
                            .sysex(hex("43 10 4C 10 01 14 13 F7"))
                            .sysex(hex("43 10 4C 10 02 0B 55 F7"))
                            .bytes();
    const test::CheckOutput out = check(bytes, {CheckBit::ParameterChange});
    const core::CheckContext& ctx = out.song->run->ctx;
    EXPECT_EQ(ctx.bankMsb[18], 7);
    EXPECT_EQ(ctx.bankLsb[18], 8);
    EXPECT_EQ(ctx.programNumber[18], 9);
    // 64h is 100. The later 55h sent to 10 02 0B must not replace it.
    EXPECT_EQ(ctx.volume[19], 100);
    EXPECT_EQ(ctx.pan[19], 0x20);
    EXPECT_EQ(ctx.chorusSend[19], 0x11);
    EXPECT_EQ(ctx.reverbSend[19], 0x12);
    EXPECT_EQ(ctx.variationSend[19], 0x13);
    EXPECT_NE(ctx.volume[18], 0x55);  // the A/D part 3 of the last message does not exist
}

TEST(SysExChecks, DataSizesFollowTheAddress) {
    // count is the number of data bytes after the address, without F7, and wrong is the expected
    // result, true when the size does not suit the address.
    struct SizeCase {
        ParameterAddress address;
        std::uint32_t count;
        bool ext;
        bool wrong;
    };
    // Rows differ by one thing where possible: 00 00 00 accepts 4 bytes and rejects 3, and 02 01
    // 54 accepts 2 where 02 01 56 does not. At 03 00 30 one byte passes without the extension and
    // fails with it. Starts of blocks accept long runs, such as 14 bytes at 01 00 00. The rows
    // with 80h and F7h use bytes beyond the 7-bit data range; they must still get an answer, which
    // is "not wrong".
    const SizeCase cases[] = {
        {{0x00, 0x00, 0x00}, 4, false, false},  {{0x00, 0x00, 0x00}, 3, false, true},
        {{0x00, 0x00, 0x04}, 1, false, false},  {{0x01, 0x00, 0x00}, 14, false, false},
        {{0x01, 0x00, 0x0E}, 2, false, true},   {{0x02, 0x01, 0x00}, 2, false, false},
        {{0x02, 0x01, 0x54}, 2, false, false},  {{0x02, 0x01, 0x56}, 2, false, true},
        {{0x02, 0x01, 0x43}, 1, false, false},  {{0x02, 0x40, 0x00}, 2, false, true},
        {{0x02, 0x05, 0x00}, 9, false, false},  {{0x03, 0x00, 0x00}, 2, false, false},
        {{0x03, 0x00, 0x01}, 9, false, false},  {{0x03, 0x00, 0x25}, 2, false, true},
        {{0x03, 0x00, 0x30}, 1, false, false},  {{0x03, 0x00, 0x30}, 1, true, true},
        {{0x04, 0x00, 0x00}, 2, false, true},   {{0x06, 0x00, 0x00}, 32, false, false},
        {{0x07, 0x00, 0x00}, 48, false, false}, {{0x08, 0x00, 0x09}, 2, false, false},
        {{0x08, 0x00, 0x6E}, 2, false, true},   {{0x08, 0x00, 0x6F}, 2, false, false},
        {{0x08, 0x00, 0x70}, 2, false, false},  {{0x08, 0x00, 0x70}, 2, true, true},
        {{0x08, 0x00, 0x80}, 2, false, false},  {{0x30, 0x24, 0x00}, 2, false, true},
        {{0xF7, 0x00, 0x00}, 1, false, false},
    };
    for (const SizeCase& c : cases) {
        // The casts make the address bytes print as numbers instead of characters. Hex output
        // stays in force until std::dec, so the count needs that switch to read as decimal.
        SCOPED_TRACE(testing::Message()
                     << std::hex << int(c.address.high) << ' ' << int(c.address.mid) << ' '
                     << int(c.address.low) << " count " << std::dec << c.count << " ext " << c.ext);
        EXPECT_EQ(checks::checkDataSize(c.address, c.count, c.ext), c.wrong);
    }
}

TEST(SysExChecks, AWrongDataSizeFollowsTheFindingOfTheAddress) {
    // The middle byte 10h means part 17, and the program number takes one byte while two are sent,
    // so one message breaks two rules.
    const std::string text = parameterLine("MULTI PART", "08 10 03 \t05 05 ");
    const test::CheckOutput out =
        check(afterNote(hex("43 10 4C 08 10 03 05 05 F7")), {CheckBit::ParameterChange});
    // The address is judged before the size, and the first finding does not stop the second.
    EXPECT_EQ(out.findings, (Lines{finding(text, kPartTooHigh), finding(text, kDataSize)}));
    EXPECT_EQ(out.textLines, (Lines{kNoteOnLine, text}));  // listed once, by the size finding
    // Findings are counted, not messages: one message adds 2.
    EXPECT_EQ(out.song->run->report.errorsFound, 2);
}

// The two-byte length field: the body is read after both length bytes, and
// the line shows this message's bytes.
TEST(SysExChecks, ATwoByteLengthIsReadFromTheByteAfterIt) {
    // In a variable-length number 80h says that another byte follows and adds 0, so 80 08 means 0
    // * 128 + 8 = 8, the size of the body with its F7. Taking 08 for the first body byte would
    // shift the whole address.
    const Bytes bytes =
        song().noteOn(0, 60).sysexRaw(0xF0, hex("80 08"), hex("43 10 4C 01 00 0E 05 F7")).bytes();
    const test::CheckOutput out = check(bytes, {CheckBit::ParameterChange});
    EXPECT_EQ(out.textLines, (Lines{kNoteOnLine, parameterLine("System Info", "01 00 0E \t05 ")}));
    EXPECT_EQ(out.findings, Lines{});
}

// The error report file of a run; its lines without CR LF.
Lines errorReportLines(const Bytes& bytes) {
    // Declared before the run, so it is destroyed after it and outlives the reading of the report
    // below.
    const test::TempDir dir;
    settings::RunSettings s = test::defaultSettings();
    s.runMode = settings::RunMode::Custom;
    // The parameter change check produces the findings; the control change check is on as well
    // because the cases set those findings against the song's control changes.
    s.checkMask =
        settings::bitOf(CheckBit::ParameterChange) | settings::bitOf(CheckBit::ControlChange);
    s.outputErrorFile = 1;
    s.errorControl = 0x80;
    const test::SongRun run = test::runSong(bytes, s, dir);
    // A report that does not exist becomes an empty list of lines, which the caller has to tell
    // from a report whose findings were withdrawn.
    const std::string text = run.errorReport().value_or("");
    Lines lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        // For a last line without CR LF, end is npos and the length is huge, but substr cuts it at
        // the end of the text: "a\r\nb" gives "a" and "b". A text that ends in CR LF adds no empty
        // line, since start then equals its size.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return lines;
}

// The part has to lie within a single line. Searching for a part lets callers leave out the
// position and the message text.
bool holdsLineWith(const Lines& lines, std::string_view part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST(SysExChecks, AnAssignmentToAControllerTheSongNeverUsesIsWithdrawnFromTheErrorReport) {
    // kept59 and kept60 tell whether the finding of that address is still in the report once the
    // song has ended.
    struct PendingCase {
        const char* name;
        Bytes song;
        bool kept59, kept60;
    };
    // The block and address are enough to recognise the finding. Data 10h assigns controller 16
    // for part 1, and 11h controller 17 for part 2.
    const std::string_view assign59 = "MULTI PART\t08 00 59 \t10 ";
    const std::string_view assign60 = "MULTI PART\t08 01 60 \t11 ";
    // A finding is kept when the song later uses that controller on that part's channel. In the
    // last case controller 16 comes on channel 2: the first assignment wants it on channel 1, and
    // the second wants controller 17 on channel 2, so neither is kept.
    const PendingCase cases[] = {
        {"no control change follows",
         song()
             .noteOn(0, 60)
             .sysex(hex("43 10 4C 08 00 59 10 F7"))
             .sysex(hex("43 10 4C 08 01 60 11 F7"))
             .bytes(),
         false, false},
        {"controller 16 on channel 1 and 17 on channel 2 follow",
         song()
             .noteOn(0, 60)
             .sysex(hex("43 10 4C 08 00 59 10 F7"))
             .sysex(hex("43 10 4C 08 01 60 11 F7"))
             .delta(10)
             .control(0, 16, 1)
             .control(1, 17, 1)
             .bytes(),
         true, true},
        {"the controller follows on another channel",
         song()
             .noteOn(0, 60)
             .sysex(hex("43 10 4C 08 00 59 10 F7"))
             .sysex(hex("43 10 4C 08 01 60 11 F7"))
             .delta(10)
             .control(1, 16, 1)
             .bytes(),
         false, false},
    };
    for (const PendingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Lines lines = errorReportLines(c.song);
        // An empty report would satisfy a false here, so the size assertion below is needed to
        // prove that the report was written.
        EXPECT_EQ(holdsLineWith(lines, assign59), c.kept59);
        EXPECT_EQ(holdsLineWith(lines, assign60), c.kept60);
        // The other findings and the file's head stay.
        ASSERT_GE(lines.size(), 2u);
        // rfind with position 0 can match only at the start, so a result of 0 means that the line
        // begins with this text.
        EXPECT_EQ(lines[0].rfind("TIME\tCOMMAND", 0), 0u);
        EXPECT_EQ(lines[1].rfind("[Info.] SMF Format", 0), 0u);
    }
    // Other option addresses are not withdrawn.
    EXPECT_TRUE(
        holdsLineWith(errorReportLines(afterNote(hex("43 10 4C 08 00 58 10 F7"))), "08 00 58"));
}

TEST(SysExChecks, AnAssignmentRecordsTheLineOfItsFinding) {
    // The message at 22 goes first so that the assignment's finding does not directly follow the
    // head; a constant line number would then be noticed.
    const test::CheckOutput out =
        check(song()
                  .noteOn(0, 60)
                  .sysex(hex("43 10 4C 08 00 22 00 F7"))
                  .sysex(hex("43 10 4C 08 02 59 7F F7"))
                  .bytes(),
              {CheckBit::ParameterChange}, [](settings::RunSettings& s) { s.outputErrorFile = 1; });
    // Refers into the run owned by out, which therefore has to live as long as r is used.
    const core::Results& r = out.song->run->results;
    // Lines 0 and 1 are the head; the finding at 22 is line 2.
    EXPECT_EQ(r.prohibitedAssign[2][0x7F], 1);
    EXPECT_EQ(r.pendingErrorLine[2][0x7F], 3);
    // Without the error report file there is no line to withdraw.
    const test::CheckOutput noFile =
        check(afterNote(hex("43 10 4C 08 02 59 7F F7")), {CheckBit::ParameterChange});
    EXPECT_EQ(noFile.song->run->results.pendingErrorLine[2][0x7F], 0);
}

// The text of a master-volume parameter change at the given position.
std::string masterVolumeText(const std::string& at, int volume) {
    // Room for two hex digits, the space and the closing zero, which suffices for volumes up to
    // 7Fh.
    char hexVolume[4];
    std::snprintf(hexVolume, sizeof hexVolume, "%02X ", volume);
    return at + "SysEx\tF0 43 10 4C 00 00 04 " + hexVolume + "F7 ";
}

std::string tickAt(int tick) {
    // Holds for ticks 0 to 479, which lie in the first beat; later ticks would need another beat
    // number.
    std::string text = " 1:1:" + std::to_string(tick);
    // Pads to the 11 characters of the position column: tick 0 gives six characters and five
    // spaces, the same as kAt.
    text.resize(11, ' ');
    return text + '\t';
}

// The volume at index i lands on tick i + 1, and the note at tick 0 makes these messages late
// ones. The expected texts rely on this spacing.
Bytes masterVolumes(const std::vector<int>& volumes) {
    SmfBuilder b = song();
    b.noteOn(0, 60);
    for (std::size_t i = 0; i < volumes.size(); ++i)
        b.delta(1).sysex(
            {0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, static_cast<std::uint8_t>(volumes[i]), 0xF7});
    return b.bytes();
}

TEST(SysExChecks, MasterVolumeParameterChangesShowFadesOutAndIn) {
    // Messages without an entry in extra are expected to give the replaceable-message warning
    // alone.
    struct FadeCase {
        const char* name;
        std::vector<int> volumes;
        std::vector<std::pair<int, std::string_view>> extra;  // (event index, message) after 83
    };
    // A fade out is reported at the 0 that ends the fall, and a fall may begin after equal values,
    // as in 100, 100, 50, 0. A fade in is reported at its starting 0 and needs four rising steps
    // after it: 0, 1, 2, 3, 4 counts, while 0, 10, 20, 30 and the stalled 0, 10, 20, 20, 30 do
    // not. One 0 can end a fade out and start a fade in, in that order.
    const FadeCase cases[] = {
        {"a fade out, then a fade in from its 0",
         {100, 80, 60, 0, 10, 20, 30, 40},
         {{3, kFadeOut}, {3, kFadeIn}}},
        {"a series that rises again and never reaches 0", {100, 80, 90, 95}, {}},
        {"a fall that starts at a later step", {100, 100, 50, 0}, {{3, kFadeOut}}},
        {"three rising steps are no fade in", {0, 10, 20, 30}, {}},
        {"a rise that stalls", {0, 10, 20, 20, 30}, {}},
        {"a fade in from 0 without a fade out", {0, 1, 2, 3, 4}, {{0, kFadeIn}}},
    };
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Lines want;
        // Builds the findings in message order, the general warning first and then the fades. For
        // the first case, index 3 gives three findings with the same text at tick 4.
        for (std::size_t i = 0; i < c.volumes.size(); ++i) {
            const std::string text =
                masterVolumeText(tickAt(static_cast<int>(i) + 1), c.volumes[i]);
            want.push_back(finding(text, kUseUniversal));
            for (const auto& [index, message] : c.extra)
                if (index == static_cast<int>(i))
                    want.push_back(finding(text, message));
        }
        const test::CheckOutput out = check(masterVolumes(c.volumes), {CheckBit::ParameterChange});
        // Comparing the whole list also fails on a fade reported at another message than the
        // expected one.
        EXPECT_EQ(out.findings, want);
    }
}

TEST(SysExChecks, FadeScansStayInTheirTrackAndReadOnlyTheExactParameter) {
    // The falling series of the second track is no fade of the first.
    SmfBuilder two = song();
    two.noteOn(0, 60).delta(1).sysex(hex("43 10 4C 00 00 04 64 F7"));
    // By time alone this 0 at tick 2 follows the 100 at tick 1 and would look like a fall to 0.
    two.track().delta(2).sysex(hex("43 10 4C 00 00 04 00 F7"));
    const test::CheckOutput out = check(two.bytes(), {CheckBit::ParameterChange});
    // Counts the fade findings instead of expecting an empty list, since a master volume change
    // gets the replaceable-message warning anyway.
    EXPECT_EQ(
        std::count_if(out.findings.begin(), out.findings.end(),
                      [](const std::string& l) { return l.find("Fade") != std::string::npos; }),
        0);
    // A master volume of nine bytes is checked but is no step of a fade:
    // counted, its 0 would end a fade from 100.
    const Bytes nine = song()
                           .noteOn(0, 60)
                           .delta(1)
                           .sysex(hex("43 10 4C 00 00 04 64 F7"))
                           .delta(1)
                           .sysex(hex("43 10 4C 00 00 04 00 00 F7"))
                           .delta(1)
                           .sysex(hex("43 10 4C 00 00 04 32 F7"))
                           .bytes();
    const test::CheckOutput nineOut = check(nine, {CheckBit::ParameterChange});
    EXPECT_EQ(
        std::count_if(nineOut.findings.begin(), nineOut.findings.end(),
                      [](const std::string& l) { return l.find("Fade") != std::string::npos; }),
        0);
    EXPECT_EQ(nineOut.findings.size(), 4u);  // three times 83, and 87 for the nine bytes
}

TEST(SysExChecks, AUniversalMasterVolumeWithABadEndIsAFormatErrorWhateverTheChecks) {
    // The message is listed by name although its end is wrong: after the volume 00 64 there is
    // another 00 where F7 belongs.
    const std::string text = " 2:1:0     \tUni. SysEx. Master Volume";
    const Bytes bad =
        song().delta(1920).sysex(hex("7F 7F 04 01 00 64 00 F7")).noteOn(0, 60).bytes();
    // Outside the measure range nothing is listed, the time signature neither.
    const test::CheckOutput out = test::runChecks(bad, {}, [](settings::RunSettings& s) {
        // Measure 2, where the message stands, is outside 5 to 6, so the finding has to come in
        // spite of both the range and the empty list of checks.
        s.measureRangeOn = 1;
        s.measureFrom = 5;
        s.measureTo = 6;
    });
    EXPECT_EQ(out.findings, Lines{finding(text, kFormatError)});
    // -1 stands for no master volume so far; a badly ended message must not be recorded as one.
    EXPECT_EQ(out.song->run->nrpn.lastMasterVolumeTick, -1);

    const Bytes good = song().delta(7).sysex(hex("7F 7F 04 01 00 64 F7")).bytes();
    // The tick is recorded with no check on, so later code can rely on it whatever checks are
    // chosen.
    EXPECT_EQ(check(good, {}).song->run->nrpn.lastMasterVolumeTick, 7);
    // Too short to be one: no finding, no tick.
    const Bytes shortOne = song().delta(7).sysex(hex("7F 7F 04 01 00 F7")).bytes();
    const test::CheckOutput shortOut = check(shortOne, {});
    EXPECT_EQ(shortOut.findings, Lines{});
    EXPECT_EQ(shortOut.song->run->nrpn.lastMasterVolumeTick, -1);
}

TEST(SysExChecks, AMessageCutByTheEndOfTheTrackIsNoParameterChange) {
    // The chunk ends inside the address: nothing past it is read.
    const Bytes bytes = song().noteOn(0, 60).raw(hex("F0 03 43 10 4C")).noEndOfTrack().bytes();
    const test::CheckOutput out = check(bytes, {CheckBit::ParameterChange});
    // The maker, device and model bytes match a parameter change, yet without an address it is
    // reported as undefined, and the listed bytes stop after 4C.
    EXPECT_EQ(out.findings, Lines{finding(kAt + "SysEx\tF0 43 10 4C ", kUndefined)});
}

}  // namespace
}  // namespace vormel

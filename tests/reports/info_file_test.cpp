/*
 * Checks the text of the information file by running small songs built in memory and comparing
 * what the run wrote. The file has four sections in a fixed order: song information, voices,
 * effects, tempo. Cases either rebuild the whole file from the heading constants and joined(), or
 * cut out one section by searching for its heading. The voice, effect and tempo rows are histories
 * gathered during the run, so the cases also cover when a row is taken, how many are kept, and
 * what is left after a run that breaks off.
 */
#include "reports/info_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/check_helpers.h"

namespace vormel {
namespace {

using settings::CheckBit;
using settings::RunSettings;
using test::crlfLines;
using test::hex;
using test::SmfBuilder;

// The information file of a run in mode All with only that file on, and
// the path the run was given.
std::string infoFile(const test::Bytes& song, const voices::VoiceTables* voiceTables = nullptr,
                     std::string* path = nullptr) {
    const test::CheckOutput out = test::runChecks(
        song, {},
        [](RunSettings& s) {
            s.runMode = settings::RunMode::All;
            s.outputMidiText = 0;
            s.outputInfoFile = 1;
        },
        voiceTables);
    // The File: line repeats this path, so a case that compares the whole file has to get it from
    // the run.
    if (path != nullptr)
        *path = out.song->run->files.inputPath;
    // A missing file gives this text, so it cannot be taken for a file that was created and left
    // empty.
    return out.info.value_or("(no file)");
}

const std::vector<std::string> kVoiceHead = {
    "",
    "<<VOICE>>\t\t\t\t\t\t\t\t\t\t\tSEND LEVELS",
    "TIME\tMSB\tLSB\tPC\tVoiceName\tVOL\tEXP\tPAN\tPB\tFIN\tCOARSE\tREV.\tCHO.\tVAR.",
};
// The two empty lines belong to the heading. Together with the end of the row before, they give
// the three CR LF that the searches below look for.
const std::vector<std::string> kEffectHead = {
    "", "", "<<EFFECT>>", "TIME\tREVERB\tCHORUS\tVARIATION", "---------------------------------"};
const std::vector<std::string> kTempoHead = {"", "", "<<TEMPO>>", "TIME      \tT.SIG\tTEMPO",
                                             "----------------"};

// The last line gets its CR LF too, so the result can be compared with a file or a section without
// trimming.
std::string joined(std::initializer_list<std::vector<std::string>> parts) {
    std::string out;
    for (const auto& part : parts)
        for (const std::string& line : part)
            out += line + "\r\n";
    return out;
}

// The song-information section of a song of one track.
std::vector<std::string> songInformation(const std::string& path, std::size_t size,
                                         const std::string& title, const std::string& length,
                                         int polyphony, const std::string& polyphonyAt, int traffic,
                                         const std::string& trafficAt) {
    // Date, format and time base are fixed here; a song with another time base or more tracks
    // would need other lines.
    return {"*** RQ SONG INFORMATION ***",
            "",
            "Date:\t1998/5/1",
            "File:\t" + path,
            "Size:\t" + std::to_string(size) + " bytes",
            "",
            "SMF Format: 0",
            "Title:\t" + title,
            "Time Base:\t480 / 480",
            "Sequence Length:\t\t(" + length + " )",
            "Maximum polyphony:  \t" + std::to_string(polyphony) + "\t(" + polyphonyAt + " )",
            "Max Traffic:\t" + std::to_string(traffic) + "\t(" + trafficAt + " )"};
}

// A 4/4 measure has 4 * 480 = 1920 ticks, so the second program, four measures on, stands at
// 5:1:0. The first one, at the start, is listed as "setup" and not by its position.
TEST(InfoFile, ListsTheVoicesOfEveryPartOverTime) {
    // Program changes on channel 1 at 1:1:0 and 5:1:0; channel 2 plays
    // without one and gets no block.
    const test::Bytes song = SmfBuilder()
                                 .text(0x03, "Two\nLines")
                                 .timeSignature(4, 2, 24, 8)
                                 .control(0, 7, 90)
                                 .program(0, 5)
                                 .noteOn(0, 60)
                                 .noteOn(1, 62)
                                 .delta(4 * 1920)
                                 .control(0, 0, 8)
                                 .control(0, 10, 30)
                                 .program(0, 6)
                                 .noteOff(0, 60)
                                 .noteOff(1, 62)
                                 .bytes();
    std::string path;
    const std::string file = infoFile(song, nullptr, &path);
    // A row shows the part as it stood at the program change. The second has the new bank 8 and
    // pan 30 but still the volume 90 set before the first. Without a voice list the names read
    // "(undefined)", and the LF in the title is written as a backslash and an n.
    const std::string expected = joined({
        songInformation(path, song.size(), "Two\\nLines", " 5:1:0     ", 2, " 1:1:0     ", 4,
                        " 5:1:0     "),
        kVoiceHead,
        {"", "[CH 1]----------------------------------------",
         "setup\t0\t0\t5\t(undefined)\t90\t127\t64\t2\t64\t64\t36\t0\t0",
         " 5:1:0     \t8\t0\t6\t(undefined)\t90\t127\t30\t2\t64\t64\t36\t0\t0"},
        kEffectHead,
        kTempoHead,
        {"setup     \t 4/4\t0"},
    });
    EXPECT_EQ(file, expected);
}

TEST(InfoFile, NamesVoicesFromTheListAndTheAdPartsWithoutTheirMissingControls) {
    // The list counts programs from 1 and the file from 0: entry 6, "Six", names program 5.
    // Program 9 is not in the list and shows as "----", unlike the "(undefined)" of a run without
    // any list.
    const auto voices = test::voiceList("0\t1\t1\tMarker\t1\n0\t0\t6\tSix\t1\n");
    const test::Bytes song = SmfBuilder()
                                 .timeSignature(4, 2, 24, 8)
                                 .program(0, 5)
                                 .program(1, 9)
                                 .sysex(hex("43 10 4C 10 00 03 09 F7"))
                                 .sysex(hex("43 10 4C 10 00 0B 50 F7"))
                                 .delta(10)
                                 .noteOn(0, 60)
                                 .delta(10)
                                 .noteOff(0, 60)
                                 .bytes();
    const std::string file = infoFile(song, voices.get());
    const std::size_t voicesAt = file.find("<<VOICE>>");
    const std::size_t effectsAt = file.find("\r\n\r\n\r\n<<EFFECT>>");
    ASSERT_NE(voicesAt, std::string::npos);
    ASSERT_NE(effectsAt, std::string::npos);
    // effectsAt points at the CR LF that ends the last voice row; the + 2 takes it into the cut,
    // as joined() ends its last line the same way.
    EXPECT_EQ(file.substr(voicesAt, effectsAt + 2 - voicesAt),
              joined({{"<<VOICE>>\t\t\t\t\t\t\t\t\t\t\tSEND LEVELS",
                       "TIME\tMSB\tLSB\tPC\tVoiceName\tVOL\tEXP\tPAN\tPB\tFIN\tCOARSE\tREV.\tCHO."
                       "\tVAR.",
                       "", "[CH 1]----------------------------------------",
                       "setup\t0\t0\t5\tSix\t100\t127\t64\t2\t64\t64\t36\t0\t0", "",
                       "[CH 2]----------------------------------------",
                       "setup\t0\t0\t9\t----\t100\t127\t64\t2\t64\t64\t36\t0\t0", "",
                       "[CH AD1]----------------------------------------",
                       // The snapshot is taken at the program; the volume comes after it.
                       "setup\t0\t0\t9\t----\t100\tN/A\t64\tN/A\tN/A\tN/A\t36\t0\t0"}}));
}

// The file's lines; a CR or LF of a text would show as a line of its own.
std::vector<std::string> fileLines(const std::string& file) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Text that ends in CR LF gives no empty last line, as start then equals the size. For a last
    // line without an end, end is npos and substr takes the rest.
    while (start < file.size()) {
        const std::size_t end = file.find("\r\n", start);
        out.push_back(file.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return out;
}

TEST(InfoFile, WritesControlBytesOfTitlesAndVoiceNamesAsEscapes) {
    struct Case {
        const char* name;
        std::string title;
        std::string voiceList;  // "" for none
        std::string want;       // the line that shows the text
        std::size_t at;         // where it stands in the file
    };
    const Case cases[] = {
        {"a title with a tab and an ESC byte", "Intro\t\x1B[1m", "", "Title:\tIntro\\t\\x1B[1m", 7},
        {"a title with a CR LF and DEL", "A\r\nB\x7F", "", "Title:\tA\\r\\nB\\x7F", 7},
        {"Shift-JIS and a backslash as they are", "\x83\x5C\\", "", "Title:\t\x83\x5C\\", 7},
        {"a voice name with control bytes", "T", "0\t1\t1\tMarker\t1\n0\t0\t6\tS\x1Bix\x7F\t1\n",
         "setup\t0\t0\t5\tS\\x1Bix\\x7F\t100\t127\t64\t2\t64\t64\t36\t0\t0", 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto voices = c.voiceList.empty() ? nullptr : test::voiceList(c.voiceList);
        const test::Bytes song = SmfBuilder()
                                     .text(0x03, c.title)
                                     .timeSignature(4, 2, 24, 8)
                                     .program(0, 5)
                                     .noteOn(0, 60)
                                     .delta(10)
                                     .noteOff(0, 60)
                                     .bytes();
        // The sections add up to 12 + 3 + 3 + 5 + 5 + 1 = 29 lines: information, voice heading,
        // channel block, effect heading, tempo heading and one tempo row. The size is asserted
        // first so that the index below stays in range.
        const std::vector<std::string> lines = fileLines(infoFile(song, voices.get()));
        // Sections as in a song without control bytes: no text added a line.
        ASSERT_EQ(lines.size(), 29u);
        EXPECT_EQ(lines[c.at], c.want);
    }
}

TEST(InfoFile, MapsTempoAndTimeSignatureAndEffects) {
    struct Case {
        const char* name;
        SmfBuilder song;
        std::vector<std::string> tempo;   // the lines after the tempo heading
        std::vector<std::string> effect;  // the lines after the effect heading
    };
    // A time signature gives its denominator as a power of two, so (3, 3) is 3/8 with 3 * 240 =
    // 720 ticks to a measure, and the tempo after delta 720 falls on 2:1:0. 500000 microseconds
    // per quarter are 120 beats a minute, 600000 are 100. The tempo comes before the time
    // signature at the same tick, so its row still shows 4/4.
    const Case cases[] = {
        {"a tempo and a time signature at 1:1:0, then a change in measure 2",
         SmfBuilder()
             .tempo(500000)
             .timeSignature(3, 3, 24, 8)
             .noteOn(0, 60)
             .delta(720)
             .tempo(600000)
             .noteOff(0, 60),
         {"setup     \t 4/4\t120", "setup     \t 3/8\t120", " 2:1:0     \t 3/8\t100"},
         {}},
        {"no tempo: every line shows 0",
         SmfBuilder().timeSignature(4, 2, 24, 8).delta(1920).timeSignature(2, 2, 24, 8),
         {"setup     \t 4/4\t0", " 2:1:0     \t 2/4\t0"},
         {}},
        {"a denominator of 2 to the 8 reads 0",
         SmfBuilder().timeSignature(4, 8, 24, 8),
         {"setup     \t 4/0\t0"},
         {}},
        {"a reverb type change",
         SmfBuilder()
             .timeSignature(4, 2, 24, 8)
             .sysex(hex("43 10 4C 02 01 00 01 01 F7"))
             .delta(1920)
             .sysex(hex("43 10 4C 02 01 00 01 00 F7")),
         {"setup     \t 4/4\t0"},
         {"setup\tHALL2\tCHORUS1\tDELAY L,C,R", " 2:1:0     \tHALL1\tCHORUS1\tDELAY L,C,R"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = infoFile(c.song.bytes());
        // These songs have no program change, hence no channel block, whose longer dash line would
        // match this search first.
        const std::size_t effectAt = file.find("---------------------------------\r\n");
        const std::size_t tempoHeadAt = file.find("\r\n\r\n\r\n<<TEMPO>>");
        // Starts at the tempo heading because the effect heading's longer dash line also ends in
        // these 16 dashes.
        const std::size_t tempoAt = file.find("----------------\r\n", tempoHeadAt);
        ASSERT_NE(effectAt, std::string::npos);
        ASSERT_NE(tempoAt, std::string::npos);
        // 33 dashes and CR LF make 35, and below 16 and 2 make 18. Without effect rows the tempo
        // heading's first CR LF is the one ending the dash line, so the cut has length 0 and
        // equals an empty list.
        const std::size_t effectStart = effectAt + 35;
        EXPECT_EQ(file.substr(effectStart, tempoHeadAt + 2 - effectStart), joined({c.effect}));
        EXPECT_EQ(file.substr(tempoAt + 18), joined({c.tempo}));
    }
}

TEST(InfoFile, KeepsTheFirstEntriesOfFullHistories) {
    SmfBuilder song;
    song.timeSignature(4, 2, 24, 8);
    for (int i = 0; i < 120; ++i) {
        // The first pass adds no time, so pass i falls on measure i + 1. The tempo value stays the
        // same throughout, and a repeated tempo still takes an entry.
        song.delta(i == 0 ? 0 : 1920).tempo(500000);
        if (i < 30)
            song.program(0, i);
    }
    const test::CheckOutput out = test::runChecks(song.bytes(), {}, [](RunSettings& s) {
        s.outputMidiText = 0;
        s.outputInfoFile = 1;
    });
    const std::string file = out.info.value_or("");
    // Programs 0 to 19 fill the 20 entries. Program 19 in measure 20 is the last one listed, and
    // program 20 must not appear.
    EXPECT_EQ(out.song->run->ctx.voiceHistoryCount[0], 20);
    EXPECT_NE(file.find(" 20:1:0    \t0\t0\t19\t"), std::string::npos);
    EXPECT_EQ(file.find("\t0\t0\t20\t"), std::string::npos);
    // One time signature and the first 99 tempos: the tempo of measure 99 is the last.
    EXPECT_EQ(out.song->run->ctx.tempoHistoryCount, 100);
    EXPECT_NE(file.find(" 99:1:0    \t 4/4\t120\r\n"), std::string::npos);
    EXPECT_EQ(file.find(" 100:1:0   \t"), std::string::npos);
}

TEST(InfoFile, IsWrittenWithWhatARunCollectedAndNotAfterAnUnreadableByte) {
    const test::Bytes song =
        SmfBuilder().timeSignature(4, 2, 24, 8).program(0, 5).delta(10).raw(hex("F4")).bytes();
    // F4 is a status byte that MIDI leaves undefined, so the track cannot be read past it. The
    // program change before it was already seen, yet the file stays empty.
    const test::CheckOutput out = test::runChecks(song, {}, [](RunSettings& s) {
        s.outputMidiText = 0;
        s.outputInfoFile = 1;
    });
    EXPECT_EQ(out.info, "");  // created, but no section is written
}

}  // namespace
}  // namespace vormel

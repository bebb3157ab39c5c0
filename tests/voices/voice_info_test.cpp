/*
 * Checks how tab-separated voice information files are found, loaded into VoiceTables and read
 * back by bank MSB, LSB and program. The tests write small files into a folder of their own, load
 * them with loadVoiceInfo or loadStartupVoiceInfo, then compare voiceElementCount and voiceName
 * with the expected answers. Names depend on one particular voice being defined while counts do
 * not, so most loads put kListMarker first or define that voice themselves. The last test reads
 * the sample file in the source tree instead, and so also fixes what that file must contain.
 */
#include "voices/voice_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace vormel::voices;

namespace vormel {
namespace {

namespace fs = std::filesystem;

// Defines MSB 0, LSB 1, program 1, without which every name reads "(undefined)".
constexpr const char* kListMarker = "0\t1\t1\tMarker\t1\n";

// Gives each test a folder named after it, so that tests run side by side in separate processes do
// not see one another's files. The name must therefore stay unique within the suite.
class VoiceInfo : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::path(::testing::TempDir()) / (std::string("voices_") + info->name());
        // A run that was killed never reached TearDown; a .vif file left by it would change what
        // the folder searches find.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string writeFile(const std::string& name, const std::string& text) {
        const fs::path path = dir / name;
        // Binary mode keeps "\n" and "\r\n" as given on Windows too, which the line-end cases rely
        // on. The temporary stream closes at the end of this statement, so the text is on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Loads text as a voice information file into fresh tables.
    std::unique_ptr<VoiceTables> load(const std::string& text) {
        auto tables = std::make_unique<VoiceTables>();
        // EXPECT, because the ASSERT macros return without a value and do not compile in a
        // function that returns one. After a failed load the test goes on with the tables as they
        // are.
        EXPECT_EQ(loadVoiceInfo(*tables, writeFile("t.vif", text)), VoiceLoad::Loaded);
        return tables;
    }

    fs::path dir;
};

TEST_F(VoiceInfo, WithoutAFileNoVoiceIsDefined) {
    const auto tables = std::make_unique<VoiceTables>();
    for (const int msb : {0, 8, 64, 126, 127}) {
        SCOPED_TRACE(msb);
        EXPECT_EQ(voiceElementCount(*tables, msb, 0, 1), 0);
        EXPECT_EQ(voiceName(*tables, msb, 0, 1), "(undefined)");
    }
}

TEST_F(VoiceInfo, NamesShowOnlyOnceMsb0Lsb1Program1IsDefined) {
    auto tables = load("0\t0\t1\tGrand\t2\n");
    EXPECT_EQ(voiceElementCount(*tables, 0, 0, 1), 2);
    EXPECT_EQ(voiceName(*tables, 0, 0, 1), "(undefined)");

    // The same voice again, now with the marker: its name shows, and voices without a definition
    // change from "(undefined)" to "----".
    tables = load(std::string("0\t0\t1\tGrand\t2\n") + kListMarker);
    EXPECT_EQ(voiceName(*tables, 0, 0, 1), "Grand");
    EXPECT_EQ(voiceName(*tables, 0, 1, 1), "Marker");
    EXPECT_EQ(voiceName(*tables, 0, 0, 2), "----");
    EXPECT_EQ(voiceName(*tables, 9, 0, 1), "----");
}

TEST_F(VoiceInfo, ReadsEachLineByTheFileRules) {
    // The fields of a line are MSB, LSB, program, name and element count. Most rows use program 2
    // of 0/0, which the marker at 0/1/1 leaves free. An undefined voice is expected as count 0 and
    // name "----".
    struct Case {
        const char* name;
        std::string lines;
        int msb, lsb, program;
        int wantCount;
        const char* wantName;
    };
    // Numbers keep their low byte: 256 and 512 give 0, 258 gives 2, -1 gives 255. The long digit
    // string is 10^20 + 1, too big for 64 bits; 10^20 is a multiple of 256, so 1 remains. A line
    // that ends after the name replaces the name but keeps the earlier count, hence "Last" with 2.
    const Case cases[] = {
        {"name cut to 14", "0\t0\t2\tABCDEFGHIJKLMNOPQRST\t1\n", 0, 0, 2, 1, "ABCDEFGHIJKLMN"},
        {"comment line", "#0\t0\t2\tX\t1\n", 0, 0, 2, 0, "----"},
        {"comment field moves the rest up", "0\t0\t2\t#memo\tPad\t#x\t2\n", 0, 0, 2, 2, "Pad"},
        {"spaces belong to the name", "0\t0\t2\t  Two Words \t1\n", 0, 0, 2, 1, "  Two Words "},
        {"a run of tabs separates once", "\t0\t\t0\t\t2\t\tAligned\t\t\t2\n", 0, 0, 2, 2,
         "Aligned"},
        {"sixth field ignored", "0\t0\t2\tA\t1\t99\n", 0, 0, 2, 1, "A"},
        {"blanks, sign and trailing junk", " 0\t+0\t 2x\tN\t3 elements\n", 0, 0, 2, 3, "N"},
        {"no digits read as 0", "msb\t0\t2\tN\t1\n", 0, 0, 2, 1, "N"},
        {"low byte of each number", "256\t512\t258\tN\t-1\n", 0, 0, 2, 255, "N"},
        {"long digit string keeps its low byte", "0\t0\t2\tN\t100000000000000000001\n", 0, 0, 2, 1,
         "N"},
        {"CR LF line end", "0\t0\t2\tN\t2\r\n", 0, 0, 2, 2, "N"},
        // A name that ends its line would otherwise carry the line end into
        // information file lines.
        {"line end not part of a last-field name", "0\t0\t2\tOld\t2\n0\t0\t2\tLast\r\n", 0, 0, 2, 2,
         "Last"},
        {"later definition overwrites", "0\t0\t2\tOld\t2\n0\t0\t2\tNew\t1\n", 0, 0, 2, 1, "New"},
        {"numbers only keep the voice", "0\t0\t2\tOld\t2\n0\t0\t2\n", 0, 0, 2, 2, "Old"},
        {"bank MSB 127", "127\t0\t2\tKit\t1\n", 127, 0, 2, 1, "Kit"},
        {"bank MSB 64", "64\t5\t128\tSfx\t2\n", 64, 5, 128, 2, "Sfx"},
        {"bank MSB 126", "126\t127\t2\tDrum\t1\n", 126, 127, 2, 1, "Drum"},
        {"other MSB goes to the extra list", "8\t3\t4\tExtra\t2\n", 8, 3, 4, 2, "Extra"},
        {"extra voice redefined", "8\t3\t4\tA\t2\n8\t3\t4\tB\t3\n", 8, 3, 4, 3, "B"},
        {"extra voice without a count", "8\t3\t4\tExtra\n", 8, 3, 4, 0, "----"},
        {"main bank LSB above 127 not stored", "0\t128\t2\tN\t1\n", 0, 128, 2, 0, "----"},
        {"main bank program above 128 not stored", "0\t0\t129\tN\t1\n", 0, 0, 129, 0, "----"},
        // Program 0 of one LSB must not share its byte with program 128 of the LSB before.
        {"program 0 leaves program 128 of the LSB before", "0\t0\t128\tTop\t2\n0\t1\t0\tZ\t5\n", 0,
         0, 128, 2, "Top"},
        // 255 bytes make one line; the rest of a longer one is read as the next line.
        {"long line read on as the next line", "#" + std::string(254, 'x') + "0\t0\t2\tTail\t2\n",
         0, 0, 2, 2, "Tail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tables = load(kListMarker + c.lines);
        EXPECT_EQ(voiceElementCount(*tables, c.msb, c.lsb, c.program), c.wantCount);
        EXPECT_EQ(voiceName(*tables, c.msb, c.lsb, c.program), c.wantName);
    }
}

TEST_F(VoiceInfo, LookupsOutsideTheTablesFindNothing) {
    const auto tables = load(kListMarker);
    // Counted flat at 128 programs per LSB, 0/0/129 would be index 128, the very place of the
    // marker at 0/1/1, and 0/128/1 would be index 16384, one past the end.
    for (const auto& [msb, lsb, program] : std::vector<std::array<int, 3>>{
             {0, 128, 1}, {0, 255, 255}, {0, 0, 129}, {-1, 0, 1}, {0, -1, 1}, {256, 0, 1}}) {
        SCOPED_TRACE(std::to_string(msb) + "/" + std::to_string(lsb) + "/" +
                     std::to_string(program));
        EXPECT_EQ(voiceElementCount(*tables, msb, lsb, program), 0);
        EXPECT_EQ(voiceName(*tables, msb, lsb, program), "----");
    }
}

// Names past the 1200-entry pool are dropped; the voices keep their counts and
// read "*", and nothing outside the pool is touched (ASan watches).
TEST_F(VoiceInfo, NamesPastThePoolAreDroppedAndTheirVoicesReadStar) {
    // Voice i stands at LSB i / 128, program i % 128 + 1. Voice 128 thus lands on 0/1/1 and makes
    // names show without kListMarker. Voice 1199, at 9/48, takes the last pool entry; voice 1200,
    // at 9/49, is the first without one.
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "0\t" + std::to_string(i / 128) + "\t" + std::to_string(i % 128 + 1) + "\tV" +
                std::to_string(i) + "\t1\n";
    text += "0\t0\t1\tAgain\t2\n";  // a redefinition once the pool is full
    const auto tables = load(text);
    EXPECT_EQ(tables->nameCount, kNamePoolSize);
    EXPECT_EQ(voiceName(*tables, 0, 1, 1), "V128");
    EXPECT_EQ(voiceName(*tables, 0, 1199 / 128, 1199 % 128 + 1), "V1199");
    EXPECT_EQ(voiceName(*tables, 0, 1200 / 128, 1200 % 128 + 1), "*");
    EXPECT_EQ(voiceElementCount(*tables, 0, 1999 / 128, 1999 % 128 + 1), 1);
    EXPECT_EQ(voiceName(*tables, 0, 1999 / 128, 1999 % 128 + 1), "*");
    // The redefinition stores its new count but finds no room for "Again"; the voice reads "*" and
    // does not fall back to "V0".
    EXPECT_EQ(voiceElementCount(*tables, 0, 0, 1), 2);
    EXPECT_EQ(voiceName(*tables, 0, 0, 1), "*");
}

TEST_F(VoiceInfo, ASecondFileReplacesTheFirstWhole) {
    auto tables = std::make_unique<VoiceTables>();
    ASSERT_EQ(loadVoiceInfo(*tables, writeFile("a.vif", std::string(kListMarker) +
                                                            "0\t0\t5\tOld\t2\n8\t0\t1\tE\t1\n")),
              VoiceLoad::Loaded);
    // Loads into the same tables on purpose. The second file defines 0/1/1 itself, since the
    // marker of the first must be gone.
    ASSERT_EQ(loadVoiceInfo(*tables, writeFile("b.vif", "0\t1\t1\tNew\t1\n0\t0\t6\tSix\t1\n")),
              VoiceLoad::Loaded);
    EXPECT_EQ(voiceElementCount(*tables, 0, 0, 5), 0);
    EXPECT_EQ(voiceElementCount(*tables, 8, 0, 1), 0);
    EXPECT_EQ(voiceName(*tables, 0, 1, 1), "New");
    EXPECT_EQ(voiceName(*tables, 0, 0, 6), "Six");
    // The pool starts over as well: "New" and "Six" only, where adding to the first file's three
    // names would give 5.
    EXPECT_EQ(tables->nameCount, 2);
}

TEST_F(VoiceInfo, AFileThatCannotBeOpenedLeavesTheTablesAsTheyWere) {
    auto tables = load(std::string(kListMarker) + "0\t0\t5\tKept\t2\n");
    const std::string missing = (dir / "missing.vif").string();
    const std::string folder = (dir / "folder.vif").string();
    // On Linux a folder can be opened for reading and only the read fails, so this path tests more
    // than the missing file does.
    fs::create_directory(folder);
    for (const std::string& path : {missing, folder}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(loadVoiceInfo(*tables, path), VoiceLoad::CannotOpen);
        EXPECT_EQ(voiceName(*tables, 0, 0, 5), "Kept");
        EXPECT_EQ(voiceElementCount(*tables, 0, 0, 5), 2);
    }
}

TEST_F(VoiceInfo, FindsTheFirstVoiceInfoFileInByteOrder) {
    for (const char* name : {"b.vif", "a.VIF", "c.txt", "vif", "x.vif.bak"})
        writeFile(name, "");
    fs::create_directory(dir / "0.vif");  // a folder is no voice info file
    // The extension matches in either case. "0.vif" would sort first if folders counted, and 'a'
    // comes before 'b'.
    EXPECT_EQ(findFirstVoiceInfoFile(dir.string()), (dir / "a.VIF").string());
    writeFile("B.vif", "");
    // Upper case sorts before lower case in byte order, so "B.vif" now beats "a.VIF". The trailing
    // slash must not be doubled in the result.
    EXPECT_EQ(findFirstVoiceInfoFile(dir.string() + "/"), (dir / "B.vif").string());
    EXPECT_EQ(findFirstVoiceInfoFile((dir / "none").string()), std::nullopt);
    EXPECT_EQ(findFirstVoiceInfoFile(""), std::nullopt);
}

TEST_F(VoiceInfo, StartUpWithoutAFileLoadsNothing) {
    // The content is valid, so only the extension keeps it from being loaded. Had it been loaded,
    // the name below would read "----".
    writeFile("voices.txt", kListMarker);
    VoiceTables tables;
    const StartupVoiceLoad load = loadStartupVoiceInfo(tables, dir.string());
    EXPECT_EQ(load.status, VoiceLoad::NoFile);
    EXPECT_EQ(load.path, "");
    EXPECT_EQ(voiceName(tables, 0, 0, 1), "(undefined)");
}

TEST_F(VoiceInfo, StartUpLoadsTheSampleFile) {
    const auto tables = std::make_unique<VoiceTables>();
    const StartupVoiceLoad load = loadStartupVoiceInfo(*tables, VORMEL_SOURCE_DIR "/data");
    ASSERT_EQ(load.status, VoiceLoad::Loaded);
    EXPECT_EQ(load.path, VORMEL_SOURCE_DIR "/data/sample.vif");
    // The sample must define all 128 programs of bank 0/0 with one or two elements; an edit to it
    // has to keep this.
    for (int program = 1; program <= 128; ++program) {
        SCOPED_TRACE(program);
        const int count = voiceElementCount(*tables, 0, 0, program);
        EXPECT_TRUE(count == 1 || count == 2);
        EXPECT_NE(voiceName(*tables, 0, 0, program), "----");
    }
    EXPECT_EQ(voiceName(*tables, 0, 0, 1), "Grand Piano");
    EXPECT_EQ(voiceName(*tables, 0, 0, 128), "Gunshot");
    EXPECT_EQ(voiceName(*tables, 0, 1, 1), "Piano Wide");
    EXPECT_EQ(voiceName(*tables, 127, 0, 1), "Standard Kit");
    // Holds only while the sample leaves this voice out.
    EXPECT_EQ(voiceName(*tables, 0, 1, 2), "----");
}

}  // namespace
}  // namespace vormel

// The command line's output files through the built program: which names can
// be written, and when two outputs, or an output and a song, are one file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_bench.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using test::CliBench;
using test::CliResult;
using test::SmfBuilder;

namespace fs = std::filesystem;

constexpr std::size_t kLongestName = 255;

// Two volume controllers at one tick for the repair, and a SysEx that assigns
// a controller the song never uses, whose finding is withdrawn from the error
// report once the run has ended.
test::Bytes repairableSongWithAWithdrawnFinding() {
    return SmfBuilder()
        .timeSignature(4, 2, 24, 8)
        .control(0, 7, 100)
        .control(0, 7, 90)
        .delta(10)
        .noteOn(0, 60)
        .sysex(test::hex("43 10 4C 08 00 59 10 F7"))
        .delta(480)
        .noteOff(0, 60)
        .bytes();
}

std::string repeated(std::string_view part, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += part;
    return text;
}

// A song name of `bytes` bytes ending in ".mid", of `part` repeated.
std::string songName(std::string_view part, std::size_t bytes) {
    const std::string stem = repeated(part, (bytes - 4) / part.size());
    EXPECT_EQ(stem.size() + 4, bytes);
    return stem + ".mid";
}

// The temporary an output is written to is longer than the output's name;
// every name the folder takes must still be written, the error report after
// its withdrawn lines are removed and the repaired copy too.
TEST(OutputFiles, EveryNameTheFolderTakesIsWritten) {
    struct Case {
        const char* name;
        std::string song;
        std::vector<std::string> args;
        std::vector<std::string> outputs;  // "@" stands for the song's name less ".mid"
        int exitCode;
    };
    const std::vector<std::string> all = {"--text", "--errors", "--info", "--adjust", "all"};
    const Case cases[] = {
        // 82 three-byte characters: each output's name is 250 bytes, the copy's 251.
        {"an 82-character Japanese title",
         songName("\xE3\x81\x82", 250),
         all,
         {"@$.mid", "@.ERR", "@.INF", "@.TXT"},
         1},
        {"outputs of 255 bytes",
         songName("a", 255),
         {"--text", "--errors", "--info"},
         {"@.ERR", "@.INF", "@.TXT"},
         1},
        {"a repaired copy of 255 bytes",
         songName("b", 254),
         {"--adjust-only", "--adjust", "all"},
         {"@$.mid"},
         0},
        // The report's own temporary fits; the copy that removes the withdrawn line did not.
        {"an error report of 247 bytes", songName("c", 247), {"--errors"}, {"@.ERR"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliBench bench;
        fs::create_directory(bench.work.file("out"));
        if (::pathconf(bench.work.file("out").c_str(), _PC_NAME_MAX) != kLongestName)
            GTEST_SKIP() << "the test folder's file system does not take names of 255 bytes";
        bench.song(c.song, repairableSongWithAWithdrawnFinding());
        std::vector<std::string> args = {"--no-config", "-o", "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(c.song);
        const CliResult r = bench.run(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.err.find("Cannot"), std::string::npos) << r.err;

        const std::string stem = c.song.substr(0, c.song.size() - 4);
        std::vector<std::string> want;
        for (std::string output : c.outputs)
            want.push_back(output.replace(0, 1, stem));
        // No temporary is left beside them.
        EXPECT_EQ(test::fileNames(bench.work.file("out")), want);
        const std::string folder = bench.work.file("out/");
        if (const auto report = test::readFile(folder + stem + ".ERR")) {
            EXPECT_NE(report->find("ControlChange #7"), std::string::npos) << *report;
            EXPECT_EQ(report->find("08 00 59"), std::string::npos) << *report;
        }
        if (c.outputs.front() == "@$.mid") {
            const CliResult listed = bench.run({"--events", "out/" + stem + "$.mid"});
            EXPECT_EQ(listed.out.find("B0 07 64"), std::string::npos) << listed.out;
        }
    }
}

// A name the folder cannot take fails before the run, as it always did.
TEST(OutputFiles, ANameTheFolderCannotTakeIsRefusedBeforeTheRun) {
    const CliBench bench;
    fs::create_directory(bench.work.file("out"));
    if (::pathconf(bench.work.file("out").c_str(), _PC_NAME_MAX) != kLongestName)
        GTEST_SKIP() << "the test folder's file system does not take names of 255 bytes";
    // The copy's name is one byte longer than the song's: 256 bytes.
    const std::string song = songName("d", 255);
    bench.song(song, repairableSongWithAWithdrawnFinding());
    const CliResult r = bench.run(
        {"--no-config", "-o", "out", "--adjust-only", "--adjust", "control-same-tick", song});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "vormel: Error: Disk Full! Cannot create out/" +
                         song.substr(0, song.size() - 4) + "$.mid: File name too long\n");
    EXPECT_EQ(test::fileNames(bench.work.file("out")), std::vector<std::string>{});
}

// Each output is written to a new file and renamed into place, so an output
// that is a hard link to another output replaces only its own name. An
// output that is a song of the command, through any link, is still refused.
TEST(OutputFiles, AHardLinkBetweenOutputsIsNoClashButALinkToASongIs) {
    const CliBench bench;
    fs::create_directory(bench.work.file("out"));
    const test::Bytes clean = test::cleanSong();
    bench.song("a.mid", clean);
    bench.song("b.mid", SmfBuilder().noteOn(0, 60).delta(480).noteOff(0, 60).bytes());
    test::writeFile(bench.work.file("out/a.TXT"), "earlier");
    fs::create_hard_link(bench.work.file("out/a.TXT"), bench.work.file("out/b.TXT"));
    const CliResult r = bench.run({"--no-config", "-o", "out", "--text", "a.mid", "b.mid"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(test::fileNames(bench.work.file("out")),
              (std::vector<std::string>{"a.TXT", "b.TXT"}));
    // Each its own song's: the song name of a.mid, which b.mid lacks.
    const std::string a = test::readFile(bench.work.file("out/a.TXT")).value_or("");
    const std::string b = test::readFile(bench.work.file("out/b.TXT")).value_or("");
    EXPECT_TRUE(a.starts_with("Time\tCommand")) << a;
    EXPECT_TRUE(b.starts_with("Time\tCommand")) << b;
    EXPECT_NE(a.find("Clean"), std::string::npos) << a;
    EXPECT_EQ(b.find("Clean"), std::string::npos) << b;

    struct Case {
        const char* name;
        void (*link)(const fs::path& target, const fs::path& link);
    };
    const Case cases[] = {
        {"hard link", [](const fs::path& t, const fs::path& l) { fs::create_hard_link(t, l); }},
        {"symbolic link",
         [](const fs::path& t, const fs::path& l) { fs::create_symlink(fs::absolute(t), l); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliBench songs;
        fs::create_directory(songs.work.file("out"));
        songs.song("c.mid", clean);
        songs.song("d.mid", clean);
        // c.mid's output is c.mid itself; d.mid's output is the later song c.mid.
        c.link(songs.work.file("c.mid"), songs.work.file("out/c.TXT"));
        c.link(songs.work.file("c.mid"), songs.work.file("out/d.TXT"));
        const CliResult refused =
            songs.run({"--no-config", "-o", "out", "--text", "d.mid", "c.mid"});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.err,
                  "vormel: d.mid: not checked: its output out/d.TXT would overwrite the song "
                  "c.mid\n"
                  "vormel: c.mid: not checked: its output out/c.TXT would overwrite the song "
                  "c.mid\n");
        EXPECT_EQ(test::readFile(songs.work.file("c.mid")),
                  std::string(clean.begin(), clean.end()));
    }
}

}  // namespace
}  // namespace vormel

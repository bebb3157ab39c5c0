// Every output of the program kept byte for byte as it is: the display lines
// with no output file and with all three, the MIDI text, error report and
// information files, the JSON lines, the
// event listing, the repair report and the repaired copy of songs built to
// provoke every rule, of the generated song under several settings, of the
// songs made to defeat the walk's shortcuts, and of the generated song of 4
// million events that the benchmarks time. The walk is tuned for speed; what
// it writes must not move.
//
// The expectations are digests (size and FNV-1a) in tests/data/walk_outputs.txt,
// made by the program as it stood before that tuning. With
// VORMEL_WRITE_WALK_OUTPUTS=FILE set, the test writes the digests it finds to
// FILE instead of comparing them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "adversarial_songs.h"
#include "song_generator.h"
#include "support/cli_bench.h"
#include "support/rule_songs.h"

namespace vormel {
namespace {

using test::Bytes;
using test::CliBench;
using test::SmfBuilder;

struct Digest {
    std::uint64_t size = 0;
    std::uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a's offset basis

    void add(std::string_view bytes) {
        for (const char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001B3u;
        }
        size += bytes.size();
    }
    std::string text() const {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%llu %016llx", static_cast<unsigned long long>(size),
                      static_cast<unsigned long long>(hash));
        return buffer;
    }
};

// A file read in blocks: the outputs of the long song run to hundreds of megabytes.
Digest digestOfFile(const std::string& path) {
    Digest d;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Digest{.size = 0, .hash = 0};  // no such file: a digest no file has
    std::vector<char> block(1 << 20);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        d.add(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
    }
    return d;
}

// The information file names the day of the run; the rest is the song's.
std::string withoutDate(std::string info) {
    const std::size_t at = info.find("Date:\t");
    if (at != std::string::npos) {
        const std::size_t end = info.find("\r\n", at);
        info.replace(at, end == std::string::npos ? std::string::npos : end - at, "Date:\t-");
    }
    return info;
}

std::string stdoutOf(const test::CliResult& r) {
    return r.out + "\n-- stderr\n" + r.err + "\n-- exit " + std::to_string(r.exitCode) + "\n";
}

using Digests = std::map<std::string, std::string>;  // "CASE OUTPUT" to "SIZE HASH"

// The short outputs themselves, so that a failure shows what the program wrote.
using Texts = std::map<std::string, std::string>;
constexpr std::size_t kShownText = 4096;

struct Case {
    std::string name;
    Bytes song;
    std::vector<std::string> sets = {};  // --set assignments
    bool voices = false;                 // with the rule songs' voice list
};

// Runs the program on the song each way it can, and digests what each run left.
void digestOutputs(const Case& c, Digests& out, Texts& texts) {
    CliBench bench;
    bench.song("SONG.MID", c.song);
    std::vector<std::string> common = {"--no-config", "-j", "1"};
    if (c.voices) {
        test::writeFile(bench.work.file("v.vif"), test::rule_songs::kFireVoiceList);
        common.insert(common.end(), {"--voices", "v.vif"});
    }
    for (const std::string& assignment : c.sets)
        common.insert(common.end(), {"--set", assignment});
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), common.begin(), common.end());
        return args;
    };
    const auto put = [&](const std::string& output, const Digest& d) {
        out[c.name + " " + output] = d.text();
    };
    const auto putText = [&](const std::string& output, const std::string& text) {
        Digest d;
        d.add(text);
        put(output, d);
        if (text.size() <= kShownText)
            texts[c.name + " " + output] = text;
    };
    std::filesystem::create_directories(bench.work.file("out"));
    std::filesystem::create_directories(bench.work.file("adj"));

    // A check with no output file: what the display shows, and the counts of the findings
    // by rule and by severity, made from the counts alone once the display is full.
    putText("check", stdoutOf(bench.run(with({"--statistics", "--summary", "SONG.MID"}))));
    putText("display",
            stdoutOf(bench.run(with({"--text", "--errors", "--info", "-o", "out/", "SONG.MID"}))));
    put("txt", digestOfFile(bench.work.file("out/SONG.TXT")));
    put("err", digestOfFile(bench.work.file("out/SONG.ERR")));
    putText("inf", withoutDate(test::readFile(bench.work.file("out/SONG.INF")).value_or("")));
    std::filesystem::remove_all(bench.work.file("out"));

    // The long outputs are digested from the capture file, not held in memory.
    const auto putCaptured = [&](const std::string& output, const test::CliResult& r) {
        Digest d = digestOfFile(bench.capture.file("out"));
        d.add("\n-- stderr\n" + r.err + "\n-- exit " + std::to_string(r.exitCode) + "\n");
        put(output, d);
    };
    // As CliBench::run, but stdout stays in its file: only stderr is read back.
    const auto runQuietly = [&](const std::vector<std::string>& args) {
        std::string command = "cd " + test::quoted(bench.work.path()) +
                              " && env XDG_CONFIG_HOME=" + test::quoted(bench.config.path()) + " " +
                              test::quoted(VORMEL_CLI_PATH);
        for (const std::string& a : args)
            command += " " + test::quoted(a);
        command += " >" + test::quoted(bench.capture.file("out")) + " 2>" +
                   test::quoted(bench.capture.file("err"));
        const int status = std::system(command.c_str());
        test::CliResult r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = test::readFile(bench.capture.file("err")).value_or("");
        return r;
    };
    putCaptured("json", runQuietly(with({"--format", "json", "SONG.MID"})));
    putCaptured("events", runQuietly(with({"--events", "SONG.MID"})));
    putText("repair", stdoutOf(bench.run(with({"--adjust", "all", "-o", "adj/", "SONG.MID"}))));
    put("copy", digestOfFile(bench.work.file("adj/SONG$.MID")));
}

Digests expectedDigests() {
    Digests d;
    std::ifstream in(std::string(VORMEL_SOURCE_DIR) + "/tests/data/walk_outputs.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // CASE OUTPUT SIZE HASH: the case and output are the first two words.
        const std::size_t first = line.find(' ');
        const std::size_t second = line.find(' ', first + 1);
        d[line.substr(0, second)] = line.substr(second + 1);
    }
    return d;
}

// Compares (or, when asked, writes) the digests of the cases' outputs.
void checkCases(const std::vector<Case>& cases, const std::string& group) {
    Digests found;
    Texts texts;
    for (const Case& c : cases)
        digestOutputs(c, found, texts);
    if (const char* path = std::getenv("VORMEL_WRITE_WALK_OUTPUTS"); path != nullptr) {
        std::ofstream out(std::string(path) + "." + group);
        for (const auto& [key, digest] : found)
            out << key << ' ' << digest << '\n';
        GTEST_SKIP() << "digests written to " << path << "." << group;
    }
    const Digests expected = expectedDigests();
    for (const auto& [key, digest] : found) {
        SCOPED_TRACE(key);
        const auto it = expected.find(key);
        ASSERT_NE(it, expected.end()) << "no expectation for this output";
        EXPECT_EQ(digest, it->second) << "the program wrote:\n"
                                      << (texts.contains(key) ? texts[key] : "(too long to show)");
    }
}

Bytes generated(std::size_t events) {
    return bench::generateLargeSong(events);
}

TEST(WalkOutputs, RuleSongsKeepEveryOutput) {
    std::vector<Case> cases;
    for (const test::rule_songs::FireCase& c : test::rule_songs::fireCases())
        cases.push_back({"rule" + std::to_string(c.rule), c.song, c.sets, c.voices});
    checkCases(cases, "rules");
}

TEST(WalkOutputs, GeneratedSongKeepsEveryOutputUnderEachSetting) {
    const Bytes song = generated(15000);
    const std::string sixteen = "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1";
    const std::vector<Case> cases = {
        {"generated", song},
        {"generated-range",
         song,
         {"allMeasures=0", "measureFrom=20", "measureTo=120", "allTracks=0",
          "trackSwitches=1,1,0,0,0,0,0,0,0,1,0,0,0,0,0,1"}},
        {"generated-options",
         song,
         {"dispChannelNumber=1", "reportInAllCases=1", "validSustainOn=1",
          "shortDurationTracks=" + sixteen, "shortDuration=40", "polyphonyLimit=8",
          "lowVelocity=60", "dataTrafficPercent=20"}},
        {"generated-custom",
         song,
         {"eventMode=2", "checkSwitches=1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1"}},
        {"generated-custom-rest",
         song,
         {"eventMode=2", "checkSwitches=0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0"}},
        {"generated-limit", song, {"noAbortion=0", "errorLimit=30"}},
        {"generated-quiet", song, {"onDisplay=0"}},
        {"generated-quiet-limit", song, {"onDisplay=0", "noAbortion=0", "errorLimit=30"}},
        {"generated-voices", song, {}, true},
        {"generated-8-tracks", bench::generateLargeSong(8000, 8, 7)},
    };
    checkCases(cases, "generated");
}

TEST(WalkOutputs, SongsAgainstTheShortcutsKeepEveryOutput) {
    SmfBuilder b;
    // Zero deltas written in two bytes put a track into a later round of its tick.
    b.track().rawDelta({0x80, 0x00}).noteOn(0, 60).rawDelta({0x80, 0x00}).noteOn(0, 62);
    b.delta(10).noteOff(0, 60).rawDelta({0x80, 0x80, 0x00}).noteOff(0, 62);
    b.track().noteOn(1, 64).rawDelta({0x80, 0x00}).control(1, 7, 90).delta(10).noteOff(1, 64);
    b.track().delta(0).program(2, 5).rawDelta({0x80, 0x00}).noteOn(2, 40).delta(10).noteOff(2, 40);
    const std::vector<Case> cases = {
        {"unreleased-notes", bench::unreleasedNotes(3000)},
        {"unanswered-bank-selects", bench::unansweredBankSelects(3000)},
        {"controller-on-every-note", bench::controllerOnEveryNote(3000)},
        {"master-volume-parameters", bench::masterVolumeParameters(3000)},
        {"many-tracks", bench::manyTracks(8000, 400)},
        {"long-zero-deltas", b.bytes()},
    };
    checkCases(cases, "shortcuts");
}

// The benchmark song itself. An unoptimised build would take minutes over its
// gigabyte of output; the release build of every CI run checks it.
TEST(WalkOutputs, BenchmarkSongKeepsEveryOutput) {
#ifndef NDEBUG
    GTEST_SKIP() << "the song of 4 million events is checked by the optimised build";
#endif
    checkCases({{"benchmark-4m", generated(4000000)}}, "benchmark");
}

}  // namespace
}  // namespace vormel

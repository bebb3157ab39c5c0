// The public interface, include/vormel/vormel.h, against the built program:
// its records carry what the command line's JSON objects carry, for songs
// that check, stop or cannot be checked; settings fail as --set fails; a
// repair gives the command line's copy; threads change nothing.
#include "vormel/vormel.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "song_generator.h"
#include "support/cli_bench.h"
#include "support/run_helpers.h"
#include "support/smf_builder.h"

namespace vormel {
namespace {

using json = nlohmann::json;
using test::Bytes;
using test::CliBench;
using test::SmfBuilder;

// An empty optional becomes an explicit null, so the key stays in the object; an object without
// the key would not compare equal to one that has it.
template <typename T>
json orNull(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

// The records as the command line's JSON objects spell them.
json findingObject(const Finding& f) {
    json o = {{"type", "finding"},
              {"file", f.file},
              {"rule", f.rule},
              {"severity", severityName(f.severity)},
              {"counts_as_error", f.countsAsError},
              {"track", f.track},
              {"channel", orNull(f.channel)},
              {"tick", f.tick},
              {"position", f.position},
              {"offset", f.offset},
              {"event", f.event},
              {"message", f.message}};
    // The key is left out when there is no field, unlike channel, which stays as null. Going
    // through orNull here would add a member the command's object lacks.
    if (f.field)
        o["field"] = *f.field;
    return o;
}

json fileObject(const FileFacts& f) {
    return {{"type", "file"},
            {"file", f.file},
            {"status", statusName(f.status)},
            {"reason", f.reason.empty() ? json(nullptr) : json(f.reason)},
            {"smf_format", orNull(f.smfFormat)},
            {"errors", f.errors},
            {"warnings", f.warnings},
            {"infos", f.infos},
            {"left_out", f.leftOut},
            {"in_baseline", f.inBaseline},
            {"max_polyphony", orNull(f.maxPolyphony)},
            {"max_polyphony_position", orNull(f.maxPolyphonyPosition)},
            {"exit", f.exit}};
}

// {0x90, 0x3C, 0x05} gives "90 3C 05". No bytes give an empty string, but objectsOf tests for that
// first and puts null instead.
std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    // Room for a space, two digits and the closing zero. The first byte, met while out is still
    // empty, goes without the space.
    char pair[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, out.empty() ? "%02X" : " %02X", b);
        out += pair;
    }
    return out;
}

// What `--format json` prints of a file: its findings, repairs and file object.
std::vector<json> objectsOf(const Result& r) {
    // The order counts, because the tests compare whole vectors: findings first, then for each
    // pass its changes followed by its pass object, and the file object last.
    std::vector<json> out;
    for (const Finding& f : r.findings)
        out.push_back(findingObject(f));
    if (r.repair) {
        for (const RepairPass& pass : r.repair->passes) {
            // The changes lie in one flat list, so it is scanned once per pass. A change that
            // names no listed pass would not come out at all.
            for (const RepairChange& c : r.repair->changes) {
                if (c.pass != pass.name)
                    continue;
                out.push_back({{"type", "repair"},
                               {"file", r.file.file},
                               {"pass", c.pass},
                               {"action", actionName(c.action)},
                               {"track", c.track},
                               {"tick", c.tick},
                               {"position", c.position},
                               {"new_tick", orNull(c.newTick)},
                               {"before", c.before.empty() ? json(nullptr) : json(hexOf(c.before))},
                               {"after", c.after.empty() ? json(nullptr) : json(hexOf(c.after))}});
            }
            out.push_back({{"type", "pass"},
                           {"file", r.file.file},
                           {"pass", pass.name},
                           {"changes", pass.changes}});
        }
    }
    out.push_back(fileObject(r.file));
    return out;
}

// The JSON lines of a command, its summary left out.
std::vector<json> commandObjects(const std::string& out) {
    std::vector<json> objects;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Parsing without exceptions turns a bad line into a discarded value, so the expectation
        // can show the line's text.
        json object = json::parse(line, nullptr, false);
        EXPECT_FALSE(object.is_discarded()) << line;
        if (object["type"] != "summary")
            objects.push_back(std::move(object));
    }
    return objects;
}

// A file that cannot be read comes back as no bytes, so comparing it with a non-empty copy still
// fails.
Bytes bytesOf(const std::string& path) {
    const std::string text = test::readFile(path).value_or("");
    return {text.begin(), text.end()};
}

// One row drives both sides: the name is the file's name in the bench and the one given to
// checkBytes, and sets goes to --set and Settings::set alike.
struct SongCase {
    const char* name;
    Bytes song;
    std::vector<std::string> sets;  // --set assignments
};

// Other tests take the first two entries by position, the demo as [0] and the notes song as [1],
// so new cases belong after them.
std::vector<SongCase> songCases() {
    SmfBuilder notes;
    // Counted from the end of cleanHead, 60 starts at 1920 and again at 2160 while still held,
    // both its note-offs fall at 2400, and at 2880 a control and a note-on share a tick. Two tests
    // expect this song to come back as Repaired, so it has to keep something for a pass to mend.
    test::cleanHead(notes.track())
        .track()
        .delta(1920)
        .noteOn(0, 60)
        .delta(240)
        .noteOn(0, 60)
        .delta(240)
        .noteOff(0, 60)
        .delta(0)
        .noteOff(0, 60, 0)
        .delta(480)
        .control(0, 10, 70)
        .delta(0)
        .noteOn(0, 64, 5)
        .delta(480)
        .noteOff(0, 64);
    SmfBuilder manyErrors;
    // Each round puts two values for controller 7, 100 and 90, on one tick: 10, 20, up to 200.
    // Twenty such pairs go well past the errorLimit of 3 set for LIMIT.MID.
    for (int i = 0; i < 20; ++i)
        manyErrors.delta(10).control(0, 7, 100).delta(0).control(0, 7, 90);
    return {
        {"DEMO.MID", bytesOf(VORMEL_SOURCE_DIR "/examples/demo.mid"), {}},
        {"NOTES.MID", notes.bytes(), {}},
        {"TRACKS.MID",
         SmfBuilder()
             .format(1)
             .trackCountOverride(2)
             .control(0, 7, 100)
             .delta(0)
             .control(0, 7, 90)
             .bytes(),
         {}},
        {"JUNK.MID", SmfBuilder().prefix(test::hex("52 49 46 46")).noteOn(0, 60, 3).bytes(), {}},
        {"SJIS.MID",
         SmfBuilder().meta(0x03, {0xB6, 0xDE, 0x81, 0x60, 0xFF}).noteOn(0, 60, 2).bytes(),
         {}},
        {"F5.MID", SmfBuilder().noteOn(0, 60, 3).delta(10).raw({0xF5}).noEndOfTrack().bytes(), {}},
        {"LIMIT.MID", manyErrors.bytes(), {"noAbortion=0", "errorLimit=3"}},
        {"NOPOLY.MID", notes.bytes(), {"checkSwitches[0]=0"}},
        {"F2.MID", SmfBuilder().format(2).noteOn(0, 60).bytes(), {}},
        {"TEXT.MID", Bytes{'n', 'o', 't', 'e'}, {}},
        {"EMPTY.MID", Bytes{}, {}},
    };
}

// Assignments are applied in the order setArguments hands them to the command. A bad one throws
// and so fails the test.
Settings settingsOf(const std::vector<std::string>& sets) {
    Settings s;
    for (const std::string& assignment : sets)
        s.set(assignment);
    return s;
}

std::vector<std::string> setArguments(const std::vector<std::string>& sets) {
    std::vector<std::string> args;
    for (const std::string& assignment : sets) {
        args.push_back("--set");
        args.push_back(assignment);
    }
    return args;
}

TEST(Library, RecordsCarryWhatTheCommandLinesJsonCarries) {
    const CliBench bench;
    for (const SongCase& c : songCases()) {
        SCOPED_TRACE(c.name);
        bench.song(c.name, c.song);
        // --no-config keeps a configuration file from changing the command's settings, which have
        // to match a Settings object built from c.sets alone.
        std::vector<std::string> args = {"--no-config", "--format", "json"};
        const std::vector<std::string> sets = setArguments(c.sets);
        args.insert(args.end(), sets.begin(), sets.end());
        args.push_back(c.name);
        const test::CliResult cli = bench.run(args);
        const Settings settings = settingsOf(c.sets);
        // The options hold a pointer, so settings has to outlive the call. Passing c.name makes
        // the file member equal to the command's, which gets the bare name too.
        const Result fromBytes = checkBytes(c.song, c.name, {.settings = &settings});
        EXPECT_EQ(objectsOf(fromBytes), commandObjects(cli.out));
        EXPECT_EQ(fromBytes.file.exit, cli.exitCode);

        // From the file the same, but for the path that names it.
        Result fromFile = checkFile(bench.work.file(c.name), {.settings = &settings});
        EXPECT_EQ(fromFile.file.file, bench.work.file(c.name));
        fromFile.file.file = c.name;
        // The full path stands in each finding as well as in the file record, so all are checked
        // and then shortened before the objects are compared.
        for (Finding& f : fromFile.findings) {
            EXPECT_EQ(f.file, bench.work.file(c.name));
            f.file = c.name;
        }
        EXPECT_EQ(objectsOf(fromFile), objectsOf(fromBytes));
    }
}

TEST(Library, ASongThatCannotBeCheckedSaysWhyInItsStatus) {
    struct Case {
        const char* name;
        std::optional<Bytes> song;  // none: no such file
        const char* reason;
        // Also decides how many findings are expected: one with a field, none without.
        std::optional<const char*> field;  // of the structural finding
    };
    const Case cases[] = {
        {"no file", std::nullopt, "cannot open the file", std::nullopt},
        {"empty", Bytes{}, "file too short for a MIDI header", "tag"},
        {"format 2", SmfBuilder().format(2).noteOn(0, 60).bytes(), "SMF format 2 is not supported",
         "format"},
    };
    const test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so a case without a song removes what may lie there; removing
        // a file that does not exist is no error. The empty song still writes a file, which is
        // refused for its length and not for being missing.
        if (c.song)
            test::writeFile(dir.file("S.MID"), std::string(c.song->begin(), c.song->end()));
        else
            std::filesystem::remove(dir.file("S.MID"));
        // A refused song exits with 2 under FailOn::Never too: that option does not turn a song
        // that could not be checked into a success.
        for (const FailOn failOn : {FailOn::Error, FailOn::Never}) {
            const Result r = checkFile(dir.file("S.MID"), {.failOn = failOn});
            EXPECT_EQ(r.file.status, FileStatus::Refused);
            EXPECT_EQ(r.file.reason, c.reason);
            EXPECT_EQ(r.file.exit, 2);
            ASSERT_EQ(r.findings.size(), c.field ? 1u : 0u);
            if (c.field) {
                EXPECT_EQ(r.findings[0].field, *c.field);
            }
        }
    }
}

TEST(Library, ACheckWritesNoFileWhateverItsOutputSwitches) {
    const test::TempDir dir;
    const Bytes notes = songCases()[1].song;
    test::writeFile(dir.file("NOTES.MID"), std::string(notes.begin(), notes.end()));
    Settings settings;
    settings.set("outputMidiText=1").set("outputErrorFile=1").set("outputInfoFile=1");
    // The output folder is the song's own folder, so a file written there would turn up in
    // dir.names() beside NOTES.MID. That goes for the repaired copy too, which stays in the
    // result.
    settings.set("outputFolder=" + dir.path()).choosePasses("all");
    const Result r = checkFile(dir.file("NOTES.MID"), {.settings = &settings, .repair = true});
    EXPECT_EQ(r.file.status, FileStatus::Checked);
    ASSERT_TRUE(r.repair);
    EXPECT_EQ(r.repair->status, RepairStatus::Repaired);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"NOTES.MID"});
}

TEST(Library, ARepairGivesTheCommandLinesReportAndCopy) {
    const CliBench bench;
    const SongCase notes = songCases()[1];
    bench.song(notes.name, notes.song);
    // The command writes its copy into the working folder; its bytes are read back below and
    // compared with the copy in the library's result.
    const test::CliResult cli =
        bench.run({"--no-config", "--format", "json", "--adjust", "all", "NOTES.MID"});
    Settings settings;
    settings.choosePasses("all");
    const Result r = checkBytes(notes.song, notes.name, {.settings = &settings, .repair = true});
    EXPECT_EQ(objectsOf(r), commandObjects(cli.out));
    ASSERT_TRUE(r.repair);
    EXPECT_EQ(r.repair->status, RepairStatus::Repaired);
    EXPECT_EQ(r.repair->copyName, "NOTES$.MID");
    EXPECT_EQ(r.repair->copy, bytesOf(bench.work.file("NOTES$.MID")));

    // A song with nothing to mend, and one the check stops before any repair.
    const Bytes clean = test::cleanSong();
    EXPECT_EQ(checkBytes(clean, "C.MID", {.settings = &settings, .repair = true}).repair->status,
              RepairStatus::Unchanged);
    // Even a refused song has a repair record when a repair was asked for, so the status can be
    // read without a test for its presence.
    const Result refused = checkBytes(Bytes{}, "E.MID", {.settings = &settings, .repair = true});
    EXPECT_EQ(refused.repair->status, RepairStatus::NotRun);
    EXPECT_TRUE(refused.repair->copy.empty());

    // A repair needs a pass to run.
    EXPECT_THROW(checkBytes(notes.song, notes.name, {.repair = true}), SettingsError);
}

TEST(Library, SettingsFailAsSetFailsAndChangeNothing) {
    const char* const bad[] = {
        "noSuchField=1",       "errorLimit=0",      "errorLimit",   "lowVelocity=abc",
        "checkSwitches[17]=1", "checkSwitches=1,2", "tempoLow=300",
    };
    const CliBench bench;
    bench.song("C.MID", test::cleanSong());
    for (const char* assignment : bad) {
        SCOPED_TRACE(assignment);
        const test::CliResult cli = bench.run({"--no-config", "--set", assignment, "C.MID"});
        EXPECT_EQ(cli.exitCode, 2);
        Settings settings;
        settings.set("errorLimit=7");
        const std::vector<std::uint8_t> before = settings.record();
        // A try block, where EXPECT_THROW would do for the type alone, gives access to the
        // message: the command prints the same text between "vormel: " and a newline.
        try {
            settings.set(assignment);
            ADD_FAILURE() << "no SettingsError";
        } catch (const SettingsError& e) {
            EXPECT_EQ("vormel: " + std::string(e.what()) + "\n", cli.err);
        }
        EXPECT_EQ(settings.record(), before);
    }
    Settings passes;
    const std::vector<std::uint8_t> before = passes.record();
    // The first name is a real pass and the second is not, so applying the list name by name would
    // leave the first one chosen.
    EXPECT_THROW(passes.choosePasses("multiple-notes,no-such-pass"), SettingsError);
    EXPECT_EQ(passes.record(), before);
}

TEST(Library, TheRecordGoesAndComesBackWhole) {
    Settings settings;
    settings.set("lowVelocity=20").set("outputFolder=out").set("shortDurationTracks[15]=0");
    const std::vector<std::uint8_t> record = settings.record();
    // Asserted, since taking first(407) of a shorter record would be undefined. One byte less than
    // the whole has to be refused.
    ASSERT_EQ(record.size(), 408u);
    EXPECT_EQ(Settings::fromRecord(record).record(), record);
    EXPECT_THROW(Settings::fromRecord(std::span(record).first(407)), SettingsError);

    const test::TempDir dir;
    EXPECT_THROW(Settings::fromPreferenceFile(dir.file("none.set")), SettingsError);
    test::writeFile(dir.file("p.set"), std::string(record.begin(), record.end()));
    EXPECT_EQ(Settings::fromPreferenceFile(dir.file("p.set")).record(), record);
    EXPECT_EQ(Settings::fieldNames().front(), "eventMode");
}

TEST(Library, AVoiceListIsTheOneVoicesLoads) {
    const CliBench bench;
    const SongCase demo = songCases()[0];
    bench.song(demo.name, demo.song);
    const std::string vif = VORMEL_SOURCE_DIR "/data/sample.vif";
    const test::CliResult cli =
        bench.run({"--no-config", "--format", "json", "--voices", vif, demo.name});
    const VoiceList voices(vif);
    EXPECT_EQ(objectsOf(checkBytes(demo.song, demo.name, {.voices = &voices})),
              commandObjects(cli.out));

    // The command gets a relative name and the library a full path, so the messages are not
    // compared whole; each has to name the missing file.
    const test::CliResult missing = bench.run({"--no-config", "--voices", "NONE.vif", demo.name});
    try {
        const VoiceList none(bench.work.file("NONE.vif"));
        ADD_FAILURE() << "no VoiceListError";
    } catch (const VoiceListError& e) {
        EXPECT_NE(std::string(e.what()).find(bench.work.file("NONE.vif")), std::string::npos)
            << e.what();
        EXPECT_NE(missing.err.find("NONE.vif"), std::string::npos);
    }
}

TEST(Library, EightThreadsGiveTheResultsOfOne) {
    std::vector<SongCase> songs = songCases();
    // With the eleven cases these make 27 songs, so the eight threads' starting points, 0, 3, 6 up
    // to 21, all differ.
    for (std::uint32_t seed = 1; seed <= 16; ++seed)
        songs.push_back({"GEN.MID", bench::generateLargeSong(3000, 4, seed), {}});
    // Each entry belongs to the song of the same index. The vector is complete before pointers to
    // its elements are taken, since growing could move them.
    std::vector<Settings> settings;
    for (const SongCase& c : songs)
        settings.push_back(settingsOf(c.sets));
    const VoiceList voices(VORMEL_SOURCE_DIR "/data/sample.vif");
    const auto checkAll = [&](std::size_t first, std::vector<std::vector<json>>& out) {
        // Each thread starts at another song, so different songs run side by side.
        for (std::size_t n = 0; n < songs.size(); ++n) {
            // Wraps round the list: with first 21, n = 6 gives 27 % 27 = 0. Storing by i puts a
            // song's result in the same place whatever the start.
            const std::size_t i = (first + n) % songs.size();
            out[i] = objectsOf(checkBytes(songs[i].song, songs[i].name,
                                          {.settings = &settings[i], .voices = &voices}));
        }
    };
    std::vector<std::vector<json>> alone(songs.size());
    checkAll(0, alone);
    // Each thread fills its own row, sized beforehand, so no two threads write to the same vector
    // and none of the rows grows.
    std::vector<std::vector<std::vector<json>>> side(8,
                                                     std::vector<std::vector<json>>(songs.size()));
    {
        // The threads join when this vector is destroyed at the closing brace, so the results are
        // complete before they are compared.
        std::vector<std::jthread> threads;
        // t is captured by value because the loop goes on changing it while threads run.
        for (std::size_t t = 0; t < side.size(); ++t)
            threads.emplace_back([&, t] { checkAll(t * 3, side[t]); });
    }
    for (const auto& results : side)
        EXPECT_EQ(results, alone);
}

TEST(Library, RulesAreThoseTheCommandLineLists) {
    const CliBench bench;
    const test::CliResult cli = bench.run({"--list-rules", "--format", "json"});
    std::vector<json> listed;
    for (const Rule& r : rules()) {
        json o = {{"type", "rule"},
                  {"number", r.number},
                  {"name", r.name},
                  {"family", r.family},
                  {"severity", severityName(r.severity)},
                  {"counts_as_error", r.countsAsError},
                  {"check", orNull(r.check)},
                  {"check_bit", orNull(r.checkBit)},
                  {"modes", r.modes},
                  {"repair", orNull(r.repair)},
                  {"message", orNull(r.message)},
                  {"summary", r.summary},
                  {"explanation", r.explanation},
                  {"example", orNull(r.example)}};
        // Left out when unset, where the optional members above become null.
        if (r.unreachable)
            o["unreachable"] = *r.unreachable;
        listed.push_back(o);
    }
    EXPECT_EQ(listed, commandObjects(cli.out));
    EXPECT_EQ(repairPasses().size(), 6u);
    EXPECT_EQ(repairPasses().front(), "multiple-notes");
}

}  // namespace
}  // namespace vormel

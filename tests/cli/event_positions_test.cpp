// One event, one position: the built program names an event by the same
// measure:beat:tick in every output (display line, error report file, MIDI
// text file, JSON finding, repair report as text and as JSON), also at the
// tick of a time signature, which changes the beats of the events behind it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "adjust/repair_report.h"
#include "core/track_scan.h"
#include "support/cli_bench.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using json = nlohmann::json;
using test::Bytes;
using test::CliBench;
using test::hex;
using test::SmfBuilder;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    for (std::size_t start = 0; start <= line.size();) {
        const std::size_t tab = std::min(line.find('\t', start), line.size());
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    return fields;
}

std::string trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A line that starts with an event's position: " M:B:T".
bool startsWithPosition(const std::string& line) {
    return line.size() > 1 && line[0] == ' ' && std::isdigit(static_cast<unsigned char>(line[1]));
}

// The position a display line starts with: up to the first blank after it.
std::string displayPosition(const std::string& line) {
    return line.substr(1, line.find(' ', 1) - 1);
}

// What the program made of a song: checked, then repaired by every pass
// without writing the copy, once as text and once as JSON lines.
struct Outputs {
    std::vector<std::string> display;      // stdout lines of findings
    std::vector<std::string> repairLines;  // stdout lines of changes
    std::vector<std::string> errorReport;  // lines of findings
    std::vector<std::string> midiText;     // lines of events
    std::vector<json> findings, repairs;
};

Outputs checkAndRepair(const Bytes& song) {
    const CliBench bench;
    bench.song("SONG.MID", song);
    const std::vector<std::string> args = {"--no-config", "--set",     "noAbortion=1", "--adjust",
                                           "all",         "--dry-run", "--verbose",    "SONG.MID"};
    std::vector<std::string> textArgs = {"--errors", "--text"};
    textArgs.insert(textArgs.end(), args.begin(), args.end());
    const test::CliResult text = bench.run(textArgs);
    std::vector<std::string> jsonArgs = {"--format", "json"};
    jsonArgs.insert(jsonArgs.end(), args.begin(), args.end());
    const test::CliResult lines = bench.run(jsonArgs);

    Outputs out;
    for (const std::string& line : linesOf(text.out)) {
        if (startsWithPosition(line))
            out.display.push_back(line);
        else if (line.find("\ttrack ") != std::string::npos)
            out.repairLines.push_back(line);
    }
    for (const std::string& line :
         linesOf(test::readFile(bench.work.file("SONG.ERR")).value_or("")))
        if (startsWithPosition(line))
            out.errorReport.push_back(line);
    for (const std::string& line :
         linesOf(test::readFile(bench.work.file("SONG.TXT")).value_or("")))
        if (startsWithPosition(line))
            out.midiText.push_back(line);
    for (const std::string& line : linesOf(lines.out)) {
        const json object = json::parse(line, nullptr, false);
        EXPECT_FALSE(object.is_discarded()) << line;
        if (object["type"] == "finding")
            out.findings.push_back(object);
        else if (object["type"] == "repair")
            out.repairs.push_back(object);
    }
    return out;
}

// One event of a song as the file has it.
struct SongEvent {
    int track = 0;
    std::uint32_t tick = 0;
    std::uint32_t offset = 0;  // of its status byte in the file
    Bytes bytes;               // status byte first
};

std::vector<SongEvent> eventsOf(const Bytes& song) {
    const std::uint16_t announced = static_cast<std::uint16_t>(song[10] << 8 | song[11]);
    const core::TrackChunks chunks = core::locateTrackChunks(song, announced);
    std::vector<SongEvent> events;
    for (std::size_t t = 0; t < chunks.announced.size(); ++t) {
        core::WalkFailure failure;
        core::WalkTurn turn;
        core::readTrackEvents(
            song, chunks.announced[t], static_cast<int>(t),
            [&](const core::TrackEvent& e) {
                SongEvent event{static_cast<int>(t), e.tick, 0, {e.status}};
                event.offset = static_cast<std::uint32_t>(e.body.data() - song.data() - 1);
                event.bytes.insert(event.bytes.end(), e.body.begin(), e.body.end());
                events.push_back(event);
                return true;
            },
            failure, turn);
    }
    return events;
}

// The MIDI text line of an event, after its position; empty for a kind the
// songs here carry only with findings.
std::string textAfterPosition(const Bytes& b) {
    const std::string channel = std::to_string((b[0] & 0x0F) + 1) + "Ch";
    switch (b[0] & 0xF0) {
        case 0x80:
        case 0x90: {
            const bool on = (b[0] & 0xF0) == 0x90 && b[2] != 0;
            return std::string(on ? "On" : "Off") + "\t" + channel + "\t" + std::to_string(b[1]) +
                   "\t" + std::to_string(b[2]);
        }
        case 0xB0:
            return "Ctrl\t" + channel + "\t#" + std::to_string(b[1]) + "\t" + std::to_string(b[2]);
        default:
            break;
    }
    if (b.size() == 7 && b[0] == 0xFF && b[1] == 0x58)
        return "Time Sig\t " + std::to_string(b[3]) + "/" + std::to_string((1 << b[4]) & 0xFF) +
               "\t" + std::to_string(b[5]) + "\t" + std::to_string(b[6]);
    return "";
}

using Names = std::map<std::string, std::set<std::string>>;

// Every position an output gives the event, by output. A finding is taken
// for the event when its offset is the event's; its display and error
// report lines stand at the same place in their lists as it stands in the
// JSON findings.
Names namesOf(const Outputs& out, const SongEvent& e) {
    Names names;
    EXPECT_EQ(out.errorReport.size(), out.findings.size());
    // The display takes a hundred findings.
    EXPECT_EQ(out.display.size(), std::min<std::size_t>(out.findings.size(), 100));
    for (std::size_t i = 0; i < out.findings.size(); ++i) {
        if (out.findings[i]["offset"] != e.offset)
            continue;
        names["JSON finding"].insert(out.findings[i]["position"].get<std::string>());
        if (i < out.errorReport.size())
            names["error report"].insert(trimmed(fieldsOf(out.errorReport[i])[0]));
        if (i < out.display.size())
            names["display"].insert(displayPosition(out.display[i]));
    }
    const std::string text = textAfterPosition(e.bytes);
    for (const std::string& line : out.midiText)
        if (!text.empty() && line.substr(line.find('\t') + 1) == text)
            names["MIDI text"].insert(trimmed(fieldsOf(line)[0]));
    // A change as text stands where it stands in JSON, which gives its tick.
    EXPECT_EQ(out.repairLines.size(), out.repairs.size());
    for (std::size_t i = 0; i < out.repairs.size(); ++i) {
        const json& r = out.repairs[i];
        if (r["track"] != e.track || r["tick"] != e.tick || r["before"] != adjust::hexText(e.bytes))
            continue;
        names["JSON repair"].insert(r["position"].get<std::string>());
        if (i < out.repairLines.size())
            names["repair report"].insert(fieldsOf(out.repairLines[i])[0]);
    }
    return names;
}

const SongEvent& eventWith(const std::vector<SongEvent>& events, const Bytes& bytes) {
    for (const SongEvent& e : events)
        if (e.bytes == bytes)
            return e;
    ADD_FAILURE() << "no event " << adjust::hexText(bytes);
    return events.front();
}

Names everywhere(const std::string& position, std::initializer_list<const char*> outputs) {
    Names names;
    for (const char* output : outputs)
        names[output] = {position};
    return names;
}

// Regression cases of "one event, one position": a pan change written
// before a 6/8 time signature of its tick in one track stood at 1:3:0 in the
// check's line and at 1:5:0 in the repair report; behind one, its JSON
// finding said 1:3:0 where the rest said 1:5:0; and a parameter change
// behind a 3/8 time signature at tick 48 of division 48 was at 1:2:0 in JSON
// and at 1:3:0 elsewhere. A time signature is in force from where the check
// meets it on; the tick keeps its place in the measure.
TEST(EventPositions, AnEventAtTheTickOfATimeSignatureHasOnePosition) {
    const Bytes pan = hex("B0 0A 40");
    const Bytes parameterChange = hex("F0 08 43 11 4C 08 00 07 40 F7");
    const auto controllerOnNote = {"display",   "error report",  "JSON finding",
                                   "MIDI text", "repair report", "JSON repair"};
    const auto parameterChangeOutputs = {"display", "error report", "JSON finding", "repair report",
                                         "JSON repair"};
    struct Case {
        const char* name;
        Bytes song;
        Bytes event;
        Names want;
    };
    const Case cases[] = {
        {"a pan change before a 6/8 time signature of its track",
         SmfBuilder()
             .delta(960)
             .control(0, 10, 64)
             .timeSignature(6, 3, 24, 8)
             .noteOn(0, 60)
             .delta(240)
             .noteOff(0, 60)
             .bytes(),
         pan, everywhere("1:3:0", controllerOnNote)},
        {"a pan change of track 0 behind a 6/8 time signature",
         SmfBuilder()
             .track()
             .delta(960)
             .timeSignature(6, 3, 24, 8)
             .control(0, 10, 64)
             .noteOn(0, 60)
             .delta(240)
             .noteOff(0, 60)
             .track()
             .bytes(),
         pan, everywhere("1:5:0", controllerOnNote)},
        {"a pan change of track 1 behind a 6/8 time signature of track 0",
         SmfBuilder()
             .track()
             .delta(960)
             .timeSignature(6, 3, 24, 8)
             .track()
             .delta(960)
             .control(0, 10, 64)
             .noteOn(0, 60)
             .delta(240)
             .noteOff(0, 60)
             .bytes(),
         pan, everywhere("1:5:0", controllerOnNote)},
        {"a parameter change behind a 3/8 time signature at tick 48 of division 48",
         SmfBuilder()
             .division(48)
             .delta(48)
             .timeSignature(3, 3, 24, 8)
             .sysex(hex("43 11 4C 08 00 07 40 F7"))
             .bytes(),
         parameterChange, everywhere("1:3:0", parameterChangeOutputs)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outputs out = checkAndRepair(c.song);
        EXPECT_EQ(namesOf(out, eventWith(eventsOf(c.song), c.event)), c.want);
    }
}

// Random songs whose time signatures share their ticks with the events
// around them (before and behind them in one track, in the tracks before
// and after, behind zero deltas of two bytes that put the rest of a track
// behind the other tracks): every event that a repair changes is named by
// the same position in every output that names it, and so is every finding
// in the display, the error report and JSON. Values, velocities and clocks
// are unique so that a MIDI text line tells its event.
TEST(EventPositions, EveryOutputNamesAnEventByOnePositionOnRandomSongs) {
    std::mt19937 rng(20260523);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::map<std::string, int> seen;  // names by output, to know the songs reached them
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        SmfBuilder b;
        const int divisions[] = {48, 96, 120, 480};
        const int division = divisions[pick(4)];
        b.division(division);
        int value = 0, velocity = 0, clocks = 0;
        const int tracks = 1 + pick(3);
        if (tracks == 1 && pick(2) == 0)
            b.format(0);
        for (int t = 0; t < tracks; ++t) {
            b.track();
            for (int i = 0; i < 24; ++i) {
                if (pick(3) != 0)
                    b.delta(static_cast<std::uint32_t>(pick(4) * division / 2));
                else if (pick(4) == 0)
                    b.rawDelta({0x80, 0x00});
                const int ch = pick(2);
                switch (pick(8)) {
                    case 0:
                    case 1:
                        b.timeSignature(1 + pick(7), 1 + pick(3), ++clocks, 8);
                        break;
                    case 2:
                    case 3:
                        b.noteOn(ch, 60 + pick(2), ++velocity);
                        break;
                    case 4:
                        b.noteOff(ch, 60 + pick(2), ++velocity);
                        break;
                    case 5:
                    case 6:
                        b.control(ch, pick(2) == 0 ? 7 : 10, value++);
                        break;
                    default:
                        b.sysex({0x43, static_cast<std::uint8_t>(0x10 + pick(3)), 0x4C, 0x08,
                                 static_cast<std::uint8_t>(ch), 0x0B,
                                 static_cast<std::uint8_t>(value++), 0xF7});
                        break;
                }
            }
        }
        const Bytes song = b.bytes();
        const Outputs out = checkAndRepair(song);
        ASSERT_EQ(out.errorReport.size(), out.findings.size());
        ASSERT_EQ(out.display.size(), std::min<std::size_t>(out.findings.size(), 100));
        for (std::size_t i = 0; i < out.findings.size(); ++i) {
            const std::string position = out.findings[i]["position"];
            EXPECT_EQ(trimmed(fieldsOf(out.errorReport[i])[0]), position) << out.errorReport[i];
            if (i < out.display.size()) {
                EXPECT_EQ(displayPosition(out.display[i]), position) << out.display[i];
            }
        }
        ASSERT_EQ(out.repairLines.size(), out.repairs.size());
        const std::vector<SongEvent> events = eventsOf(song);
        for (const json& r : out.repairs) {
            // A change of an event that an earlier pass moved or rewrote is
            // of the copy's event, which the check never met.
            const SongEvent* event = nullptr;
            for (const SongEvent& e : events)
                if (e.track == r["track"] && e.tick == r["tick"] &&
                    adjust::hexText(e.bytes) == r["before"])
                    event = &e;
            if (event == nullptr) {
                ++seen["a change of a changed event"];
                continue;
            }
            const Names names = namesOf(out, *event);
            std::set<std::string> positions;
            for (const auto& [output, named] : names) {
                positions.insert(named.begin(), named.end());
                ++seen[output];
            }
            EXPECT_EQ(positions.size(), 1u) << r.dump() << "\n" << testing::PrintToString(names);
        }
    }
    for (const char* output :
         {"display", "error report", "JSON finding", "MIDI text", "repair report", "JSON repair"})
        EXPECT_GT(seen[output], 0) << output;
}

}  // namespace
}  // namespace vormel

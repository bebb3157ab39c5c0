#include "core/rule_catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "adjust/adjust_run.h"
#include "core/messages.h"
#include "support/check_helpers.h"

namespace vormel {
namespace {

using core::Rule;
using test::Bytes;
using test::hex;
using test::SmfBuilder;

bool tagged(std::string_view text) {
    return text.starts_with("<ERROR>") || text.starts_with("<WARNING>") ||
           text.starts_with("<INFO>");
}

TEST(RuleCatalogue, HoldsExactlyTheTaggedMessagesAndRuleZero) {
    std::set<int> tags, rows;
    for (int n = 0; n <= 200; ++n)
        if (tagged(core::messageText(n)))
            tags.insert(n);
    tags.insert(0);
    int previous = -1;
    for (const Rule& rule : core::ruleCatalogue()) {
        EXPECT_GT(rule.number, previous) << "rows in ascending order, once each";
        previous = rule.number;
        rows.insert(rule.number);
    }
    EXPECT_EQ(rows, tags);
}

TEST(RuleCatalogue, SeverityIsTheTagAndEveryErrorCounts) {
    for (const Rule& rule : core::ruleCatalogue()) {
        SCOPED_TRACE(rule.name);
        if (rule.number != 0) {
            const std::string_view text = core::messageText(rule.number);
            const core::Severity tag = text.starts_with("<ERROR>")     ? core::Severity::Error
                                       : text.starts_with("<WARNING>") ? core::Severity::Warning
                                                                       : core::Severity::Info;
            EXPECT_EQ(rule.severity, tag);
        }
        if (rule.severity == core::Severity::Error) {
            EXPECT_TRUE(rule.countsAsError);
        }
    }
}

TEST(RuleCatalogue, NamesAreUniqueKebabCaseAndNoFamilyName) {
    const std::regex kebab("[a-z0-9]+(-[a-z0-9]+)*");
    std::set<std::string_view> names;
    for (const Rule& rule : core::ruleCatalogue()) {
        SCOPED_TRACE(rule.name);
        EXPECT_TRUE(std::regex_match(std::string(rule.name), kebab));
        EXPECT_TRUE(names.insert(rule.name).second) << "a second rule of this name";
        // Selections take family names too: a rule must not shadow one.
        EXPECT_FALSE(core::familyNamed(rule.name));
    }
}

TEST(RuleCatalogue, EveryRowIsDescribed) {
    std::set<std::string_view> passes(std::begin(adjust::kPassNames), std::end(adjust::kPassNames));
    for (const Rule& rule : core::ruleCatalogue()) {
        SCOPED_TRACE(rule.name);
        EXPECT_FALSE(rule.summary.empty());
        EXPECT_EQ(rule.summary.find('\n'), std::string_view::npos) << "one line";
        EXPECT_FALSE(rule.modes.empty());
        if (!rule.repairPass.empty()) {
            EXPECT_TRUE(passes.contains(rule.repairPass)) << rule.repairPass;
        }
        if (!rule.unreachable.empty()) {
            EXPECT_TRUE(rule.exampleEvent.empty() && rule.exampleTail.empty());
            continue;
        }
        EXPECT_FALSE(rule.explanation.empty());
        // What it means, why it matters, how to fix it.
        std::size_t paragraphs = 1;
        for (std::size_t at = rule.explanation.find("\n\n"); at != std::string_view::npos;
             at = rule.explanation.find("\n\n", at + 2))
            ++paragraphs;
        EXPECT_EQ(paragraphs, 3u);
        EXPECT_FALSE(rule.exampleEvent.empty());
    }
}

TEST(RuleCatalogue, LooksUpByNumberOrName) {
    struct Case {
        std::string_view asked;
        int number;  // -1: no rule
    };
    const Case cases[] = {
        {"80", 80},
        {"note-off-velocity", 80},
        {"0", 0},
        {"file-structure", 0},
        {"081", 81},
        {"6", -1},
        {"50", -1},
        {"", -1},
        {"88", -1},
        {"1000", -1},
        {"Note-Off-Velocity", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const Rule* rule = core::lookUpRule(c.asked);
        if (c.number < 0) {
            EXPECT_EQ(rule, nullptr);
            continue;
        }
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(rule->number, c.number);
    }
}

TEST(RuleCatalogue, CloseNamesOfAMistypedName) {
    struct Case {
        std::string_view asked;
        std::string_view first;  // empty: none is close
    };
    const Case cases[] = {
        {"note-of-velocity", "note-off-velocity"},
        {"noteoff-velocity", "note-off-velocity"},
        {"polyphony", "polyphony-over"},
        {"sustain", "sustain-near-note-off"},
        {"device", "device-number"},
        {"xyzzy", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const std::vector<std::string_view> close = core::closeRuleNames(c.asked);
        if (c.first.empty()) {
            EXPECT_TRUE(close.empty());
        } else {
            ASSERT_FALSE(close.empty());
            EXPECT_EQ(close.front(), c.first);
            EXPECT_LE(close.size(), 5u);
        }
    }
}

// Takes every finding a run hands over, as data.
class FindingRecorder : public core::MemoryObserver {
public:
    struct Found {
        int rule;
        std::string eventText, message;
    };

    FindingRecorder() { setTakesFindings(true); }
    void finding(const core::Finding& f) override {
        found.push_back({f.rule, std::string(f.eventText), std::string(f.taggedMessage)});
    }

    std::vector<Found> found;
};

using Tune = std::function<void(settings::RunSettings&)>;
using Events = std::function<void(SmfBuilder&)>;

// The initiation block of test::cleanHead, with parts left out or changed:
// each rule of the block is provoked by the one thing a case changes.
struct Head {
    bool songName = true, copyright = true, tempo = true, timeSignature = true;
    bool keySignature = true, ujVersion = true, gmOn = true, rqOn = true;
    std::string_view ujHeader = "UJhd:2026/12/20:Japan:J.Pop:8 Beat:1:f1:A:B:C:D:E";
    std::uint32_t rqOnDelta = 240;
};

// A format-1 song: the conductor track with the head, then a track that
// starts at 1:1:0 and holds what events writes.
Bytes song(const Head& h, const Events& events) {
    SmfBuilder b;
    b.track();
    if (h.songName)
        b.text(0x03, "Clean");
    if (h.copyright)
        b.text(0x02, "(C) Vormel");
    if (h.tempo)
        b.tempo(500000);
    if (h.timeSignature)
        b.timeSignature(4, 2, 24, 8);
    if (h.keySignature)
        b.keySignature(0, 0);
    if (h.ujVersion)
        b.meta(0x7F, {0x43, 0x7B, 0x00, 0x55, 0x4A, 0x30, 0x31});
    b.text(0x01, h.ujHeader).text(0x01, "UJln:JP:Sakura:A(1):B:C:D:E");
    if (h.gmOn)
        b.gmSystemOn();
    if (h.rqOn)
        b.delta(h.rqOnDelta).rqSystemOn();
    b.track();
    events(b);
    return b.bytes();
}

// A quarter note of middle C at 2:1:0: the song's first note, at a fair
// distance from the initiation block.
SmfBuilder& firstNote(SmfBuilder& b) {
    return b.delta(1920).noteOn(0, 60).delta(480).noteOff(0, 60);
}

// The events after the first note, from 2:3:0 on.
Bytes afterNote(const Events& events) {
    return song({}, [&](SmfBuilder& b) {
        firstNote(b).delta(480);
        events(b);
    });
}

// An RQ parameter change: F0, its length, 43 10 4C and the address and data.
Events parameter(std::string_view addressAndData) {
    const Bytes body = hex("43 10 4C " + std::string(addressAndData) + " F7");
    return [body](SmfBuilder& b) { b.sysex(body); };
}

Events masterVolumes(std::initializer_list<int> volumes) {
    return [v = std::vector<int>(volumes)](SmfBuilder& b) {
        for (int volume : v)
            b.sysex({0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, static_cast<std::uint8_t>(volume), 0xF7})
                .delta(10);
    };
}

std::string literal(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\t')
            out += "\\t";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

struct FireCase {
    int rule;
    Bytes song;
    Tune tune = {};
    bool voices = false;  // with a voice list that lacks program 6 of bank 0/0
};

// One song for every rule that can fire, each built to provoke that rule in
// mode All (every check on); other findings of the song do not matter here.
std::vector<FireCase> fireCases() {
    const auto events = [](const Events& e) { return song({}, e); };
    return {
        {0,
         [] {
             SmfBuilder b;
             test::cleanHead(b.track()).track();
             firstNote(b);
             return b.trackCountOverride(3).bytes();
         }()},
        {3, afterNote(parameter("04 00 00 00"))},
        {4, events([](SmfBuilder& b) {
             b.delta(1920).noteOn(0, 60).delta(240).noteOn(0, 60).delta(240).noteOff(0, 60).noteOff(
                 0, 60);
         })},
        {5, events([](SmfBuilder& b) {
             b.delta(1920).noteOn(0, 60).noteOn(0, 64).noteOn(0, 67).delta(480).noteOff(0, 60);
         }),
         [](settings::RunSettings& s) { s.polyphonyLimit = 2; }},
        {8, song({.rqOnDelta = 96}, [](SmfBuilder& b) { firstNote(b); })},
        {9, events([](SmfBuilder& b) {
             b.delta(264).control(0, 7, 100).delta(1656).noteOn(0, 60).delta(480).noteOff(0, 60);
         })},
        {10, afterNote([](SmfBuilder& b) { b.tempo(2000000); })},
        {11, events([](SmfBuilder& b) { b.delta(300).noteOn(0, 60).delta(480).noteOff(0, 60); })},
        {12, song({.ujVersion = false}, [](SmfBuilder& b) { firstNote(b); })},
        {13, events([](SmfBuilder& b) {
             b.delta(1920).noteOn(0, 60).noteOn(0, 64).noteOn(0, 67).noteOn(0, 72);
         }),
         [](settings::RunSettings& s) { s.dataTrafficPercent = 2; }},
        {14, afterNote([](SmfBuilder& b) { b.control(0, 64, 100); })},
        {15, afterNote([](SmfBuilder& b) { b.polyPressure(0, 60, 10); })},
        {18, song({.ujHeader = "UJhd:2026/12/20:Japan:Pop:8 Beat:1:f1:A:B:C:D:E"},
                  [](SmfBuilder& b) { firstNote(b); })},
        {20, afterNote(parameter("02 01 00 41 00"))},
        {21,
         events([](SmfBuilder& b) { b.delta(1920).noteOn(0, 60, 5).delta(480).noteOff(0, 60); })},
        {25, events([](SmfBuilder& b) { b.delta(1920).noteOn(9, 12).delta(480).noteOff(9, 12); })},
        {26, afterNote(parameter("08 10 03 05"))},
        {27, afterNote(parameter("08 00 0E 40"))},
        {28, afterNote(parameter("08 09 07 04"))},
        {29,
         afterNote([](SmfBuilder& b) {
             b.control(0, 0, 0).delta(10).control(0, 32, 0).delta(10).program(0, 5);
         }),
         {},
         true},
        {31, events([](SmfBuilder& b) {
             b.delta(1920).noteOn(0, 60).control(0, 10, 64).delta(480).noteOff(0, 60);
         })},
        {32, afterNote([](SmfBuilder& b) { b.control(0, 0, 0).control(0, 32, 0).program(0, 0); })},
        {33, events([](SmfBuilder& b) {
             b.delta(1920).noteOn(0, 60).pitchBend(0, 0, 64).delta(480).noteOff(0, 60);
         })},
        {34, afterNote([](SmfBuilder& b) { b.control(0, 7, 90); })},
        {35, events([](SmfBuilder& b) {
             b.delta(1920).noteOn(0, 60).delta(480).noteOff(0, 60).delta(3).control(0, 64, 127);
         })},
        {36, afterNote([](SmfBuilder& b) { b.control(0, 2, 10); })},
        {38, afterNote(parameter("03 00 00 00 00"))},
        {40, afterNote([](SmfBuilder& b) { b.program(0, 1); })},
        {41, afterNote([](SmfBuilder& b) { b.control(0, 99, 1).control(0, 98, 8); })},
        {42, afterNote([](SmfBuilder& b) { b.control(0, 101, 0).control(0, 100, 0); })},
        {43, afterNote([](SmfBuilder& b) { b.control(0, 120, 0); })},
        {44, afterNote([](SmfBuilder& b) { b.channelPressure(0, 10); })},
        {45, song({.tempo = false}, [](SmfBuilder& b) { firstNote(b); })},
        {46, song({.timeSignature = false}, [](SmfBuilder& b) { firstNote(b); })},
        {47, song({.copyright = false}, [](SmfBuilder& b) { firstNote(b); })},
        {48, song({.songName = false}, [](SmfBuilder& b) { firstNote(b); })},
        {49, song({.keySignature = false}, [](SmfBuilder& b) { firstNote(b); })},
        {63, afterNote([](SmfBuilder& b) { b.control(0, 10, 64).control(0, 10, 60); })},
        {65, afterNote([](SmfBuilder& b) { b.pitchBend(0, 0, 64).pitchBend(0, 0, 64); })},
        {66,
         afterNote([](SmfBuilder& b) { b.gmSystemOn().noteOn(0, 62).delta(480).noteOff(0, 62); })},
        {67, afterNote([](SmfBuilder& b) { b.sysex(hex("43 11 4C 00 00 7E 00 F7")); })},
        {68, events([](SmfBuilder& b) { b.delta(1920).noteOn(0, 60).delta(10).noteOff(0, 60); })},
        {69, events([](SmfBuilder& b) {
             b.delta(1920).control(0, 0, 0).delta(240).noteOn(0, 60).delta(480).noteOff(0, 60);
         })},
        {70, afterNote([](SmfBuilder& b) {
             b.control(0, 101, 0).delta(10).control(0, 100, 0).delta(10).control(0, 101, 0);
         })},
        {71, afterNote([](SmfBuilder& b) { b.text(0x01, ""); })},
        {72, afterNote([](SmfBuilder& b) {
             b.sysex(hex("7F 7F 04 01 00 64 F7")).noteOn(0, 62).delta(480).noteOff(0, 62);
         })},
        {73, song({.gmOn = false}, [](SmfBuilder& b) { firstNote(b); })},
        {74, song({.rqOn = false}, [](SmfBuilder& b) { firstNote(b); })},
        {75, afterNote([](SmfBuilder& b) { b.control(0, 101, 5); })},
        {76, afterNote([](SmfBuilder& b) { b.control(0, 99, 2); })},
        {77, events([](SmfBuilder& b) {
             b.delta(1920).noteOn(0, 60).delta(480).control(0, 66, 127).delta(2).noteOff(0, 60);
         })},
        {78, afterNote([](SmfBuilder& b) { b.control(0, 99, 1).delta(10).control(0, 98, 32); })},
        {79, afterNote([](SmfBuilder& b) { b.sysex(hex("7F 7F 04 01 00 64 00 F7")); })},
        {80,
         events([](SmfBuilder& b) { b.delta(1920).noteOn(0, 60).delta(480).noteOff(0, 60, 0); })},
        {81, afterNote(masterVolumes({0, 10, 20, 30, 40}))},
        {82, afterNote(masterVolumes({100, 80, 60, 0}))},
        {83, afterNote(masterVolumes({100}))},
        {84, afterNote(parameter("08 00 03 05"))},
        {85, afterNote([](SmfBuilder& b) {
             b.control(0, 32, 0).delta(10).control(0, 0, 0).delta(10).program(0, 0);
         })},
        {86, song({.timeSignature = false}, [](SmfBuilder& b) { firstNote(b); })},
        {87, afterNote(parameter("00 00 00 00 00 00"))},
    };
}

std::vector<FindingRecorder::Found> findingsOf(const FireCase& c) {
    settings::RunSettings s = test::defaultSettings();  // mode All
    if (c.tune)
        c.tune(s);
    const auto voiceTables = test::voiceList("0\t1\t1\tPiano\t1\n0\t0\t1\tGrand\t1\n");
    const test::TempDir dir;
    const std::string path = dir.file("SONG.MID");
    test::writeFile(path,
                    std::string_view(reinterpret_cast<const char*>(c.song.data()), c.song.size()));
    s.outputFolder = dir.folder();
    FindingRecorder observer;
    auto run = core::makeCheckRun(s, observer, c.voices ? voiceTables.get() : nullptr);
    run->today = &test::testDate;
    run::openSong(*run, path);
    return observer.found;
}

// Every rule that the catalogue does not call unreachable is given by a song,
// as its number, with the catalogue's example as one of its report lines.
TEST(RuleCatalogue, EveryReachableRuleFires) {
    std::set<int> fired;
    for (const FireCase& c : fireCases()) {
        const Rule* rule = core::findRule(c.rule);
        ASSERT_NE(rule, nullptr) << c.rule;
        SCOPED_TRACE(std::to_string(c.rule) + " " + std::string(rule->name));
        EXPECT_TRUE(rule->unreachable.empty());
        fired.insert(c.rule);
        bool found = false, exampleSeen = false;
        std::string lines;
        for (const FindingRecorder::Found& f : findingsOf(c)) {
            // The rule of a finding is the message its text starts with.
            if (f.rule != 0) {
                EXPECT_TRUE(f.message.starts_with(core::messageText(f.rule)))
                    << f.rule << ": " << f.message;
            }
            if (f.rule != c.rule)
                continue;
            found = true;
            exampleSeen = exampleSeen || (f.eventText == rule->exampleEvent &&
                                          f.message == core::exampleMessage(*rule));
            const std::string_view text = core::messageText(c.rule);
            lines += "  .exampleEvent = " + literal(f.eventText) + ",\n  .exampleTail = " +
                     literal(std::string_view(f.message).substr(text.size())) + "\n";
        }
        EXPECT_TRUE(found) << "the song does not draw the rule";
        EXPECT_TRUE(!found || exampleSeen) << "no finding is the catalogue's example; the song's "
                                              "findings of the rule:\n"
                                           << lines;
    }
    std::set<int> reachable;
    for (const Rule& rule : core::ruleCatalogue())
        if (rule.unreachable.empty())
            reachable.insert(rule.number);
    EXPECT_EQ(fired, reachable);
}

}  // namespace
}  // namespace vormel

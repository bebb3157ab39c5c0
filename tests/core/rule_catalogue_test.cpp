/*
 * Cross-checks the rule catalogue against the message table, the repair pass names, the family
 * names and the findings of real runs. The earlier tests walk the rows as plain data or ask the
 * lookup functions for listed strings. The last test goes through the program itself: findingsOf()
 * writes a case's song to a temporary file, runs the check over it and returns what a
 * FindingRecorder took, and the test compares that with the catalogue row. A new reachable rule
 * therefore needs both a row and a song that draws it.
 */
#include "core/rule_catalogue.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "adjust/adjust_run.h"
#include "core/messages.h"
#include "settings/settings_fields.h"
#include "support/check_helpers.h"
#include "support/rule_songs.h"

namespace vormel {
namespace {

using core::Rule;
using test::rule_songs::FireCase;
using test::rule_songs::fireCases;

bool tagged(std::string_view text) {
    return text.starts_with("<ERROR>") || text.starts_with("<WARNING>") ||
           text.starts_with("<INFO>");
}

TEST(RuleCatalogue, HoldsExactlyTheTaggedMessagesAndRuleZero) {
    std::set<int> tags, rows;
    // The scan ends at 200. A rule numbered higher would be missing from tags, and its row would
    // fail the set comparison below until this bound is raised.
    for (int n = 0; n <= 200; ++n)
        if (tagged(core::messageText(n)))
            tags.insert(n);
    // Rule 0 belongs in the catalogue whether or not its message carries a tag.
    tags.insert(0);
    // Starts below 0 so that the row of rule 0 passes the strict comparison.
    int previous = -1;
    for (const Rule& rule : core::ruleCatalogue()) {
        EXPECT_GT(rule.number, previous) << "rows in ascending order, once each";
        previous = rule.number;
        rows.insert(rule.number);
    }
    // Equality works both ways: a tagged message without a row fails, and so does a row without a
    // tagged message.
    EXPECT_EQ(rows, tags);
}

TEST(RuleCatalogue, SeverityIsTheTagAndEveryErrorCounts) {
    for (const Rule& rule : core::ruleCatalogue()) {
        SCOPED_TRACE(rule.name);
        // Rule 0 is left out because its severity need not follow from a message tag.
        if (rule.number != 0) {
            const std::string_view text = core::messageText(rule.number);
            // Info is the fallback for any other text. That holds because the test above ties each
            // nonzero row to a tagged message.
            const core::Severity tag = text.starts_with("<ERROR>")     ? core::Severity::Error
                                       : text.starts_with("<WARNING>") ? core::Severity::Warning
                                                                       : core::Severity::Info;
            EXPECT_EQ(rule.severity, tag);
        }
        // Checked in one direction only: a warning or info rule may count as an error too.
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
        // The whole name has to match, so a leading, trailing or doubled hyphen fails, as does a
        // capital. The copy is needed because std::regex_match takes no string_view.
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
        // An empty repairPass is allowed; a name that is given has to be one of kPassNames.
        if (!rule.repairPass.empty()) {
            EXPECT_TRUE(passes.contains(rule.repairPass)) << rule.repairPass;
        }
        // No song can show an unreachable rule, so its row must leave both example fields empty,
        // and the checks on explanation and example are skipped.
        if (!rule.unreachable.empty()) {
            EXPECT_TRUE(rule.exampleEvent.empty() && rule.exampleTail.empty());
            continue;
        }
        EXPECT_FALSE(rule.explanation.empty());
        // What it means, why it matters, how to fix it.
        std::size_t paragraphs = 1;
        // Counts the blank-line separators: two of them make three paragraphs. Stepping by 2 moves
        // past the separator just found, which would otherwise be found again forever.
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
    // Digits are read as a number, so "081" finds rule 81, while names must match in case. Numbers
    // without a row and the empty string give null, not a nearest rule.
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
        // ASSERT rather than EXPECT, because the next line dereferences the pointer.
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(rule->number, c.number);
    }
}

TEST(RuleCatalogue, CloseNamesOfAMistypedName) {
    struct Case {
        std::string_view asked;
        std::string_view first;  // empty: none is close
    };
    // Covers a dropped letter, a dropped hyphen and a name cut short after its first word. Only
    // the best match is fixed here; the others may change with the catalogue.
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
    // Owns copies of the texts, because the records are read after the run and its observer are
    // gone.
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

// Writes text as a C++ string literal that can be pasted into the catalogue. Tabs, quotes and
// backslashes are escaped; other characters pass unchanged.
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

// Runs one case from settings to findings. The assignments go into the record before
// buildRunSettings() reads it, and the folder, voice tables and date are in place before
// openSong() starts the work.
std::vector<FindingRecorder::Found> findingsOf(const FireCase& c) {
    settings::PreferenceRecord record = settings::defaultPreferenceRecord("");
    for (const std::string& assignment : c.sets)
        EXPECT_EQ(settings::setPreferenceField(record, assignment), std::nullopt) << assignment;
    settings::RunSettings s = settings::buildRunSettings(record);  // mode All
    // Has to outlive the run, which is handed only a raw pointer to the tables, or null when the
    // case wants none.
    const auto voiceTables = test::voiceList(test::rule_songs::kFireVoiceList);
    const test::TempDir dir;
    const std::string path = dir.file("SONG.MID");
    // The explicit size matters: MIDI data contains zero bytes, which would end a C string early.
    test::writeFile(path,
                    std::string_view(reinterpret_cast<const char*>(c.song.data()), c.song.size()));
    s.outputFolder = dir.folder();
    FindingRecorder observer;
    auto run = core::makeCheckRun(s, observer, c.voices ? voiceTables.get() : nullptr);
    // A fixed date in place of the current one keeps the findings the same from day to day.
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
        // Records the rule the case is meant for, not what the song drew; a song that misses its
        // rule is reported by the check on found.
        fired.insert(c.rule);
        bool found = false, exampleSeen = false;
        std::string lines;
        for (const FindingRecorder::Found& f : findingsOf(c)) {
            // The rule of a finding is the message its text starts with.
            if (f.rule != 0) {
                EXPECT_TRUE(f.message.starts_with(core::messageText(f.rule)))
                    << f.rule << ": " << f.message;
            }
            // A song may draw other rules as well. They are checked for their message text above
            // but do not count for this case.
            if (f.rule != c.rule)
                continue;
            found = true;
            // Event text and message must match in the same finding. One match is enough, and
            // later findings do not undo it.
            exampleSeen = exampleSeen || (f.eventText == rule->exampleEvent &&
                                          f.message == core::exampleMessage(*rule));
            const std::string_view text = core::messageText(c.rule);
            // Builds the row's two example fields from the actual finding; the tail is what
            // follows the fixed message text. They are printed only when no finding matches, ready
            // to replace the example.
            lines += "  .exampleEvent = " + literal(f.eventText) + ",\n  .exampleTail = " +
                     literal(std::string_view(f.message).substr(text.size())) + "\n";
        }
        EXPECT_TRUE(found) << "the song does not draw the rule";
        // Passes when nothing was found, so a song that misses its rule gives one failure, not
        // two.
        EXPECT_TRUE(!found || exampleSeen) << "no finding is the catalogue's example; the song's "
                                              "findings of the rule:\n"
                                           << lines;
    }
    std::set<int> reachable;
    for (const Rule& rule : core::ruleCatalogue())
        if (rule.unreachable.empty())
            reachable.insert(rule.number);
    // A reachable rule without a song fails here.
    EXPECT_EQ(fired, reachable);
}

}  // namespace
}  // namespace vormel

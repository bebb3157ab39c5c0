// Which rules a command reports (--select, --ignore), and the findings a
// baseline holds (--baseline, --write-baseline): findings left out are not
// shown, written or counted.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "settings/check_settings.h"

namespace vormel::cli {

using RuleSet = std::bitset<settings::kRuleNumberLimit>;

// Adds the rules of a comma-separated list of numbers, rule names and family
// names; on an unknown item, the usage error that names it and the close
// matches.
std::optional<std::string> addRules(RuleSet& rules, std::string_view list);

// The rules left out: those not selected (all are, without --select), and
// every ignored one.
RuleSet leftOutRules(const std::optional<RuleSet>& selected, const RuleSet& ignored);

// One finding as a baseline keeps it: its message as JSON has it (UTF-8,
// without its tag).
struct BaselineEntry {
    int rule = 0;
    int track = 0;
    std::uint32_t tick = 0;
    std::string message;

    auto operator<=>(const BaselineEntry&) const = default;
};

// A song's findings in a baseline, each with how many times it stands there.
using BaselineCounts = std::map<BaselineEntry, int>;

// A baseline: song path as given -> its findings.
struct Baseline {
    std::map<std::string, BaselineCounts> songs;
};

// Reads a baseline file; the reason when it cannot be read or is not one.
std::optional<std::string> readBaseline(const std::string& path, Baseline& baseline);

// The file's bytes: the songs in the order given, each finding once per time it stands.
std::string baselineText(
    const std::vector<std::pair<std::string, std::vector<BaselineEntry>>>& songs);

}  // namespace vormel::cli

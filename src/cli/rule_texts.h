// The rule catalogue in words: the --list-rules table and JSON Lines, the
// --explain page of one rule, and docs/rules.md, all from the catalogue.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "core/rule_catalogue.h"

namespace vormel::cli {

// One line per rule: number, name, severity, family, summary, under a heading.
std::string ruleTable();

// One JSON object per rule and line.
std::string ruleJsonLines();

// Everything about one rule, its explanation wrapped for a terminal, and the
// report line of its example finding (or why it is never reported).
std::string ruleExplanation(const core::Rule& rule);

using core::exampleLine;

// Why RULE names no rule, with the rules it may have meant; one line each.
std::string unknownRuleText(std::string_view asked);

// The Markdown page docs/rules.md.
std::string rulesPage();

// --list-rules and --explain RULE: what they print on out, their errors on
// err, and the exit status. Neither takes a song.
int listRules(std::ostream& out, std::ostream& err, bool json, bool songsGiven);
int explainRule(std::string_view asked, std::ostream& out, std::ostream& err, bool songsGiven);

}  // namespace vormel::cli

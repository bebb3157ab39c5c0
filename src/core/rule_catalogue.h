// The rules a run can find, one row per rule beside the message table: each
// finding message (the rule of a finding record) and rule 0, the file's
// structure, with a stable name, a family, what switches it on, the repair
// that mends it and an explanation for the song's producer.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_observer.h"
#include "settings/check_settings.h"

namespace vormel::core {

enum class RuleFamily : std::uint8_t {
    Notes,
    Controllers,
    Program,
    SystemExclusive,
    InitiationBlock,
    MetaAndTraffic,
    UjData,
    Structure,
};

struct Rule {
    int number = 0;         // the message number; 0 for the file's structure
    std::string_view name;  // kebab-case, stable: selections and baselines name it
    RuleFamily family = RuleFamily::Structure;
    Severity severity = Severity::Info;  // as the message is tagged
    // The check switch of Checker Settings that enables it; none for a rule
    // that no switch turns off (the file's structure, say).
    std::optional<settings::CheckBit> checkBit;
    std::string_view modes;        // the run modes in which it is checked, in words
    std::string_view repairPass;   // the --adjust pass that mends it; empty when none
    std::string_view summary;      // one line, for tables
    std::string_view explanation;  // what it means, why it matters, how to fix it
    // Why no song can produce it, for a message the checks never report;
    // empty for a rule that fires.
    std::string_view unreachable;
    // Whether its findings count as errors (exit status, error limit): every
    // "<ERROR>" message, and the few warnings the checks count as errors.
    bool countsAsError = false;
    // A finding it gives, as the report files hold it: the event text
    // (position first, fields between tabs) and what the check adds after
    // the message table's text. Empty for an unreachable rule.
    std::string_view exampleEvent;
    std::string_view exampleTail;
};

// Every rule, by number.
std::span<const Rule> ruleCatalogue();

// The rule of a number or of a name; nullptr when there is none.
const Rule* findRule(int number);
const Rule* findRule(std::string_view name);
// The rule a user names: its number in decimal digits, or its name.
const Rule* lookUpRule(std::string_view numberOrName);

// Names of rules that a mistyped name may have meant, best first: few edits
// away, or sharing its start, or holding it whole. Empty when none is close.
std::vector<std::string_view> closeRuleNames(std::string_view name);

// "notes", "controllers", "program", "system-exclusive", "initiation-block",
// "meta-and-traffic", "uj-data", "structure".
std::string_view familyName(RuleFamily family);
std::optional<RuleFamily> familyNamed(std::string_view name);

// "error", "warning", "info": the severity as findings name it.
std::string_view severityName(Severity severity);

// The check function's label in the Check Function List ("Control Change").
std::string_view checkSwitchLabel(settings::CheckBit bit);

// The message of the rule's example finding: its message text and the tail.
std::string exampleMessage(const Rule& rule);

// The report line of the rule's example finding as the display shows it,
// without its line end; empty for a rule that is never reported.
std::string exampleLine(const Rule& rule);

}  // namespace vormel::core

// The rules a run can find, one row per rule beside the message table: each
// finding message (the rule of a finding record) and rule 0, the file's
// structure, with a stable name, a family, what switches it on, the repair
// that mends it and an explanation for the song's producer.
#pragma once

#include <optional>
#include <span>
#include <string_view>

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
};

// Every rule, by number.
std::span<const Rule> ruleCatalogue();

// The rule of a number or of a name; nullptr when there is none.
const Rule* findRule(int number);
const Rule* findRule(std::string_view name);

// "notes", "controllers", "program", "system-exclusive", "initiation-block",
// "meta-and-traffic", "uj-data", "structure".
std::string_view familyName(RuleFamily family);
std::optional<RuleFamily> familyNamed(std::string_view name);

}  // namespace vormel::core

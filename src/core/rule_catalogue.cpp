#include "core/rule_catalogue.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace vormel::core {

namespace {

using settings::CheckBit;

constexpr Rule kRules[] = {
    {.number = 0,
     .name = "file-structure",
     .family = RuleFamily::Structure,
     .severity = Severity::Error,
     .checkBit = std::nullopt,
     .modes = "every check",
     .repairPass = "",
     .summary = "The file's header or track chunks are not what a Standard MIDI File holds.",
     .explanation = "",
     .unreachable = ""},
};

constexpr std::array<std::string_view, 8> kFamilyNames = {
    "notes",   "controllers", "program", "system-exclusive", "initiation-block", "meta-and-traffic",
    "uj-data", "structure",
};

}  // namespace

std::span<const Rule> ruleCatalogue() {
    return kRules;
}

const Rule* findRule(int number) {
    const auto it = std::find_if(std::begin(kRules), std::end(kRules),
                                 [&](const Rule& r) { return r.number == number; });
    return it == std::end(kRules) ? nullptr : &*it;
}

const Rule* findRule(std::string_view name) {
    const auto it = std::find_if(std::begin(kRules), std::end(kRules),
                                 [&](const Rule& r) { return r.name == name; });
    return it == std::end(kRules) ? nullptr : &*it;
}

std::string_view familyName(RuleFamily family) {
    return kFamilyNames[static_cast<std::size_t>(family)];
}

std::optional<RuleFamily> familyNamed(std::string_view name) {
    for (std::size_t i = 0; i < kFamilyNames.size(); ++i) {
        if (kFamilyNames[i] == name)
            return static_cast<RuleFamily>(i);
    }
    return std::nullopt;
}

}  // namespace vormel::core

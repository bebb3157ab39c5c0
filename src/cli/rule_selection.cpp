#include "cli/rule_selection.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "core/rule_catalogue.h"

namespace vormel::cli {

namespace {

using json = nlohmann::ordered_json;

constexpr int kBaselineVersion = 1;

void addFamily(RuleSet& rules, core::RuleFamily family) {
    for (const core::Rule& r : core::ruleCatalogue()) {
        if (r.family == family)
            rules.set(static_cast<std::size_t>(r.number));
    }
}

std::optional<int> ruleNumber(std::string_view item) {
    int number = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), number);
    if (error != std::errc() || end != item.data() + item.size())
        return std::nullopt;
    return number;
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::vector<std::string_view> closeRuleNames(std::string_view name) {
    std::vector<std::pair<std::size_t, std::string_view>> scored;
    const auto consider = [&](std::string_view candidate) {
        const std::size_t distance = editDistance(name, candidate);
        // A typing slip, or a part of the name: both are worth naming.
        const bool close = distance <= std::max<std::size_t>(2, name.size() / 3);
        const bool part = name.size() >= 3 && candidate.find(name) != std::string_view::npos;
        if (close || part)
            scored.emplace_back(part ? 0 : distance, candidate);
    };
    for (const core::Rule& r : core::ruleCatalogue())
        consider(r.name);
    for (int f = 0; f <= static_cast<int>(core::RuleFamily::Structure); ++f)
        consider(core::familyName(static_cast<core::RuleFamily>(f)));
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < scored.size() && names.size() < 5; ++i)
        names.push_back(scored[i].second);
    return names;
}

std::optional<std::string> addRules(RuleSet& rules, std::string_view list) {
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view item = list.substr(start, comma - start);
        start = comma + 1;
        if (const std::optional<int> number = ruleNumber(item)) {
            if (core::findRule(*number) != nullptr) {
                rules.set(static_cast<std::size_t>(*number));
                continue;
            }
        } else if (const core::Rule* rule = core::findRule(item)) {
            rules.set(static_cast<std::size_t>(rule->number));
            continue;
        } else if (const std::optional<core::RuleFamily> family = core::familyNamed(item)) {
            addFamily(rules, *family);
            continue;
        }
        std::string problem = "unknown rule '" + std::string(item) + "'";
        const std::vector<std::string_view> close = closeRuleNames(item);
        if (close.empty()) {
            problem += " (see --list-rules)";
        } else {
            problem += "; did you mean ";
            for (std::size_t i = 0; i < close.size(); ++i)
                problem.append(i == 0 ? "" : ", ").append(close[i]);
            problem += "?";
        }
        return problem;
    }
    return std::nullopt;
}

RuleSet leftOutRules(const std::optional<RuleSet>& selected, const RuleSet& ignored) {
    RuleSet leftOut = selected ? ~*selected : RuleSet();
    return leftOut | ignored;
}

std::optional<std::string> readBaseline(const std::string& path, Baseline& baseline) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot open the baseline file";
    const json document = json::parse(in, nullptr, false);
    const auto notOne = std::string("not a baseline file (written by --write-baseline)");
    if (document.is_discarded() || !document.is_object() ||
        document.value("vormel_baseline", 0) != kBaselineVersion || !document.contains("songs") ||
        !document["songs"].is_object())
        return notOne;
    for (const auto& [song, findings] : document["songs"].items()) {
        if (!findings.is_array())
            return notOne;
        BaselineCounts& counts = baseline.songs[song];
        for (const json& f : findings) {
            if (!f.is_object() || !f.contains("rule") || !f["rule"].is_number_integer() ||
                !f.contains("track") || !f["track"].is_number_integer() || !f.contains("tick") ||
                !f["tick"].is_number_unsigned() || !f.contains("message") ||
                !f["message"].is_string())
                return notOne;
            ++counts[{f["rule"].get<int>(), f["track"].get<int>(), f["tick"].get<std::uint32_t>(),
                      f["message"].get<std::string>()}];
        }
    }
    return std::nullopt;
}

std::string baselineText(
    const std::vector<std::pair<std::string, std::vector<BaselineEntry>>>& songs) {
    // One finding a line, so that a baseline under version control diffs by finding.
    std::string text =
        "{\"vormel_baseline\": " + std::to_string(kBaselineVersion) + ", \"songs\": {";
    bool firstSong = true;
    for (const auto& [song, entries] : songs) {
        text += firstSong ? "\n  " : ",\n  ";
        firstSong = false;
        text += json(song).dump(-1, ' ', false, json::error_handler_t::replace) + ": [";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const BaselineEntry& e = entries[i];
            const json object = {
                {"rule", e.rule}, {"track", e.track}, {"tick", e.tick}, {"message", e.message}};
            text += (i == 0 ? "\n    " : ",\n    ") +
                    object.dump(-1, ' ', false, json::error_handler_t::replace);
        }
        text += entries.empty() ? "]" : "\n  ]";
    }
    text += firstSong ? "}}\n" : "\n}}\n";
    return text;
}

}  // namespace vormel::cli

/*
 * Turns the rule lists of the command line into bit sets indexed by rule number, and reads and
 * writes baseline files. A baseline is a JSON object with a version and a map from song path to an
 * array of findings. baselineText() writes equal findings one by one and readBaseline() folds them
 * into counts, so repeats survive the round trip. Functions that can fail return the reason as
 * text, and an empty optional means success.
 */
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

// readBaseline() turns away a file with any other number, so raising it makes existing baselines
// unreadable.
constexpr int kBaselineVersion = 1;

// The rule number is the bit's index and must stay below settings::kRuleNumberLimit, or set()
// throws.
void addFamily(RuleSet& rules, core::RuleFamily family) {
    for (const core::Rule& r : core::ruleCatalogue()) {
        if (r.family == family)
            rules.set(static_cast<std::size_t>(r.number));
    }
}

// The whole item must be digits, with at most a minus sign in front: "12a" is no number. An empty
// item or one too large for int gives nullopt too, and addRules() then tries it as a name.
std::optional<int> ruleNumber(std::string_view item) {
    int number = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), number);
    if (error != std::errc() || end != item.data() + item.size())
        return std::nullopt;
    return number;
}

// Rules a mistyped name may have meant, and the families it may have.
std::vector<std::string_view> closeNames(std::string_view name) {
    std::vector<std::string_view> names = core::closeRuleNames(name);
    // Counts on the families being numbered without gaps from 0, with Structure as the last; a
    // family added behind it would not be suggested.
    for (int f = 0; f <= static_cast<int>(core::RuleFamily::Structure); ++f) {
        const std::string_view family = core::familyName(static_cast<core::RuleFamily>(f));
        if (family.starts_with(name) || family.find(name) != std::string_view::npos)
            names.push_back(family);
    }
    return names;
}

}  // namespace

std::optional<std::string> addRules(RuleSet& rules, std::string_view list) {
    // start may equal the size, so an empty list or a trailing comma yields an empty item. For
    // "3,7" the items start at 0 and 2; then start becomes 4 and the loop ends.
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view item = list.substr(start, comma - start);
        start = comma + 1;
        // A number that belongs to no rule is not tried as a name but goes straight to the error
        // below.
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
        const std::vector<std::string_view> close = closeNames(item);
        if (close.empty()) {
            problem += " (see --list-rules)";
        } else {
            problem += "; did you mean ";
            for (std::size_t i = 0; i < close.size(); ++i)
                problem.append(i == 0 ? "" : ", ").append(close[i]);
            problem += "?";
        }
        // Stops at the first unknown item; the rules of the items before it stay set in rules.
        return problem;
    }
    return std::nullopt;
}

RuleSet leftOutRules(const std::optional<RuleSet>& selected, const RuleSet& ignored) {
    // Ignoring wins over selecting: with 3 and 5 selected and 5 ignored, everything but 3 is left
    // out.
    RuleSet leftOut = selected ? ~*selected : RuleSet();
    return leftOut | ignored;
}

std::optional<std::string> readBaseline(const std::string& path, Baseline& baseline) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot open the baseline file";
    // With exceptions turned off, a syntax error gives a discarded value, tested below, instead of
    // a throw.
    const json document = json::parse(in, nullptr, false);
    const auto notOne = std::string("not a baseline file (written by --write-baseline)");
    // The order matters: value() throws on anything but an object, and operator[] on a const
    // document needs a key that exists.
    if (document.is_discarded() || !document.is_object() ||
        document.value("vormel_baseline", 0) != kBaselineVersion || !document.contains("songs") ||
        !document["songs"].is_object())
        return notOne;
    for (const auto& [song, findings] : document["songs"].items()) {
        if (!findings.is_array())
            return notOne;
        // Creates the entry even for a song with no findings. If a later entry proves malformed,
        // the songs read so far stay in baseline.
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
        // The replace handler puts U+FFFD for invalid UTF-8, where dump() would otherwise throw.
        // The indent of -1 keeps the value on one line.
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
    // Without songs the braces close on the same line; otherwise they go on a line of their own.
    text += firstSong ? "}}\n" : "\n}}\n";
    return text;
}

}  // namespace vormel::cli

/*
 * Serialises findings, files, repairs and command totals as JSON Lines, returned as strings for
 * the caller to write out. The objects are ordered_json, which keeps keys in the order written
 * here, and each goes through one helper that dumps it and adds the line end. CommandFigures is
 * the running total: files are added one by one, and the summary and statistics lines read it, so
 * they cover the command only once its last file is in.
 */
#include "cli/json_lines.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

#include "core/messages.h"
#include "core/rule_catalogue.h"

namespace vormel::cli {

using json = nlohmann::ordered_json;

namespace {

json eventFields(const core::Finding& finding, run::SongTextDecoder& decoder) {
    // Starting from json::array() makes an event without fields come out as [] and not as null.
    json fields = json::array();
    for (const std::string_view field : finding.eventFields())
        fields.push_back(decoder.toUtf8(field));
    return fields;
}

template <typename T>
json orNull(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

// One line; the texts are valid UTF-8 already, and any that were not would
// be mended rather than end the command.
std::string line(const json& object) {
    // An indent of -1 keeps the object on one line, and JSON escapes a line break inside a text,
    // so the closing newline is the only one.
    return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string_view ruleMessage(int rule) {
    if (rule == 0)
        return "(the file's structure)";
    // The message is narrowed as a view and not copied. A "<" without a ">" loses nothing here,
    // since npos + 1 wraps to 0.
    std::string_view m = core::messageText(rule);
    if (m.starts_with('<'))
        m.remove_prefix(std::min(m.size(), m.find('>') + 1));
    // A message that the checks continue ("multiple note found.  ( ...") ends
    // at its last word here.
    m = core::trimSpaces(m);
    // Brackets and spaces go in any mix: "note found.  (" loses the bracket, then both spaces, and
    // ends as "note found.".
    while (m.ends_with('(') || m.ends_with(' '))
        m.remove_suffix(1);
    return m;
}

void CommandFigures::add(const FileFigures& file) {
    ++files;
    switch (file.status) {
        case FileStatus::Checked:
            ++checked;
            break;
        case FileStatus::DataError:
            ++dataError;
            break;
        case FileStatus::Aborted:
            ++aborted;
            break;
        case FileStatus::Refused:
            ++refused;
            break;
    }
    errors += file.errors;
    warnings += file.warnings;
    infos += file.infos;
    leftOut += file.leftOut;
    inBaseline += file.inBaseline;
    addFindingsByRule(file);
    // The highest exit wins whatever the order of the files: 0, 2 and 1 give 2.
    exit = std::max(exit, file.exit);
}

void CommandFigures::addFindingsByRule(const FileFigures& file) {
    // The index is the rule number. file.byRule is read over the whole length of this array, so it
    // must be at least as long.
    for (std::size_t rule = 0; rule < byRule.size(); ++rule)
        byRule[rule] += file.byRule[rule];
}

std::vector<std::pair<int, long long>> ruleStatistics(const CommandFigures& command) {
    std::vector<std::pair<int, long long>> rules;
    for (std::size_t rule = 0; rule < command.byRule.size(); ++rule) {
        if (command.byRule[rule] > 0)
            rules.emplace_back(static_cast<int>(rule), command.byRule[rule]);
    }
    // The list was filled by rising rule number, and a stable sort keeps that order among equal
    // counts. Counts of 2 for rule 5, 7 for rule 63 and 2 for rule 80 come out as 63, 5, 80.
    std::stable_sort(rules.begin(), rules.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return rules;
}

std::string findingLine(std::string_view path, const core::Finding& f,
                        run::SongTextDecoder& decoder) {
    // Severity and counts_as_error are separate keys, as a finding of lower severity can still
    // count as an error. Channel 0 means no channel and becomes null.
    json object = {
        {"type", "finding"},
        {"file", decoder.toUtf8(path)},
        {"rule", f.rule},
        {"severity", core::severityName(f.severity)},
        {"counts_as_error", f.countsAsError},
        {"track", f.track},
        {"channel", f.channel == 0 ? json(nullptr) : json(f.channel)},
        {"tick", f.tick},
        {"position", std::string(f.position())},
        {"offset", f.offset},
        {"event", eventFields(f, decoder)},
        {"message", decoder.toUtf8(f.message())},
    };
    // The key is there only for a finding about a header field; other lines lack it rather than
    // hold null.
    if (!f.field.empty())
        object["field"] = std::string(f.field);
    return line(object);
}

std::string fileLine(const FileFigures& file, run::SongTextDecoder& decoder) {
    // The polyphony position needs a polyphony value beside it and is null otherwise. Unlike these
    // keys, which stand in every file line, copy_of is added for re-checked copies alone.
    json object = {
        {"type", "file"},
        {"file", decoder.toUtf8(file.path)},
        {"status", statusName(file.status)},
        {"reason", file.reason.empty() ? json(nullptr) : json(decoder.toUtf8(file.reason))},
        {"smf_format", orNull(file.smfFormat)},
        {"errors", file.errors},
        {"warnings", file.warnings},
        {"infos", file.infos},
        {"left_out", file.leftOut},
        {"in_baseline", file.inBaseline},
        {"max_polyphony", orNull(file.maxPolyphony)},
        {"max_polyphony_position", file.maxPolyphony && !file.maxPolyphonyPosition.empty()
                                       ? json(file.maxPolyphonyPosition)
                                       : json(nullptr)},
        {"exit", file.exit},
    };
    if (!file.copyOf.empty())
        object["copy_of"] = decoder.toUtf8(file.copyOf);
    return line(object);
}

std::string summaryLine(const CommandFigures& c) {
    const json object = {
        {"type", "summary"},
        {"files", c.files},
        {"checked", c.checked},
        {"data_error", c.dataError},
        {"aborted", c.aborted},
        {"refused", c.refused},
        {"errors", c.errors},
        {"warnings", c.warnings},
        {"infos", c.infos},
        {"left_out", c.leftOut},
        {"in_baseline", c.inBaseline},
        {"exit", c.exit},
    };
    return line(object);
}

std::string statisticsLine(const CommandFigures& command) {
    json rules = json::array();
    for (const auto& [rule, count] : ruleStatistics(command)) {
        const core::Rule* r = core::findRule(rule);
        // A rule that the catalogue lacks still gets its entry, with null as its name.
        rules.push_back({{"rule", rule},
                         {"name", r != nullptr ? json(std::string(r->name)) : json(nullptr)},
                         {"count", count},
                         {"message", std::string(ruleMessage(rule))}});
    }
    return line({{"type", "statistics"}, {"rules", std::move(rules)}});
}

namespace {

// "B0 07 64", or null for an event that is not there.
json hexBytes(const std::vector<std::uint8_t>& bytes) {
    return bytes.empty() ? json(nullptr) : json(adjust::hexText(bytes));
}

json severityCounts(const core::ReportState& report) {
    // The JSON library reads a brace list of pairs that each start with a string as an object, not
    // as an array.
    return {{"errors", report.errorFindings},
            {"warnings", report.warningFindings},
            {"infos", report.infoFindings}};
}

}  // namespace

std::string repairLines(std::string_view path, const adjust::RepairReport& report,
                        run::SongTextDecoder& decoder) {
    const std::string file = decoder.toUtf8(path);
    std::string out;
    // Changes are grouped by pass, not kept in the order of report.changes. For passes A and B and
    // changes A, B, A, both A changes come first, then A's pass object with 2, the B change and
    // B's pass object with 1. A pass that changed nothing still gets its object, with 0.
    for (const adjust::PassRun& pass : report.passes) {
        std::size_t changes = 0;
        for (const adjust::EventChange& c : report.changes) {
            if (c.pass != pass.name)
                continue;
            ++changes;
            // newTick is written for a moved event only; for any other action the key is null.
            const bool moved = c.action == adjust::ChangeAction::Moved;
            out += line({
                {"type", "repair"},
                {"file", file},
                {"pass", std::string(pass.name)},
                {"action", std::string(adjust::actionName(c.action))},
                {"track", c.track},
                {"tick", c.tick},
                {"position", c.position},
                {"new_tick", moved ? json(c.newTick) : json(nullptr)},
                {"before", hexBytes(c.before)},
                {"after", hexBytes(c.after)},
            });
        }
        out += line({{"type", "pass"},
                     {"file", file},
                     {"pass", std::string(pass.name)},
                     {"changes", changes}});
    }
    return out;
}

std::string recheckObjectLine(std::string_view path, const core::ReportState& song,
                              const core::ReportState& copy, run::SongTextDecoder& decoder) {
    // "before" holds the counts of the song and "after" those of its copy, so the order of the two
    // ReportState arguments matters.
    return line({{"type", "recheck"},
                 {"file", decoder.toUtf8(path)},
                 {"before", severityCounts(song)},
                 {"after", severityCounts(copy)}});
}

}  // namespace vormel::cli

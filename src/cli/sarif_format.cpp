/*
 * Writes a SARIF log as text in pieces that are valid JSON only when joined in order: sarifHead
 * leaves the results array open, sarifResult adds entries to it, and sarifTail closes it and the
 * run. Within a piece the objects are built as JSON values and serialised by dump, while the
 * brackets that span pieces are written by hand. No state is kept between calls, so the caller
 * holds the notification texts until the tail. Results refer to rules by their position in the
 * head's list, so both must follow the catalogue's order.
 */
#include "cli/sarif_format.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

#include "cli/finding_text.h"
#include "cli/song_checks.h"
#include "core/rule_catalogue.h"

#ifndef VORMEL_VERSION
// Must be a string literal, since sarifHead joins it to "vormel " by literal concatenation.
#define VORMEL_VERSION "0"
#endif

namespace vormel::cli {

using json = nlohmann::ordered_json;

namespace {

// Note leaves the switch by break, so a value outside the enumerators also ends as "note" instead
// of running off the function.
std::string_view levelName(FindingLevel level) {
    switch (level) {
        case FindingLevel::Error:
            return "error";
        case FindingLevel::Warning:
            return "warning";
        case FindingLevel::Note:
            break;
    }
    return "note";
}

// Goes through FindingLevel so that a rule's default level and a finding's level share one set of
// words; a severity other than Error or Warning becomes "note".
std::string_view levelName(core::Severity severity) {
    return levelName(severity == core::Severity::Error     ? FindingLevel::Error
                     : severity == core::Severity::Warning ? FindingLevel::Warning
                                                           : FindingLevel::Note);
}

// The texts are valid UTF-8 already; any that were not would be mended
// rather than end the command.
std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

json textObject(std::string_view text) {
    return {{"text", std::string(text)}};
}

json ruleDescriptor(const core::Rule& rule) {
    // A row whose explanation is not written yet is described by its summary.
    const std::string_view full = rule.explanation.empty() ? rule.summary : rule.explanation;
    json properties = {{"family", std::string(core::familyName(rule.family))},
                       {"tags", json::array({std::string(core::familyName(rule.family))})}};
    if (!rule.repairPass.empty())
        properties["repair"] = std::string(rule.repairPass);
    std::string help(full);
    if (!rule.repairPass.empty())
        help.append("\n\nRepair: vormel --adjust ").append(rule.repairPass);
    return {
        {"id", std::to_string(rule.number)},
        {"name", std::string(rule.name)},
        {"shortDescription", textObject(rule.summary)},
        {"fullDescription", textObject(full)},
        {"help", textObject(help)},
        {"defaultConfiguration", {{"level", std::string(levelName(rule.severity))}}},
        {"properties", properties},
    };
}

// Spelled out as ASCII ranges because std::isalnum depends on the locale and could let other bytes
// through.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Works on bytes, not characters: a space becomes %20, and a two-byte UTF-8 letter such as C3 A9
// becomes %C3%A9. "/" stays, so the path keeps its segments.
std::string percentEncoded(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : path) {
        // Where char is signed, a byte from 0x80 up would be negative and c >> 4 would index
        // before kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c) || c == '/') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

json artifactLocation(std::string_view path) {
    return {{"artifactLocation", {{"uri", artifactUri(path)}}}};
}

}  // namespace

std::string artifactUri(std::string_view path) {
    namespace fs = std::filesystem;
    fs::path p{std::string(path)};
    if (p.is_absolute()) {
        std::error_code ec;
        const fs::path here = fs::current_path(ec);
        // Purely lexical: links are not resolved and the file need not exist. From /work,
        // /work/songs/a.mid gives songs/a.mid, while /other/a.mid gives ../other/a.mid, whose
        // leading ".." sends it to the file URI. An unknown current folder gives an empty path and
        // the same result.
        const fs::path below = ec ? fs::path() : p.lexically_relative(here);
        if (below.empty() || *below.begin() == "..")
            return "file://" + percentEncoded(p.lexically_normal().generic_string());
        p = below;
    }
    std::string relative = p.lexically_normal().generic_string();
    // "./" names the current folder itself, which no song is.
    while (relative.starts_with("./"))
        relative.erase(0, 2);
    return percentEncoded(relative);
}

std::string sarifHead() {
    json rules = json::array();
    // The order of this array is what ruleIndex counts in, so filtering or sorting here would
    // point results at the wrong rule.
    for (const core::Rule& rule : core::ruleCatalogue())
        rules.push_back(ruleDescriptor(rule));
    const json driver = {
        {"name", "vormel"},
        {"fullName", "vormel " VORMEL_VERSION},
        {"version", VORMEL_VERSION},
        {"semanticVersion", VORMEL_VERSION},
        {"rules", rules},
    };
    return "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\","
           "\"runs\":[{\"tool\":" +
           dump({{"driver", driver}}) + ",\"results\":[";
}

std::string sarifResult(std::string_view path, const core::Finding& f,
                        run::SongTextDecoder& decoder) {
    json result = {{"ruleId", std::to_string(f.rule)}};
    const auto catalogue = core::ruleCatalogue();
    // The pointer's distance from the first row is the zero-based index, 2 for the third row; this
    // needs findRule to point into the same array. A number without a rule keeps its ruleId but
    // gets no index.
    if (const core::Rule* rule = core::findRule(f.rule); rule != nullptr)
        result["ruleIndex"] = rule - catalogue.data();
    result["level"] = std::string(levelName(levelOf(f)));
    result["message"] = textObject(findingSummary(f, decoder));
    json location = artifactLocation(path);
    location["region"] = {{"byteOffset", f.offset}, {"byteLength", f.length}};
    result["locations"] = json::array({{{"physicalLocation", location}}});
    json properties = {
        {"tick", f.tick}, {"position", std::string(f.position())}, {"track", f.track}};
    // Channel 0 stands for no channel here, so the property is left out rather than written as 0.
    if (f.channel != 0)
        properties["channel"] = f.channel;
    if (!f.field.empty())
        properties["field"] = std::string(f.field);
    result["properties"] = properties;
    return ",\n" + dump(result);
}

// The empty text for a checked file is no JSON value, so the caller must leave it out of the list
// for sarifTail.
std::string sarifNotification(const FileFigures& figures, run::SongTextDecoder& decoder) {
    if (figures.status == FileStatus::Checked)
        return {};
    // The error limit stops a run that has reported its findings; the others lost the file.
    const bool stoppedOnly = figures.status == FileStatus::Aborted;
    std::string text =
        std::string(statusName(figures.status)) + ": " + decoder.toUtf8(figures.reason);
    const json notification = {
        {"level", stoppedOnly ? "warning" : "error"},
        {"message", textObject(text)},
        {"locations", json::array({{{"physicalLocation", artifactLocation(figures.path)}}})},
    };
    return dump(notification);
}

std::string sarifTail(int exitCode, const std::vector<std::string>& notifications) {
    // Joins texts that are already serialised. Each must be non-empty: an empty one after another
    // would leave a stray comma and break the array.
    std::string list;
    for (const std::string& n : notifications)
        list.append(list.empty() ? "" : ",").append(n);
    // Findings are what the tool is for: only a FILE it could not check (exit
    // status 2) makes the execution unsuccessful.
    return "\n],\"invocations\":[{\"executionSuccessful\":" +
           std::string(exitCode == kExitUsage ? "false" : "true") +
           ",\"exitCode\":" + std::to_string(exitCode) + ",\"toolExecutionNotifications\":[" +
           list + "]}]}]}\n";
}

}  // namespace vormel::cli

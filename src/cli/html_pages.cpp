/*
 * Turns the figures of checked songs into HTML text: a page for one song and an index over a
 * catalogue. For a song page the figures are copied into reports::PageFacts and the layout is left
 * to reports::songPage, while the index is put together here, string by string. Song texts are
 * decoded to UTF-8 before they are escaped, and line ends become CR LF in one last step over the
 * finished text.
 */
#include "cli/html_pages.h"

#include <algorithm>

#include "core/file_identity.h"
#include "reports/html_text.h"

namespace vormel::cli {

using reports::appendEscaped;
using reports::escaped;
using reports::groupedNumber;

std::string songPageText(const FileFigures& figures, const core::CheckRun& run,
                         const reports::PageFindings& findings, const core::SongTimeline& timeline,
                         std::string_view voiceList, run::SongTextDecoder& decoder) {
    reports::PageFacts facts;
    facts.path = decoder.toUtf8(figures.path);
    facts.title = decoder.toUtf8(run.ctx.songTitle.data());
    facts.copyright = decoder.toUtf8(run.ctx.copyright.data());
    facts.voiceList = decoder.toUtf8(voiceList);
    facts.status = std::string(statusName(figures.status));
    facts.reason = decoder.toUtf8(figures.reason);
    facts.errors = figures.errors;
    facts.warnings = figures.warnings;
    facts.infos = figures.infos;
    facts.leftOut = figures.leftOut;
    facts.inBaseline = figures.inBaseline;
    facts.byRule = figures.byRule;
    return reports::withCrLf(reports::songPage(run, facts, findings, timeline));
}

std::string indexPath(const std::string& outputFolder) {
    // No separator is added, so outputFolder has to end with its own: "out/" gives
    // "out/index.html", but "out" would give "outindex.html".
    return outputFolder + "index.html";
}

std::optional<std::string> indexClash(const run::PlannedSong& song, const std::string& index) {
    // Both sides go through core::outputPlace, and its results are compared rather than the paths
    // as spelled. The first output that meets the index is named in the reason.
    const std::string at = core::outputPlace(index);
    for (const std::string& output : song.outputs)
        if (core::outputPlace(output) == at)
            return "not checked: its output " + output + " is the catalogue's index";
    return std::nullopt;
}

namespace {

constexpr std::string_view kIndexStyle = R"css(
td.path{word-break:break-all}
tfoot td{font-weight:600;border-top:2px solid var(--line)}
)css";

// The link from the index to a page: its path below the output folder.
std::string pageLink(const std::string& page, const std::string& outputFolder) {
    // A page "out/a/b.html" in the folder "out/" links as "a/b.html", relative to the index, so
    // the links still work when the whole folder is moved. A path that does not start with the
    // folder is kept whole.
    std::string_view below = page;
    if (below.starts_with(outputFolder))
        below.remove_prefix(outputFolder.size());
    return reports::urlPath(below);
}

// A negative value is raised to 0 before the cast, as it would otherwise wrap to a huge unsigned
// number. With known false a dash is shown and the value is ignored.
void cell(std::string& out, long long value, bool known = true) {
    out += "<td class=\"num\">";
    out += known ? groupedNumber(static_cast<std::uint64_t>(std::max(value, 0LL))) : "–";
    out += "</td>";
}

}  // namespace

// The rows come from songs, but the heading, badges and footer use the totals in command. Nothing
// is added up from the rows, so command has to be complete before the call.
std::string catalogueIndex(const std::vector<IndexEntry>& songs, const CommandFigures& command,
                           const std::string& outputFolder, run::SongTextDecoder& decoder) {
    std::string out = reports::pageHead("Vormel catalogue report", kIndexStyle);
    out += "<header>\n<p class=\"muted\">Vormel catalogue report</p>\n<h1>" +
           groupedNumber(static_cast<std::uint64_t>(command.files)) +
           (command.files == 1 ? " song" : " songs") + "</h1>\n<p class=\"badges\">";
    const std::pair<std::string_view, int> severities[] = {
        {"error", command.errors}, {"warning", command.warnings}, {"info", command.infos}};
    for (const auto& [name, count] : severities) {
        out += "<span class=\"badge ";
        out += name;
        out += "\">" + groupedNumber(static_cast<std::uint64_t>(count)) + " ";
        out += name;
        out += count == 1 ? "" : "s";
        out += "</span>";
    }
    out += "</p>\n<p>" + groupedNumber(static_cast<std::uint64_t>(command.checked)) + " checked, " +
           groupedNumber(static_cast<std::uint64_t>(command.dataError)) + " with a data error, " +
           groupedNumber(static_cast<std::uint64_t>(command.aborted)) + " aborted, " +
           groupedNumber(static_cast<std::uint64_t>(command.refused)) +
           " refused. Click a column's name to sort by it; a song's name opens its page.</p>\n"
           "</header>\n";

    out +=
        "<section id=\"songs\">\n<h2>Songs</h2>\n<table id=\"songs-table\" class=\"list "
        "sortable\">\n<thead><tr><th data-sort=\"text\">Song</th><th "
        "data-sort=\"text\">Status</th><th data-sort=\"num\" class=\"num\">Errors</th><th "
        "data-sort=\"num\" class=\"num\">Warnings</th><th data-sort=\"num\" "
        "class=\"num\">Infos</th><th data-sort=\"num\" class=\"num\">Max. "
        "polyphony</th></tr></thead>\n<tbody>\n";
    for (const IndexEntry& song : songs) {
        const FileFigures& f = song.figures;
        const std::string status(statusName(f.status));
        out += "<tr data-status=\"" + status + "\"><td class=\"path\">";
        // A song without a page shows its path as plain text, so no link leads nowhere.
        if (!song.page.empty()) {
            out += "<a href=\"" + pageLink(song.page, outputFolder) + "\">";
            appendEscaped(out, decoder.toUtf8(f.path));
            out += "</a>";
        } else {
            appendEscaped(out, decoder.toUtf8(f.path));
        }
        if (!f.copyOf.empty()) {
            out += " <span class=\"muted\">(repaired copy of ";
            appendEscaped(out, decoder.toUtf8(f.copyOf));
            out += ")</span>";
        }
        out += "</td><td><span class=\"status " + status + "\">" + status + "</span>";
        if (!f.reason.empty()) {
            out += "<br><span class=\"muted\">";
            appendEscaped(out, decoder.toUtf8(f.reason));
            out += "</span>";
        }
        out += "</td>";
        cell(out, f.errors);
        cell(out, f.warnings);
        cell(out, f.infos);
        // The 0 is only a filler for the call: a song without a polyphony figure gets a dash,
        // which keeps it apart from a measured 0.
        cell(out, f.maxPolyphony.value_or(0), f.maxPolyphony.has_value());
        out += "</tr>\n";
    }
    out += "</tbody>\n<tfoot><tr><td>All songs</td><td>" +
           groupedNumber(static_cast<std::uint64_t>(command.checked)) + " checked</td>";
    cell(out, command.errors);
    cell(out, command.warnings);
    cell(out, command.infos);
    // Polyphony has no total, but its empty cell keeps the footer at the six columns of the rows.
    out += "<td></td></tr></tfoot>\n</table>\n</section>\n";

    out += "<section id=\"rules\">\n<h2>Findings by rule, all songs</h2>\n";
    // These counts take in the findings of re-checked copies as well, so they can add up to more
    // than the severity totals above.
    out += reports::ruleChart(command.byRule, false);
    out +=
        "</section>\n<footer>Written by vormel. The page loads nothing from elsewhere and "
        "reads with scripts off.</footer>\n";
    out += reports::pageEnd();
    return reports::withCrLf(out);
}

}  // namespace vormel::cli

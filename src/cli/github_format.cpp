/*
 * Builds GitHub Actions workflow commands from findings and file figures. Both line functions work
 * out a level, a title and a message and hand them to one helper, which escapes the parts and
 * joins them into a single line. A finding always gets a line; a file gets one only when its state
 * calls for it, and otherwise an empty string.
 */
#include "cli/github_format.h"

#include "cli/finding_text.h"

namespace vormel::cli {

namespace {

// The input is read once, so the % signs that the escapes bring in are not escaped again. As a
// property "a:b,50%" becomes "a%3Ab%2C50%25", as a message "a:b,50%25".
std::string escaped(std::string_view text, bool property) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '%':
                out += "%25";
                break;
            case '\r':
                out += "%0D";
                break;
            case '\n':
                out += "%0A";
                break;
            case ':':
                out += property ? "%3A" : ":";
                break;
            case ',':
                out += property ? "%2C" : ",";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string_view commandOf(FindingLevel level) {
    switch (level) {
        case FindingLevel::Error:
            return "error";
        case FindingLevel::Warning:
            return "warning";
        case FindingLevel::Note:
            break;
    }
    return "notice";
}

std::string command(FindingLevel level, const std::string& file, std::string_view title,
                    std::string_view message) {
    // The parts are escaped before they are joined, so the separators stay literal and the only
    // line end is the closing one.
    return "::" + std::string(commandOf(level)) + " file=" + githubEscapeProperty(file) +
           ",title=" + githubEscapeProperty(title) + "::" + githubEscapeData(message) + "\n";
}

}  // namespace

std::string githubEscapeData(std::string_view text) {
    return escaped(text, false);
}

std::string githubEscapeProperty(std::string_view text) {
    return escaped(text, true);
}

std::string githubFindingLine(std::string_view path, const core::Finding& f,
                              run::SongTextDecoder& decoder) {
    return command(levelOf(f), decoder.toUtf8(path), ruleTitle(f.rule), findingSummary(f, decoder));
}

std::string githubFileLine(const FileFigures& figures, bool quiet, run::SongTextDecoder& decoder) {
    const bool whole = figures.status == FileStatus::Checked;
    const bool found = figures.errors + figures.warnings + figures.infos > 0;
    if (whole && (!quiet || !found))
        return {};
    // A file that could not be checked fails; one stopped by the error limit
    // has shown its errors already, and says only that it stopped.
    const bool failed = figures.status == FileStatus::Refused ||
                        figures.status == FileStatus::DataError || (quiet && figures.errorFound);
    // With quiet, a checked file with 2 warnings and errorFound unset gives a warning, and one
    // with infos alone a notice. Without quiet a checked file has returned above, so only an
    // aborted one reaches Warning.
    const FindingLevel level =
        failed ? FindingLevel::Error
        : figures.status == FileStatus::Aborted || figures.errors + figures.warnings > 0
            ? FindingLevel::Warning
            : FindingLevel::Note;
    // Without --quiet the counts are in the findings' own commands.
    const std::string message =
        quiet ? fileSummary(figures, decoder)
              : std::string(statusName(figures.status)) + ": " + decoder.toUtf8(figures.reason);
    return command(level, decoder.toUtf8(figures.path), "vormel", message);
}

}  // namespace vormel::cli

/*
 * Builds JUnit XML by joining strings. JunitSuite::add() gathers a file's findings under their
 * rule number as they come, and close() turns them and the file's figures into one testsuite
 * element, so it has to follow the last add(). close() resets nothing, so a suite serves a single
 * file. Text and attribute values pass through xmlEscaped() on the way, which keeps the document
 * well-formed; junitHead() and junitTail() wrap the suites of all files.
 */
#include "cli/junit_format.h"

#include "cli/finding_text.h"
#include "cli/song_checks.h"

namespace vormel::cli {

namespace {

// Whether the character, one UTF-8 sequence, is one that XML 1.0 allows.
bool xmlAllows(std::string_view s) {
    // One-byte characters are refused below 0x20 except tab, LF and CR. Among longer sequences
    // just the two noncharacters tested at the end are refused.
    const std::size_t n = s.size();
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (n == 1)
        return byte(0) >= 0x20 || byte(0) == '\t' || byte(0) == '\n' || byte(0) == '\r';
    // U+FFFE and U+FFFF: EF BF BE and EF BF BF. (Surrogates are no valid UTF-8.)
    return !(n == 3 && byte(0) == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE);
}

// Reads the length from the lead byte alone: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. A
// continuation byte (0x80 to 0xBF) counts as 1, so the result is never 0 and the loop in
// xmlEscaped() always advances.
std::size_t sequenceLength(unsigned char lead) {
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The leading space lets calls be chained behind an element name. The name is written as it stands
// and must be a valid XML name; the value is escaped here, so callers pass it raw.
std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + xmlAttribute(value) + "\"";
}

// inner is finished XML and is not escaped again. When it is empty the element closes itself,
// which JUnit readers take as a passed test.
std::string testcase(const std::string& file, std::string_view name, const std::string& inner) {
    std::string xml = "    <testcase" + attribute("classname", file) + attribute("name", name);
    return inner.empty() ? xml + "/>\n" : xml + ">\n" + inner + "    </testcase>\n";
}

// <failure> or <error>, its message the first line, the whole text inside.
std::string problem(std::string_view element, std::string_view type, std::string_view message,
                    std::string_view text) {
    return "      <" + std::string(element) + attribute("type", type) +
           attribute("message", message) + ">" + xmlText(text) + "</" + std::string(element) +
           ">\n";
}

std::string systemOut(std::string_view text) {
    return "      <system-out>" + xmlText(text) + "</system-out>\n";
}

std::string xmlEscaped(std::string_view text, bool inAttribute) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // The minimum keeps a sequence that is cut off at the end inside the text: with 0xE2 as
        // the last byte, n is 1 instead of 3.
        const std::size_t n =
            std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        const std::string_view c = text.substr(i, n);
        i += n;
        if (!xmlAllows(c))
            continue;
        // Each source character is replaced once and the output is not read again, so the
        // ampersand of an entity written here is not itself escaped.
        if (c == "&")
            out += "&amp;";
        else if (c == "<")
            out += "&lt;";
        else if (c == ">")
            out += "&gt;";
        else if (c == "\r")
            out += "&#13;";
        else if (inAttribute && c == "\"")
            out += "&quot;";
        else if (inAttribute && c == "\n")
            out += "&#10;";
        else if (inAttribute && c == "\t")
            out += "&#9;";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string xmlText(std::string_view text) {
    return xmlEscaped(text, false);
}

std::string xmlAttribute(std::string_view text) {
    return xmlEscaped(text, true);
}

void JunitSuite::add(const core::Finding& f, run::SongTextDecoder& decoder) {
    RuleCase& c = cases_[f.rule];
    const std::string line = findingSummary(f, decoder);
    // The count is tested before it rises, so the first finding alone sets the line that close()
    // uses as the failure's message.
    if (c.findings++ == 0)
        c.first = line;
    c.lines.append(line).push_back('\n');
    // The three flags only ever turn from false to true: a milder finding later on cannot take
    // back what an earlier one set.
    c.countedAsError = c.countedAsError || f.countsAsError;
    c.error = c.error || levelOf(f) == FindingLevel::Error;
    c.errorOrWarning = c.errorOrWarning || f.severity != core::Severity::Info;
}

std::string JunitSuite::close(const FileFigures& figures, FailOn failOn, bool quiet,
                              run::SongTextDecoder& decoder) {
    const std::string file = decoder.toUtf8(figures.path);
    const std::string reason = decoder.toUtf8(figures.reason);
    int tests = 0, failures = 0, errors = 0;
    std::string cases;
    // With quiet, FileReport::takesFindings() is false and cases_ may be empty, so the verdict
    // rests on the file's exit status alone.
    if (quiet) {
        const std::string counts = fileSummary(figures, decoder);
        std::string inner;
        if (figures.exit == kExitUsage) {
            inner = problem("error", statusName(figures.status), counts, counts);
            ++errors;
        } else if (figures.exit != kExitClean) {
            inner = problem("failure", statusName(figures.status), counts, counts);
            ++failures;
        }
        cases = testcase(file, "check", inner);
        tests = 1;
    } else {
        for (const auto& [rule, c] : cases_) {
            // A rule with plain warnings fails under FailOn::Warning; under the other values it
            // passes and its lines go to system-out.
            const bool fails = (failOn != FailOn::Never && c.countedAsError) ||
                               (failOn == FailOn::Warning && c.errorOrWarning);
            std::string message = c.first;
            // Three findings give the first one's line followed by "(and 2 more)".
            if (c.findings > 1)
                message += " (and " + std::to_string(c.findings - 1) + " more)";
            cases +=
                testcase(file, ruleTitle(rule),
                         fails ? problem("failure", c.error ? "error" : "warning", message, c.lines)
                               : systemOut(c.lines));
            failures += fails ? 1 : 0;
            ++tests;
        }
        // A file not checked to its end: a test case of its own that says why.
        if (figures.status != FileStatus::Checked) {
            const std::string_view status = statusName(figures.status);
            const std::string text = std::string(status) + ": " + reason;
            std::string inner;
            // A refused file is an error whatever its exit status. For any other unfinished file
            // the exit status decides between a failure and a passed case that holds the reason.
            if (figures.status == FileStatus::Refused) {
                inner = problem("error", status, text, text);
                ++errors;
            } else if (figures.exit != kExitClean) {
                inner = problem("failure", status, text, text);
                ++failures;
            } else {
                inner = systemOut(text);
            }
            cases += testcase(file, status, inner);
            ++tests;
        } else if (tests == 0) {
            // Gives a clean file one passed test, so that its suite is not empty.
            cases = testcase(file, "no findings", "");
            tests = 1;
        }
    }
    // The totals stand in the opening tag, so the suite can be put together only after all its
    // cases are counted.
    std::string xml =
        "  <testsuite" + attribute("name", file) + attribute("tests", std::to_string(tests)) +
        attribute("failures", std::to_string(failures)) +
        attribute("errors", std::to_string(errors)) + attribute("skipped", "0") + ">\n";
    if (!figures.copyOf.empty())
        xml += "    <properties>\n      <property" + attribute("name", "copy_of") +
               attribute("value", decoder.toUtf8(figures.copyOf)) + "/>\n    </properties>\n";
    return xml + cases + "  </testsuite>\n";
}

std::string junitHead() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"vormel\">\n";
}

std::string junitTail() {
    return "</testsuites>\n";
}

}  // namespace vormel::cli

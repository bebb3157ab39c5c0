/*
 * Renders the rule catalogue as a table, as JSON Lines, as the explanation of one rule and as a
 * Markdown page. listRules() and explainRule() serve the command line: they refuse songs, write
 * the finished text to out and let finish() flush it and choose the exit status. The other
 * functions only build strings and share no mutable state. Text for the terminal goes through
 * wrapped(), text for the page through markdown() or codeSpan(), while severityText() serves both
 * so that the wording agrees.
 */
#include "cli/rule_texts.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/song_checks.h"
#include "core/messages.h"
#include "core/reporting.h"

namespace vormel::cli {

using core::Rule;

namespace {

// The limit for wrapped text; message and example lines may run past it, as they are printed
// whole.
constexpr std::size_t kTextWidth = 78;

// Splits at blank lines: "a\n\nb" gives "a" and "b". The results are views into text, which must
// outlive them.
std::vector<std::string_view> paragraphsOf(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find("\n\n"), text.size());
        out.push_back(text.substr(0, end));
        // The last paragraph has no separator behind it, so end + 2 would pass the end, and
        // remove_prefix() may not go beyond the size.
        text.remove_prefix(std::min(end + 2, text.size()));
    }
    return out;
}

// Words of the paragraph on lines of at most width characters; a longer
// word stands alone.
std::string wrapped(std::string_view paragraph, std::size_t width) {
    // Breaks at spaces only; a line feed inside the paragraph counts as an ordinary character of
    // its word.
    std::string out, line;
    std::size_t start = 0;
    while (start < paragraph.size()) {
        const std::size_t end = std::min(paragraph.find(' ', start), paragraph.size());
        const std::string_view word = paragraph.substr(start, end - start);
        start = end + 1;
        // Two spaces in a row give an empty word. Skipping it shrinks any run of spaces to one,
        // which is why text whose spacing matters must not come through here.
        if (word.empty())
            continue;
        // The 1 is the joining space: at width 10, "abcd" and "efghi" make exactly 10 and share a
        // line, while a six-letter word would start a new one. The test for an empty line avoids a
        // blank line ahead of an overlong word.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        line += word;
    }
    if (!line.empty())
        out += line + "\n";
    return out;
}

// A labelled line of --explain, its value wrapped beside the label.
std::string labelled(std::string_view label, std::string_view value) {
    // Labels must not be longer than this, since the padding below is an unsigned difference.
    // "Severity:", the longest in use, has 9 characters and so keeps one space.
    constexpr std::size_t kLabelWidth = 10;
    const std::string lines = wrapped(value, kTextWidth - kLabelWidth);
    std::string out;
    // Each line from wrapped() ends in a line feed, so find() always succeeds. Only the first line
    // carries the label, the others get blanks of the same width. An empty value gives no lines,
    // and then the label is not printed either.
    for (std::size_t start = 0; start < lines.size();) {
        const std::size_t end = lines.find('\n', start);
        std::string lead = start == 0 ? std::string(label) : std::string();
        lead.append(kLabelWidth - lead.size(), ' ');
        out += lead + lines.substr(start, end - start + 1);
        start = end + 1;
    }
    return out;
}

// The bit's number is the index to set: bit 4 reads "--set checkSwitches[4]=1".
std::string switchText(const Rule& rule) {
    if (!rule.checkBit)
        return "none: no check switch turns it off";
    const int bit = static_cast<int>(*rule.checkBit);
    return std::string(core::checkSwitchLabel(*rule.checkBit)) + " (--set checkSwitches[" +
           std::to_string(bit) + "]=1)";
}

std::string severityText(const Rule& rule) {
    std::string text(core::severityName(rule.severity));
    // The addition is for rules below error severity, where the severity alone would not tell that
    // they count as errors.
    if (rule.countsAsError && rule.severity != core::Severity::Error)
        text += ", counted as an error";
    return text;
}

// The table text the rule's findings start with, or what stands for it.
std::string messageText(const Rule& rule) {
    // Rule 0 has no fixed text to quote, so it is handled before the message table is asked.
    if (rule.number == 0)
        return "the fault in words, at 1:1:0";
    return "\"" + std::string(core::messageText(rule.number)) + "\"";
}

// Characters that Markdown would read as markup, written as themselves.
std::string markdown(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '|':
            case '*':
            case '_':
            case '`':
            case '\\':
            case '[':
            case ']':
                out += '\\';
                out += c;
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A Markdown code span of text; its spaces and marks stay as they are.
std::string codeSpan(std::string_view text) {
    // Double backticks let the text hold single ones, and the inner spaces keep a backtick at
    // either edge apart from the marks; Markdown strips one space on each side. Text with two
    // backticks in a row would end the span early.
    return "`` " + std::string(text) + " ``";
}

// Has to equal the id that Markdown renderers derive from the heading "number name" in
// rulesPage(), where the space becomes a hyphen. Change the two together, or the links of the
// table lead nowhere.
std::string anchorOf(const Rule& rule) {
    return std::to_string(rule.number) + "-" + std::string(rule.name);
}

// A write to out that did not arrive is a usage failure, as for --help.
int finish(std::ostream& out, std::ostream& err) {
    // Cleared so that an error left over from earlier work is not blamed on this write. The flush
    // brings out failures that buffering would hide, such as a full disk. If the stream had failed
    // before, flush() does nothing, errno stays 0 and the message gives no cause.
    errno = 0;
    out.flush();
    if (out)
        return kExitClean;
    // Saved first, as writing to err may change errno.
    const int error = errno;
    err << "vormel: cannot write to standard output"
        << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
    return kExitUsage;
}

}  // namespace

std::string ruleTable() {
    // Starts at the length of "Name", so that the heading fits even above shorter names.
    std::size_t nameWidth = 4;
    for (const Rule& rule : core::ruleCatalogue())
        nameWidth = std::max(nameWidth, rule.name.size());
    constexpr std::size_t kSeverityWidth = 8, kFamilyWidth = 16;
    const auto column = [](std::string_view text, std::size_t width) {
        std::string cell(text);
        // Pads to the width and two spaces more: "error" in a column of 8 gets 5 spaces. The
        // minimum keeps the unsigned difference from wrapping, so an overlong cell still gets its
        // two spaces.
        cell.append(width + 2 - std::min(width, cell.size()), ' ');
        return cell;
    };
    std::string out = "No.  " + column("Name", nameWidth) + column("Severity", kSeverityWidth) +
                      column("Family", kFamilyWidth) + "Summary\n";
    for (const Rule& rule : core::ruleCatalogue()) {
        std::string number = std::to_string(rule.number);
        // Right-aligns in three places, matching the "No." heading. A number of four digits would
        // make the unsigned difference wrap.
        number.insert(0, 3 - number.size(), ' ');
        out += number + "  " + column(rule.name, nameWidth) +
               column(core::severityName(rule.severity), kSeverityWidth) +
               column(core::familyName(rule.family), kFamilyWidth) + std::string(rule.summary);
        if (!rule.unreachable.empty())
            out += " (never reported)";
        out += '\n';
    }
    return out;
}

std::string ruleJsonLines() {
    using json = nlohmann::ordered_json;
    std::string out;
    for (const Rule& rule : core::ruleCatalogue()) {
        // ordered_json writes the keys in the order they are set here. rulesPage() describes these
        // keys in its introduction, so a key added or renamed has to be changed there as well.
        json object;
        object["type"] = "rule";
        object["number"] = rule.number;
        object["name"] = rule.name;
        object["family"] = core::familyName(rule.family);
        object["severity"] = core::severityName(rule.severity);
        object["counts_as_error"] = rule.countsAsError;
        // Without a switch both keys are still written, as null, so that readers find them in
        // every object; unreachable is the only key that may be absent.
        if (rule.checkBit) {
            object["check"] = core::checkSwitchLabel(*rule.checkBit);
            object["check_bit"] = static_cast<int>(*rule.checkBit);
        } else {
            object["check"] = nullptr;
            object["check_bit"] = nullptr;
        }
        object["modes"] = rule.modes;
        object["repair"] = rule.repairPass.empty() ? json(nullptr) : json(rule.repairPass);
        object["message"] = rule.number == 0 ? json(nullptr) : json(core::messageText(rule.number));
        object["summary"] = rule.summary;
        object["explanation"] = rule.explanation;
        const std::string example = exampleLine(rule);
        object["example"] = example.empty() ? json(nullptr) : json(example);
        if (!rule.unreachable.empty())
            object["unreachable"] = rule.unreachable;
        out += object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    }
    return out;
}

std::string ruleExplanation(const Rule& rule) {
    // The first paragraph reads "number name: summary"; the labelled lines, the message and the
    // explanation follow it.
    std::string out = wrapped(std::to_string(rule.number) + " " + std::string(rule.name) + ": " +
                                  std::string(rule.summary),
                              kTextWidth) +
                      "\n";
    out += labelled("Family:", core::familyName(rule.family));
    out += labelled("Severity:", severityText(rule));
    out += labelled("Switch:", switchText(rule));
    out += labelled("Modes:", rule.modes);
    out +=
        labelled("Repair:", rule.repairPass.empty() ? std::string("none")
                                                    : "--adjust " + std::string(rule.repairPass));
    // Not wrapped: the message's inner spaces are part of it.
    out += "Message:  " + messageText(rule) + "\n";
    for (std::string_view paragraph : paragraphsOf(rule.explanation))
        out += "\n" + wrapped(paragraph, kTextWidth);
    // The reason takes the place of the example, since no song can produce a line for such a rule.
    if (!rule.unreachable.empty()) {
        out += "\n" + wrapped("Unreachable: " + std::string(rule.unreachable), kTextWidth);
    } else {
        out += "\nExample report line:\n" + exampleLine(rule) + "\n";
    }
    return out;
}

std::string unknownRuleText(std::string_view asked) {
    std::string out = "vormel: --explain: no rule is named or numbered '" + std::string(asked) +
                      "' (vormel --list-rules lists them)\n";
    // all_of() is true for an empty range, hence the separate test. Anything with a sign or a
    // letter is treated as a name.
    const bool number = !asked.empty() && std::all_of(asked.begin(), asked.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    std::vector<const Rule*> near;
    // Nine digits at most keep std::stoi() within a 32-bit int; a longer number is matched against
    // the names instead.
    if (number && asked.size() <= 9) {
        // The rules on either side of the number.
        const int n = std::stoi(std::string(asked));
        const Rule* below = nullptr;
        const Rule* above = nullptr;
        // Relies on the catalogue being in rising order of numbers: below is overwritten up to the
        // last smaller rule, above keeps the first greater one. With rules 4, 7 and 9, asking for
        // 8 gives 7 and 9. Unreachable rules are not suggested.
        for (const Rule& rule : core::ruleCatalogue()) {
            if (!rule.unreachable.empty())
                continue;
            if (rule.number < n)
                below = &rule;
            else if (rule.number > n && above == nullptr)
                above = &rule;
        }
        // Either pointer is null when the number lies before the first or after the last rule that
        // can be suggested.
        for (const Rule* rule : {below, above})
            if (rule != nullptr)
                near.push_back(rule);
    } else {
        for (std::string_view name : core::closeRuleNames(asked))
            near.push_back(core::findRule(name));
    }
    if (near.empty())
        return out;
    out += "vormel: did you mean:\n";
    for (const Rule* rule : near)
        out += "    " + std::to_string(rule->number) + " " + std::string(rule->name) + ": " +
               std::string(rule->summary) + "\n";
    return out;
}

std::string rulesPage() {
    // This introduction is finished Markdown and does not go through markdown(), which would
    // escape its code spans and table bars.
    std::string out =
        "# Rules\n\n"
        "<!-- Written by `make rules-page` from src/core/rule_catalogue.cpp: edit the catalogue, "
        "not this page. -->\n\n"
        "Every finding of a check names its rule: the number of its message (the `rule` of a "
        "JSON finding) and a name that stays the same from version to version. "
        "`vormel --list-rules` prints this table, `vormel --list-rules --format json` the rules "
        "as JSON Lines, and `vormel --explain RULE` (a number or a name) the whole entry of one "
        "rule.\n\n"
        "A rule is checked in mode All, and in mode Custom when its check switch is on; a rule "
        "without a switch is checked in both modes whatever the switches. The measure range and "
        "the channel selection apply to every rule but the few whose entries say otherwise. The "
        "severity is the tag its message starts "
        "with; a few warnings count as errors all the same (exit status, error limit).\n\n"
        "Each object of `--list-rules --format json` has the keys `type` (`\"rule\"`), "
        "`number`, `name`, `family`, `severity`, `counts_as_error`, `check` (the check "
        "switch's label, or `null`), `check_bit` (its bit of `checkSwitches`, or `null`), "
        "`modes`, `repair` (the `--adjust` pass that mends it, or `null`), `message` (the text "
        "its findings start with; `null` for rule 0), `summary`, `explanation` (paragraphs "
        "split by blank lines), `example` (a report line as the display shows it, or `null`) "
        "and, only for a rule that no song can give, `unreachable` (why).\n\n"
        "| No. | Name | Severity | Family | Summary |\n"
        "|---|---|---|---|---|\n";
    // The summary has to be escaped here, because a bare vertical bar in it would end the table
    // cell.
    for (const Rule& rule : core::ruleCatalogue()) {
        out += "| " + std::to_string(rule.number) + " | [`" + std::string(rule.name) + "`](#" +
               anchorOf(rule) + ") | " + std::string(core::severityName(rule.severity)) + " | " +
               std::string(core::familyName(rule.family)) + " | " + markdown(rule.summary) +
               (rule.unreachable.empty() ? "" : " (never reported)") + " |\n";
    }
    // A second pass writes the entries that the table links to. The heading must keep the form
    // "number name", from which the link target is derived.
    for (const Rule& rule : core::ruleCatalogue()) {
        out += "\n## " + std::to_string(rule.number) + " " + std::string(rule.name) + "\n\n" +
               markdown(rule.summary) + "\n\n";
        out += "- Family: " + std::string(core::familyName(rule.family)) + "\n";
        out += "- Severity: " + severityText(rule) + "\n";
        out += "- Check switch: " +
               (rule.checkBit
                    ? std::string(core::checkSwitchLabel(*rule.checkBit)) + " (" +
                          codeSpan("--set checkSwitches[" +
                                   std::to_string(static_cast<int>(*rule.checkBit)) + "]=1") +
                          ")"
                    : std::string("none")) +
               "\n";
        out += "- Modes: " + markdown(rule.modes) + "\n";
        out += "- Repair: " +
               (rule.repairPass.empty() ? std::string("none")
                                        : codeSpan("--adjust " + std::string(rule.repairPass))) +
               "\n";
        out += "- Message: " +
               (rule.number == 0 ? std::string("the fault in words, at 1:1:0")
                                 : codeSpan(core::messageText(rule.number))) +
               "\n";
        for (std::string_view paragraph : paragraphsOf(rule.explanation))
            out += "\n" + markdown(paragraph) + "\n";
        // The example is indented by four spaces, which Markdown shows as a code block, so it
        // needs no escaping.
        if (!rule.unreachable.empty())
            out += "\nUnreachable: " + markdown(rule.unreachable) + "\n";
        else
            out += "\nExample report line:\n\n    " + exampleLine(rule) + "\n";
    }
    return out;
}

int listRules(std::ostream& out, std::ostream& err, bool json, bool songsGiven) {
    // Tested before anything is written, so a usage error leaves out empty.
    if (songsGiven) {
        err << "vormel: --list-rules takes no FILE\n";
        return kExitUsage;
    }
    out << (json ? ruleJsonLines() : ruleTable());
    return finish(out, err);
}

int explainRule(std::string_view asked, std::ostream& out, std::ostream& err, bool songsGiven) {
    if (songsGiven) {
        err << "vormel: --explain takes no FILE\n";
        return kExitUsage;
    }
    const Rule* rule = core::lookUpRule(asked);
    // The suggestions go to err and the status is that of a usage error, so a script reading
    // standard output gets nothing for an unknown rule.
    if (rule == nullptr) {
        err << unknownRuleText(asked);
        return kExitUsage;
    }
    out << ruleExplanation(*rule);
    return finish(out, err);
}

}  // namespace vormel::cli

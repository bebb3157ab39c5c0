/*
 * Turns findings and file figures into readable one-line texts. A rule's title is looked up by
 * number in the catalogue, while a finding's summary is built left to right: where it is, the
 * header field or event it concerns, then its message. Event words, messages and reasons pass
 * through the caller's decoder.
 */
#include "cli/finding_text.h"

#include "core/rule_catalogue.h"

namespace vormel::cli {

FindingLevel levelOf(const core::Finding& f) {
    if (f.countsAsError || f.severity == core::Severity::Error)
        return FindingLevel::Error;
    return f.severity == core::Severity::Warning ? FindingLevel::Warning : FindingLevel::Note;
}

std::string ruleTitle(int rule) {
    std::string title = std::to_string(rule);
    if (const core::Rule* r = core::findRule(rule); r != nullptr && !r->name.empty())
        title.append(" ").append(r->name);
    return title;
}

std::string findingSummary(const core::Finding& f, run::SongTextDecoder& decoder) {
    std::string text(f.position());
    if (!f.field.empty()) {
        text.append(", header field ").append(f.field);
    } else {
        text.append(", track ").append(std::to_string(f.track));
        // Channel 0 stands for no channel, so the text goes from the track straight to the event.
        if (f.channel != 0)
            text.append(", channel ").append(std::to_string(f.channel));
        // The event's fields after its position, as the JSON "event" has
        // them; tabs that only pad the line to its columns carry none.
        std::string event;
        const std::string_view e = f.eventText;
        // The first tab ends the position, which is skipped. On the last word tab is npos, so
        // substr runs to the end and the loop stops. With | for a tab, "6:1:0|Ctrl 1Ch||#10|70"
        // gives "Ctrl 1Ch #10 70".
        for (std::size_t start = e.find('\t'); start != std::string_view::npos;) {
            ++start;
            const std::size_t tab = e.find('\t', start);
            const std::string_view word = e.substr(start, tab - start);
            if (!word.empty())
                event.append(event.empty() ? "" : " ").append(decoder.toUtf8(word));
            start = tab;
        }
        if (!event.empty())
            text.append(" [").append(event).append("]");
    }
    return text.append(": ").append(decoder.toUtf8(f.message()));
}

std::string fileSummary(const FileFigures& figures, run::SongTextDecoder& decoder) {
    std::string text = std::string(statusName(figures.status)) + ", " +
                       std::to_string(figures.errors) + " errors, " +
                       std::to_string(figures.warnings) + " warnings, " +
                       std::to_string(figures.infos) + " infos";
    if (!figures.reason.empty())
        text += ": " + decoder.toUtf8(figures.reason);
    return text;
}

}  // namespace vormel::cli

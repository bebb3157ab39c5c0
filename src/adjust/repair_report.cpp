/*
 * Renders the change records of a repair run as text and puts such records in order.
 * repairReportLines picks out each pass's records by name and lists them as they stand, without
 * sorting, so sortIntoSongOrder has to run beforehand.
 */
#include "adjust/repair_report.h"

#include <algorithm>

namespace vormel::adjust {

std::string hexText(std::span<const std::uint8_t> bytes) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The space goes before each byte but the first, so empty input gives empty text.
        if (i != 0)
            text.push_back(' ');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

namespace {

std::string changeLine(const EventChange& c) {
    std::string line = c.position;
    line += "\ttrack ";
    line += std::to_string(c.track);
    line += '\t';
    line += actionName(c.action);
    line += '\t';
    line += hexText(c.before);
    line += " -> ";
    // The action decides here, not an empty after.
    if (c.action == ChangeAction::Removed)
        line += '-';
    else
        line += hexText(c.after);
    if (c.action == ChangeAction::Moved) {
        line += '\t';
        line += c.newPosition;
    }
    return line;
}

}  // namespace

std::string_view actionName(ChangeAction action) {
    switch (action) {
        case ChangeAction::Removed:
            return "removed";
        case ChangeAction::Moved:
            return "moved";
        case ChangeAction::Rewritten:
            return "rewritten";
    }
    return "";
}

void sortIntoSongOrder(std::span<EventChange> changes) {
    // The pass is not compared: a span holding several passes would have their records mixed.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const EventChange& a, const EventChange& b) {
                         return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
                     });
}

std::vector<std::string> repairReportLines(const RepairReport& report, std::size_t changesShown) {
    std::vector<std::string> lines;
    for (const PassRun& pass : report.passes) {
        // A record whose pass matches no entry in report.passes appears nowhere in the lines.
        const auto ofPass = [&](const EventChange& c) { return c.pass == pass.name; };
        const auto count = static_cast<std::size_t>(
            std::count_if(report.changes.begin(), report.changes.end(), ofPass));
        lines.push_back(std::string(pass.title) + ": " + std::to_string(count) + " changes");
        std::size_t shown = 0;
        for (const EventChange& c : report.changes) {
            // Tested before the record is looked at, so a changesShown of 0 leaves just the title
            // and the count of those left out.
            if (shown == changesShown)
                break;
            if (ofPass(c)) {
                lines.push_back(changeLine(c));
                ++shown;
            }
        }
        // With 103 changes and changesShown 100, shown stops at 100 and the line reports 3 more.
        if (shown < count)
            lines.push_back("(" + std::to_string(count - shown) + " more changes not shown)");
    }
    return lines;
}

}  // namespace vormel::adjust

// What the repair passes changed, one record for each changed event, and the
// text lines that show it. The records are plain data so that every front end
// shows the same report: the command line and the desktop program through
// repairReportLines, a machine-readable writer field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vormel::adjust {

enum class ChangeAction {
    Removed,    // the event is taken out of the song
    Moved,      // the event has another tick, and with it another place
    Rewritten,  // the event's bytes change where it stands
};

struct EventChange {
    std::string_view pass;  // the pass's name on the command line, "multiple-notes"
    ChangeAction action = ChangeAction::Rewritten;
    std::uint16_t track = 0;    // the track the event was read from, from 0
    std::uint32_t tick = 0;     // where the event was before the change
    std::string position;       // tick as measure:beat:tick
    std::uint32_t newTick = 0;  // where it is after the change: other than tick only when Moved
    std::string newPosition;    // newTick as measure:beat:tick, when Moved
    std::vector<std::uint8_t> before;  // the event's bytes, status byte first
    std::vector<std::uint8_t> after;   // empty when Removed
    // Where the check walk met the event at tick (SmfEvent::stepsBefore),
    // which its beat in position depends on.
    std::uint16_t stepsBefore = 0;

    bool operator==(const EventChange&) const = default;
};

struct PassRun {
    std::string_view name;   // as --adjust names the pass
    std::string_view title;  // as the run shows it, without its leading spaces

    bool operator==(const PassRun&) const = default;
};

struct RepairReport {
    std::vector<PassRun> passes;       // the passes that ran to their end, in their order
    std::vector<EventChange> changes;  // pass by pass in that order, each pass's in song order
};

// "B0 07 64": bytes in hex, a space between two.
std::string hexText(std::span<const std::uint8_t> bytes);

// "removed", "moved", "rewritten".
std::string_view actionName(ChangeAction action);

// Song order: by tick, then by track; changes of one tick and track keep the
// order they are given in (the order of their events in the song).
void sortIntoSongOrder(std::span<EventChange> changes);

// How many changes of a pass the report shows unless asked for all: enough to
// see what a pass does, few enough that a song of thousands stays readable.
inline constexpr std::size_t kChangesShownPerPass = 100;

// The report as lines without line ends. For each pass that ran:
// "TITLE: N changes", then its first changesShown changes, one line each,
//   POSITION <tab> track T <tab> ACTION <tab> BEFORE -> AFTER
// (bytes in hex, "-" for AFTER of a removed event, a tab and the new
// position behind a moved one), then "(K more changes not shown)" when some
// were left out.
std::vector<std::string> repairReportLines(const RepairReport& report, std::size_t changesShown);

}  // namespace vormel::adjust

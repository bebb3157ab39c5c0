// The command line's HTML outputs (--html): each song's page from its file
// figures, run and timeline, and the index of a catalogue's songs. Both are
// writers over the same figures as the other formats.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/json_lines.h"
#include "core/check_run.h"
#include "reports/html_report.h"
#include "run/output_plan.h"
#include "run/song_text.h"

namespace vormel::cli {

// The page of a song whose walk is done, with CR LF line ends. voiceList:
// the voice info file's path, empty when none is loaded.
std::string songPageText(const FileFigures& figures, const core::CheckRun& run,
                         const reports::PageFindings& findings, const core::SongTimeline& timeline,
                         std::string_view voiceList, run::SongTextDecoder& decoder);

// One song of the catalogue: its figures and its page (empty when it has none).
struct IndexEntry {
    FileFigures figures;
    std::string page;
};

// The index of a catalogue, written in outputFolder (which every page path
// starts with), with CR LF line ends: a row per song, totals, and the
// counts per rule over the catalogue.
std::string catalogueIndex(const std::vector<IndexEntry>& songs, const CommandFigures& command,
                           const std::string& outputFolder, run::SongTextDecoder& decoder);

// The index's path in the output folder.
std::string indexPath(const std::string& outputFolder);

// Why a song may not run with the index at indexPath: one of its outputs is
// the index itself. None when it may.
std::optional<std::string> indexClash(const run::PlannedSong& song, const std::string& indexPath);

}  // namespace vormel::cli

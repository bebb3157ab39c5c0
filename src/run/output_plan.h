// Which songs of one command may run. Before any run starts, every output of
// every song is compared with every song and with the outputs of the songs
// before it, so that no run writes over a song nor over another run's output.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "run/song_list.h"
#include "settings/check_settings.h"

namespace vormel::run {

// The repaired copy's path of a song in an output folder; the front end
// knows the adjust mode's naming.
using AdjustedPathOf =
    std::function<std::string(const std::string& songPath, const std::string& outputFolder)>;

struct PlannedSong {
    std::string song;
    std::vector<std::string> outputs;  // every file its run may write; none when refused
    std::string refusal;               // why it may not run, naming both paths; empty when it may
};

// What a run of a song writes besides its output files.
struct PlanOptions {
    AdjustedPathOf adjustedPath;  // the repaired copy's path; none when not wired
    bool recheck = false;         // the copy is checked too, writing its own output files
};

// The files a run of song may write with these settings into outputFolder:
// the output files that are switched on and, when a repair is chosen, the
// repaired copy, followed with recheck by the copy's own output files.
std::vector<std::string> runOutputs(const std::string& song, const std::string& outputFolder,
                                    const settings::RunSettings& s,
                                    const PlanOptions& options = {});

// One entry per song, in order. A song is refused when one of its outputs is
// a song of the command (the same file, through any link), or has the path
// of an output of an earlier song that may run or of another of its own
// outputs (its folder resolved). Writes nothing; it only looks at which
// files exist.
std::vector<PlannedSong> planOutputs(const std::vector<SongPlace>& songs,
                                     const settings::RunSettings& s,
                                     const PlanOptions& options = {});

// The same for songs whose outputs all go to the settings' output folder.
std::vector<PlannedSong> planOutputs(const std::vector<std::string>& songs,
                                     const settings::RunSettings& s,
                                     const PlanOptions& options = {});

}  // namespace vormel::run

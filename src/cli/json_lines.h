// The JSON Lines form of a command's results: one object a line for each
// finding, each file and the whole command. Every text is valid UTF-8 (song
// texts read as code page 932 where they are not UTF-8 already).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "adjust/repair_report.h"
#include "core/check_run.h"
#include "core/run_observer.h"
#include "run/song_text.h"

namespace vormel::cli {

enum class FileStatus { Checked, DataError, Aborted, Refused };

std::string_view statusName(FileStatus status);

// One file's figures, for its file object and for the --quiet line.
struct FileFigures {
    std::string path;
    FileStatus status = FileStatus::Checked;
    std::string reason;            // empty when checked
    std::optional<int> smfFormat;  // none when the header was not read
    int errors = 0, warnings = 0, infos = 0;
    bool errorFound = false;  // a finding counted as an error (some warnings of structure do)
    std::optional<int> maxPolyphony;  // none when not counted
    std::string maxPolyphonyPosition;
    int exit = 0;
    std::string copyOf;  // for a re-checked repaired copy: the song it was made from
};

struct CommandFigures {
    int files = 0, checked = 0, dataError = 0, aborted = 0, refused = 0;
    int errors = 0, warnings = 0, infos = 0;
    int exit = 0;

    void add(const FileFigures& file);
};

std::string findingLine(std::string_view path, const core::Finding& finding,
                        run::SongTextDecoder& decoder);
std::string fileLine(const FileFigures& file, run::SongTextDecoder& decoder);
std::string summaryLine(const CommandFigures& command);

// One "repair" object per change and one "pass" object closing each pass.
std::string repairLines(std::string_view path, const adjust::RepairReport& report,
                        run::SongTextDecoder& decoder);
// The "recheck" object: the findings of the song and of its copy by severity.
std::string recheckObjectLine(std::string_view path, const core::ReportState& song,
                              const core::ReportState& copy, run::SongTextDecoder& decoder);

}  // namespace vormel::cli

// The JSON Lines form of a command's results: one object a line for each
// finding, each file and the whole command. Every text is valid UTF-8 (song
// texts read as code page 932 where they are not UTF-8 already).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adjust/repair_report.h"
#include "core/check_run.h"
#include "core/run_observer.h"
#include "run/file_facts.h"
#include "run/song_text.h"

namespace vormel::cli {

using run::FileStatus;
using run::statusName;

// A rule's message as statistics show it: its text without its tag, the
// words the checks add to it left out.
std::string_view ruleMessage(int rule);

// One file's figures, for its file object and for the --quiet line: the
// facts of its run, and where it stands in the command.
struct FileFigures : run::FileFacts {
    std::string path;
    int exit = 0;
    std::string copyOf;  // for a re-checked repaired copy: the song it was made from
};

struct CommandFigures {
    int files = 0, checked = 0, dataError = 0, aborted = 0, refused = 0;
    int errors = 0, warnings = 0, infos = 0;
    int leftOut = 0, inBaseline = 0;
    // Every finding shown, by rule: those of the FILEs and of re-checked copies.
    std::array<long long, settings::kRuleNumberLimit> byRule{};
    int exit = 0;

    void add(const FileFigures& file);
    // A re-checked copy is no FILE: only its findings count, by rule.
    void addFindingsByRule(const FileFigures& file);
};

// The rules that fired, most frequent first (then by number): rule, count.
std::vector<std::pair<int, long long>> ruleStatistics(const CommandFigures& command);

std::string findingLine(std::string_view path, const core::Finding& finding,
                        run::SongTextDecoder& decoder);
std::string fileLine(const FileFigures& file, run::SongTextDecoder& decoder);
std::string summaryLine(const CommandFigures& command);
// The "statistics" object: the findings of the command by rule.
std::string statisticsLine(const CommandFigures& command);

// One "repair" object per change and one "pass" object closing each pass.
std::string repairLines(std::string_view path, const adjust::RepairReport& report,
                        run::SongTextDecoder& decoder);
// The "recheck" object: the findings of the song and of its copy by severity.
std::string recheckObjectLine(std::string_view path, const core::ReportState& song,
                              const core::ReportState& copy, run::SongTextDecoder& decoder);

}  // namespace vormel::cli

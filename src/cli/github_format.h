// GitHub Actions workflow commands: one ::error, ::warning or ::notice line
// per finding, which the runner turns into an annotation on the song's file.
#pragma once

#include <string>
#include <string_view>

#include "cli/json_lines.h"
#include "core/run_observer.h"
#include "run/song_text.h"

namespace vormel::cli {

// "::warning file=PATH,title=80 RULE::6:4:0, track 2, channel 2 [...]: MESSAGE\n".
std::string githubFindingLine(std::string_view path, const core::Finding& f,
                              run::SongTextDecoder& decoder);

// The command of a file itself: one for a file that could not be checked
// whole; with quiet (when no finding was shown), one for every file with
// findings, its counts as the message. Empty when there is nothing to say.
std::string githubFileLine(const FileFigures& figures, bool quiet, run::SongTextDecoder& decoder);

// A command's message: %, CR and LF as %25, %0D and %0A, so that the
// command stays one line and reads back as it was.
std::string githubEscapeData(std::string_view text);
// A property's value: also : and , (which end a property) as %3A and %2C.
std::string githubEscapeProperty(std::string_view text);

}  // namespace vormel::cli

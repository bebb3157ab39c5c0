// A finding in the words that every CI format shows: its level, the title of
// its rule and one line that says where it is and what it is.
#pragma once

#include <string>
#include <string_view>

#include "cli/json_lines.h"
#include "core/run_observer.h"
#include "run/song_text.h"

namespace vormel::cli {

// The level a CI system shows: a finding counted as an error is an error
// whatever its tag (it fails the gate), the others keep their tag's.
enum class FindingLevel { Error, Warning, Note };

FindingLevel levelOf(const core::Finding& f);

// "63 control-same-tick": the rule's number and name; the number alone for
// a rule the catalogue does not name.
std::string ruleTitle(int rule);

// "6:1:0, track 1, channel 1 [Ctrl 1Ch #10 70]: MESSAGE", or for a finding
// of the file's structure "1:1:0, header field format: MESSAGE": valid UTF-8,
// song texts decoded as for JSON.
std::string findingSummary(const core::Finding& f, run::SongTextDecoder& decoder);

// "checked, 1 errors, 0 warnings, 0 infos", and ": REASON" for a file not
// checked whole: a file in one line, without its path.
std::string fileSummary(const FileFigures& figures, run::SongTextDecoder& decoder);

}  // namespace vormel::cli

// Findings: the display line, the error report file line, the MIDI text line
// of a warning, the error limit; output writes that notice a full disk; the
// abort check the run makes after every event.
#pragma once

#include <string>
#include <string_view>

#include "core/check_run.h"

namespace vormel::core {

// Resets the reporting state at the start of a run.
void startReporting(ReportState& report);

// The one entry for findings. An event text or message that begins with
// "<ERROR>" counts as an error whatever countAsError says.
void reportMessage(CheckRun& run, std::string_view eventText, std::string_view message,
                   bool countAsError, bool replacesTextLine);

// Creates (or empties) the file at path for the run's output, with its
// buffer; false when it cannot be created.
bool openOutput(OutputFile& file, const std::string& path);

// Writes to an open output file; a failed write marks the run's write
// failure, which the next checkAbort turns into "Disk Full!".
void writeOutput(CheckRun& run, OutputFile& file, std::string_view bytes);

// Writes what the buffer holds and closes the file; false when that write
// or the close failed (lines were lost). A file that is not open is left alone.
bool closeOutput(OutputFile& file);

// True when the run is to stop: Abort pressed, a failed write, or the error limit.
bool checkAbort(CheckRun& run);

// The display line of a finding: tabs expanded to 8 columns, padded to 80,
// one space, the message, CR LF.
std::string displayLine(std::string_view eventText, std::string_view message);

// Tabs that put the message of a finding into the eighth column.
std::size_t columnFillerTabs(std::string_view eventText);

}  // namespace vormel::core

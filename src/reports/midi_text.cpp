#include "reports/midi_text.h"

#include <string>

#include "core/reporting.h"

namespace vormel::reports {

void writeTextLine(core::CheckRun& run, std::string_view text) {
    if (run.settings.outputMidiText == 0)
        return;
    // A text may carry a NUL from a song's own bytes; the line ends there.
    const std::size_t nul = text.find('\0');
    // The run's line buffer: one line per event must not cost an allocation.
    std::string& line = run.report.lineBuffer;
    line.assign(text.substr(0, nul));
    line.append("\r\n");
    core::writeOutput(run, run.files.midiText, line);
}

}  // namespace vormel::reports

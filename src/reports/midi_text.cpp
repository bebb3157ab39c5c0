/*
 * Cuts a line at its first NUL before passing it on; without one, substr keeps it whole.
 */
#include "reports/midi_text.h"

#include "core/reporting.h"

namespace vormel::reports {

void writeTextLine(core::CheckRun& run, std::string_view text) {
    core::writeMidiTextLine(run, text.substr(0, text.find('\0')));
}

}  // namespace vormel::reports

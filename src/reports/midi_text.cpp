#include "reports/midi_text.h"

#include "core/reporting.h"

namespace vormel::reports {

namespace {

void writeLine(core::CheckRun& run, std::string_view text) {
    core::writeOutput(run, run.files.midiText, text);
    core::writeOutput(run, run.files.midiText, "\r\n");
}

}  // namespace

void writeTextLine(core::CheckRun& run, std::string_view text) {
    if (run.settings.outputMidiText != 0)
        writeLine(run, text.substr(0, text.find('\0')));
}

void writeTextLine(core::CheckRun& run, const core::EventText& text) {
    if (run.settings.outputMidiText != 0)
        writeLine(run, text.view());
}

}  // namespace vormel::reports

// Findings: the display line, the error report file line, the MIDI text line
// of a warning, the error limit; output writes that notice a full disk; the
// abort check the run makes after every event.
#pragma once

#include <string_view>

#include "core/check_run.h"
#include "core/event_text_buffer.h"

namespace vormel::core {

// Resets the reporting state at the start of a run, and notes who reads
// its lines (noteReaders).
void startReporting(CheckRun& run);

// Works out the readers of ReportState from the settings and the observer,
// which hold still through a run, and from whether the display is full.
void noteReaders(CheckRun& run);

// The one entry for findings and the report lines beside them. An event text
// or message that begins with "<ERROR>" counts as an error whatever
// countAsError says. rule is the number of the message the text starts with;
// 0 for a line that is no finding (the format line, maximum polyphony).
void reportMessage(CheckRun& run, std::string_view eventText, std::string_view message,
                   bool countAsError, bool replacesTextLine, int rule);

// A finding whose message is message number `number` alone.
void reportMessage(CheckRun& run, std::string_view eventText, int number, bool countAsError,
                   bool replacesTextLine);

// The same for the text of the event being checked. While that text is
// still deferred (EventText::defer) and nothing would read a finding's texts
// (findingTextsRead), the finding is counted as the calls above count it and
// the text is never made: with no output file and a full display, a song of
// millions of findings makes none of their texts.
void reportMessage(CheckRun& run, const EventText& eventText, std::string_view message,
                   bool countAsError, bool replacesTextLine, int rule);
void reportMessage(CheckRun& run, const EventText& eventText, int number, bool countAsError,
                   bool replacesTextLine);

// Whether anything reads the MIDI text file's lines: the file, or an
// observer that takes them.
inline bool textLinesRead(const CheckRun& run) {
    return run.report.textLinesRead;
}

// Whether anything reads the texts of a finding: the display while it takes
// lines, the error report file, the MIDI text lines when the finding stands
// for the event's line, or an observer that takes or filters findings. A
// check may build its message only when they are read.
inline bool findingTextsRead(const CheckRun& run, bool replacesTextLine) {
    return replacesTextLine ? run.report.replacingTextsRead : run.report.findingTextsRead;
}

// A finding of the event being checked whose texts nothing reads
// (findingTextsRead is false): message need only begin as the finding's
// would, with the text of message rule.
void reportUnread(CheckRun& run, std::string_view message, int rule, bool countAsError);

// A finding about the file's structure, at 1:1:0: field names the header
// field, offset its first byte in the file and length its bytes there. The
// display and error report lines end in " (byte OFFSET)"; the finding's
// message is message alone.
void reportStructure(CheckRun& run, std::string_view message, std::string_view field,
                     std::uint32_t offset, std::uint32_t length, bool countAsError);

// The report line of a finding (nullptr: a line that is no finding) on the
// display and in the files, the finding handed to the observer.
void reportLine(CheckRun& run, std::string_view eventText, std::string_view message,
                bool countAsError, bool replacesTextLine, const Finding* finding);

// One line of the MIDI text file, given without its line end: to an observer
// that takes text lines, and with CR LF to the file when it is switched on.
void writeMidiTextLine(CheckRun& run, std::string_view text);

// Writes to an open output file; a failed write marks the run's write
// failure, which the next checkAbort turns into "Disk Full!".
void writeOutput(CheckRun& run, OutputFile& file, std::string_view bytes);
// The same for a line, or the three pieces of one, and its CR LF.
void writeOutputLine(CheckRun& run, OutputFile& file, std::string_view text);
void writeOutputLine(CheckRun& run, OutputFile& file, std::string_view a, std::string_view b,
                     std::string_view c);

// Marks a failed write of the output at path; the first one's path and reason
// go into the "Disk Full!" box.
void noteWriteFailure(ReportState& report, std::string_view path, int error);

// "Disk Full!" with the path and reason of the run's first failed write.
void showWriteFailure(CheckRun& run);

// True when the run is to stop: Abort pressed, the run interrupted, a failed
// write, or the error limit. The walk asks after every event; the observer
// is asked at the first and then at every kAbortPollEvents-th: a person's
// press or a signal is no later for a few events, and two calls through the
// observer at each of millions of events cost more than the checks of some.
inline constexpr std::uint32_t kAbortPollEvents = 16;
bool pollAbort(CheckRun& run);
inline bool checkAbort(CheckRun& run) {
    ReportState& report = run.report;
    if (!report.writeFailed && !report.abortRequested && --report.abortPollCountdown != 0)
        return false;
    return pollAbort(run);
}

// The display line of a finding: tabs expanded to 8 columns, padded to 80,
// one space, the message, CR LF.
std::string displayLine(std::string_view eventText, std::string_view message);

// Tabs that put the message of a finding into the eighth column.
std::size_t columnFillerTabs(std::string_view eventText);

}  // namespace vormel::core

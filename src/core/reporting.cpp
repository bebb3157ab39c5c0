#include "core/reporting.h"

#include <algorithm>
#include <string>

#include "core/messages.h"

namespace vormel::core {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kErrorTag = "<ERROR>";
constexpr std::string_view kWarningTag = "<WARNING>";
constexpr std::string_view kInfoTag = "<INFO>";
// The display takes this many report lines; the next becomes the "Too many
// errors" note. (A text view that counts the empty line after the last CR LF
// holds "more than 100" lines at that point.)
constexpr int kDisplayLineLimit = 100;
constexpr std::size_t kDisplayColumns = 80;

// Whether the finding's message or event text carries the tag, behind any
// tabs and spaces (the polyphony summary's event text opens with a tab).
bool taggedAs(std::string_view eventText, std::string_view message, std::string_view tag) {
    const auto startsWithTag = [&](std::string_view text) {
        return text.substr(std::min(text.find_first_not_of("\t "), text.size())).starts_with(tag);
    };
    return startsWithTag(message) || startsWithTag(eventText);
}

void showDisplayLine(CheckRun& run, std::string line) {
    ReportState& report = run.report;
    if (run.observer.displayLineCount() >= kDisplayLineLimit) {
        line = run.settings.outputErrorFile == 1 ? "Too many errors. See error report file " +
                                                       run.files.errorReportPath + " in detail.\r\n"
                                                 : std::string("Too many errors. \r\n");
        report.displayFull = true;
    }
    run.observer.appendDisplayLine(line);
}

}  // namespace

void startReporting(ReportState& report) {
    report = ReportState{};
}

std::string displayLine(std::string_view eventText, std::string_view message) {
    std::string line;
    line.reserve(kDisplayColumns + message.size() + 3);
    for (char c : eventText) {
        if (c == '\t') {
            do {
                line.push_back(' ');
            } while (line.size() % 8 != 0);
        } else {
            line.push_back(c);
        }
    }
    if (line.size() < kDisplayColumns)
        line.append(kDisplayColumns - line.size(), ' ');
    line.push_back(' ');
    line.append(message);
    line.append(kCrLf);
    return line;
}

std::size_t columnFillerTabs(std::string_view eventText) {
    // Fields are the non-empty runs between tabs; the last one counts only
    // when a tab closes it: so one field for each tab that follows a
    // character other than a tab. Counted without a branch per character,
    // which the compiler can vectorise: every finding of a run comes here.
    std::size_t fields = 0;
    for (std::size_t i = 1; i < eventText.size(); ++i)
        fields += static_cast<std::size_t>(eventText[i] == '\t' && eventText[i - 1] != '\t');
    return fields >= 7 ? 0 : 7 - fields;
}

void reportMessage(CheckRun& run, std::string_view eventText, std::string_view message,
                   bool countAsError, bool replacesTextLine) {
    ReportState& report = run.report;
    const settings::RunSettings& s = run.settings;
    if (!report.reportingOn)
        return;

    const bool isError =
        countAsError || message.starts_with(kErrorTag) || eventText.starts_with(kErrorTag);
    // A finding counted as an error counts as an error only, whatever its tag.
    if (isError)
        ++report.errorsFound;
    else if (taggedAs(eventText, message, kWarningTag))
        ++report.warningsFound;
    else if (taggedAs(eventText, message, kInfoTag))
        ++report.infosFound;
    bool count = true;
    if (s.onDisplay != 0) {
        if (report.displayFull)
            count = false;  // a full display takes no lines and counts nothing more
        else
            showDisplayLine(run, displayLine(eventText, message));
    }
    if (count && isError && (s.errorControl & 0x80) == 0) {
        ++report.errorCount;
        if (report.errorCount >= (s.errorControl & 0x7F)) {
            showMessageBox(run.observer, 57, "");
            report.reportingOn = false;
            report.abortRequested = true;
        }
    }

    // Written piece by piece into the files' buffers: a song may draw millions.
    if (!countAsError && replacesTextLine && s.outputMidiText != 0) {
        writeOutput(run, run.files.midiText, eventText);
        writeOutput(run, run.files.midiText, kCrLf);
    }
    if (s.outputErrorFile != 0) {
        constexpr std::string_view kTabs = "\t\t\t\t\t\t\t";
        writeOutput(run, run.files.errorReport, eventText);
        writeOutput(run, run.files.errorReport, kTabs.substr(0, columnFillerTabs(eventText)));
        writeOutput(run, run.files.errorReport, message);
        writeOutput(run, run.files.errorReport, kCrLf);
        ++run.results.errorLineCount;
    }
}

void writeOutput(CheckRun& run, OutputFile& file, std::string_view bytes) {
    // Writing nothing is no failure: an empty message must not read as a full disk.
    if (bytes.empty() || !file.isOpen())
        return;
    if (!file.write(bytes))
        run.report.writeFailed = true;
}

bool checkAbort(CheckRun& run) {
    ReportState& report = run.report;
    if (report.writeFailed) {
        showErrorBox(run.observer, kDiskFullText);
        report.diskFullShown = true;
        report.abortRequested = true;
        report.writeFailed = false;
        return true;
    }
    if (!report.abortRequested && run.observer.abortPressed()) {
        report.abortRequested = true;
        if (run.settings.outputErrorFile != 0)
            writeOutput(run, run.files.errorReport, "ABORT.....\r\n");
    }
    return report.abortRequested;
}

}  // namespace vormel::core

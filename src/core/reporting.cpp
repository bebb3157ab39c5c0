#include "core/reporting.h"

#include <string>

#include "core/messages.h"

namespace vormel::core {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kErrorTag = "<ERROR>";
// The display takes this many report lines; the next becomes the "Too many
// errors" note. (A text view that counts the empty line after the last CR LF
// holds "more than 100" lines at that point.)
constexpr int kDisplayLineLimit = 100;
constexpr std::size_t kDisplayColumns = 80;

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
    std::size_t fields = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = eventText.find('\t', start);
        const std::size_t end = tab == std::string_view::npos ? eventText.size() : tab;
        if (end > start)
            ++fields;
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    if (!eventText.empty() && eventText.back() != '\t' && fields > 0)
        --fields;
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
    if (isError)
        ++report.errorsFound;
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

    // One buffer for the lines of every finding: a song may draw millions.
    std::string& line = report.lineBuffer;
    if (!countAsError && replacesTextLine && s.outputMidiText != 0) {
        line.assign(eventText);
        line.append(kCrLf);
        writeOutput(run, run.files.midiText, line);
    }
    if (s.outputErrorFile != 0) {
        line.assign(eventText);
        line.append(columnFillerTabs(eventText), '\t');
        line.append(message);
        line.append(kCrLf);
        writeOutput(run, run.files.errorReport, line);
        ++run.results.errorLineCount;
    }
}

void writeOutput(CheckRun& run, OutputFile& file, std::string_view bytes) {
    // Writing nothing is no failure: an empty message must not read as a full disk.
    if (bytes.empty() || !file.isOpen())
        return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.handle) != bytes.size())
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

#include "core/reporting.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/song_clock.h"
#include "core/track_scan.h"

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
        noteReaders(run);
    }
    run.observer.appendDisplayLine(line);
}

}  // namespace

void startReporting(CheckRun& run) {
    run.report = ReportState{};
    noteReaders(run);
}

void noteReaders(CheckRun& run) {
    const settings::RunSettings& s = run.settings;
    ReportState& report = run.report;
    report.textLinesRead = s.outputMidiText != 0 || run.observer.takesTextLines();
    report.findingTextsRead = (s.onDisplay != 0 && !report.displayFull) || s.outputErrorFile != 0 ||
                              run.observer.takesFindings() || run.observer.filtersFindings();
    report.replacingTextsRead = report.findingTextsRead || report.textLinesRead;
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

namespace {

// The fields of a long text (a SysEx's bytes, a song's text), found tab by
// tab with the library's search, which passes a long run without a tab
// faster than words of eight.
std::size_t fieldsBySearch(std::string_view eventText) {
    std::size_t fields = 0;
    const char* const begin = eventText.data();
    const char* const end = begin + eventText.size();
    for (const char* p = begin; p != end;) {
        const auto* tab = static_cast<const char*>(std::memchr(p, '\t', end - p));
        if (tab == nullptr)
            break;
        fields += static_cast<std::size_t>(tab != begin && tab[-1] != '\t');
        p = tab + 1;
    }
    return fields;
}

}  // namespace

std::size_t columnFillerTabs(std::string_view eventText) {
    // Fields are the non-empty runs between tabs; the last one counts only
    // when a tab closes it: so one field for each tab that follows a
    // character other than a tab.
    constexpr std::size_t kShortText = 64;
    if (eventText.size() > kShortText) {
        const std::size_t fields = fieldsBySearch(eventText);
        return fields >= 7 ? 0 : 7 - fields;
    }
    // Every finding of a run comes here, and most texts are a few dozen
    // characters, so their tabs are found eight characters at a time: a
    // byte of word ^ 0x09... is zero exactly at a tab, and the sum below sets
    // the top bit of each byte that is not zero (adding 0x7F to its low seven
    // bits carries into it) with no carry from one byte into the next. Byte
    // order decides which neighbour of a byte holds the character before it.
    constexpr bool kLittle = std::endian::native == std::endian::little;
    constexpr std::uint64_t kTabs = 0x0909090909090909u;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const char* const text = eventText.data();
    const std::size_t size = eventText.size();
    std::size_t fields = 0;
    // The start counts as a tab: a leading tab closes no field.
    std::uint64_t tabBefore = kLittle ? 0x80u : std::uint64_t{0x80} << 56;
    const auto count = [&](std::uint64_t word) {
        const std::uint64_t t = word ^ kTabs;
        const std::uint64_t tabs = ~(((t & kLow7) + kLow7) | t | kLow7);  // 0x80 at each tab
        const std::uint64_t afterTab = (kLittle ? tabs << 8 : tabs >> 8) | tabBefore;
        // At most one bit a byte: the product sums the bytes into the top one.
        fields += static_cast<std::size_t>((((tabs & ~afterTab) >> 7) * kOnes) >> 56);
        tabBefore = kLittle ? tabs >> 56 : (tabs & 0x80) << 56;
    };
    // Copies of eight: a copy of the length left would be a library call.
    std::uint64_t word = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::memcpy(&word, text + i, 8);
        count(word);
    }
    if (const std::size_t left = size - i; left > 0 && size >= 8) {
        // The last eight characters, less those counted already: the
        // shift brings in zero bytes, which are no tabs.
        std::memcpy(&word, text + size - 8, 8);
        const int drop = static_cast<int>(8 * (8 - left));
        count(kLittle ? word >> drop : word << drop);
    } else if (left > 0) {
        char chars[8] = {};
        for (std::size_t j = 0; j < left; ++j)
            chars[j] = text[j];
        std::memcpy(&word, chars, 8);
        count(word);
    }
    return fields >= 7 ? 0 : 7 - fields;
}

namespace {

Severity severityOf(std::string_view text, Severity otherwise) {
    if (text.starts_with(kErrorTag))
        return Severity::Error;
    if (text.starts_with("<WARNING>"))
        return Severity::Warning;
    if (text.starts_with("<INFO>"))
        return Severity::Info;
    return otherwise;
}

void countFinding(ReportState& report, Severity severity, int rule) {
    ++(severity == Severity::Error     ? report.errorFindings
       : severity == Severity::Warning ? report.warningFindings
                                       : report.infoFindings);
    if (rule >= 0 && static_cast<std::size_t>(rule) < report.findingsByRule.size())
        ++report.findingsByRule[static_cast<std::size_t>(rule)];
}

bool ruleLeftOut(const CheckRun& run, int rule) {
    return rule >= 0 && static_cast<std::size_t>(rule) < settings::kRuleNumberLimit &&
           run.settings.leftOutRules.test(static_cast<std::size_t>(rule));
}

// A finding left out is neither shown, written to the error report file nor
// counted. The event's line that a warning carries into the MIDI text file
// still goes there: the listing lists the song's events, whatever rules a
// run selects.
void leaveOut(CheckRun& run, std::string_view eventText, bool countAsError, bool replacesTextLine) {
    if (!countAsError && replacesTextLine)
        writeMidiTextLine(run, eventText);
}

bool countsAsError(std::string_view eventText, std::string_view message, bool countAsError) {
    return countAsError || message.starts_with(kErrorTag) || eventText.starts_with(kErrorTag);
}

// The event text of a finding of the file's structure: the position 1:1:0 alone.
constexpr std::string_view kStructurePosition = " 1:1:0     ";

// The bytes of the event being checked, from its offset to its end, by the
// walk's rules. Read again from the image rather than kept by the readers:
// only a finding handed to an observer asks, never an event that has none.
std::uint32_t currentEventLength(const CheckRun& run) {
    const CheckContext& ctx = run.ctx;
    if (ctx.currentTrack >= ctx.tracks.size())
        return 0;
    const std::uint32_t end = std::min(ctx.tracks[ctx.currentTrack].end, run.image.size());
    if (ctx.eventOffset >= end)
        return 0;
    const std::uint8_t* const base = run.image.bytes.data();
    ByteReader reader(base + ctx.eventOffset, base + end);
    // The status of a data byte that starts the event is its running status.
    std::uint8_t runningStatus = ctx.eventStatusByte;
    TrackStep step;
    if (!stepEventBody(reader, runningStatus, step))
        return 0;
    return static_cast<std::uint32_t>(reader.position() - (base + ctx.eventOffset));
}

Finding findingOf(const CheckRun& run, std::string_view eventText, std::string_view message,
                  Severity severity, bool isError, int rule) {
    const CheckContext& ctx = run.ctx;
    Finding f;
    f.rule = rule;
    f.severity = severity;
    f.countsAsError = isError;
    f.track = ctx.currentTrack;
    f.channel = ctx.eventStatusByte >= 0x80 && ctx.eventStatusByte < 0xF0
                    ? (ctx.eventStatusByte & 0x0F) + 1
                    : 0;
    f.tick = ctx.currentTick;
    f.paddedPosition = {positionText(ctx).data(), positionTextLength(ctx)};
    f.offset = ctx.eventOffset + run.image.smfOffset;
    f.length = currentEventLength(run);
    f.eventText = eventText;
    f.taggedMessage = message;
    return f;
}

}  // namespace

void reportMessage(CheckRun& run, std::string_view eventText, int number, bool countAsError,
                   bool replacesTextLine) {
    reportMessage(run, eventText, messageText(number), countAsError, replacesTextLine, number);
}

void reportStructure(CheckRun& run, std::string_view message, std::string_view field,
                     std::uint32_t offset, std::uint32_t length, bool countAsError) {
    if (!run.report.reportingOn)
        return;
    if (ruleLeftOut(run, 0)) {
        ++run.report.leftOutFindings;
        return;
    }
    const Severity severity = severityOf(message, Severity::Info);
    // Of no event: of the file, at its start, in track 0 and no channel.
    Finding f;
    f.severity = severity;
    f.countsAsError = countsAsError({}, message, countAsError);
    f.paddedPosition = kStructurePosition;
    f.offset = offset;
    f.length = length;
    f.eventText = kStructurePosition;
    f.taggedMessage = message;
    f.field = field;
    if (run.observer.filtersFindings() && !run.observer.keepsFinding(f)) {
        ++run.report.baselineFindings;
        return;
    }
    countFinding(run.report, severity, 0);
    // The lines name the byte the record carries apart; the record keeps the bare message.
    const std::string line = std::string(message) + " (byte " + std::to_string(offset) + ")";
    reportLine(run, kStructurePosition, line, countAsError, false,
               run.observer.takesFindings() ? &f : nullptr);
}

void reportMessage(CheckRun& run, std::string_view eventText, std::string_view message,
                   bool countAsError, bool replacesTextLine, int rule) {
    if (rule == 0 || !run.report.reportingOn) {
        reportLine(run, eventText, message, countAsError, replacesTextLine, nullptr);
        return;
    }
    if (ruleLeftOut(run, rule)) {
        ++run.report.leftOutFindings;
        leaveOut(run, eventText, countAsError, replacesTextLine);
        return;
    }
    const Severity severity = severityOf(message, severityOf(eventText, Severity::Info));
    const RunObserver& observer = run.observer;
    if (!observer.takesFindings() && !observer.filtersFindings()) {
        countFinding(run.report, severity, rule);
        reportLine(run, eventText, message, countAsError, replacesTextLine, nullptr);
        return;
    }
    const Finding f = findingOf(run, eventText, message, severity,
                                countsAsError(eventText, message, countAsError), rule);
    if (observer.filtersFindings() && !run.observer.keepsFinding(f)) {
        ++run.report.baselineFindings;
        leaveOut(run, eventText, countAsError, replacesTextLine);
        return;
    }
    countFinding(run.report, severity, rule);
    reportLine(run, eventText, message, countAsError, replacesTextLine,
               observer.takesFindings() ? &f : nullptr);
}

namespace {

// An error counts toward the error limit unless aborting is off; the limit
// reached stops reporting and the run.
void countTowardErrorLimit(CheckRun& run, bool isError) {
    ReportState& report = run.report;
    const std::uint8_t control = run.settings.errorControl;
    if (!isError || (control & 0x80) != 0)
        return;
    ++report.errorCount;
    if (report.errorCount >= (control & 0x7F)) {
        showMessageBox(run.observer, 57, "");
        report.reportingOn = false;
        report.abortRequested = true;
    }
}

}  // namespace

// reportMessage and reportLine less all that reads the texts: the event text
// (an event's, so it starts with its position and carries no tag) is not
// needed, and nothing is shown or written.
void reportUnread(CheckRun& run, std::string_view message, int rule, bool countAsError) {
    ReportState& report = run.report;
    const settings::RunSettings& s = run.settings;
    if (rule != 0 && report.reportingOn) {
        if (ruleLeftOut(run, rule)) {
            ++report.leftOutFindings;
            return;
        }
        countFinding(report, severityOf(message, Severity::Info), rule);
    }
    if (!report.reportingOn)
        return;
    const bool isError = countsAsError({}, message, countAsError);
    if (isError)
        ++report.errorsFound;
    // A full display takes no lines and counts nothing more.
    if (s.onDisplay == 0 || !report.displayFull)
        countTowardErrorLimit(run, isError);
}

void reportMessage(CheckRun& run, const EventText& eventText, std::string_view message,
                   bool countAsError, bool replacesTextLine, int rule) {
    if (eventText.deferred() && !findingTextsRead(run, replacesTextLine)) {
        reportUnread(run, message, rule, countAsError);
        return;
    }
    reportMessage(run, eventText.view(), message, countAsError, replacesTextLine, rule);
}

void reportMessage(CheckRun& run, const EventText& eventText, int number, bool countAsError,
                   bool replacesTextLine) {
    reportMessage(run, eventText, messageText(number), countAsError, replacesTextLine, number);
}

void reportLine(CheckRun& run, std::string_view eventText, std::string_view message,
                bool countAsError, bool replacesTextLine, const Finding* finding) {
    ReportState& report = run.report;
    const settings::RunSettings& s = run.settings;
    if (!report.reportingOn)
        return;
    if (finding != nullptr)
        run.observer.finding(*finding);
    const bool isError = countsAsError(eventText, message, countAsError);
    if (isError)
        ++report.errorsFound;
    bool count = true;
    if (s.onDisplay != 0) {
        if (report.displayFull)
            count = false;  // a full display takes no lines and counts nothing more
        else
            showDisplayLine(run, displayLine(eventText, message));
    }
    if (count)
        countTowardErrorLimit(run, isError);

    // Written piece by piece into the files' buffers: a song may draw millions.
    if (!countAsError && replacesTextLine)
        writeMidiTextLine(run, eventText);
    if (s.outputErrorFile != 0) {
        constexpr std::string_view kTabs = "\t\t\t\t\t\t\t";
        writeOutputLine(run, run.files.errorReport, eventText,
                        kTabs.substr(0, columnFillerTabs(eventText)), message);
        ++run.results.errorLineCount;
    }
}

void writeMidiTextLine(CheckRun& run, std::string_view text) {
    if (run.observer.takesTextLines()) {
        const CheckContext& ctx = run.ctx;
        run.observer.textLine(
            {ctx.currentTick, ctx.currentTrack, ctx.eventOffset + run.image.smfOffset, text});
    }
    if (run.settings.outputMidiText != 0)
        writeOutputLine(run, run.files.midiText, text);
}

void writeOutput(CheckRun& run, OutputFile& file, std::string_view bytes) {
    // Writing nothing is no failure: an empty message must not read as a full disk.
    if (bytes.empty() || !file.isOpen())
        return;
    if (!file.write(bytes))
        noteWriteFailure(run.report, file.path(), file.error());
}

void writeOutputLine(CheckRun& run, OutputFile& file, std::string_view text) {
    if (file.isOpen() && !file.writeLine(text))
        noteWriteFailure(run.report, file.path(), file.error());
}

void writeOutputLine(CheckRun& run, OutputFile& file, std::string_view a, std::string_view b,
                     std::string_view c) {
    if (file.isOpen() && !file.writeLine(a, b, c))
        noteWriteFailure(run.report, file.path(), file.error());
}

void noteWriteFailure(ReportState& report, std::string_view path, int error) {
    report.writeFailed = true;
    if (report.writeFailure.empty())
        report.writeFailure = fileFailureText("write", path, error);
}

void showWriteFailure(CheckRun& run) {
    showErrorBox(run.observer, fileFailureBoxText(kDiskFullText, run.report.writeFailure));
    run.report.diskFullShown = true;
}

bool pollAbort(CheckRun& run) {
    ReportState& report = run.report;
    if (report.writeFailed) {
        showWriteFailure(run);
        report.abortRequested = true;
        report.writeFailed = false;
        return true;
    }
    if (report.abortRequested)
        return true;
    report.abortPollCountdown = kAbortPollEvents;
    if (run.observer.abortPressed() || run.observer.interrupted()) {
        report.abortRequested = true;
        if (run.settings.outputErrorFile != 0)
            writeOutput(run, run.files.errorReport, "ABORT.....\r\n");
    }
    return report.abortRequested;
}

}  // namespace vormel::core

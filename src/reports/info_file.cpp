/*
 * Gathers voice and tempo snapshots while the song is walked, and writes them afterwards as
 * tab-separated sections. The record functions copy the context's current values into fixed-size
 * history arrays, each entry stamped with the position text of that moment. The write functions
 * read the arrays back in order and build one line at a time, so they belong after the walk. Their
 * lines all pass through writeInfoLine, which drops them when the file is not open or its setting
 * is off, so no section tests for that itself.
 */
#include "reports/info_file.h"

#include <string>
#include <string_view>

#include "core/reporting.h"
#include "core/song_clock.h"
#include "reports/event_text.h"
#include "voices/voice_info.h"

namespace vormel::reports {

using core::CheckContext;
using core::CheckRun;

namespace {

// Parts count from 0: 18 and 19 are the two A/D inputs, labelled AD1 and AD2.
constexpr int kFirstAdPart = 18;

// The text of the current event's position, tab included, into a slot.
void storeCurrentPosition(CheckRun& run, core::PositionSlot& slot) {
    EventText position;
    appendPosition(position, run);
    core::setPositionSlot(slot, position.view());
}

void writeInfoLine(CheckRun& run, std::string_view text) {
    if (!run.infoFileOpen || run.settings.outputInfoFile == 0)
        return;
    core::writeOutput(run, run.files.info, text);
    // Callers pass text without a line end; an empty text gives an empty line.
    core::writeOutput(run, run.files.info, "\r\n");
}

// Two empty lines, then the section's title, column names and rule.
void writeHistoryHeading(CheckRun& run, std::string_view title, std::string_view columns,
                         std::string_view rule) {
    // The empty entries are spelled as string_view because a braced list in a range for needs one
    // element type.
    for (std::string_view line : {std::string_view(), std::string_view(), title, columns, rule})
        writeInfoLine(run, line);
}

void appendTab(EventText& line) {
    line.append('\t');
}

// "(position )" of a position text kept without its tab.
void appendBracketedPosition(EventText& line, const core::PositionSlot& position) {
    // Not for a position from the histories: its stored tab would land inside the brackets.
    line.append('(');
    line.append(position.data());
    line.append(" )");
}

// The view may point into digits, so the caller's buffer must outlive it. Part 0 gives "1", part
// 17 gives "18" and part 18 gives "AD1".
std::string_view partLabel(int part, char (&digits)[4]) {
    if (part == kFirstAdPart)
        return "AD1";
    if (part == kFirstAdPart + 1)
        return "AD2";
    const char* const end = core::writeDecimal(digits, static_cast<std::uint32_t>(part) + 1);
    return std::string_view(digits, static_cast<std::size_t>(end - digits));
}

// The time column: "setup" for the first entry, the entry's position after.
void appendTime(EventText& line, const core::PositionSlot& position, bool first,
                std::string_view setup) {
    // The first entry's own position is not shown. The setup word carries no tab, so one is added
    // here, while a stored position brings its own.
    if (first) {
        line.append(setup);
        appendTab(line);
    } else {
        line.append(position.data());  // ends in its tab
    }
}

void appendColumn(EventText& line, std::uint32_t value) {
    appendNumber(line, value);
    appendTab(line);
}

// One row of fourteen columns, in the order of the column names that writeVoiceSection writes; a
// change to either needs the same change in the other.
void writeVoiceEntry(CheckRun& run, int part, const core::VoiceHistoryEntry& e, bool first) {
    const bool adPart = part >= kFirstAdPart;
    EventText line;
    appendTime(line, e.position, first, "setup");
    appendColumn(line, e.bankMsb);
    appendColumn(line, e.bankLsb);
    appendColumn(line, e.programNumber);
    // The name is looked up by the program number plus one, while the PC column shows the stored
    // number: 0 is printed as 0 and looked up as 1.
    const std::string name =
        run.voices == nullptr
            ? std::string("(undefined)")
            : voices::voiceName(*run.voices, e.bankMsb, e.bankLsb, e.programNumber + 1);
    // A voice list is as untrusted as the song: its names are escaped alike.
    appendSongText(line, name);
    appendTab(line);
    appendColumn(line, e.volume);
    // An A/D part is an audio input: it has no expression, pitch bend or tuning.
    if (adPart)
        line.append("N/A\t");
    else
        appendColumn(line, e.expression);
    appendColumn(line, e.pan);
    if (adPart) {
        // Fills the PB, FIN and COARSE columns, so that the send levels after them stay under
        // their headings.
        line.append("N/A\tN/A\tN/A\t");
    } else {
        appendColumn(line, e.pitchBendSensitivity);
        appendColumn(line, e.fineTune);
        appendColumn(line, e.coarseTune);
    }
    appendColumn(line, e.reverbSend);
    appendColumn(line, e.chorusSend);
    appendNumber(line, e.variationSend);
    writeInfoLine(run, line.view());
}

}  // namespace

// A part outside the range is ignored, and so is a snapshot once the part's history is full: the
// earliest entries are the ones kept. The caller must have stored the new program number in the
// context first, as it is copied from there.
void recordVoiceSnapshot(CheckRun& run, int part) {
    CheckContext& ctx = run.ctx;
    if (part < 0 || part >= core::kVoicePartCount ||
        ctx.voiceHistoryCount[part] >= core::kVoiceHistoryEntries)
        return;
    // Claims the next free entry and counts it in one step, so the checks above must come first.
    core::VoiceHistoryEntry& e = ctx.voiceHistory[part][ctx.voiceHistoryCount[part]++];
    storeCurrentPosition(run, e.position);
    e.bankMsb = ctx.bankMsb[part];
    e.bankLsb = ctx.bankLsb[part];
    e.programNumber = ctx.programNumber[part];
    e.volume = ctx.volume[part];
    e.expression = ctx.expression[part];
    e.pan = ctx.pan[part];
    e.reverbSend = ctx.reverbSend[part];
    e.chorusSend = ctx.chorusSend[part];
    e.variationSend = ctx.variationSend[part];
    e.pitchBendSensitivity = ctx.pitchBendSensitivity[part];
    e.fineTune = ctx.fineTune[part];
    e.coarseTune = ctx.coarseTune[part];
}

// Each entry holds both tempo and time signature, so a change of one repeats the other's current
// value. The context must already hold the new values. Once the history is full, later changes are
// dropped.
void recordTempo(CheckRun& run) {
    CheckContext& ctx = run.ctx;
    if (ctx.tempoHistoryCount >= core::kTempoHistoryEntries)
        return;
    core::TempoHistoryEntry& e = ctx.tempoHistory[ctx.tempoHistoryCount++];
    storeCurrentPosition(run, e.position);
    for (std::size_t i = 0; i < e.timeSignatureBytes.size(); ++i)
        e.timeSignatureBytes[i] = ctx.timeSignatureBytes[i];
    e.tempoBpm = ctx.tempoBpm;
}

// One line buffer serves all the facts, so it is cleared before each new one; without that the
// previous text would be written again in front.
void writeSongInformation(CheckRun& run) {
    const CheckContext& ctx = run.ctx;
    const core::CalendarDate date = run.today();
    EventText line;
    writeInfoLine(run, "*** RQ SONG INFORMATION ***");
    writeInfoLine(run, "");

    line.append("Date:\t");
    // A year before 1 cannot come from a clock; it is written as its digits.
    appendNumber(line, static_cast<std::uint32_t>(date.year));
    line.append('/');
    appendNumber(line, static_cast<std::uint32_t>(date.month));
    line.append('/');
    appendNumber(line, static_cast<std::uint32_t>(date.day));
    writeInfoLine(run, line.view());

    line.clear();
    line.append("File:\t");
    // The whole path: the context's copy is cut to 99 characters.
    appendSongText(line, run.files.inputPath);
    writeInfoLine(run, line.view());

    line.clear();
    line.append("Size:\t");
    appendNumber(line, run.image.size());
    line.append(" bytes");
    writeInfoLine(run, line.view());
    writeInfoLine(run, "");

    line.clear();
    line.append("SMF Format: ");
    appendNumber(line, static_cast<std::uint32_t>(run.results.smfFormat));
    writeInfoLine(run, line.view());

    line.clear();
    line.append("Title:\t");
    appendSongText(line, std::string_view(ctx.songTitle.data()));
    writeInfoLine(run, line.view());

    line.clear();
    line.append("Time Base:\t");
    appendNumber(line, ctx.division);
    line.append(" / 480");
    writeInfoLine(run, line.view());

    line.clear();
    line.append("Sequence Length:\t\t");
    // The context's current position stands for the length, which holds only when the walk has
    // reached the end.
    appendBracketedPosition(line, core::positionText(ctx));
    writeInfoLine(run, line.view());

    line.clear();
    line.append("Maximum polyphony:  \t");
    // A negative maximum is written as 0; cast directly, -1 would read 4294967295.
    appendNumber(line, static_cast<std::uint32_t>(ctx.polyphonyMax < 0 ? 0 : ctx.polyphonyMax));
    appendTab(line);
    appendBracketedPosition(line, ctx.polyphonyMaxPosition);
    writeInfoLine(run, line.view());

    line.clear();
    line.append("Max Traffic:\t");
    appendNumber(line, ctx.trafficMax);
    appendTab(line);
    appendBracketedPosition(line, ctx.trafficMaxPosition);
    writeInfoLine(run, line.view());
}

void writeVoiceSection(CheckRun& run) {
    const CheckContext& ctx = run.ctx;
    writeInfoLine(run, "");
    // The tabs carry SEND LEVELS to the twelfth column, above REV.
    writeInfoLine(run, "<<VOICE>>\t\t\t\t\t\t\t\t\t\t\tSEND LEVELS");
    writeInfoLine(
        run, "TIME\tMSB\tLSB\tPC\tVoiceName\tVOL\tEXP\tPAN\tPB\tFIN\tCOARSE\tREV.\tCHO.\tVAR.");
    for (int part = 0; part < core::kVoicePartCount; ++part) {
        const int count = ctx.voiceHistoryCount[part];
        // A part with no snapshot gets no heading either.
        if (count == 0)
            continue;
        writeInfoLine(run, "");
        // Declared here because the label may be a view into it.
        char digits[4];
        EventText heading;
        heading.append("[CH ");
        heading.append(partLabel(part, digits));
        heading.append("]----------------------------------------");
        writeInfoLine(run, heading.view());
        for (int i = 0; i < count; ++i)
            writeVoiceEntry(run, part, ctx.voiceHistory[part][i], i == 0);
    }
}

void writeEffectSection(CheckRun& run) {
    const CheckContext& ctx = run.ctx;
    // The heading is written even when the history is empty.
    writeHistoryHeading(run, "<<EFFECT>>", "TIME\tREVERB\tCHORUS\tVARIATION",
                        "---------------------------------");
    for (int i = 0; i < ctx.effectHistoryCount; ++i) {
        const core::EffectSnapshot& e = ctx.effectHistory[i];
        EventText line;
        appendTime(line, e.position, i == 0, "setup");
        line.append(e.names[0].data());
        appendTab(line);
        line.append(e.names[1].data());
        appendTab(line);
        line.append(e.names[2].data());
        writeInfoLine(run, line.view());
    }
}

void writeTempoSection(CheckRun& run) {
    const CheckContext& ctx = run.ctx;
    writeHistoryHeading(run, "<<TEMPO>>", "TIME      \tT.SIG\tTEMPO", "----------------");
    for (int i = 0; i < ctx.tempoHistoryCount; ++i) {
        const core::TempoHistoryEntry& e = ctx.tempoHistory[i];
        // A tempo and a time signature at the song's start make two entries. The second has i ==
        // 1, but its position still starts with " 1:1:0", so both read "setup".
        const bool atStart = std::string_view(e.position.data()).starts_with(" 1:1:0");
        EventText line;
        // Padded to ten characters, the width of the TIME heading.
        appendTime(line, e.position, i == 0 || atStart, "setup     ");
        line.append(' ');
        appendNumber(line, e.timeSignatureBytes[0]);
        line.append('/');
        // 2 to the power dd, taken modulo 256 as the byte it was kept in.
        const std::uint8_t dd = e.timeSignatureBytes[1];
        // Bytes 6 and 3 give "6/8", as 1 << 3 is 8; from 8 upwards the result is 0.
        appendNumber(line, dd < 8 ? 1u << dd : 0u);
        appendTab(line);
        appendNumber(line, e.tempoBpm);
        writeInfoLine(run, line.view());
    }
}

}  // namespace vormel::reports

// The one-line text of an event: position, command word and values joined by
// tabs. It is both the event's MIDI text file line and the first column of
// every report line about it. The formatters only build text; whether a line
// is written or reported is the caller's decision.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/decimal_digits.h"
#include "core/event_text_buffer.h"

namespace vormel::core {
struct CheckRun;
}  // namespace vormel::core

namespace vormel::reports {

using core::EventText;

constexpr int kCommandNameCount = 34;

// Building blocks; each appends at the end of the text.
void appendText(EventText& text, std::string_view s);
// Bytes taken from the song or a voice list, up to their first NUL. A control
// byte (below 0x20, or 0x7F) would end a line or open a column, so it is
// written as \n, \r, \t or \xHH (upper-case hex); every other byte as it is,
// since song text is often Shift-JIS. An escape that the buffer cannot hold
// whole is left off, and the rest of the text with it.
void appendSongText(EventText& text, std::string_view bytes);
// Inline: every event text holds a few numbers, and most are channel
// numbers and data bytes.
inline void appendNumber(EventText& text, std::uint32_t value) {
    if (value < 10) {
        text.append(static_cast<char>('0' + value));
        return;
    }
    if (value < 100) {
        text.appendPlain(core::kDigitPairs.pair[value], 2);
        return;
    }
    char digits[10];
    const char* const end = core::writeDecimal(digits, value);
    text.appendPlain(digits, static_cast<std::size_t>(end - digits));
}
void appendHexByte(EventText& text, std::uint8_t byte);  // "F0 "
// " M:B:T", spaces until the text holds 11 characters, a tab.
void appendPosition(EventText& text, const core::CheckRun& run);
// The position text of an earlier tick, under the time signature in force.
void appendTickPosition(EventText& text, const core::CheckRun& run, std::uint32_t tick);
// "M:B:T-" for the tick ticksBack before the current one, then the current
// position text: the data-traffic window.
void appendRangePosition(EventText& text, const core::CheckRun& run, std::uint32_t ticksBack);
// The command word of index 0..33; another index appends nothing.
void appendCommandName(EventText& text, int index);

// Event formatters. Each starts a new text with the current event's position
// and reads the event from run.ctx (eventStatus, eventData1..3) as the
// dispatcher left it.

// Note on or off; a note off (8n, or velocity 0) also stores its position in
// lastNoteOffPosition while the control-change check (bit 8) is on.
void formatNoteEvent(EventText& text, core::CheckRun& run);
void formatPolyPressure(EventText& text, core::CheckRun& run);
void formatControlChange(EventText& text, core::CheckRun& run);
void formatNrpnPair(EventText& text, core::CheckRun& run, std::uint8_t msb, std::uint8_t lsb);
// channel 0..15 gives the channel number and the bank bytes printed.
void formatProgramChange(EventText& text, core::CheckRun& run, std::uint8_t channel);
void formatChannelPressure(EventText& text, core::CheckRun& run);
// Also stores its position in lastBendPosition while the pitch-bend check
// (bit 12) is on.
void formatPitchBend(EventText& text, core::CheckRun& run);
// F1 and F3 with byteCount 2, F2 with 3.
void formatSystemCommon(EventText& text, core::CheckRun& run, int byteCount);
void formatTempo(EventText& text, core::CheckRun& run);
// nn dd cc bb in eventStatus..eventData3, as read by readRawBytes(4).
void formatTimeSignature(EventText& text, core::CheckRun& run);
// sf mi in eventStatus and eventData1, as read by readRawBytes(2). The caller
// hands the finished line to the MIDI text file writer.
void formatKeySignature(EventText& text, core::CheckRun& run);
// System exclusive: status in eventStatus, first length byte in eventData1,
// the cursor on the byte after it; count as from readDataLength. Shows the
// first ten data bytes, two dots and the last byte.
void formatSysEx(EventText& text, core::CheckRun& run, std::uint32_t count);

enum class TextMetaKind { Copyright = 12, SongName = 13 };

// Copyright or sequence/track name: first length byte in eventData2, the
// cursor on the byte after it; count as from readDataLength. The text is
// also kept, cut to 99 characters, in songTitle or copyright. The caller hands the
// finished line to the MIDI text file writer.
void formatTextMeta(EventText& text, core::CheckRun& run, std::uint32_t count, TextMetaKind kind);

}  // namespace vormel::reports

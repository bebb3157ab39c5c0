#include "reports/event_text.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <string_view>

#include "core/decimal_digits.h"
#include "core/event_readers.h"
#include "core/reporting.h"
#include "core/song_clock.h"

namespace vormel::reports {

using core::ByteReader;
using core::CheckContext;
using core::CheckRun;
using settings::CheckBit;

namespace {

// Command words by index. Inner spaces line the columns up in the text file;
// 0x81 0x40 is the two-byte ideographic space of the program's labels.
constexpr std::array<std::string_view, kCommandNameCount> kCommandNames = {
    "GM ON",                                // 0
    "RQ ON",                                // 1
    "Tempo\t",                              // 2
    "Time Sig\t ",                          // 3
    "UJ Ver ID                          ",  // 4
    "SysEx\t",                              // 5
    "Ctrl\t",                               // 6
    "Ch\t#",                                // 7
    "PrCh\t",                               // 8
    "PBnd\t",                               // 9
    "       \t\x81\x40"
    "Eng.             ",  // 10
    "         \t\x81\x40"
    "Local                ",              // 11
    "Copyright                     \t",   // 12
    "Song Name                   \t",     // 13
    "Key Sig                        \t",  // 14
    "EFFECT 1\tReverb",                   // 15
    "EFFECT 1\tChorus",                   // 16
    "EFFECT 1\tVariation",                // 17
    "SYSTEM",                             // 18
    "System Info",                        // 19
    "EFFECT 1",                           // 20
    "MULTI EQ",                           // 21
    "EFFECT 2",                           // 22
    "DISP DATA",                          // 23
    "MULTI PART",                         // 24
    "A/D PART",                           // 25
    "DRUM SETUP",                         // 26
    "MSB ",                               // 27
    "LSB ",                               // 28
    "PolyPres\t",                         // 29
    "ChPres\t",                           // 30
    "NRPN\t",                             // 31
    "ch\t",                               // 32
    "Uni. SysEx. Master Volume",          // 33
};

// A position text is padded to this many characters of the whole text.
constexpr std::size_t kPositionColumn = 11;

std::uint32_t channelNumber(const CheckContext& ctx) {
    return (ctx.eventStatus & 0x0Fu) + 1;
}

// " M:B:T" without the padding that writePositionText adds: the padding
// counts from the start of the whole text, not from the position's own.
std::string_view unpaddedPosition(const CheckContext& ctx, std::uint32_t measure,
                                  std::uint32_t tickInMeasure,
                                  char (&buffer)[core::kPositionTextMax]) {
    std::size_t n = core::writePositionText(ctx, measure, tickInMeasure, buffer);
    while (n > 0 && buffer[n - 1] == ' ')
        --n;
    return std::string_view(buffer, n);
}

// The position text without its tab.
void appendPaddedPosition(EventText& text, const CheckContext& ctx, std::uint32_t measure,
                          std::uint32_t tickInMeasure) {
    // A text that starts with the current position copies the one the walk
    // made for the tick, unless a time signature has changed it since or the
    // slot had to cut it.
    if (text.size() == 0 && ctx.positionTextCurrent && measure == ctx.currentMeasure &&
        tickInMeasure == ctx.measureTick) {
        const core::PositionSlot& position = core::positionText(ctx);
        const std::size_t n = core::positionTextLength(ctx);
        if (n + 1 < position.size()) {
            text.assignPrefix(position, n);
            return;
        }
    }
    char buffer[core::kPositionTextMax];
    text.append(unpaddedPosition(ctx, measure, tickInMeasure, buffer));
    while (text.size() < kPositionColumn)
        text.append(' ');
}

void appendPositionAt(EventText& text, const CheckContext& ctx, std::uint32_t measure,
                      std::uint32_t tickInMeasure) {
    appendPaddedPosition(text, ctx, measure, tickInMeasure);
    text.append('\t');
}

void startText(EventText& text, const CheckRun& run) {
    text.clear();
    appendPosition(text, run);
}

// The data of the current SysEx or meta event: from after its whole length
// field, whose further bytes count includes (as readDataLength gives it),
// and never past the track's end.
ByteReader eventData(const CheckRun& run, std::uint8_t b1, std::uint32_t count) {
    const ByteReader rest = core::eventDataReader(run, b1);
    const std::uint32_t extra = core::extraLengthBytes(run, b1);
    const std::size_t n =
        std::min<std::size_t>(count > extra ? count - extra : 0, rest.remaining());
    return ByteReader(rest.position(), rest.position() + n);
}

// The texts of the commonest events, made at once or deferred. A deferred
// one is made as the formatter makes it at once: the position of the
// event's tick, written whole from its mark under that tick's beat, its tab,
// the command and values.
void appendDeferredPosition(EventText& text, const core::DeferredEvent& e) {
    char buffer[core::kPositionTextMax];
    text.append(std::string_view(buffer, core::writePosition(e.position, buffer)));
    text.append('\t');
}

// A short text built in a local buffer and appended in one piece: its
// characters are stored with no test of room, where each append to an
// EventText tests the room left, and each character stored into one may
// alias its length, which the compiler then loads again.
class Piece {
public:
    // The longest body below (a program change) takes 30 characters.
    static constexpr std::size_t kCapacity = 40;

    void add(char c) { *end_++ = c; }
    // A literal or command word of a length known here: a few moves.
    template <std::size_t N>
    void add(const char (&literal)[N]) {
        std::memcpy(end_, literal, N - 1);
        end_ += N - 1;
    }
    template <int index>
    void addCommand() {
        constexpr std::string_view name = kCommandNames[index];
        std::memcpy(end_, name.data(), name.size());
        end_ += name.size();
    }
    void addNumber(std::uint8_t v) {
        if (v >= 100) {
            *end_++ = static_cast<char>('0' + v / 100);
            v %= 100;
        } else if (v < 10) {
            *end_++ = static_cast<char>('0' + v);
            return;
        }
        std::memcpy(end_, core::kDigitPairs.pair[v], 2);
        end_ += 2;
    }
    void appendTo(EventText& text) const {
        assert(end_ <= chars_.data() + kCapacity);
        text.appendPrefix(chars_, static_cast<std::size_t>(end_ - chars_.data()));
    }

private:
    std::array<char, kCapacity> chars_;
    char* end_ = chars_.data();
};

// How the commonest bodies end: the channel number of status, the word
// after it, data1, a tab and data2.
template <typename Word>
void addChannelAndData(Piece& text, std::uint8_t status, Word word, std::uint8_t data1,
                       std::uint8_t data2) {
    text.addNumber(static_cast<std::uint8_t>((status & 0x0Fu) + 1));
    word(text);
    text.addNumber(data1);
    text.add('\t');
    text.addNumber(data2);
}

// What follows the position and its tab.
void noteBody(Piece& text, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
              std::uint8_t) {
    const bool noteOn = (status & 0xF0) == 0x90 && data2 > 0;
    if (noteOn)
        text.add("On\t");
    else
        text.add("Off\t");
    addChannelAndData(
        text, status, [](Piece& p) { p.add("Ch\t"); }, data1, data2);
}

void controlBody(Piece& text, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                 std::uint8_t) {
    text.addCommand<6>();
    addChannelAndData(
        text, status, [](Piece& p) { p.addCommand<7>(); }, data1, data2);
}

void bendBody(Piece& text, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
              std::uint8_t) {
    text.addCommand<9>();
    addChannelAndData(
        text, status, [](Piece& p) { p.add("Ch\t"); }, data1, data2);
}

// The program and the part's bank bytes.
void programBody(Piece& text, std::uint8_t status, std::uint8_t program, std::uint8_t msb,
                 std::uint8_t lsb) {
    text.addCommand<8>();
    text.addNumber(static_cast<std::uint8_t>((status & 0x0Fu) + 1));
    text.addCommand<7>();
    text.addNumber(program);
    text.add('\t');
    text.addCommand<27>();
    text.addNumber(msb);
    text.add('\t');
    text.addCommand<28>();
    text.addNumber(lsb);
}

void pressureBody(Piece& text, std::uint8_t status, std::uint8_t pressure, std::uint8_t,
                  std::uint8_t) {
    text.addCommand<30>();
    text.addNumber(static_cast<std::uint8_t>((status & 0x0Fu) + 1));
    text.addCommand<32>();
    text.addNumber(pressure);
}

using Body = void (*)(Piece&, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t);

template <Body body>
void appendBody(EventText& text, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                std::uint8_t data3) {
    Piece piece;
    body(piece, status, data1, data2, data3);
    piece.appendTo(text);
}

template <Body body>
void makeDeferred(EventText& text, const core::DeferredEvent& e) {
    appendDeferredPosition(text, e);
    appendBody<body>(text, e.status, e.data1, e.data2, e.data3);
}

// The current event's text, made at once or deferred. Deferring pays only
// where the text is likely never read: while the MIDI text lines are read,
// every event's line is, and while findings are read their texts are
// too; there the text is made at once, as it always was, with nothing to
// keep for later. (Templates on the body, so that each call is inlined.)
// The body reads status and data1 as the event has them, data2 and data3 as given.
template <Body body>
void formatEventText(EventText& text, const CheckRun& run, std::uint8_t status, std::uint8_t data2,
                     std::uint8_t data3 = 0) {
    const CheckContext& ctx = run.ctx;
    if (core::textLinesRead(run) || core::findingTextsRead(run, false)) {
        startText(text, run);
        appendBody<body>(text, status, ctx.eventData1, data2, data3);
        return;
    }
    core::DeferredEvent& e = text.defer(makeDeferred<body>);
    e.status = status;
    e.data1 = ctx.eventData1;
    e.data2 = data2;
    e.data3 = data3;
    e.position = core::currentPosition(ctx);
}

}  // namespace

void appendText(EventText& text, std::string_view s) {
    text.append(s);
}

// A backslash is not doubled. Doubling it would make the form reversible, but
// 0x5C is also the second byte of many Shift-JIS characters, which a doubled
// byte would turn into another character followed by a stray one; the form is
// read by people, and a song that spells "\n" itself is rarer than one that
// writes such a character.
void appendSongText(EventText& text, std::string_view bytes) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t plainFrom = 0;  // the run of bytes written as they are
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte != 0x7F)
            continue;
        text.appendPlain(bytes.data() + plainFrom, i - plainFrom);
        if (byte == 0)
            return;
        char escape[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
        std::size_t n = 2;
        if (byte == '\n')
            escape[1] = 'n';
        else if (byte == '\r')
            escape[1] = 'r';
        else if (byte == '\t')
            escape[1] = 't';
        else
            n = 4;
        if (EventText::kCapacity - 1 - text.size() < n)
            return;
        text.appendPlain(escape, n);
        plainFrom = i + 1;
    }
    text.appendPlain(bytes.data() + plainFrom, bytes.size() - plainFrom);
}

void appendHexByte(EventText& text, std::uint8_t byte) {
    constexpr char kHex[] = "0123456789ABCDEF";
    const char hex[3] = {kHex[byte >> 4], kHex[byte & 0x0F], ' '};
    text.append(std::string_view(hex, 3));
}

void appendPosition(EventText& text, const CheckRun& run) {
    appendPositionAt(text, run.ctx, run.ctx.currentMeasure, run.ctx.measureTick);
}

void appendTickPosition(EventText& text, const CheckRun& run, std::uint32_t tick) {
    const std::uint32_t perMeasure = core::ticksPerMeasure(run.ctx);
    // With no measure length there are no bar lines: the tick stays in
    // measure 1, as the walk keeps such a song in one measure.
    if (perMeasure == 0) {
        appendPositionAt(text, run.ctx, 1, tick);
        return;
    }
    const std::uint64_t measure = static_cast<std::uint64_t>(tick / perMeasure) + 1;
    appendPositionAt(text, run.ctx,
                     static_cast<std::uint32_t>(std::min<std::uint64_t>(measure, UINT32_MAX)),
                     tick % perMeasure);
}

void appendRangePosition(EventText& text, const CheckRun& run, std::uint32_t ticksBack) {
    const CheckContext& ctx = run.ctx;
    std::uint32_t measure = ctx.currentMeasure;
    std::uint32_t tick = ctx.measureTick;
    if (tick >= ticksBack) {
        tick -= ticksBack;
    } else {
        const std::uint32_t perMeasure = core::ticksPerMeasure(ctx);
        const std::uint64_t needed = ticksBack - tick;  // ticks before the bar line
        if (perMeasure == 0) {
            tick = 0;  // no bar line to go back over
        } else {
            // Usually one measure; more when measures are shorter than the window.
            const std::uint64_t measuresBack = (needed + perMeasure - 1) / perMeasure;
            if (measuresBack >= measure) {
                // The window reaches before the song's start, which is where it starts.
                measure = 1;
                tick = 0;
            } else {
                measure -= static_cast<std::uint32_t>(measuresBack);
                tick = static_cast<std::uint32_t>(measuresBack * perMeasure - needed);
            }
        }
    }
    char buffer[core::kPositionTextMax];
    text.append(unpaddedPosition(ctx, measure, tick, buffer).substr(1));
    text.append('-');
    appendPosition(text, run);
}

void appendCommandName(EventText& text, int index) {
    if (index >= 0 && index < kCommandNameCount)
        text.append(kCommandNames[static_cast<std::size_t>(index)]);
}

void formatNoteEvent(EventText& text, CheckRun& run) {
    CheckContext& ctx = run.ctx;
    const bool noteOn = (ctx.eventStatus & 0xF0) == 0x90 && ctx.eventData2 > 0;
    if (!noteOn && core::checkOn(run, CheckBit::ControlChange)) {
        ctx.lastNoteOffPosition[ctx.eventStatus & 0x0F] = core::currentPosition(ctx);
    }
    formatEventText<noteBody>(text, run, ctx.eventStatus, ctx.eventData2);
}

void formatPolyPressure(EventText& text, CheckRun& run) {
    startText(text, run);
    appendCommandName(text, 29);
    appendNumber(text, run.ctx.eventData1);
    text.append('\t');
    appendNumber(text, run.ctx.eventData2);
}

void formatControlChange(EventText& text, CheckRun& run) {
    formatEventText<controlBody>(text, run, run.ctx.eventStatus, run.ctx.eventData2);
}

void formatNrpnPair(EventText& text, CheckRun& run, std::uint8_t msb, std::uint8_t lsb) {
    startText(text, run);
    appendCommandName(text, 31);
    appendNumber(text, channelNumber(run.ctx));
    appendCommandName(text, 32);
    text.append('\t');
    appendCommandName(text, 27);
    appendNumber(text, msb);
    text.append('\t');
    appendCommandName(text, 28);
    appendNumber(text, lsb);
    text.append('\t');
}

void formatProgramChange(EventText& text, CheckRun& run, std::uint8_t channel) {
    const CheckContext& ctx = run.ctx;
    const int part = channel & 0x0F;
    formatEventText<programBody>(text, run,
                                 static_cast<std::uint8_t>((ctx.eventStatus & 0xF0) | part),
                                 ctx.bankMsb[part], ctx.bankLsb[part]);
}

void formatChannelPressure(EventText& text, CheckRun& run) {
    formatEventText<pressureBody>(text, run, run.ctx.eventStatus, 0);
}

void formatPitchBend(EventText& text, CheckRun& run) {
    CheckContext& ctx = run.ctx;
    if (core::checkOn(run, CheckBit::PitchBend))
        ctx.lastBendPosition[ctx.eventStatus & 0x0F] = core::currentPosition(ctx);
    formatEventText<bendBody>(text, run, ctx.eventStatus, ctx.eventData2);
}

void formatSystemCommon(EventText& text, CheckRun& run, int byteCount) {
    startText(text, run);
    appendHexByte(text, run.ctx.eventStatus);
    text.append('\t');
    appendHexByte(text, run.ctx.eventData1);
    if (byteCount >= 3) {
        text.append('\t');
        appendHexByte(text, run.ctx.eventData2);
    }
}

void formatTempo(EventText& text, CheckRun& run) {
    startText(text, run);
    appendCommandName(text, 2);
    appendNumber(text, run.ctx.tempoBpm);
}

void formatTimeSignature(EventText& text, CheckRun& run) {
    const CheckContext& ctx = run.ctx;
    startText(text, run);
    appendCommandName(text, 3);
    appendNumber(text, ctx.eventStatus);
    text.append('/');
    // 2 to the power dd, kept to a byte as the file's byte-sized field is.
    appendNumber(text, ctx.eventData1 < 8 ? 1u << ctx.eventData1 : 0u);
    text.append('\t');
    appendNumber(text, ctx.eventData2);
    text.append('\t');
    appendNumber(text, ctx.eventData3);
}

void formatKeySignature(EventText& text, CheckRun& run) {
    startText(text, run);
    appendCommandName(text, 14);
    appendNumber(text, run.ctx.eventStatus);  // sf unsigned: one flat prints 255
    text.append('\t');
    appendNumber(text, run.ctx.eventData1);
    text.append('\t');
}

void formatSysEx(EventText& text, CheckRun& run, std::uint32_t count) {
    const CheckContext& ctx = run.ctx;
    startText(text, run);
    appendCommandName(text, 5);
    appendHexByte(text, ctx.eventStatus);

    ByteReader data = eventData(run, ctx.eventData1, count);
    // A stray status byte at the head of the data (a doubled F0) is passed
    // over; a lone F7 is the data and stays.
    std::uint8_t b = 0;
    if (data.peek(b) && b != 0xF7) {
        while (data.peek(b) && (b & 0x80) != 0)
            data.skip(1);
    }

    constexpr std::size_t kShown = 10;   // leading bytes shown as hex
    constexpr std::size_t kDotted = 12;  // bytes 10 and 11 show as dots
    const std::size_t left = data.remaining();
    for (std::size_t j = 0; j < left && j < kDotted; ++j) {
        data.readByte(b);
        if (j < kShown)
            appendHexByte(text, b);
        else
            text.append('.');
    }
    if (left > kDotted && data.skip(left - kDotted - 1) && data.readByte(b))
        appendHexByte(text, b);
}

void formatTextMeta(EventText& text, CheckRun& run, std::uint32_t count, TextMetaKind kind) {
    CheckContext& ctx = run.ctx;
    startText(text, run);
    appendCommandName(text, static_cast<int>(kind));

    const ByteReader data = eventData(run, ctx.eventData2, count);
    std::string_view bytes(reinterpret_cast<const char*>(data.position()), data.remaining());
    bytes = bytes.substr(0, bytes.find('\0'));
    appendSongText(text, bytes);

    std::array<char, 100>& kept = kind == TextMetaKind::SongName ? ctx.songTitle : ctx.copyright;
    const std::size_t n = std::min(bytes.size(), kept.size() - 1);
    std::copy_n(bytes.data(), n, kept.data());
    kept[n] = '\0';
}

}  // namespace vormel::reports

/*
 * Checks the text lines made for single events, character by character, tabs and padding included.
 * Each formatter test builds a FormatterRun, sets its position, event bytes or track by hand,
 * calls one formatter and compares the resulting EventText. The functions share the run's context:
 * they take the position, division, bank numbers and track cursor from it, and some store a
 * position or the song title there. Text and SysEx tests first get the data length from
 * readDataLength and pass it on, as the formatters take the count as an argument. The last test
 * goes through a complete check of a built song instead.
 */
#include "reports/event_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/event_readers.h"
#include "core/reporting.h"
#include "core/song_clock.h"
#include "support/check_helpers.h"

using namespace vormel::core;
using namespace vormel::reports;
using namespace vormel::settings;

namespace vormel {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string spaces(std::size_t n) {
    return std::string(n, ' ');
}

// A run at division 480 in 4/4, at 1:1:0, with nothing in force.
struct FormatterRun {
    // Members are initialised in this order: settings and observer must exist before makeCheckRun
    // uses them, and run and ctx are references reached through owner, so owner has to come before
    // both.
    RunSettings settings;
    MemoryObserver observer;
    std::unique_ptr<CheckRun> owner = makeCheckRun(settings, observer);
    CheckRun& run = *owner;
    CheckContext& ctx = run.ctx;

    FormatterRun() { ctx.division = 480; }

    // The measure counts from 1 and the tick from 0 at the bar line. With beats of 480 ticks,
    // at(2, 2 * 480 + 120) is printed as 2:3:120, because the beat is the quotient plus one.
    void at(std::uint32_t measure, std::uint32_t tickInMeasure) {
        ctx.currentMeasure = measure;
        ctx.measureTick = tickInMeasure;
    }
    // What the four fields hold depends on the event. Channel events put their status byte first,
    // but the time and key signature cases put the meta event's own data bytes there: event(6, 3,
    // 36, 8) is a 6/8 signature with no status byte in it.
    void event(std::uint8_t status, std::uint8_t d1, std::uint8_t d2 = 0, std::uint8_t d3 = 0) {
        ctx.eventStatus = status;
        ctx.eventData1 = d1;
        ctx.eventData2 = d2;
        ctx.eventData3 = d3;
    }
    // Track 0 holds bytes; its cursor stands at cursor, as the dispatcher
    // leaves it after reading the event's leading bytes.
    void track(Bytes bytes, std::uint32_t cursor) {
        // The image takes the bytes before the cursor is made, since the track's end is read from
        // the image's size. The track therefore ends exactly where the image ends.
        run.image.bytes = std::move(bytes);
        ctx.currentTrack = 0;
        ctx.tracks.assign(1, TrackCursor{.pos = cursor, .end = run.image.size()});
    }
};

TEST(EventText, CutsAppendsAtTheEndOfTheBufferAndStopsAtANul) {
    EventText text;
    EXPECT_STREQ(text.c_str(), "");
    // 5000 characters are more than the buffer holds. One place of kCapacity is kept for the
    // closing NUL, so the size stops at kCapacity - 1, and later appends to a full text change
    // nothing.
    text.append(std::string(5000, 'x'));
    EXPECT_EQ(text.size(), EventText::kCapacity - 1);
    EXPECT_EQ(text.c_str()[EventText::kCapacity - 1], '\0');
    text.append("more");
    text.append('c');
    EXPECT_EQ(text.size(), EventText::kCapacity - 1);
    EXPECT_EQ(text.c_str()[EventText::kCapacity - 1], '\0');

    text.clear();
    // kCapacity - 3 characters leave room for two more before the closing NUL, so 12345 is cut to
    // its first two digits. The last three characters are then the final x and 12.
    text.append(std::string(EventText::kCapacity - 3, 'x'));
    appendNumber(text, 12345);
    EXPECT_EQ(text.view().substr(EventText::kCapacity - 4), "x12");
    EXPECT_STREQ(text.c_str() + EventText::kCapacity - 4, "x12");

    text.clear();
    // An append stops at the first NUL in its input, which drops "cd". A single NUL character adds
    // nothing either and does not close the text: the e that follows still lands right after ab.
    appendText(text, std::string_view("ab\0cd", 5));
    text.append('\0');
    text.append('e');
    EXPECT_EQ(text.view(), "abe");
    EXPECT_STREQ(text.c_str(), "abe");
}

TEST(EventText, WritesNumbersAndHexBytes) {
    EventText text;
    // The values include the one-digit zero, both sides of the 16-bit limit and the largest 32-bit
    // number, whose ten digits must all appear.
    for (std::uint32_t v : {0u, 7u, 480u, 65535u, 100000u, 4294967295u}) {
        appendNumber(text, v);
        text.append(',');
    }
    for (std::uint8_t b :
         {std::uint8_t{0xF0}, std::uint8_t{0x0A}, std::uint8_t{0x00}, std::uint8_t{0xFF}})
        appendHexByte(text, b);
    EXPECT_EQ(text.view(), "0,7,480,65535,100000,4294967295,F0 0A 00 FF ");
}

TEST(EventText, PadsThePositionToElevenCharactersBeforeItsTab) {
    struct Case {
        const char* name;
        std::uint32_t measure, tickInMeasure;
        std::string want;
    };
    // 3 * 480 + 479 is the last tick of a 4/4 measure: 1919 / 480 is 3 with 479 left, so beat 4,
    // tick 479. " 123:4:479" has ten characters and gets one space, " 1234:4:479" has eleven and
    // gets none. A tick far beyond the measure is not carried into later measures; it only raises
    // the beat, here to 70001.
    const Case cases[] = {
        {"song start", 1, 0, " 1:1:0" + spaces(5) + "\t"},
        {"ten characters", 123, 3 * 480 + 479, " 123:4:479 \t"},
        {"eleven characters", 1234, 3 * 480 + 479, " 1234:4:479\t"},
        {"longer, a measure beyond 16 bits", 100000, 480, " 100000:2:0\t"},
        {"beat past 16 bits of ticks", 7, 70000 * 480 + 5, " 7:70001:5 \t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatterRun f;
        f.at(c.measure, c.tickInMeasure);
        EventText text;
        appendPosition(text, f.run);
        EXPECT_EQ(text.view(), c.want);
    }
}

TEST(EventText, PlacesAnEarlierTickUnderTheCurrentTimeSignature) {
    struct Case {
        const char* name;
        std::uint8_t nn, dd;
        std::uint32_t tick;
        std::string want;
    };
    // The tick counts from the song's start. In 6/8 a beat is 240 ticks and a measure 1440, so
    // 1440 + 250 falls in measure 2 with 250 left: beat 2, tick 10. With numerator 0 the whole
    // tick is split into beats: 5000 / 480 is 10 with 200 left, giving 1:11:200.
    const Case cases[] = {
        {"4/4 bar line", 4, 2, 1920, " 2:1:0     \t"},
        {"4/4 inside a beat", 4, 2, 1920 + 481, " 2:2:1     \t"},
        {"6/8", 6, 3, 1440 + 250, " 2:2:10    \t"},
        // No measure length: the walk keeps such a song in one measure.
        {"numerator 0", 0, 2, 5000, " 1:11:200  \t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatterRun f;
        // The run stands in measure 9, which appears in no expected text: the position must come
        // from the tick passed in, not from where the run is.
        f.at(9, 0);
        setTimeSignature(f.ctx, c.nn, c.dd, 24, 8);
        EventText text;
        appendTickPosition(text, f.run, c.tick);
        EXPECT_EQ(text.view(), c.want);
    }
}

TEST(EventText, PadsAPositionCountingFromTheStartOfTheText) {
    FormatterRun f;
    EventText text;
    text.append("ab");
    appendPosition(text, f.run);
    appendPosition(text, f.run);
    // Padding is counted from the start of the text, not of the position. "ab" and " 1:1:0" make
    // eight characters, so three spaces follow up to eleven; the second position starts beyond
    // that column and gets only its tab.
    EXPECT_EQ(text.view(), "ab 1:1:0   \t 1:1:0\t");
}

TEST(EventText, RangePositionMeasuresTheWindowBack) {
    struct Case {
        const char* name;
        std::uint16_t division;
        std::uint8_t nn, dd;
        std::uint32_t measure, tickInMeasure, ticksBack;
        std::string want;
    };
    // The start of the window is found by walking back over measures. In 6/8, tick 50 less 100 is
    // 50 before the bar line, so tick 1390 of the 1440 in measure 1: beat 6, tick 190. At division
    // 24, measure 3 starts at tick 192; 100 back is tick 92, which is 1:4:20. A window reaching
    // before the song stops at 1:1:0, and one without a measure length stops at the start of the
    // current measure.
    const Case cases[] = {
        {"inside the measure", 480, 4, 2, 3, 500, 100, "3:1:400- 3:2:20\t"},
        {"from the bar line itself", 480, 4, 2, 3, 100, 100, "3:1:0- 3:1:100\t"},
        {"previous measure of a 6/8 bar", 480, 6, 3, 2, 50, 100, "1:6:190- 2:1:50\t"},
        {"previous measure of a 4/4 bar", 480, 4, 2, 2, 50, 100, "1:4:430- 2:1:50\t"},
        // Measures shorter than the window: 96 ticks each at division 24.
        {"more than one measure back", 24, 4, 2, 3, 0, 100, "1:4:20- 3:1:0\t"},
        {"window before the song start", 480, 4, 2, 1, 50, 100, "1:1:0- 1:1:50\t"},
        {"no measure length", 480, 0, 2, 3, 50, 100, "3:1:0- 3:1:50\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatterRun f;
        f.ctx.division = c.division;
        setTimeSignature(f.ctx, c.nn, c.dd, 24, 8);
        f.at(c.measure, c.tickInMeasure);
        EventText text;
        appendRangePosition(text, f.run, c.ticksBack);
        EXPECT_EQ(text.view(), c.want);
    }
}

TEST(EventText, CommandWordsKeepTheirInnerSpacing) {
    // These two bytes are the Shift-JIS code of the full-width space. They are compared as raw
    // bytes, so the names must not be converted to another encoding.
    const std::string ideographicSpace = "\x81\x40";
    struct Case {
        int index;
        std::string want;
    };
    const Case cases[] = {
        {0, "GM ON"},
        {2, "Tempo\t"},
        {3, "Time Sig\t "},
        {4, "UJ Ver ID" + spaces(26)},
        {7, "Ch\t#"},
        {10, spaces(7) + "\t" + ideographicSpace + "Eng." + spaces(13)},
        {11, spaces(9) + "\t" + ideographicSpace + "Local" + spaces(16)},
        {12, "Copyright" + spaces(21) + "\t"},
        {13, "Song Name" + spaces(19) + "\t"},
        {14, "Key Sig" + spaces(24) + "\t"},
        {17, "EFFECT 1\tVariation"},
        {26, "DRUM SETUP"},
        {27, "MSB "},
        {33, "Uni. SysEx. Master Volume"},
        {34, ""},
        {-1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EventText text;
        // The x in front shows that a command name is added to the text already there, and that
        // the indexes 34 and -1 add nothing to it.
        text.append("x");
        appendCommandName(text, c.index);
        EXPECT_EQ(text.view(), "x" + c.want);
    }
}

TEST(EventText, FormatsEachChannelAndMetaEvent) {
    const std::string p = " 1:1:0" + spaces(5) + "\t";
    struct Case {
        const char* name;
        std::function<void(FormatterRun&, EventText&)> format;
        std::string want;
    };
    // Channels are printed from 1, so status 0x9F gives 16Ch, and a note-on of velocity 0 is
    // written as Off. The spelling differs between events (Ch or ch), and poly pressure prints no
    // channel. The lambdas run only in the loop below, each on a fresh run.
    const Case cases[] = {
        {"note on",
         [](FormatterRun& f, EventText& t) {
             f.event(0x90, 60, 100);
             formatNoteEvent(t, f.run);
         },
         p + "On\t1Ch\t60\t100"},
        {"note on of velocity 0",
         [](FormatterRun& f, EventText& t) {
             f.event(0x9F, 60, 0);
             formatNoteEvent(t, f.run);
         },
         p + "Off\t16Ch\t60\t0"},
        {"note off",
         [](FormatterRun& f, EventText& t) {
             f.event(0x85, 61, 64);
             formatNoteEvent(t, f.run);
         },
         p + "Off\t6Ch\t61\t64"},
        {"controller at 2:3:120",
         [](FormatterRun& f, EventText& t) {
             f.at(2, 2 * 480 + 120);
             f.event(0xB0, 7, 100);
             formatControlChange(t, f.run);
         },
         " 2:3:120   \tCtrl\t1Ch\t#7\t100"},
        {"poly pressure",
         [](FormatterRun& f, EventText& t) {
             f.event(0xA3, 60, 33);
             formatPolyPressure(t, f.run);
         },
         p + "PolyPres\t60\t33"},
        {"nrpn pair",
         [](FormatterRun& f, EventText& t) {
             // The two numbers come in as arguments: the LSB of 8 is in none of the event's
             // fields.
             f.event(0xB2, 99, 1);
             formatNrpnPair(t, f.run, 1, 8);
         },
         p + "NRPN\t3ch\t\tMSB 1\tLSB 8\t"},
        {"program change",
         [](FormatterRun& f, EventText& t) {
             f.event(0xC9, 25);
             f.ctx.bankMsb[9] = 127;
             f.ctx.bankLsb[9] = 3;
             formatProgramChange(t, f.run, 9);
         },
         p + "PrCh\t10Ch\t#25\tMSB 127\tLSB 3"},
        {"channel pressure",
         [](FormatterRun& f, EventText& t) {
             f.event(0xD1, 90);
             formatChannelPressure(t, f.run);
         },
         p + "ChPres\t2ch\t90"},
        {"pitch bend",
         [](FormatterRun& f, EventText& t) {
             f.event(0xE0, 0, 64);
             formatPitchBend(t, f.run);
         },
         p + "PBnd\t1Ch\t0\t64"},
        {"song position pointer",
         [](FormatterRun& f, EventText& t) {
             f.event(0xF2, 0x10, 0x02);
             formatSystemCommon(t, f.run, 3);
         },
         p + "F2 \t10 \t02 "},
        {"song select",
         [](FormatterRun& f, EventText& t) {
             // The last argument counts the bytes to show with the status included. With 2, the
             // 0x77 left in the second data field must not appear.
             f.event(0xF3, 0x05, 0x77);
             formatSystemCommon(t, f.run, 2);
         },
         p + "F3 \t05 "},
        {"tempo",
         [](FormatterRun& f, EventText& t) {
             // The tempo is set in microseconds per quarter note and printed in beats per minute:
             // 60,000,000 / 500,000 = 120.
             setTempo(f.ctx, 500000);
             formatTempo(t, f.run);
         },
         p + "Tempo\t120"},
        {"time signature 6/8",
         [](FormatterRun& f, EventText& t) {
             f.event(6, 3, 36, 8);
             formatTimeSignature(t, f.run);
         },
         p + "Time Sig\t 6/8\t36\t8"},
        {"time signature 4/4",
         [](FormatterRun& f, EventText& t) {
             f.event(4, 2, 24, 8);
             formatTimeSignature(t, f.run);
         },
         p + "Time Sig\t 4/4\t24\t8"},
        {"time signature denominator past a byte",
         [](FormatterRun& f, EventText& t) {
             // The denominator is a power of two kept in one byte. 2 to the power 8 is 256, which
             // leaves 0 in a byte, so the text reads 4/0.
             f.event(4, 8, 24, 8);
             formatTimeSignature(t, f.run);
         },
         p + "Time Sig\t 4/0\t24\t8"},
        {"key signature of two flats",
         [](FormatterRun& f, EventText& t) {
             // The key is a signed byte in the song, and 0xFE stands for -2, but the text shows
             // the byte unsigned, as 254.
             f.event(0xFE, 1);
             formatKeySignature(t, f.run);
         },
         p + "Key Sig" + spaces(24) + "\t254\t1\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatterRun f;
        EventText text;
        // Text from an earlier event must be gone afterwards: the formatters start the line anew,
        // while the append functions tested above add to it.
        text.append("left over from the previous event");
        c.format(f, text);
        EXPECT_EQ(text.view(), c.want);
    }
}

// A deferred text is made under the beat of its own tick whenever it is
// read: a time signature after it does not move its position, even where the
// position fills its slot and is worked out again.
TEST(EventText, ADeferredTextKeepsTheBeatOfItsOwnTick) {
    FormatterRun f;
    f.settings.onDisplay = 0;  // nothing reads the texts: they are deferred
    noteReaders(f.run);
    // Under a beat of 480 ticks, tick 479 is still in beat 1. Split by the later beat of 96 it
    // would become beat 5, tick 95, so a text using the wrong beat shows at once. The measure's
    // seven digits make the position longer than the eleven characters it is padded to.
    f.at(1234567, 479);
    markPosition(f.ctx, 480);
    f.event(0x90, 60, 100);
    EventText text;
    formatNoteEvent(text, f.run);
    // Without this the test would also pass for a text written at once, before the beat changes,
    // and would prove nothing about deferred ones.
    ASSERT_TRUE(text.deferred());
    f.ctx.division = 96;
    markPosition(f.ctx, 96);
    EXPECT_EQ(text.view(), " 1234567:1:479\tOn\t1Ch\t60\t100");
}

TEST(EventText, NoteOffStoresItsPositionOnlyWhileControlChangeIsChecked) {
    FormatterRun f;
    f.at(5, 480 + 7);
    EventText text;
    f.event(0x83, 60, 0);
    formatNoteEvent(text, f.run);
    // No check is switched on yet, so the slot of channel 4, at index 3, stays empty although a
    // note off was formatted.
    EXPECT_STREQ(positionSlotOf(f.ctx.lastNoteOffPosition[3]).data(), "");

    f.ctx.runCheckMask = bitOf(CheckBit::ControlChange);
    f.event(0x93, 60, 100);  // a sounding note-on is no note off
    formatNoteEvent(text, f.run);
    EXPECT_STREQ(positionSlotOf(f.ctx.lastNoteOffPosition[3]).data(), "");
    f.event(0x93, 60, 0);
    formatNoteEvent(text, f.run);
    // The slot holds the position padded to eleven characters, without the tab. A longer one, such
    // as the thirteen characters checked last, is kept whole.
    EXPECT_STREQ(positionSlotOf(f.ctx.lastNoteOffPosition[3]).data(), " 5:2:7     ");
    f.at(123456, 3 * 480 + 479);
    f.event(0x83, 60, 0);
    formatNoteEvent(text, f.run);
    EXPECT_STREQ(positionSlotOf(f.ctx.lastNoteOffPosition[3]).data(), " 123456:4:479");
}

TEST(EventText, PitchBendStoresItsPositionWithTabOnlyWhilePitchBendIsChecked) {
    FormatterRun f;
    f.at(2, 30);
    EventText text;
    f.event(0xE4, 0, 64);
    formatPitchBend(text, f.run);
    EXPECT_STREQ(positionSlotWithTabOf(f.ctx.lastBendPosition[4]).data(), "");

    f.ctx.runCheckMask = bitOf(CheckBit::PitchBend);
    // The same event is formatted again with only the check mask changed. Unlike the note-off
    // slot, what is stored here is compared with its tab.
    formatPitchBend(text, f.run);
    EXPECT_STREQ(positionSlotWithTabOf(f.ctx.lastBendPosition[4]).data(), " 2:1:30    \t");
}

// The length field is passed in separately and is not checked against the data: it has to count
// dataBytes plus the closing F7, so {20} goes with 19. The data runs from 0x10 to 0x6F and starts
// over, so no data byte can be mistaken for a status byte.
Bytes sysEx(std::uint8_t status, Bytes lengthField, std::size_t dataBytes, Bytes tail = {}) {
    Bytes b{status};
    b.insert(b.end(), lengthField.begin(), lengthField.end());
    for (std::size_t i = 0; i < dataBytes; ++i)
        b.push_back(static_cast<std::uint8_t>(0x10 + i % 0x60));
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

TEST(EventText, SysExShowsTenBytesTwoDotsAndTheLast) {
    const std::string head = " 1:1:0" + spaces(5) + "\tSysEx\t";
    const std::string ten = "10 11 12 13 14 15 16 17 18 19 ";
    struct Case {
        const char* name;
        Bytes event;  // status, length field, data; then the next delta and event
        std::string want;
    };
    // Up to ten data bytes are written in hex. The eleventh and twelfth each add one dot, and from
    // thirteen on the last byte follows the two dots. The length field is never shown, and an F0
    // repeated at the start of the data is dropped. In the last case 0x81 0x80 0x00 is 16384, the
    // 16383 data bytes and F7.
    const Case cases[] = {
        {"universal message",
         {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x02, 0xF7, 0x00, 0xFF},
         head + "F0 7E 7F 09 02 F7 "},
        {"20 data bytes", sysEx(0xF0, {20}, 19, {0xF7, 0x00}), head + "F0 " + ten + "..F7 "},
        {"13 data bytes", sysEx(0xF0, {13}, 12, {0xF7}), head + "F0 " + ten + "..F7 "},
        {"12 data bytes", sysEx(0xF0, {12}, 11, {0xF7}), head + "F0 " + ten + ".."},
        {"11 data bytes", sysEx(0xF0, {11}, 10, {0xF7}), head + "F0 " + ten + "."},
        {"doubled F0", {0xF0, 0x04, 0xF0, 0x43, 0x10, 0xF7}, head + "F0 43 10 F7 "},
        {"lone F7", {0xF0, 0x01, 0xF7, 0x00}, head + "F0 F7 "},
        {"empty", {0xF7, 0x00, 0x00, 0xFF}, head + "F7 "},
        // 0x81 0x00 is 128; the second length byte is not shown as data.
        {"two-byte length", sysEx(0xF0, {0x81, 0x00}, 127, {0xF7}), head + "F0 " + ten + "..F7 "},
        {"three-byte length", sysEx(0xF0, {0x81, 0x80, 0x00}, 16383, {0xF7}),
         head + "F0 " + ten + "..F7 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatterRun f;
        // The cursor stands after the status and the first length byte. That byte is handed to
        // readDataLength from the event's fields, and the rest of a longer length is still ahead
        // in the track.
        f.track(c.event, 2);
        f.event(c.event[0], c.event[1]);
        const std::optional<std::uint32_t> count = readDataLength(f.run, c.event[1]);
        ASSERT_TRUE(count.has_value());
        EventText text;
        formatSysEx(text, f.run, *count);
        EXPECT_EQ(text.view(), c.want);
        EXPECT_EQ(f.ctx.tracks[0].pos, 2u);  // the dispatcher moves the cursor on
    }
}

TEST(EventText, SysExNeverReadsPastTheTrackEnd) {
    FormatterRun f;
    // A count beyond the track, as a caller passing a raw length byte may give.
    f.track({0xF0, 0x20, 0x43, 0x10, 0x4C}, 2);
    f.event(0xF0, 0x20);
    EventText text;
    formatSysEx(text, f.run, 0x20);
    // Only three bytes follow the cursor although the count says 32. They are shown without dots
    // or a last byte, as for a message that is really three bytes long.
    EXPECT_EQ(text.view(), " 1:1:0" + spaces(5) + "\tSysEx\tF0 43 10 4C ");
}

// The length field must match the size of s. A zero delta and an end-of-track event follow the
// text, so a formatter that reads too far finds bytes that do not belong to it.
Bytes textMeta(std::uint8_t type, Bytes lengthField, const std::string& s) {
    Bytes b{0xFF, type};
    b.insert(b.end(), lengthField.begin(), lengthField.end());
    b.insert(b.end(), s.begin(), s.end());
    b.insert(b.end(), {0x00, 0xFF, 0x2F, 0x00});
    return b;
}

TEST(EventText, TextMetaCopiesTheSongTextAndKeepsTheSongTitle) {
    const std::string p = " 1:1:0" + spaces(5) + "\t";
    const std::string copyright = "Copyright" + spaces(21) + "\t";
    const std::string songName = "Song Name" + spaces(19) + "\t";
    std::string longName;
    for (int i = 0; i < 150; ++i)
        longName.push_back(static_cast<char>('a' + i % 26));
    std::string veryLong(5000, 'v');
    struct Case {
        const char* name;
        TextMetaKind kind;
        Bytes event;
        std::string want;
        std::string title;
    };
    const Case cases[] = {
        {"copyright", TextMetaKind::Copyright, textMeta(0x02, {8}, "(C) 2024"),
         p + copyright + "(C) 2024", ""},
        {"song name with bytes from the song", TextMetaKind::SongName,
         textMeta(0x03, {6}, "Ab\x81\x40yz"), p + songName + "Ab\x81\x40yz", "Ab\x81\x40yz"},
        {"name longer than 99", TextMetaKind::SongName, textMeta(0x03, {0x81, 0x16}, longName),
         p + songName + longName, longName.substr(0, 99)},
        {"text ending at a NUL", TextMetaKind::SongName,
         textMeta(0x03, {5}, std::string("ab\0cd", 5)), p + songName + "ab", "ab"},
        {"empty", TextMetaKind::SongName, textMeta(0x03, {0}, ""), p + songName, ""},
        {"three-byte length", TextMetaKind::Copyright, textMeta(0x02, {0x80, 0x80, 4}, "Vorm"),
         p + copyright + "Vorm", ""},
        {"cut at the end of the buffer", TextMetaKind::Copyright,
         textMeta(0x02, {0xA7, 0x08}, veryLong),
         p + copyright + veryLong.substr(0, EventText::kCapacity - 1 - p.size() - copyright.size()),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatterRun f;
        f.track(c.event, 3);
        f.event(0xFF, c.event[1], c.event[2]);
        const std::optional<std::uint32_t> count = readDataLength(f.run, c.event[2]);
        ASSERT_TRUE(count.has_value());
        EventText text;
        formatTextMeta(text, f.run, *count, c.kind);
        EXPECT_EQ(text.view(), c.want);
        EXPECT_EQ(std::string(f.ctx.songTitle.data()), c.title);
    }
}

TEST(EventText, TextMetaNeverReadsPastTheTrackEnd) {
    FormatterRun f;
    // The length byte promises 64 characters and the track ends after three; both the line and the
    // stored title hold just those three.
    f.track({0xFF, 0x03, 0x40, 'T', 'i', 't'}, 3);
    f.event(0xFF, 0x03, 0x40);
    EventText text;
    formatTextMeta(text, f.run, 0x40, TextMetaKind::SongName);
    EXPECT_EQ(text.view(), " 1:1:0" + spaces(5) + "\tSong Name" + spaces(19) + "\tTit");
    EXPECT_STREQ(f.ctx.songTitle.data(), "Tit");
}

TEST(EventText, TextMetaWritesControlBytesAsEscapesSoTheLineStaysOneLine) {
    const std::string p = " 1:1:0" + spaces(5) + "\t";
    const std::string copyright = "Copyright" + spaces(21) + "\t";
    const std::string songName = "Song Name" + spaces(19) + "\t";
    // Room left in the buffer after the copyright's leading columns.
    const std::size_t room = EventText::kCapacity - 1 - p.size() - copyright.size();
    // fill leaves exactly four places, the width of an escape such as \x1B. One more g leaves
    // three: the escape is dropped whole, and so is the h after it, though it would fit. With two
    // more, \t takes the last two places and the x is lost.
    const std::string fill(room - 4, 'f');
    struct Case {
        const char* name;
        TextMetaKind kind;
        std::string songText;
        std::string want;
    };
    const Case cases[] = {
        {"a copyright with a line break", TextMetaKind::Copyright, "(C) 2024\r\nVormel",
         p + copyright + "(C) 2024\\r\\nVormel"},
        {"a title with a tab and an ESC byte", TextMetaKind::SongName, "Intro\t\x1B[1mA",
         p + songName + "Intro\\t\\x1B[1mA"},
        {"the other control bytes and DEL in upper-case hex", TextMetaKind::SongName,
         std::string("\x01\x0B\x0C\x1F\x7F", 5), p + songName + "\\x01\\x0B\\x0C\\x1F\\x7F"},
        // Doubling the backslash would break the Shift-JIS character 0x83 0x5C.
        {"a backslash and bytes from 0x20 up as they are", TextMetaKind::SongName,
         "C:\\n \x83\x5C \x80\xFF ~", p + songName + "C:\\n \x83\x5C \x80\xFF ~"},
        {"a NUL after an escape still ends the text", TextMetaKind::SongName,
         std::string("a\nb\0c\n", 6), p + songName + "a\\nb"},
        {"an escape that ends at the buffer's end", TextMetaKind::Copyright, fill + "\x1B",
         p + copyright + fill + "\\x1B"},
        {"an escape one character short of room is left off with the rest", TextMetaKind::Copyright,
         fill + "g\x1Bh", p + copyright + fill + "g"},
        {"a two-character escape in the last two places", TextMetaKind::Copyright, fill + "gg\tx",
         p + copyright + fill + "gg\\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two length bytes are enough for texts up to 16383 characters, and the first carries the
        // high seven bits with the continuation bit set. A text of 300 would give 0x82 0x2C, since
        // 2 * 128 + 44 = 300.
        const Bytes lengthField =
            c.songText.size() < 0x80
                ? Bytes{static_cast<std::uint8_t>(c.songText.size())}
                : Bytes{static_cast<std::uint8_t>(0x80 | c.songText.size() >> 7),
                        static_cast<std::uint8_t>(c.songText.size() & 0x7F)};
        const std::uint8_t type = c.kind == TextMetaKind::Copyright ? 0x02 : 0x03;
        const Bytes event = textMeta(type, lengthField, c.songText);
        FormatterRun f;
        f.track(event, 3);
        f.event(0xFF, event[1], event[2]);
        const std::optional<std::uint32_t> count = readDataLength(f.run, event[2]);
        ASSERT_TRUE(count.has_value());
        EventText text;
        formatTextMeta(text, f.run, *count, c.kind);
        EXPECT_EQ(text.view(), c.want);
    }
}

TEST(EventText, KeepsTheSongTitleAsTheSongWroteIt) {
    // The title is escaped where it is written out, so that its cut to 99
    // characters never falls inside an escape.
    FormatterRun f;
    f.track(textMeta(0x03, {3}, "a\tb"), 3);
    f.event(0xFF, 0x03, 3);
    EventText text;
    formatTextMeta(text, f.run, 3, TextMetaKind::SongName);
    // The title keeps the raw tab and is three characters long, while the same text in a line
    // takes two characters for the tab.
    EXPECT_STREQ(f.ctx.songTitle.data(), "a\tb");
}

TEST(EventText, MidiTextFileHoldsACopyrightWithLineBreaksOnOneLine) {
    // Runs a built song through the whole check, so the escaping is seen in the lines that come
    // out, not just in the formatter's own buffer.
    const test::CheckOutput out =
        test::runChecks(test::SmfBuilder().text(0x02, "(C) 2024\r\nVormel\n").bytes(), {});
    EXPECT_EQ(out.textLines,
              test::Lines({" 1:1:0     \tCopyright" + spaces(21) + "\t(C) 2024\\r\\nVormel\\n"}));
}

}  // namespace
}  // namespace vormel

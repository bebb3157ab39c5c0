#include "checks/uj_checks.h"

#include <algorithm>
#include <array>

#include "core/event_readers.h"
#include "core/messages.h"
#include "core/reporting.h"
#include "reports/midi_text.h"

namespace vormel::checks {

using core::CheckContext;
using core::CheckRun;
using reports::EventText;
using settings::CheckBit;

namespace {

constexpr std::array<std::uint8_t, 7> kUjVersionId = {0x43, 0x7B, 0x00, 0x55, 0x4A, 0x30, 0x31};

constexpr std::string_view kHeaderTag = "UJhd";
constexpr std::string_view kLyricTag = "UJln";
constexpr std::string_view kNoData = "* No Data *";
constexpr int kHeaderCommand = 10;
constexpr int kLyricCommand = 11;
constexpr int kInvalidUjData = 18;

enum class Rule : std::uint8_t { None, Category, Beat, MelodyPart, VocalType };

struct HeaderField {
    std::string_view label;
    Rule rule;
};

constexpr std::array<HeaderField, 11> kHeaderFields = {{
    {"Date", Rule::None},
    {"Country", Rule::None},
    {"Category", Rule::Category},
    {"Beat", Rule::Beat},
    {"Melody part", Rule::MelodyPart},
    {"Vocal Type", Rule::VocalType},
    {"Composer", Rule::None},
    {"Lyricist", Rule::None},
    {"Arranger", Rule::None},
    {"Performer", Rule::None},
    {"Programmer", Rule::None},
}};

constexpr std::array<std::string_view, 26> kCategories = {
    "Ballroom",  "Bossa-Samba", "Children's Song", "Christmas-Hymn", "Classical",
    "C&W",       "Dance",       "Easy Listening",  "Folk",           "Jazz-Fusion",
    "J.Enka",    "J.Folk-GS",   "J.Pop",           "J.Kayoukyoku",   "Latin",
    "March",     "NewAge",      "Reggae",          "Rock",           "Rock'n Roll-R&B",
    "Soul-Funk", "Soundtrack",  "Standard",        "Techno",         "World",
    "Others",
};

constexpr std::array<std::string_view, 12> kBeats = {
    "8 Beat",    "16 Beat",       "Other 4/4",     "12/8 (6/8)",      "Waltz",   "Waltz(Swing)",
    "Other 3/4", "4 Beat(Swing)", "2 Beat(March)", "Shuffle(Bounce)", "24 Beat", "Others",
};

struct VocalType {
    std::string_view code;
    std::string_view shownAs;
};

constexpr std::array<VocalType, 6> kVocalTypes = {{
    {"f1", "Female Solo"},
    {"m1", "Male Solo"},
    {"fm", "Female & Male"},
    {"fp", "Female plural"},
    {"mp", "Male plural"},
    {"no", "No Vocal"},
}};

constexpr std::array<std::string_view, 7> kLyricLabels = {
    "Language", "Song Name", "Composer", "Lyricist", "Arranger", "Performer", "Programmer",
};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view value) {
    return std::find(names.begin(), names.end(), value) != names.end();
}

const VocalType* findVocalType(std::string_view code) {
    for (const VocalType& v : kVocalTypes)
        if (v.code == code)
            return &v;
    return nullptr;
}

// Digits only, 1 to 128. Summing character codes in 16 bits would let a
// stray letter or a wrap-around (65537) pass as a part number.
bool isMelodyPart(std::string_view value) {
    unsigned part = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return false;
        part = part * 10 + static_cast<unsigned>(c - '0');
        if (part > 128)
            return false;
    }
    return part >= 1;
}

bool passes(Rule rule, std::string_view value) {
    switch (rule) {
        case Rule::None:
            return true;
        case Rule::Category:
            return listed(kCategories, value);
        case Rule::Beat:
            return listed(kBeats, value);
        case Rule::MelodyPart:
            return isMelodyPart(value);
        case Rule::VocalType:
            return findVocalType(value) != nullptr;
    }
    return true;
}

// The characters before the first ':' (the whole text when it has none).
std::string_view tagOf(std::string_view ujText) {
    return ujText.substr(0, ujText.find(':'));
}

// Takes the next field off rest, which starts at the ':' that ends the
// field before; once rest is empty every further field is empty, which is
// how a text that ends early lists its missing fields.
std::string_view takeField(std::string_view& rest) {
    if (rest.empty())
        return {};
    rest.remove_prefix(1);
    const std::size_t end = std::min(rest.find(':'), rest.size());
    const std::string_view value = rest.substr(0, end);
    rest.remove_prefix(end);
    return value;
}

void writeHeadLine(CheckRun& run, EventText& text, std::string_view tag, int command) {
    text.clear();
    reports::appendPosition(text, run);
    reports::appendSongText(text, tag);
    reports::appendCommandName(text, command);
    reports::writeTextLine(run, text);
}

void writeFieldLine(CheckRun& run, EventText& text, std::string_view label,
                    std::string_view value) {
    text.clear();
    text.append('\t');
    text.append('\t');
    text.appendPlain(label);
    text.append('\t');
    if (value.empty())
        text.appendPlain(kNoData);
    else
        reports::appendSongText(text, value);
    reports::writeTextLine(run, text);
}

}  // namespace

void checkUjText(CheckRun& run, EventText& text, std::uint32_t length) {
    const CheckContext& ctx = run.ctx;
    // The text starts after the whole length field, whose further bytes
    // length counts; it is cut to the buffer, and to the track whatever the
    // length says.
    core::ByteReader data = core::eventDataReader(run, ctx.eventData2);
    const std::uint32_t extra = core::extraLengthBytes(run, ctx.eventData2);
    const std::size_t count = std::min<std::size_t>(
        {length > extra ? length - extra : 0, data.remaining(), kUjTextCapacity - 1});
    std::array<char, kUjTextCapacity> buffer;
    data.readBytes(reinterpret_cast<std::uint8_t*>(buffer.data()), count);
    buffer[count] = '\0';
    // The text ends at a NUL of the song's own, as every song text does.
    const std::string_view ujText(buffer.data());

    if (ujText.starts_with(kHeaderTag))
        checkUjHeader(run, text, ujText);
    else if (ujText.starts_with(kLyricTag))
        listUjLyricHeader(run, text, ujText);
}

bool checkSequencerSpecific(CheckRun& run, EventText& text, std::uint32_t length) {
    CheckContext& ctx = run.ctx;
    const std::uint32_t extra = core::extraLengthBytes(run, ctx.eventData2);
    // The ID must lie inside the event: the bytes after a shorter event are
    // the next event's, not this one's data.
    if (length < extra + kUjVersionId.size())
        return false;
    if (!core::eventDataReader(run, ctx.eventData2).startsWith(kUjVersionId))
        return false;
    // The placement check reads the tick at the first note; later IDs are
    // listed but do not move it.
    if (!ctx.firstNoteSeen)
        ctx.sequencerSpecificTick = ctx.currentTick;
    text.clear();
    reports::appendPosition(text, run);
    reports::appendCommandName(text, 4);
    reports::appendText(text, "1.0");
    return true;
}

void checkUjHeader(CheckRun& run, EventText& text, std::string_view ujText) {
    run.ctx.ujHeaderTick = run.ctx.currentTick;
    const std::string_view tag = tagOf(ujText);
    writeHeadLine(run, text, tag, kHeaderCommand);

    const bool validate = core::checkOn(run, CheckBit::UjMessage);
    std::string_view rest = ujText.substr(tag.size());
    for (const HeaderField& field : kHeaderFields) {
        const std::string_view value = takeField(rest);
        if (!validate || value.empty() || passes(field.rule, value)) {
            const VocalType* vocal = field.rule == Rule::VocalType ? findVocalType(value) : nullptr;
            writeFieldLine(run, text, field.label, vocal != nullptr ? vocal->shownAs : value);
            continue;
        }
        text.clear();
        reports::appendPosition(text, run);
        text.appendPlain(field.label);
        text.append('\t');
        reports::appendSongText(text, value);  // checked as read, shown escaped
        core::reportMessage(run, text, kInvalidUjData, true, false);
    }
}

void listUjLyricHeader(CheckRun& run, EventText& text, std::string_view ujText) {
    run.ctx.ujLyricTick = run.ctx.currentTick;
    const std::string_view tag = tagOf(ujText);
    writeHeadLine(run, text, tag, kLyricCommand);

    std::string_view rest = ujText.substr(tag.size());
    for (std::string_view label : kLyricLabels) {
        const std::string_view value = takeField(rest);
        // "(none)" and the like stand for a credit left blank.
        writeFieldLine(run, text, label, value.starts_with('(') ? std::string_view{} : value);
    }
}

}  // namespace vormel::checks

#include "checks/sysex_checks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "core/event_readers.h"
#include "core/look_ahead.h"
#include "core/messages.h"
#include "core/reporting.h"
#include "reports/info_file.h"
#include "reports/midi_text.h"

namespace vormel::checks {

using core::ByteReader;
using core::CheckRun;
using reports::EventText;
using settings::CheckBit;
using R = ParameterResult;

namespace {

constexpr std::array<std::uint8_t, 5> kGmSystemOn = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
constexpr std::array<std::uint8_t, 8> kRqSystemOn = {0x43, 0x10, 0x4C, 0x00,
                                                     0x00, 0x7E, 0x00, 0xF7};
constexpr std::array<std::uint8_t, 4> kMasterVolumeHead = {0x7F, 0x7F, 0x04, 0x01};

constexpr std::uint8_t kEndOfExclusive = 0xF7;
// A data byte that lies past the end of the track reads as the end of the
// message: what a message without that byte would have there.
constexpr std::uint8_t kMissingByte = kEndOfExclusive;

constexpr int kCommandGmOn = 0;
constexpr int kCommandRqOn = 1;
constexpr int kCommandMasterVolume = 33;
constexpr int kFirstAdPart = 18;

// The body of the current SysEx: after its whole length field, bounded by the track.
ByteReader bodyReader(const CheckRun& run) {
    return core::eventDataReader(run, run.ctx.eventData1);
}

bool bodyStartsWith(const CheckRun& run, std::span<const std::uint8_t> pattern) {
    return bodyReader(run).startsWith(pattern);
}

std::uint8_t byteAt(const ByteReader& reader, std::size_t index) {
    std::uint8_t b = kMissingByte;
    reader.peekAt(index, b);
    return b;
}

bool extensionOn(const CheckRun& run) {
    return run.settings.extParameter != 0 || run.settings.runMode == settings::RunMode::All;
}

void reportError(CheckRun& run, const EventText& text, int message) {
    core::reportMessage(run, text, message, true, false);
}
void reportWarning(CheckRun& run, const EventText& text, int message) {
    core::reportMessage(run, text, message, false, true);
}
void reportNote(CheckRun& run, const EventText& text, int message) {
    core::reportMessage(run, text, message, false, false);
}

// A row's result may hang on a further condition.
enum class Condition : std::uint8_t {
    None,
    WithExtension,  // the result with the optional extension, else undefined
    DrumPartMode,   // BadDrumSetup when the first data byte is 4 or 5
    PanRandom,      // Accepted when the first data byte is 0 (random), else ReplaceableByControl
};

struct AddressRange {
    std::uint8_t first, last;  // AL
    ParameterResult result;
    Condition condition = Condition::None;
    int command = 0;  // 0: the block's command
};

// How a block reads AM.
enum class MidRule : std::uint8_t {
    Any,
    Exactly,   // AM must be mid; another AM belongs to no block
    AtMost,    // AM above mid is undefined
    Part,      // AM is the part; above 15 is Part #17 or higher
    DrumNote,  // AM is the note; outside 13-84 is undefined
};

struct AddressBlock {
    std::uint8_t highFirst, highLast;  // AH
    MidRule midRule;
    std::uint8_t mid;
    bool extensionOnly;  // undefined without the optional extension
    int command;
    std::span<const AddressRange> ranges;
    ParameterResult otherwise = R::UndefinedAddress;  // an AL no range names
};

constexpr AddressRange kSystem[] = {
    {0x00, 0x00, R::Accepted}, {0x04, 0x06, R::Accepted}, {0x7D, 0x7F, R::Accepted}};
constexpr AddressRange kSystemInfo[] = {{0x00, 0x00, R::Accepted}, {0x0E, 0x0F, R::Accepted}};
constexpr AddressRange kEffect1[] = {
    {0x00, 0x0D, R::Accepted, Condition::None, 15},
    {0x10, 0x15, R::OptionAddress, Condition::None, 15},
    {0x20, 0x2E, R::Accepted, Condition::None, 16},
    {0x30, 0x35, R::OptionAddress, Condition::None, 16},
    {0x40, 0x5B, R::Accepted, Condition::None, 17},
    {0x5C, 0x60, R::OptionAddress, Condition::None, 17},
    {0x70, 0x75, R::OptionAddress, Condition::None, 17},
};
constexpr AddressRange kMultiEq[] = {{0x00, 0x14, R::Accepted}};
constexpr AddressRange kEffect2[] = {
    {0x00, 0x11, R::OptionAddress},
    {0x20, 0x25, R::OptionAddress},
    {0x30, 0x42, R::OptionAddress, Condition::WithExtension},
};
constexpr AddressRange kDisplayBitmap[] = {{0x00, 0x1F, R::Accepted}};
constexpr AddressRange kDisplayLetters[] = {{0x00, 0x2F, R::Accepted}};
constexpr AddressRange kMultiPart[] = {
    {0x00, 0x00, R::Accepted},
    {0x01, 0x02, R::ReplaceableByControl},
    {0x03, 0x03, R::ReplaceableByProgram},
    {0x04, 0x04, R::Accepted},
    {0x05, 0x05, R::ReplaceableByControl},
    {0x06, 0x06, R::Accepted},
    {0x07, 0x07, R::Accepted, Condition::DrumPartMode},
    {0x08, 0x08, R::ReplaceableByControl},
    {0x09, 0x09, R::Accepted},
    {0x0A, 0x0B, R::ReplaceableByControl},
    {0x0C, 0x0D, R::Accepted},
    {0x0E, 0x0E, R::Accepted, Condition::PanRandom},
    {0x0F, 0x11, R::Accepted},
    {0x12, 0x1C, R::ReplaceableByControl},
    {0x1D, 0x21, R::Accepted},
    {0x22, 0x22, R::OptionAddress},
    {0x23, 0x27, R::Accepted},
    {0x28, 0x28, R::OptionAddress},
    {0x30, 0x68, R::OptionAddress},
    {0x69, 0x6C, R::Accepted},
    {0x6D, 0x6E, R::OptionAddress},
    {0x70, 0x7F, R::OptionAddress, Condition::WithExtension},
};
constexpr AddressRange kMultiPartExt1[] = {{0x00, 0x16, R::OptionAddress}};
constexpr AddressRange kMultiPartExt2[] = {{0x10, 0x10, R::OptionAddress},
                                           {0x20, 0x27, R::OptionAddress}};
constexpr AddressRange kAdPart[] = {{0x00, 0x14, R::Accepted}, {0x30, 0x60, R::Accepted}};
constexpr AddressRange kDrumSetup[] = {
    {0x00, 0x02, R::ReplaceableByControl},
    {0x03, 0x03, R::Accepted},
    {0x04, 0x07, R::ReplaceableByControl},
    {0x08, 0x0A, R::Accepted},
    {0x0B, 0x0D, R::ReplaceableByControl},
    {0x0E, 0x0F, R::Accepted},
    {0x20, 0x2D, R::OptionAddress, Condition::WithExtension},
    {0x40, 0x40, R::OptionAddress, Condition::WithExtension},
    {0x50, 0x51, R::OptionAddress, Condition::WithExtension},
    {0x60, 0x61, R::OptionAddress, Condition::WithExtension},
    {0x70, 0x70, R::OptionAddress, Condition::WithExtension},
};
// Drum setups 3 and up do not exist; only their two tuning addresses are taken.
constexpr AddressRange kFurtherDrumSetup[] = {{0x0E, 0x0F, R::Accepted}};

// One row per address block; AH 0x04, 0x05, 0x0B-0x0F and every AH no row
// names are undefined.
constexpr AddressBlock kAddressMap[] = {
    {0x00, 0x00, MidRule::Exactly, 0x00, false, 18, kSystem},
    {0x01, 0x01, MidRule::Exactly, 0x00, false, 19, kSystemInfo},
    {0x02, 0x02, MidRule::Exactly, 0x01, false, 15, kEffect1},
    {0x02, 0x02, MidRule::Exactly, 0x40, false, 21, kMultiEq},
    {0x03, 0x03, MidRule::Any, 0, false, 22, kEffect2},
    {0x06, 0x06, MidRule::Exactly, 0x00, false, 23, kDisplayBitmap},
    {0x07, 0x07, MidRule::AtMost, 0x7F, false, 23, kDisplayLetters},
    {0x08, 0x08, MidRule::Part, 0, false, 24, kMultiPart},
    {0x09, 0x09, MidRule::Part, 0, true, 24, kMultiPartExt1},
    {0x0A, 0x0A, MidRule::Part, 0, true, 24, kMultiPartExt2},
    {0x10, 0x10, MidRule::AtMost, 0x01, false, 25, kAdPart},
    {0x30, 0x31, MidRule::DrumNote, 0, false, 26, kDrumSetup},
    {0x32, 0x3F, MidRule::Any, 0, false, 26, kFurtherDrumSetup, R::BadDrumSetup},
};

const AddressBlock* findBlock(ParameterAddress a) {
    for (const AddressBlock& block : kAddressMap) {
        if (a.high < block.highFirst || a.high > block.highLast)
            continue;
        if (block.midRule == MidRule::Exactly && a.mid != block.mid)
            continue;
        return &block;
    }
    return nullptr;
}

// The address map alone, without the state the address sets.
ParameterOutcome lookUpAddress(ParameterAddress a, std::uint8_t firstData, bool ext) {
    const AddressBlock* block = findBlock(a);
    if (block == nullptr || (block->extensionOnly && !ext))
        return {};
    switch (block->midRule) {
        case MidRule::AtMost:
            if (a.mid > block->mid)
                return {};
            break;
        case MidRule::Part:
            if (a.mid > 0x0F)
                return {R::PartTooHigh, block->command};
            break;
        case MidRule::DrumNote:
            if (a.mid < 13 || a.mid > 84)
                return {};
            break;
        case MidRule::Any:
        case MidRule::Exactly:
            break;
    }
    for (const AddressRange& range : block->ranges) {
        if (a.low < range.first || a.low > range.last)
            continue;
        ParameterResult result = range.result;
        switch (range.condition) {
            case Condition::None:
                break;
            case Condition::WithExtension:
                if (!ext)
                    return {};
                break;
            case Condition::DrumPartMode:
                if (firstData == 4 || firstData == 5)
                    result = R::BadDrumSetup;
                break;
            case Condition::PanRandom:
                if (firstData != 0)
                    result = R::ReplaceableByControl;
                break;
        }
        return {result, range.command != 0 ? range.command : block->command};
    }
    if (block->otherwise == R::UndefinedAddress)
        return {};
    return {block->otherwise, block->command};
}

constexpr int kAnyMid = -1;

struct SizeRule {
    std::uint8_t highFirst, highLast;
    int mid;  // kAnyMid or the AM the row is for
    std::uint8_t lowFirst, lowLast;
    std::uint8_t lowStep;  // 2: every other AL of the range
    std::uint8_t size;     // 0: no size check
    bool extensionOnly;    // the size applies with the optional extension; else no check
};

// The first row that holds the address gives its size.
constexpr SizeRule kDataSizes[] = {
    {0x00, 0x00, kAnyMid, 0x00, 0x00, 1, 4, false},
    {0x00, 0x00, kAnyMid, 0x00, 0xFF, 1, 1, false},
    {0x01, 0x01, kAnyMid, 0x00, 0x00, 1, 14, false},
    {0x01, 0x01, kAnyMid, 0x00, 0xFF, 1, 1, false},
    // The effect types and the variation parameters take two bytes each.
    {0x02, 0x02, 0x01, 0x00, 0x00, 1, 2, false},
    {0x02, 0x02, 0x01, 0x20, 0x20, 1, 2, false},
    {0x02, 0x02, 0x01, 0x40, 0x54, 2, 2, false},
    {0x02, 0x02, 0x01, 0x00, 0xFF, 1, 1, false},
    {0x02, 0x02, 0x40, 0x00, 0xFF, 1, 1, false},
    {0x02, 0x02, kAnyMid, 0x00, 0xFF, 1, 0, false},
    {0x03, 0x03, kAnyMid, 0x00, 0x00, 1, 2, false},
    {0x03, 0x03, kAnyMid, 0x02, 0x25, 1, 1, false},
    {0x03, 0x03, kAnyMid, 0x30, 0x42, 1, 2, true},
    {0x03, 0x03, kAnyMid, 0x00, 0xFF, 1, 0, false},
    {0x04, 0x05, kAnyMid, 0x00, 0xFF, 1, 1, false},
    {0x06, 0x06, kAnyMid, 0x00, 0xFF, 1, 32, false},
    {0x07, 0x07, kAnyMid, 0x00, 0xFF, 1, 48, false},
    {0x08, 0x08, kAnyMid, 0x09, 0x09, 1, 2, false},
    {0x08, 0x08, kAnyMid, 0x00, 0x6E, 1, 1, false},
    {0x08, 0x08, kAnyMid, 0x70, 0x7F, 1, 1, true},
    {0x08, 0x08, kAnyMid, 0x00, 0xFF, 1, 0, false},
    {0x09, 0xFF, kAnyMid, 0x00, 0xFF, 1, 1, false},
};

constexpr std::string_view kNoEffectName = "----";

std::string_view effectName(const core::CheckContext& ctx, core::EffectType type) {
    if (type.msb >= 128 || type.lsb >= 3 || ctx.effectTypeLimit[type.msb][type.lsb] == 0)
        return kNoEffectName;
    return core::effectTypeTable[ctx.effectTypeIndex[type.msb][type.lsb]].name;
}

void copyName(std::array<char, core::kEffectNameSize + 1>& slot, std::string_view name) {
    const std::size_t n = std::min(name.size(), slot.size() - 1);
    std::memcpy(slot.data(), name.data(), n);
    slot[n] = '\0';
}

// The effect-type addresses (AL 0x00, 0x20, 0x40 of AH 0x02 AM 0x01): the
// type is taken whatever its value, so the history shows what the song asked for.
ParameterOutcome setEffectType(CheckRun& run, EventText& text, ParameterOutcome outcome,
                               std::uint8_t low, const ByteReader& data) {
    core::CheckContext& ctx = run.ctx;
    const int blockBit = low == 0x00 ? kReverbBlock : low == 0x20 ? kChorusBlock : kVariationBlock;
    core::EffectType& type = low == 0x00   ? ctx.reverbType
                             : low == 0x20 ? ctx.chorusType
                                           : ctx.variationType;
    type = {byteAt(data, 0), byteAt(data, 1)};
    outcome.result = checkEffectType(ctx, blockBit, type.msb, type.lsb);
    if (outcome.result == R::EffectTypeOk)
        outcome.effectRow = ctx.effectTypeIndex[type.msb][type.lsb];
    addEffectSnapshot(run, text);
    return outcome;
}

void setAdPart(CheckRun& run, std::uint8_t mid, std::uint8_t low, std::uint8_t value) {
    core::CheckContext& ctx = run.ctx;
    const int part = kFirstAdPart + mid;
    switch (low) {
        case 0x01:
            ctx.bankMsb[part] = value;
            break;
        case 0x02:
            ctx.bankLsb[part] = value;
            break;
        case 0x03:
            ctx.programNumber[part] = value;
            reports::recordVoiceSnapshot(run, part);
            break;
        case 0x0B:
            ctx.volume[part] = value;
            break;
        case 0x0E:
            ctx.pan[part] = value;
            break;
        case 0x12:
            ctx.chorusSend[part] = value;
            break;
        case 0x13:
            ctx.reverbSend[part] = value;
            break;
        case 0x14:
            ctx.variationSend[part] = value;
            break;
        default:
            break;
    }
}

// The master volume as a parameter change: a universal master volume would
// do, and a series of them may be a fade by parameter changes.
void checkMasterVolumeParameter(CheckRun& run, EventText& text, std::uint8_t volume,
                                std::uint32_t length) {
    core::CheckContext& ctx = run.ctx;
    // The text of the message as far as the 8 bytes of a master-volume parameter.
    reports::formatSysEx(text, run, 8 + core::extraLengthBytes(run, ctx.eventData1));
    reportNote(run, text, 83);
    if (volume == 0) {
        if (ctx.fadeOutPending) {
            ctx.fadeOutPending = false;
            reportNote(run, text, 82);
        }
        // Every volume 0 may open a fade-in, whether or not a fade-out ended there.
        if (scanFadeIn(run, length))
            reportNote(run, text, 81);
    } else if (!ctx.fadeOutPending) {
        ctx.fadeOutPending = scanFadeOut(run, length, volume);
    }
}

// Bytes from the first data byte up to the first F7, no further than the track.
std::uint32_t countDataBytes(ByteReader data) {
    std::uint32_t count = 0;
    std::uint8_t b = 0;
    while (data.readByte(b) && b != kEndOfExclusive)
        ++count;
    return count;
}

// An option address that assigns a controller of the part (AH 0x08, AL 0x59
// and 0x60) stays a finding only if the song then uses that controller on
// the part: its error line is marked pending, and a control change clears the mark.
void reportOptionAddress(CheckRun& run, const EventText& text, ParameterAddress a,
                         std::uint8_t controller) {
    core::Results& r = run.results;
    const bool assigns = a.high == 0x08 && (a.low == 0x59 || a.low == 0x60) &&
                         a.mid < core::kPartCount && controller < core::kControllerCount;
    const std::int32_t line = r.errorLineCount;
    reportError(run, text, 38);
    // Only a line that reached the error report file can be withdrawn from it
    // (no file, or reporting off after the error limit, writes none); a data
    // byte that names no controller leaves the finding standing.
    if (!assigns || r.errorLineCount == line)
        return;
    if (a.low == 0x59) {
        r.prohibitedAssign[a.mid][controller] = 1;
        r.pendingErrorLine[a.mid][controller] = line;
    } else {
        r.prohibitedAssign2[a.mid][controller] = 1;
        r.pendingErrorLine2[a.mid][controller] = line;
    }
}

// The parameter-change line: position, block, then the new effect type's
// name or the address and the data bytes up to the closing F7.
void formatParameterChange(EventText& text, CheckRun& run, ParameterAddress a,
                           const ParameterOutcome& outcome, const ByteReader& body,
                           std::uint32_t bodyLength) {
    text.clear();
    reports::appendPosition(text, run);
    reports::appendCommandName(text, outcome.command);
    text.append('\t');
    if (outcome.result == R::EffectTypeOk) {
        reports::appendText(text, core::effectTypeTable[outcome.effectRow].name);
        return;
    }
    reports::appendHexByte(text, a.high);
    reports::appendHexByte(text, a.mid);
    reports::appendHexByte(text, a.low);
    text.append('\t');
    // The body's own length, not the first length byte, so a two-byte length
    // field shows this message's bytes and no more.
    std::uint8_t b = 0;
    for (std::uint32_t i = 6; i + 1 < bodyLength && body.peekAt(i, b); ++i)
        reports::appendHexByte(text, b);
}

// Acts on the result; true when the event's line reached the listing.
bool reportParameterResult(CheckRun& run, EventText& text, ParameterAddress a,
                           ParameterResult result, std::uint8_t firstData) {
    switch (result) {
        case R::UndefinedAddress:
            reportError(run, text, 3);
            return false;
        case R::Accepted:
        case R::EffectTypeOk:
            reports::writeTextLine(run, text);
            return true;
        case R::BadEffectType:
            reportWarning(run, text, 20);
            return true;
        case R::PartTooHigh:
            reportError(run, text, 26);
            return false;
        case R::ReplaceableByControl:
            reportWarning(run, text, 27);
            return true;
        case R::BadDrumSetup:
            reportError(run, text, 28);
            return false;
        case R::OptionAddress:
            reportOptionAddress(run, text, a, firstData);
            return false;
        case R::ReplaceableByProgram:
            reportWarning(run, text, 84);
            return true;
    }
    return false;
}

}  // namespace

bool isGmSystemOn(const CheckRun& run) {
    return bodyStartsWith(run, kGmSystemOn);
}

bool isRqSystemOn(const CheckRun& run) {
    return bodyStartsWith(run, kRqSystemOn);
}

bool isMasterVolume(CheckRun& run, EventText& text, std::uint32_t length) {
    if (length < 7 || !bodyStartsWith(run, kMasterVolumeHead))
        return false;
    std::uint8_t end = 0;
    if (bodyReader(run).peekAt(6, end) && end == kEndOfExclusive)
        return true;
    text.clear();
    reports::appendPosition(text, run);
    reports::appendCommandName(text, kCommandMasterVolume);
    reportError(run, text, 79);
    return false;
}

void checkSystemExclusive(CheckRun& run, EventText& text, std::uint32_t length) {
    core::CheckContext& ctx = run.ctx;
    const bool initBit = core::checkOn(run, CheckBit::RqInitialization);
    if (!ctx.firstNoteSeen && isGmSystemOn(run)) {
        ctx.metaSeen |= 1;
        ctx.gmOnTick = ctx.currentTick;
        if (ctx.inMeasureRange || initBit) {
            text.clear();
            reports::appendPosition(text, run);
            reports::appendCommandName(text, kCommandGmOn);
            reports::writeTextLine(run, text);
        }
        return;
    }
    if (!ctx.firstNoteSeen && isRqSystemOn(run)) {
        ctx.metaSeen |= 2;
        ctx.rqOnTick = ctx.currentTick;
        if (!ctx.inMeasureRange && !initBit)
            return;
        text.clear();
        reports::appendPosition(text, run);
        if (!initBit) {
            reports::appendCommandName(text, kCommandRqOn);
            reports::writeTextLine(run, text);
        } else if ((ctx.metaSeen & 1) == 0) {
            // Named after the message that is missing.
            reports::appendCommandName(text, kCommandGmOn);
            reportError(run, text, 73);
        }
        // With the initialization check on, its own pass writes the RQ ON line.
        return;
    }
    if (!ctx.inMeasureRange)
        return;
    const bool parameterChecks = core::checkOn(run, CheckBit::ParameterChange) ||
                                 core::checkOn(run, CheckBit::InfoGathering);
    const std::uint8_t first = byteAt(bodyReader(run), 0);
    if (parameterChecks && first != 0x7E && first != 0x7F) {
        checkParameterChange(run, text, length);
        return;
    }
    reports::formatSysEx(text, run, length);
    reports::writeTextLine(run, text);
}

void checkParameterChange(CheckRun& run, EventText& text, std::uint32_t length) {
    core::CheckContext& ctx = run.ctx;
    const ByteReader body = bodyReader(run);
    const std::uint32_t extra = core::extraLengthBytes(run, ctx.eventData1);
    const std::uint32_t bodyLength = length > extra ? length - extra : 0;

    const std::uint8_t maker = byteAt(body, 0), device = byteAt(body, 1), model = byteAt(body, 2);
    const bool otherDevice = maker == 0x43 && device != 0x10 && (device >> 4) == 1;
    const bool model27 = maker == 0x43 && device == 0x10 && model == 0x27;
    // The address must lie in the track, or the message is no parameter change.
    const bool parameterChange =
        maker == 0x43 && device == 0x10 && model == 0x4C && body.remaining() >= 6;

    ParameterAddress address;
    ParameterOutcome outcome;
    ByteReader data = body;
    if (parameterChange) {
        address = {byteAt(body, 3), byteAt(body, 4), byteAt(body, 5)};
        data.skip(6);
        // The state the addresses set is kept whether or not their findings are wanted.
        outcome = checkParameterBlock(run, text, address, data, length);
    }
    if (!core::checkOn(run, CheckBit::ParameterChange))
        return;

    if (outcome.command != 0) {
        const std::uint8_t firstData = byteAt(data, 0);
        formatParameterChange(text, run, address, outcome, body, bodyLength);
        const bool listed = reportParameterResult(run, text, address, outcome.result, firstData);
        // "<ERROR>" in its text counts it. It lists the event only when the
        // finding of the address did not: an event has one line in the listing.
        if (checkDataSize(address, countDataBytes(data), extensionOn(run)))
            core::reportMessage(run, text, 87, false, !listed);
        return;
    }
    // Before the first note other makers' messages and undefined addresses pass silently.
    if (!ctx.firstNoteSeen && !otherDevice)
        return;
    reports::formatSysEx(text, run, length);
    if (otherDevice)
        reportError(run, text, 67);
    else if (!model27)
        reportError(run, text, 3);
    // Model 0x27 is another instrument's: neither a finding nor a line of the
    // listing, like an other maker's message before the first note.
}

ParameterOutcome checkParameterBlock(CheckRun& run, EventText& text, ParameterAddress address,
                                     ByteReader data, std::uint32_t length) {
    const std::uint8_t firstData = byteAt(data, 0);
    ParameterOutcome outcome = lookUpAddress(address, firstData, extensionOn(run));
    if (outcome.command == 0)
        return outcome;
    const ParameterAddress a = address;
    if (a.high == 0x02 && a.mid == 0x01 && (a.low == 0x00 || a.low == 0x20 || a.low == 0x40))
        return setEffectType(run, text, outcome, a.low, data);
    if (a.high == 0x10 && outcome.result == R::Accepted)
        setAdPart(run, a.mid, a.low, firstData);
    if (a.high == 0x00 && a.mid == 0x00 && a.low == 0x04)
        checkMasterVolumeParameter(run, text, firstData, length);
    return outcome;
}

ParameterResult checkEffectType(const core::CheckContext& ctx, int blockBit, std::uint8_t msb,
                                std::uint8_t lsb) {
    if (msb < 128 && lsb < 3 && (ctx.effectTypeLimit[msb][lsb] & blockBit) != 0)
        return R::EffectTypeOk;
    return R::BadEffectType;
}

bool checkDataSize(ParameterAddress a, std::uint32_t dataCount, bool ext) {
    for (const SizeRule& rule : kDataSizes) {
        if (a.high < rule.highFirst || a.high > rule.highLast)
            continue;
        if (rule.mid != kAnyMid && a.mid != rule.mid)
            continue;
        if (a.low < rule.lowFirst || a.low > rule.lowLast ||
            (a.low - rule.lowFirst) % rule.lowStep != 0)
            continue;
        if (rule.size == 0 || (rule.extensionOnly && !ext))
            return false;
        return dataCount != rule.size;
    }
    return false;
}

void addEffectSnapshot(CheckRun& run, EventText& text) {
    core::CheckContext& ctx = run.ctx;
    if (ctx.effectHistoryCount >= core::kEffectHistoryEntries)
        return;
    core::EffectSnapshot& snapshot = ctx.effectHistory[ctx.effectHistoryCount++];
    text.clear();
    reports::appendPosition(text, run);
    core::setPositionSlot(snapshot.position, text.c_str());
    copyName(snapshot.names[0], effectName(ctx, ctx.reverbType));
    copyName(snapshot.names[1], effectName(ctx, ctx.chorusType));
    copyName(snapshot.names[2], effectName(ctx, ctx.variationType));
}

bool scanFadeOut(CheckRun& run, std::uint32_t length, std::uint8_t startVolume) {
    return core::masterVolumeFadesOut(run, run.ctx.track().pos + length, startVolume);
}

bool scanFadeIn(CheckRun& run, std::uint32_t length) {
    return core::masterVolumeFadesIn(run, run.ctx.track().pos + length);
}

}  // namespace vormel::checks

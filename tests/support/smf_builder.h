// Builds Standard MIDI Files byte by byte for tests and tools: well-formed songs by default,
// and, through the raw and override calls, the malformed ones a reader must survive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vormel::test {

using Bytes = std::vector<std::uint8_t>;

// "F0 7E 7F 09 01 F7" -> bytes; blanks between the pairs are optional. A malformed
// literal is a fault of the test itself, so it throws and the test fails loudly.
inline Bytes hex(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    Bytes out;
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        const int d = digit(c);
        if (d < 0)
            throw std::invalid_argument("hex: bad digit in \"" + std::string(text) + "\"");
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("hex: odd digit count in \"" + std::string(text) + "\"");
    return out;
}

// Variable-length quantity in its shortest form, most significant group first.
inline void appendVarLen(Bytes& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1)
        out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

inline void appendBigEndian(Bytes& out, std::uint32_t value, int byteCount) {
    for (int shift = 8 * (byteCount - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Events go to the current track; an event before the first track() opens track 0. Each
// event is written with the delta set by delta() or rawDelta() (default 0), then the delta
// returns to 0. Channel and data arguments are ints so that loops need no casts; the
// channel is masked to 4 bits, data bytes are written as given (low 8 bits).
class SmfBuilder {
public:
    SmfBuilder& format(int f) {
        format_ = f;
        return *this;
    }
    SmfBuilder& division(int ticksPerQuarter) {
        division_ = ticksPerQuarter;
        return *this;
    }
    SmfBuilder& track() {
        tracks_.emplace_back();
        return *this;
    }

    SmfBuilder& delta(std::uint32_t ticks) {
        pendingDelta_.clear();
        appendVarLen(pendingDelta_, ticks);
        return *this;
    }
    // The delta exactly as given, e.g. 80 00 (a non-shortest 0), or {} for no delta at all.
    SmfBuilder& rawDelta(Bytes deltaBytes) {
        pendingDelta_ = std::move(deltaBytes);
        return *this;
    }

    SmfBuilder& noteOn(int ch, int note, int velocity = 100) {
        return channel(0x90, ch, {note, velocity});
    }
    SmfBuilder& noteOff(int ch, int note, int velocity = 64) {
        return channel(0x80, ch, {note, velocity});
    }
    SmfBuilder& polyPressure(int ch, int note, int pressure) {
        return channel(0xA0, ch, {note, pressure});
    }
    SmfBuilder& control(int ch, int controller, int value) {
        return channel(0xB0, ch, {controller, value});
    }
    SmfBuilder& program(int ch, int programNumber) { return channel(0xC0, ch, {programNumber}); }
    SmfBuilder& channelPressure(int ch, int pressure) { return channel(0xD0, ch, {pressure}); }
    SmfBuilder& pitchBend(int ch, int lsb, int msb) { return channel(0xE0, ch, {lsb, msb}); }

    // F0, the shortest length of the body, the body (everything after F0, final F7 included).
    SmfBuilder& sysex(const Bytes& body) {
        Bytes event{0xF0};
        appendVarLen(event, static_cast<std::uint32_t>(body.size()));
        event.insert(event.end(), body.begin(), body.end());
        return raw(event);
    }
    // Status (F0 or F7 or anything else), the length field exactly as given, then the data:
    // for lengths that lie, two-byte lengths written by hand, and split packets.
    SmfBuilder& sysexRaw(int status, const Bytes& lengthField, const Bytes& data) {
        Bytes event{byte(status)};
        event.insert(event.end(), lengthField.begin(), lengthField.end());
        event.insert(event.end(), data.begin(), data.end());
        return raw(event);
    }
    SmfBuilder& gmSystemOn() { return sysex({0x7E, 0x7F, 0x09, 0x01, 0xF7}); }
    SmfBuilder& rqSystemOn() { return sysex({0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}); }

    SmfBuilder& meta(int type, const Bytes& data) {
        Bytes event{0xFF, byte(type)};
        appendVarLen(event, static_cast<std::uint32_t>(data.size()));
        event.insert(event.end(), data.begin(), data.end());
        return raw(event);
    }
    SmfBuilder& text(int type, std::string_view s) { return meta(type, Bytes(s.begin(), s.end())); }
    SmfBuilder& tempo(std::uint32_t usPerQuarter) {
        return meta(0x51, {byte(usPerQuarter >> 16), byte(usPerQuarter >> 8), byte(usPerQuarter)});
    }
    SmfBuilder& timeSignature(int nn, int dd, int cc, int bb) {
        return meta(0x58, {byte(nn), byte(dd), byte(cc), byte(bb)});
    }
    SmfBuilder& keySignature(int sf, int mi) { return meta(0x59, {byte(sf), byte(mi)}); }
    SmfBuilder& endOfTrack() {
        meta(0x2F, {});
        current().hasEndOfTrack = true;
        return *this;
    }
    // Leaves the current track without the End of Track that bytes() would add.
    SmfBuilder& noEndOfTrack() {
        current().suppressEndOfTrack = true;
        return *this;
    }

    // Arbitrary event bytes after the pending delta: running status, bad status bytes,
    // truncated events.
    SmfBuilder& raw(const Bytes& eventBytes) {
        Track& t = current();
        t.data.insert(t.data.end(), pendingDelta_.begin(), pendingDelta_.end());
        t.data.insert(t.data.end(), eventBytes.begin(), eventBytes.end());
        pendingDelta_ = {0x00};
        return *this;
    }

    // Header overrides. headerLength sets the length field; a length above 6 pads the
    // header with zero bytes up to it, one below 6 leaves the six bytes in place.
    SmfBuilder& headerLength(std::uint32_t length) {
        headerLength_ = length;
        return *this;
    }
    SmfBuilder& trackCountOverride(int count) {
        trackCount_ = count;
        return *this;
    }
    SmfBuilder& chunkLengthOverride(std::size_t trackIndex, std::uint32_t length) {
        chunkLengths_[trackIndex] = length;
        return *this;
    }
    SmfBuilder& prefix(Bytes junk) {
        prefix_ = std::move(junk);
        return *this;
    }
    // The chunk tag of a track, written as given (so a short tag shifts what follows).
    SmfBuilder& tag(std::size_t trackIndex, std::string chunkTag) {
        tags_[trackIndex] = std::move(chunkTag);
        return *this;
    }

    // Without format(), one track gives format 0 and more give format 1.
    Bytes bytes() const {
        Bytes out = prefix_;
        out.insert(out.end(), {'M', 'T', 'h', 'd'});
        const std::uint32_t headerLength = headerLength_.value_or(6);
        appendBigEndian(out, headerLength, 4);
        const int format = format_.value_or(tracks_.size() > 1 ? 1 : 0);
        appendBigEndian(out, static_cast<std::uint32_t>(format), 2);
        appendBigEndian(
            out, static_cast<std::uint32_t>(trackCount_.value_or(static_cast<int>(tracks_.size()))),
            2);
        appendBigEndian(out, static_cast<std::uint32_t>(division_), 2);
        if (headerLength > 6)
            out.resize(out.size() + (headerLength - 6), 0);

        for (std::size_t i = 0; i < tracks_.size(); ++i) {
            Bytes data = tracks_[i].data;
            if (!tracks_[i].hasEndOfTrack && !tracks_[i].suppressEndOfTrack) {
                // The last track still owns a pending delta; earlier tracks ended at 0.
                const Bytes& d = (i + 1 == tracks_.size()) ? pendingDelta_ : Bytes{0x00};
                data.insert(data.end(), d.begin(), d.end());
                data.insert(data.end(), {0xFF, 0x2F, 0x00});
            }
            const auto tagIt = tags_.find(i);
            const std::string tag = tagIt != tags_.end() ? tagIt->second : "MTrk";
            out.insert(out.end(), tag.begin(), tag.end());
            const auto lengthIt = chunkLengths_.find(i);
            appendBigEndian(out,
                            lengthIt != chunkLengths_.end()
                                ? lengthIt->second
                                : static_cast<std::uint32_t>(data.size()),
                            4);
            out.insert(out.end(), data.begin(), data.end());
        }
        return out;
    }

    bool writeTo(const std::string& path) const {
        const Bytes b = bytes();
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return static_cast<bool>(file.flush());
    }

private:
    struct Track {
        Bytes data;
        bool hasEndOfTrack = false;
        bool suppressEndOfTrack = false;
    };

    static std::uint8_t byte(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
    static std::uint8_t byte(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

    Track& current() {
        if (tracks_.empty())
            tracks_.emplace_back();
        return tracks_.back();
    }
    SmfBuilder& channel(int statusKind, int ch, std::initializer_list<int> data) {
        Bytes event{byte(statusKind | (ch & 0x0F))};
        for (int d : data)
            event.push_back(byte(d));
        return raw(event);
    }

    std::optional<int> format_;
    int division_ = 480;
    std::vector<Track> tracks_;
    Bytes pendingDelta_{0x00};
    std::optional<std::uint32_t> headerLength_;
    std::optional<int> trackCount_;
    std::map<std::size_t, std::uint32_t> chunkLengths_;
    std::map<std::size_t, std::string> tags_;
    Bytes prefix_;
};

}  // namespace vormel::test

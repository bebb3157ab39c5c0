// The repair reader and the check walk read a song alike: the same events,
// track by track, or the same first failure. Random songs hold what real
// songs get wrong: running status after metas and SysEx, F1-F3, zeros
// written in two bytes, bytes after End of Track, cut events, bad status
// bytes, chunks past the end, and headers that miscount their tracks.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/reader_agreement.h"
#include "support/smf_builder.h"

namespace vormel {
namespace {

using test::Bytes;

// Byte by byte: GCC 12 takes a range insert into a growing vector for an overread.
void appendBytes(Bytes& out, std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes)
        out.push_back(b);
}

std::string hexText(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (const std::uint8_t b : bytes) {
        s += kDigits[b >> 4];
        s += kDigits[b & 0x0F];
    }
    return s;
}

// One random track's bytes, mostly readable.
Bytes randomTrack(std::mt19937& rng, bool& cutShort) {
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Bytes t;
    const int events = pick(12);
    for (int i = 0; i < events; ++i) {
        switch (pick(8)) {  // the delta
            case 0:
                t.insert(t.end(), {0x80, 0x00});  // a zero in two bytes
                break;
            case 1:
            case 2:
                t.push_back(static_cast<std::uint8_t>(1 + pick(100)));
                break;
            case 3:
                if (pick(30) == 0)
                    t.insert(t.end(), {0xFF, 0xFF, 0xFF, 0x7F});  // 2^28 - 1
                else
                    test::appendVarLen(t, static_cast<std::uint32_t>(pick(20000)));
                break;
            default:
                t.push_back(0x00);
                break;
        }
        const auto data = [&] { return static_cast<std::uint8_t>(pick(128)); };
        switch (pick(14)) {
            case 0:
            case 1:
            case 2: {
                const auto status = static_cast<std::uint8_t>(0x80 + pick(0x70));
                t.push_back(status);
                t.push_back(data());
                if ((status & 0xE0) != 0xC0)
                    t.push_back(data());
                break;
            }
            case 3:
            case 4:  // running status: after a meta or SysEx too
                t.insert(t.end(), {data(), data()});
                break;
            case 5:
                t.insert(t.end(), {0xFF, 0x01, 0x02, 'h', 'i'});
                break;
            case 6:
                t.insert(t.end(), {0xF0, 0x03, 0x7E, 0x7F, 0xF7});
                break;
            case 7:
                t.insert(t.end(), {0xF7, 0x81, 0x00});  // a length in two bytes
                t.insert(t.end(), 128, 0x11);
                break;
            case 8:
                t.insert(t.end(), {static_cast<std::uint8_t>(0xF1 + pick(3)), data(), data()});
                break;
            case 9:
                t.insert(t.end(), {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
                break;
            case 10:
                if (pick(6) == 0)  // no song may carry these
                    t.push_back(
                        static_cast<std::uint8_t>(pick(2) ? 0xF4 + pick(3) : 0xF8 + pick(7)));
                else
                    t.insert(t.end(), {0xB0, 0x07, 0x64});
                break;
            case 11:
                if (pick(6) == 0)
                    t.insert(t.end(), {0x81, 0x80, 0x80, 0x80, 0x00});  // a fifth delta byte
                t.insert(t.end(), {0x90, 0x3C, 0x40});
                break;
            default:
                t.insert(t.end(), {0xA0, 0x3C, 0x40});
                break;
        }
    }
    switch (pick(7)) {
        case 0:  // no End of Track
            break;
        case 1:  // End of Track, then bytes the walk ignores
            t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00, 0x00, 0xF4});
            break;
        case 2:  // End of Track with a length byte of 1
            t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x01, 0x00, 0x00, 0x90, 0x3C, 0x40});
            break;
        case 3:  // cut inside an event
            t.insert(t.end(), {0x00, 0xFF, 0x01, 0x09, 'x'});
            break;
        default:
            t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
            break;
    }
    cutShort = pick(12) == 0;
    return t;
}

Bytes randomSong(std::mt19937& rng) {
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int tracks = 1 + pick(5);
    int announced = tracks;
    if (pick(8) == 0)
        announced = tracks + (pick(2) ? 1 : -1);
    Bytes out;
    if (pick(8) == 0)
        out = {0x00, 0x11, 0x22};  // bytes before the header
    appendBytes(out, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<std::uint8_t>(pick(2))});
    test::appendBigEndian(out, static_cast<std::uint32_t>(announced), 2);
    test::appendBigEndian(out, 96, 2);
    for (int t = 0; t < tracks; ++t) {
        bool cutShort = false;
        const Bytes data = randomTrack(rng, cutShort);
        const bool last = t + 1 == tracks;
        appendBytes(out, {'M', 'T', 'r', 'k'});
        // Only the last chunk may claim more than the file holds.
        test::appendBigEndian(
            out, static_cast<std::uint32_t>(data.size() + (last && cutShort ? 9 : 0)), 4);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

TEST(ReaderAgreement, TheRepairReaderReadsEveryEventTheCheckWalkReads) {
    std::mt19937 rng(20261220);
    int whole = 0, failed = 0;
    for (int round = 0; round < 3000; ++round) {
        const Bytes song = randomSong(rng);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + hexText(song));
        EXPECT_EQ(test::readerDisagreement(song), std::nullopt);
        (test::walk(song).result == core::WalkResult::Success ? whole : failed) += 1;
    }
    // Both kinds of song came up often enough to mean something.
    EXPECT_GT(whole, 300);
    EXPECT_GT(failed, 300);
}

}  // namespace
}  // namespace vormel

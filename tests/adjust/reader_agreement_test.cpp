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

#include "adjust/smf_file.h"
#include "core/track_merge.h"
#include "core/walk_failure.h"
#include "support/smf_builder.h"

namespace vormel {
namespace {

using test::Bytes;

void appendBytes(Bytes& out, std::initializer_list<std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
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

// "tick status bytes..." of one event, status inserted under running status.
std::string eventText(std::uint32_t tick, const std::uint8_t* bytes, std::size_t count) {
    std::string text = std::to_string(tick);
    for (std::size_t i = 0; i < count; ++i)
        text += " " + std::to_string(bytes[i]);
    return text;
}

bool isEndOfTrackText(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0x2F;
}

struct Walked {
    core::WalkResult result = core::WalkResult::Success;
    std::vector<std::vector<std::string>> tracks;  // per track, End of Track left out
    std::string failure;
};

Walked walk(const Bytes& file) {
    Walked out;
    settings::RunSettings settings;
    core::MemoryObserver observer;
    auto run = core::makeCheckRun(settings, observer);
    const std::size_t offset = core::findHeader(file.data(), file.size()).value_or(0);
    run->image.bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(offset), file.end());
    run->image.smfOffset = static_cast<std::uint32_t>(offset);
    EXPECT_EQ(core::parseHeader(run->image, run->ctx, run->results), core::HeaderStatus::Valid);
    core::resetCheckContext(run->ctx, run->noteOff, run->nrpn, run->results, settings);
    out.tracks.resize(run->ctx.headerTrackCount);
    const auto step = [](core::CheckRun& r, void* user) {
        auto& tracks = *static_cast<std::vector<std::vector<std::string>>*>(user);
        do {
            const std::uint32_t start = r.ctx.track().pos;
            core::EventBytes event;
            if (!core::readEventBytes(r, event)) {
                core::recordEventFailure(r, start);
                return core::WalkResult::DataError;
            }
            if (event.endOfTrack) {
                r.ctx.track().active = false;
                return core::WalkResult::Success;
            }
            tracks[r.ctx.currentTrack].push_back(
                eventText(r.ctx.currentTick, event.data(), event.count));
        } while (core::continueAtSameTick(r));
        return core::WalkResult::Success;
    };
    out.result = core::mergeTracks(*run, step, &out.tracks);
    out.tracks.resize(run->ctx.trackCount);
    if (out.result == core::WalkResult::DataError)
        out.failure = core::walkFailureText(run->failure);
    return out;
}

struct Read {
    adjust::ReadResult result = adjust::ReadResult::Ok;
    std::vector<std::vector<std::string>> tracks;
    std::string failure;
    int failedTrack = -1;
};

Read readForRepair(const Bytes& file) {
    Read out;
    adjust::SmfSong song;
    core::WalkFailure failure;
    out.result = adjust::readSongBytes(file, song, &failure);
    if (out.result != adjust::ReadResult::Ok) {
        out.failure = core::walkFailureText(failure);
        out.failedTrack = failure.track;
        return out;
    }
    out.tracks.resize(song.fileTrackCount);
    // Merged or not, each event says which track it came from.
    for (const adjust::SmfTrack& track : song.tracks) {
        for (const adjust::SmfEvent& e : track.events.all()) {
            std::vector<std::uint8_t> bytes{adjust::statusByte(e)};
            const auto data = adjust::eventData(e);
            bytes.insert(bytes.end(), data.begin(), data.end());
            if (!isEndOfTrackText(bytes))
                out.tracks[e.trackNumber].push_back(eventText(e.tick, bytes.data(), bytes.size()));
        }
    }
    return out;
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
        const Walked walked = walk(song);
        const Read read = readForRepair(song);
        if (walked.result == core::WalkResult::DataError) {
            ++failed;
            ASSERT_EQ(read.result, adjust::ReadResult::DataError);
            EXPECT_EQ(read.failure, walked.failure);
            continue;
        }
        if (read.result == adjust::ReadResult::DataError) {
            // Only a chunk the header does not count, which the walk never reads.
            EXPECT_GE(read.failedTrack, static_cast<int>(walked.tracks.size())) << read.failure;
            continue;
        }
        ++whole;
        ASSERT_EQ(read.result, adjust::ReadResult::Ok);
        ASSERT_GE(read.tracks.size(), walked.tracks.size());
        for (std::size_t t = 0; t < walked.tracks.size(); ++t) {
            SCOPED_TRACE("track " + std::to_string(t));
            EXPECT_EQ(read.tracks[t], walked.tracks[t]);
        }
    }
    // Both kinds of song came up often enough to mean something.
    EXPECT_GT(whole, 300);
    EXPECT_GT(failed, 300);
}

}  // namespace
}  // namespace vormel

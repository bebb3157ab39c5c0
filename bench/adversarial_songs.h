// Songs made to defeat the walk's shortcuts, for the benchmarks that show it stays linear and
// for the test that keeps the walk's outputs fixed: questions a scan of the rest of the track
// would answer at great cost, and songs of many tracks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "song_generator.h"

namespace vormel::bench {

using Song = std::vector<std::uint8_t>;

namespace detail {

// Byte by byte: GCC 12 takes a range insert into a growing vector for an overflow.
inline void append(Song& out, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes)
        out.push_back(b);
}

inline void putBigEndian(Song& out, std::uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        putByte(out, value >> shift);
}

}  // namespace detail

// A format-0 song at division 480 of one track: a time signature, then what body writes.
inline Song oneTrackSong(const std::function<void(Song&)>& body) {
    Song track;
    detail::append(track, {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
    body(track);
    detail::append(track, {0x00, 0xFF, 0x2F, 0x00});
    Song song;
    detail::append(song, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1});
    detail::putBigEndian(song, 480, 2);
    detail::append(song, {'M', 'T', 'r', 'k'});
    detail::putBigEndian(song, static_cast<std::uint32_t>(track.size()), 4);
    for (std::uint8_t b : track)
        song.push_back(b);
    return song;
}

// Note-ons across the keys of one channel, never released.
inline Song unreleasedNotes(std::size_t events) {
    return oneTrackSong([events](Song& t) {
        for (std::size_t i = 0; i < events; ++i) {
            detail::putVarLen(t, 10);
            detail::append(t, {0x90, static_cast<std::uint8_t>(24 + i % 80), 100});
        }
    });
}

// Bank selects with no program change after them, and one note at the end.
inline Song unansweredBankSelects(std::size_t events) {
    return oneTrackSong([events](Song& t) {
        for (std::size_t i = 0; i < events; ++i) {
            detail::putVarLen(t, 10);
            detail::append(t, {0xB0, static_cast<std::uint8_t>(i % 2 ? 32 : 0), 0});
        }
        detail::append(t, {0x0A, 0x90, 60, 100, 0x60, 0x80, 60, 64});
    });
}

// Pairs of a controller and a note-on at one tick, the note released 100 ticks later.
inline Song controllerOnEveryNote(std::size_t events) {
    return oneTrackSong([events](Song& t) {
        for (std::size_t i = 0; i + 3 <= events; i += 3) {
            const std::uint8_t key = static_cast<std::uint8_t>(36 + i % 48);
            detail::append(t, {0x0A, 0xB0, 10, 64, 0x00, 0x90, key, 100, 0x64, 0x80, key, 64});
        }
    });
}

// RQ master-volume parameter changes with a two-byte length field: each is
// checked as a master volume and asks whether a fade-out follows, but the
// fades count only those of a one-byte length, so a scan of the rest of the
// track would read to its end.
inline Song masterVolumeParameters(std::size_t events) {
    return oneTrackSong([events](Song& t) {
        detail::append(t, {0x00, 0x90, 60, 100});
        for (std::size_t i = 0; i < events; ++i) {
            detail::putVarLen(t, 10);
            detail::append(t, {0xF0, 0x80, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, 100, 0xF7});
        }
    });
}

// A format-1 song of `tracks` tracks sharing `events` note events: each
// track plays its notes on its own channel, staggered so that the tracks'
// events interleave in time.
inline Song manyTracks(std::size_t events, std::size_t tracks) {
    Song song;
    for (const char c : {'M', 'T', 'h', 'd'})
        detail::putByte(song, static_cast<std::uint8_t>(c));
    detail::putBigEndian(song, 6, 4);
    detail::putBigEndian(song, 1, 2);
    detail::putBigEndian(song, static_cast<std::uint32_t>(tracks), 2);
    detail::putBigEndian(song, 480, 2);
    const std::size_t perTrack = events / tracks;
    Song track;
    for (std::size_t t = 0; t < tracks; ++t) {
        track.clear();
        const auto channel = static_cast<std::uint8_t>(t % 16);
        detail::putVarLen(track, static_cast<std::uint32_t>(t % 60));
        for (std::size_t i = 0; i + 1 < perTrack; i += 2) {
            const auto key = static_cast<std::uint8_t>(36 + (i + t) % 48);
            for (std::uint8_t b : {std::uint8_t(0x90 | channel), key, std::uint8_t(100)})
                detail::putByte(track, b);
            detail::putVarLen(track, 60);
            for (std::uint8_t b : {std::uint8_t(0x80 | channel), key, std::uint8_t(64)})
                detail::putByte(track, b);
            detail::putVarLen(track, 60);
        }
        for (const std::uint8_t b : {std::uint8_t(0xFF), std::uint8_t(0x2F), std::uint8_t(0x00)})
            detail::putByte(track, b);
        for (const char c : {'M', 'T', 'r', 'k'})
            detail::putByte(song, static_cast<std::uint8_t>(c));
        detail::putBigEndian(song, static_cast<std::uint32_t>(track.size()), 4);
        song.insert(song.end(), track.begin(), track.end());
    }
    return song;
}

}  // namespace vormel::bench

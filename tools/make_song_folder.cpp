// Writes songs for the Python module's tests and timings, built in code:
//
//   make_song_folder cases DIR
//       the small songs the tests name, each showing one way a file can go (findings of
//       several kinds, a refused header, an unreadable event, Shift-JIS text, the error limit)
//   make_song_folder catalogue DIR COUNT [EVENTS [BROKEN]]
//       COUNT generated songs of EVENTS events (default 300) on four tracks below DIR, in
//       nested folders and with names of every case -r takes; with BROKEN (default 1) every
//       29th is cut short and every 37th has no header, and a text file stands among them
//
// Every song is the same for the same arguments.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "song_generator.h"
#include "support/smf_builder.h"

namespace {

using vormel::test::Bytes;
using vormel::test::hex;
using vormel::test::SmfBuilder;

bool writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_song_folder: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// A conductor track and one part: what most cases start from.
SmfBuilder conductor() {
    SmfBuilder song;
    song.track().text(0x03, "Case").tempo(500000).timeSignature(4, 2, 24, 8).endOfTrack();
    return song;
}

Bytes text(std::string_view words) {
    return {words.begin(), words.end()};
}

struct Case {
    const char* name;
    Bytes song;
};

std::vector<Case> cases() {
    // Notes whose faults the repair passes mend: a key struck again while it
    // sounds, a controller on the tick of a note-on, a low velocity, a
    // note-off velocity other than 64.
    SmfBuilder notes = conductor();
    notes.track()
        .program(0, 1)
        .delta(480)
        .noteOn(0, 60)
        .delta(240)
        .noteOn(0, 60)
        .delta(240)
        .noteOff(0, 60)
        .delta(0)
        .noteOff(0, 60, 0)
        .delta(480)
        .control(0, 10, 70)
        .delta(0)
        .noteOn(0, 64, 5)
        .delta(480)
        .noteOff(0, 64)
        .endOfTrack();

    // The JSON page's example: two tracks announced, one held, the volume set twice at a tick.
    SmfBuilder volumeTwice;
    volumeTwice.format(1).trackCountOverride(2).track().control(0, 7, 100).delta(0).control(0, 7,
                                                                                            90);

    // A status byte no song may carry, after a finding.
    SmfBuilder unreadable = conductor();
    unreadable.track().noteOn(0, 60, 3).delta(480).raw({0xF5}).noEndOfTrack();

    // Song texts in the sound set's home encoding: the song name and a lyric in Shift-JIS
    // (half-width katakana, the wave dash), and a byte that starts no character.
    SmfBuilder shiftJis;
    shiftJis.track()
        .meta(0x03, {0xB6, 0xDE, 0xB2, 0x81, 0x60})
        .meta(0x05, {0x82, 0xA0, 0xFF})
        .tempo(500000)
        .noteOn(0, 60, 4)
        .delta(480)
        .noteOff(0, 60, 0)
        .endOfTrack();

    // More errors than an error limit of a few lets through.
    SmfBuilder manyErrors = conductor();
    manyErrors.track();
    for (int i = 0; i < 20; ++i)
        manyErrors.delta(10).control(0, 7, 100).delta(0).control(0, 7, 90);
    manyErrors.endOfTrack();

    SmfBuilder junk = conductor();
    junk.prefix(hex("52 49 46 46 00 00 00 00")).track().noteOn(0, 60, 2).delta(480).noteOff(0, 60);

    return {
        {"notes.mid", notes.bytes()},
        {"volume-twice.mid", volumeTwice.bytes()},
        {"unreadable.mid", unreadable.bytes()},
        {"shift-jis.mid", shiftJis.bytes()},
        {"many-errors.mid", manyErrors.bytes()},
        {"junk-before-header.mid", junk.bytes()},
        {"format-2.mid", SmfBuilder().format(2).track().noteOn(0, 60).bytes()},
        {"no-header.mid", text("a text file, long enough for a header")},
        {"empty.mid", Bytes{}},
    };
}

int writeCases(const std::filesystem::path& dir) {
    for (const Case& c : cases()) {
        if (!writeBytes(dir / c.name, c.song))
            return 1;
    }
    return 0;
}

int writeCatalogue(const std::filesystem::path& dir, long count, long events, bool broken) {
    // Folders two deep, and every extension -r takes in both cases.
    constexpr std::string_view kExtensions[] = {".mid", ".MID", ".midi", ".kar", ".rmi"};
    for (long i = 0; i < count; ++i) {
        Bytes song = vormel::bench::generateLargeSong(static_cast<std::size_t>(events), 4,
                                                      static_cast<std::uint32_t>(i + 1));
        if (broken && i % 29 == 28)
            song.resize(song.size() * 2 / 3);
        else if (broken && i % 37 == 36)
            song.resize(10);
        char name[32];
        std::snprintf(name, sizeof name, "S%04ld", i);
        const std::filesystem::path path = dir / ("a" + std::to_string(i % 3)) /
                                           ("b" + std::to_string(i % 2)) /
                                           (name + std::string(kExtensions[i % 5]));
        if (!writeBytes(path, song))
            return 1;
    }
    if (broken && !writeBytes(dir / "a0" / "notes.txt", text("not a song\n")))
        return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "cases" && argc == 3)
        return writeCases(argv[2]);
    if (mode == "catalogue" && argc >= 4 && argc <= 6) {
        const long count = std::atol(argv[3]);
        const long events = argc > 4 ? std::atol(argv[4]) : 300;
        const bool broken = argc > 5 ? std::atoi(argv[5]) != 0 : true;
        if (count >= 1 && count <= 1000000 && events >= 10 && events <= 10000000)
            return writeCatalogue(argv[2], count, events, broken);
    }
    std::fprintf(stderr,
                 "usage: make_song_folder cases DIR\n"
                 "       make_song_folder catalogue DIR COUNT [EVENTS [BROKEN]]\n");
    return 2;
}

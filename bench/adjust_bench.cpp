// Times the adjust passes on large generated songs, to show that each pass
// grows linearly with the song. Usage: adjust_bench [million events...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "adjust/adjust_passes.h"
#include "adjust/smf_file.h"

namespace {

using namespace vormel::adjust;
using Clock = std::chrono::steady_clock;

// Appends one event, given as its raw bytes, to the first track. A refused event ends the program
// at once, so no timing is ever printed for a song with a gap in it.
void add(SmfSong& song, std::uint32_t tick, std::vector<std::uint8_t> bytes) {
    std::optional<SmfEvent> e = makeEvent(tick, 0, bytes, 0);
    if (!e || !appendEvent(song.tracks[0], std::move(*e)))
        std::abort();
}

// Every step strikes a note with a controller on its tick (which pass 2
// moves) twice (which pass 3 thins); every 8th step strikes the key of the
// step before again at one tick and before its end (pass 1); every 16th
// carries SysEx for passes 4-6.
void buildSong(SmfSong& song, std::size_t events) {
    // The song must come in with its first track present and empty. Each step releases the note of
    // the step before, so the channel and key of that note are carried over.
    std::uint32_t tick = 0;
    std::uint8_t lastChannel = 0, lastNote = 0;
    // The count is tested only between steps, so the song overshoots a little: for 10 events the
    // steps bring it to 3, 7 and 11, and the end of track makes 12.
    for (std::size_t step = 0; song.tracks[0].events.count() < events; ++step) {
        tick += 4;
        const auto channel = static_cast<std::uint8_t>(step % 16);
        const auto note = static_cast<std::uint8_t>(40 + step % 48);
        // Must precede the release below, so that the key is still sounding. Step 7 strikes key 46
        // on channel 6 again at tick 32, four ticks after step 6 struck it.
        if (step % 8 == 7)
            add(song, tick, {static_cast<std::uint8_t>(0x90 | lastChannel), lastNote, 90});
        if (step > 0)
            add(song, tick, {static_cast<std::uint8_t>(0x80 | lastChannel), lastNote, 0});
        add(song, tick, {static_cast<std::uint8_t>(0xB0 | channel), 7, 100});
        add(song, tick, {static_cast<std::uint8_t>(0xB0 | channel), 7, 101});
        add(song, tick, {static_cast<std::uint8_t>(0x90 | channel), note, 100});
        // The same key twice at one tick, with velocities 100 and 110; the next step sends a
        // single release.
        if (step % 8 == 3)
            add(song, tick, {static_cast<std::uint8_t>(0x90 | channel), note, 110});
        if (step % 16 == 5) {
            // The second byte is the length of what follows, F7 included: 8 here and 7 below. This
            // one is a master volume with 0x11 as its device byte; the next ends in three F7
            // bytes.
            add(song, tick, {0xF0, 0x08, 0x43, 0x11, 0x4C, 0x00, 0x00, 0x04, 0x64, 0xF7});
            add(song, tick, {0xF0, 0x07, 0x43, 0x10, 0x4C, 0x00, 0xF7, 0xF7, 0xF7});
        }
        lastChannel = channel;
        lastNote = note;
    }
    add(song, tick + 4, {0xFF, 0x2F, 0x00});
    recomputeTrack(song.tracks[0]);
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <typename Pass>
void timePass(const char* name, SmfSong& song, Pass pass) {
    bool changed = false;
    // Read before the clock starts, because the pass may change the number of events.
    const std::size_t before = song.tracks[0].events.count();
    const Clock::time_point start = Clock::now();
    const bool ok = pass(changed);
    std::printf("  %-22s %9.1f ms  %s, %zu -> %zu events\n", name, msSince(start),
                ok ? (changed ? "changed" : "unchanged") : "FAILED", before,
                song.tracks[0].events.count());
}

void run(std::size_t events) {
    std::printf("%zu events\n", events);
    SmfSong song;
    buildSong(song, events);
    // The passes share one song, so each works on what the one before left, even after a failure.
    const std::uint32_t ct = closeTicksOf(song.header);
    timePass("multiple notes", song, [&](bool& c) { return adjustMultipleNotes(song, ct, c); });
    timePass("control + note on", song, [&](bool& c) { return adjustControlNoteOn(song, ct, c); });
    timePass("control on same tick", song, [&](bool& c) { return adjustControlSameTick(song, c); });
    timePass("SysEx device number", song, [&](bool& c) { return adjustSysExDevice(song, c); });
    timePass("master volume", song, [&](bool& c) { return adjustMasterVolume(song, c); });
    timePass("end of exclusive", song, [&](bool& c) { return adjustEndOfExclusive(song, c); });

    Clock::time_point start = Clock::now();
    const std::optional<std::vector<std::uint8_t>> bytes = songBytes(song);
    std::printf("  %-22s %9.1f ms  %zu bytes\n", "write to memory", msSince(start),
                bytes ? bytes->size() : 0);
    // Without bytes there is nothing to read back.
    if (!bytes)
        return;
    SmfSong again;
    start = Clock::now();
    const ReadResult r = readSongBytes(*bytes, again);
    std::printf("  %-22s %9.1f ms  %s\n", "read from memory", msSince(start),
                r == ReadResult::Ok ? "ok" : "FAILED");
}

}  // namespace

int main(int argc, char** argv) {
    // Each size doubles the one before, so a linear pass takes about twice as long from one block
    // to the next.
    std::vector<double> millions = {0.5, 1, 2, 4};
    if (argc > 1) {
        millions.clear();
        for (int i = 1; i < argc; ++i)
            millions.push_back(std::atof(argv[i]));
    }
    for (double m : millions)
        run(static_cast<std::size_t>(m * 1e6));
    return 0;
}

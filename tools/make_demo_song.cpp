// Writes examples/demo.mid: a short format-1 song, clean in its set-up and first four
// measures, with a few common faults left in its last measure on purpose, so that a run on it
// shows what findings look like.
//
// Layout at 120 BPM and division 480 (96 ticks per 100 ms):
//   tick 0     song name, copyright, tempo, time and key signature, UJ song data, GM System On
//   tick 240   RQ System On (250 ms after GM System On; 200 ms are required)
//   tick 336   reverb type parameter change (100 ms after RQ System On; 50 ms are required)
//   tick 384+  per part: bank select MSB, LSB, program, volume, pan, reverb send, one tick
//              apart so that no two share a tick
//   tick 1920  first note (measure 2), far more than 200 ms after the last set-up event
//   measure 6  the faults: a pan change on the tick of the final chord, a key struck again
//              while it sounds, a drum hit of velocity 8, a note-off of velocity 0
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "../tests/support/smf_builder.h"

namespace {

using vormel::test::SmfBuilder;

constexpr std::uint32_t kQuarter = 480;
constexpr std::uint32_t kMeasure = 4 * kQuarter;
constexpr std::uint32_t kSetupTick = 384;
constexpr std::uint32_t kSongTick = kMeasure;  // the notes start in measure 2

// Events of one track by absolute tick; written out in tick order (ties keep their order).
class TrackPlan {
public:
    void at(std::uint32_t tick, std::function<void(SmfBuilder&)> write) {
        events_.push_back({tick, std::move(write)});
    }
    // Note-offs carry velocity 64 and always end before the next note-on of the same key.
    void note(int ch, int key, int velocity, std::uint32_t start, std::uint32_t length) {
        at(start, [=](SmfBuilder& b) { b.noteOn(ch, key, velocity); });
        at(start + length, [=](SmfBuilder& b) { b.noteOff(ch, key); });
    }
    void writeTo(SmfBuilder& b, std::uint32_t endTick) {
        std::stable_sort(events_.begin(), events_.end(),
                         [](const Timed& x, const Timed& y) { return x.tick < y.tick; });
        std::uint32_t last = 0;
        for (const Timed& e : events_) {
            b.delta(e.tick - last);
            e.write(b);
            last = e.tick;
        }
        b.delta(endTick - last).endOfTrack();
    }

private:
    struct Timed {
        std::uint32_t tick;
        std::function<void(SmfBuilder&)> write;
    };
    std::vector<Timed> events_;
};

struct Part {
    int channel, bankMsb, bankLsb, program, volume, pan, reverb;
};

// Six set-up events one tick apart; parts are staggered so that the block stays readable.
void addSetup(TrackPlan& plan, const Part& p, std::uint32_t tick) {
    plan.at(tick + 0, [=](SmfBuilder& b) { b.control(p.channel, 0, p.bankMsb); });
    plan.at(tick + 1, [=](SmfBuilder& b) { b.control(p.channel, 32, p.bankLsb); });
    plan.at(tick + 2, [=](SmfBuilder& b) { b.program(p.channel, p.program); });
    plan.at(tick + 3, [=](SmfBuilder& b) { b.control(p.channel, 7, p.volume); });
    plan.at(tick + 4, [=](SmfBuilder& b) { b.control(p.channel, 10, p.pan); });
    plan.at(tick + 5, [=](SmfBuilder& b) { b.control(p.channel, 91, p.reverb); });
}

// C, Am, F, G, one measure each, then a closing C.
struct Chord {
    int bass;
    int piano[3];
    int strings[2];
};
constexpr Chord kChords[] = {
    {36, {60, 64, 67}, {48, 55}},
    {33, {57, 60, 64}, {45, 52}},
    {29, {57, 60, 65}, {41, 48}},
    {31, {55, 59, 62}, {43, 50}},
};
constexpr Chord kFinal = {36, {60, 64, 67}, {48, 55}};

SmfBuilder buildDemoSong() {
    const Part piano{0, 0, 0, 0, 100, 64, 40};
    const Part bass{1, 0, 0, 33, 110, 64, 20};
    const Part strings{2, 0, 0, 48, 90, 80, 60};
    const Part drums{9, 127, 0, 0, 100, 64, 30};

    const std::uint32_t finalTick = kSongTick + 4 * kMeasure;
    const std::uint32_t endTick = finalTick + kMeasure;

    TrackPlan conductor, pianoTrack, bassTrack, stringTrack, drumTrack;
    // Meta events of the initiation block must all stand at 1:1:0.
    conductor.at(0, [](SmfBuilder& b) {
        b.text(0x03, "Vormel Demo")
            .text(0x02, "Copyright (C) The Vormel developers")
            .tempo(500000)
            .timeSignature(4, 2, 24, 8)
            .keySignature(0, 0)
            .meta(0x7F, {0x43, 0x7B, 0x00, 0x55, 0x4A, 0x30, 0x31})
            .text(0x01,
                  "UJhd:2026/12/20:Japan:J.Pop:8 Beat:1:f1:Vormel:Vormel:Vormel:Vormel:"
                  "Vormel")
            .text(0x01, "UJln:EN:Vormel Demo:Vormel:Vormel:Vormel:Vormel:Vormel")
            .gmSystemOn();
    });
    conductor.at(240, [](SmfBuilder& b) { b.rqSystemOn(); });
    // Reverb type HALL2 (type MSB 1, LSB 1): the parameter-change address 02 01 00.
    conductor.at(336, [](SmfBuilder& b) {
        b.sysex({0x43, 0x10, 0x4C, 0x02, 0x01, 0x00, 0x01, 0x01, 0xF7});
    });

    addSetup(pianoTrack, piano, kSetupTick);
    addSetup(bassTrack, bass, kSetupTick + 12);
    addSetup(stringTrack, strings, kSetupTick + 24);
    addSetup(drumTrack, drums, kSetupTick + 36);

    for (int m = 0; m < 4; ++m) {
        const Chord& c = kChords[m];
        const std::uint32_t bar = kSongTick + static_cast<std::uint32_t>(m) * kMeasure;
        for (std::uint32_t half = 0; half < 2; ++half)
            for (int key : c.piano)
                pianoTrack.note(piano.channel, key, 88, bar + half * 2 * kQuarter, 930);
        for (std::uint32_t beat = 0; beat < 4; ++beat)
            bassTrack.note(bass.channel, c.bass, beat == 0 ? 110 : 96, bar + beat * kQuarter, 440);
        for (int key : c.strings)
            stringTrack.note(strings.channel, key, 80, bar, kMeasure - 60);
        // Expression swells between the string notes, never on a note-on tick.
        const int expression = 100 + 9 * m;
        stringTrack.at(bar + 2 * kQuarter,
                       [=](SmfBuilder& b) { b.control(strings.channel, 11, expression); });
        for (std::uint32_t eighth = 0; eighth < 8; ++eighth) {
            const std::uint32_t t = bar + eighth * kQuarter / 2;
            drumTrack.note(drums.channel, 42, eighth % 2 == 0 ? 84 : 64, t, 60);
            if (eighth % 2 == 0)
                drumTrack.note(drums.channel, eighth % 4 == 0 ? 36 : 38, 104, t, 60);
        }
    }

    // A slide up on the last bass note of measure 5, back to centre before the next note-on.
    const std::uint32_t lastBassNote = kSongTick + 3 * kMeasure + 3 * kQuarter;
    bassTrack.at(lastBassNote + 120, [=](SmfBuilder& b) { b.pitchBend(bass.channel, 0, 0x50); });
    bassTrack.at(lastBassNote + 240, [=](SmfBuilder& b) { b.pitchBend(bass.channel, 0, 0x60); });
    bassTrack.at(finalTick - 20, [=](SmfBuilder& b) { b.pitchBend(bass.channel, 0, 0x40); });

    for (int key : kFinal.piano)
        pianoTrack.note(piano.channel, key, 88, finalTick, kMeasure - 60);
    bassTrack.note(bass.channel, kFinal.bass, 110, finalTick, kMeasure - 60);
    for (int key : kFinal.strings)
        stringTrack.note(strings.channel, key, 80, finalTick, kMeasure - 60);
    drumTrack.note(drums.channel, 36, 110, finalTick, 60);
    drumTrack.note(drums.channel, 49, 100, finalTick, 240);

    // The faults of the last measure, after the notes of their ticks.
    pianoTrack.at(finalTick, [=](SmfBuilder& b) { b.control(piano.channel, 10, 70); });
    pianoTrack.at(finalTick + kQuarter, [=](SmfBuilder& b) { b.noteOn(piano.channel, 72, 70); });
    pianoTrack.at(finalTick + 2 * kQuarter,
                  [=](SmfBuilder& b) { b.noteOn(piano.channel, 72, 70); });
    pianoTrack.at(finalTick + 3 * kQuarter, [=](SmfBuilder& b) { b.noteOff(piano.channel, 72); });
    pianoTrack.at(finalTick + 3 * kQuarter + 60,
                  [=](SmfBuilder& b) { b.noteOff(piano.channel, 72); });
    drumTrack.note(drums.channel, 42, 8, finalTick + kQuarter, 60);
    bassTrack.at(finalTick + 2 * kQuarter, [=](SmfBuilder& b) { b.noteOn(bass.channel, 43, 90); });
    bassTrack.at(finalTick + 3 * kQuarter, [=](SmfBuilder& b) { b.noteOff(bass.channel, 43, 0); });

    SmfBuilder b;
    b.format(1).division(static_cast<int>(kQuarter));
    for (TrackPlan* plan : {&conductor, &pianoTrack, &bassTrack, &stringTrack, &drumTrack}) {
        b.track();
        plan->writeTo(b, endTick);
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_song OUTPUT.mid\n");
        return 2;
    }
    if (!buildDemoSong().writeTo(argv[1])) {
        std::fprintf(stderr, "make_demo_song: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

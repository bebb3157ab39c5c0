// Songs built to provoke each rule of the catalogue, one a rule: the rule
// catalogue test shows that each fires, and the walk's output test keeps every
// output of each the same.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_helpers.h"
#include "support/smf_builder.h"

namespace vormel::test::rule_songs {

using Events = std::function<void(SmfBuilder&)>;

// The initiation block of test::cleanHead, with parts left out or changed:
// each rule of the block is provoked by the one thing a case changes.
struct Head {
    bool songName = true, copyright = true, tempo = true, timeSignature = true;
    bool keySignature = true, ujVersion = true, gmOn = true, rqOn = true;
    std::string_view ujHeader = "UJhd:2026/12/20:Japan:J.Pop:8 Beat:1:f1:A:B:C:D:E";
    std::uint32_t rqOnDelta = 240;
};

// A format-1 song: the conductor track with the head, then a track that
// starts at 1:1:0 and holds what events writes.
inline Bytes song(const Head& h, const Events& events) {
    SmfBuilder b;
    b.track();
    if (h.songName)
        b.text(0x03, "Clean");
    if (h.copyright)
        b.text(0x02, "(C) Vormel");
    if (h.tempo)
        b.tempo(500000);
    if (h.timeSignature)
        b.timeSignature(4, 2, 24, 8);
    if (h.keySignature)
        b.keySignature(0, 0);
    if (h.ujVersion)
        b.meta(0x7F, {0x43, 0x7B, 0x00, 0x55, 0x4A, 0x30, 0x31});
    b.text(0x01, h.ujHeader).text(0x01, "UJln:JP:Sakura:A(1):B:C:D:E");
    if (h.gmOn)
        b.gmSystemOn();
    if (h.rqOn)
        b.delta(h.rqOnDelta).rqSystemOn();
    b.track();
    events(b);
    return b.bytes();
}

// A quarter note of middle C at 2:1:0: the song's first note, at a fair
// distance from the initiation block.
inline SmfBuilder& firstNote(SmfBuilder& b) {
    return b.delta(1920).noteOn(0, 60).delta(480).noteOff(0, 60);
}

// The events after the first note, from 2:3:0 on.
inline Bytes afterNote(const Events& events) {
    return song({}, [&](SmfBuilder& b) {
        firstNote(b).delta(480);
        events(b);
    });
}

// An RQ parameter change: F0, its length, 43 10 4C and the address and data.
inline Events parameter(std::string_view addressAndData) {
    const Bytes body = hex("43 10 4C " + std::string(addressAndData) + " F7");
    return [body](SmfBuilder& b) { b.sysex(body); };
}

inline Events masterVolumes(std::initializer_list<int> volumes) {
    return [v = std::vector<int>(volumes)](SmfBuilder& b) {
        for (int volume : v)
            b.sysex({0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, static_cast<std::uint8_t>(volume), 0xF7})
                .delta(10);
    };
}

struct FireCase {
    int rule;
    Bytes song;
    // Preference fields set over the defaults, as the command line's --set takes them.
    std::vector<std::string> sets = {};
    bool voices = false;  // with kFireVoiceList, which lacks program 6 of bank 0/0
};

// The voice list of the cases that ask for one.
constexpr std::string_view kFireVoiceList = "0\t1\t1\tPiano\t1\n0\t0\t1\tGrand\t1\n";

// One song for every rule that can fire, each built to provoke that rule in
// mode All (every check on); other findings of the song do not matter here.
inline std::vector<FireCase> fireCases() {
    const auto events = [](const Events& e) { return song({}, e); };
    return {
        {0,
         [] {
             SmfBuilder b;
             test::cleanHead(b.track()).track();
             firstNote(b);
             return b.trackCountOverride(3).bytes();
         }()},
        {3, afterNote(parameter("04 00 00 00"))},
        {4, events([](SmfBuilder& b) {
             b.delta(1920).noteOn(0, 60).delta(240).noteOn(0, 60).delta(240).noteOff(0, 60).noteOff(
                 0, 60);
         })},
        {5,
         events([](SmfBuilder& b) {
             b.delta(1920).noteOn(0, 60).noteOn(0, 64).noteOn(0, 67).delta(480).noteOff(0, 60);
         }),
         {"polyphonyLimit=2"}},
        {8, song({.rqOnDelta = 96}, [](SmfBuilder& b) { firstNote(b); })},
        {9, events([](SmfBuilder& b) {
             b.delta(264).control(0, 7, 100).delta(1656).noteOn(0, 60).delta(480).noteOff(0, 60);
         })},
        {10, afterNote([](SmfBuilder& b) { b.tempo(2000000); })},
        {11, events([](SmfBuilder& b) { b.delta(300).noteOn(0, 60).delta(480).noteOff(0, 60); })},
        {12, song({.ujVersion = false}, [](SmfBuilder& b) { firstNote(b); })},
        {13,
         events([](SmfBuilder& b) {
             b.delta(1920).noteOn(0, 60).noteOn(0, 64).noteOn(0, 67).noteOn(0, 72);
         }),
         {"dataTrafficPercent=2"}},
        {14, afterNote([](SmfBuilder& b) { b.control(0, 64, 100); })},
        {15, afterNote([](SmfBuilder& b) { b.polyPressure(0, 60, 10); })},
        {18, song({.ujHeader = "UJhd:2026/12/20:Japan:Pop:8 Beat:1:f1:A:B:C:D:E"},
                  [](SmfBuilder& b) { firstNote(b); })},
        {20, afterNote(parameter("02 01 00 41 00"))},
        {21,
         events([](SmfBuilder& b) { b.delta(1920).noteOn(0, 60, 5).delta(480).noteOff(0, 60); })},
        {25, events([](SmfBuilder& b) { b.delta(1920).noteOn(9, 12).delta(480).noteOff(9, 12); })},
        {26, afterNote(parameter("08 10 03 05"))},
        {27, afterNote(parameter("08 00 0E 40"))},
        {28, afterNote(parameter("08 09 07 04"))},
        {29,
         afterNote([](SmfBuilder& b) {
             b.control(0, 0, 0).delta(10).control(0, 32, 0).delta(10).program(0, 5);
         }),
         {},
         true},
        {31, events([](SmfBuilder& b) {
             b.delta(1920).noteOn(0, 60).control(0, 10, 64).delta(480).noteOff(0, 60);
         })},
        {32, afterNote([](SmfBuilder& b) { b.control(0, 0, 0).control(0, 32, 0).program(0, 0); })},
        {33, events([](SmfBuilder& b) {
             b.delta(1920).noteOn(0, 60).pitchBend(0, 0, 64).delta(480).noteOff(0, 60);
         })},
        {34, afterNote([](SmfBuilder& b) { b.control(0, 7, 90); })},
        {35, events([](SmfBuilder& b) {
             b.delta(1920).noteOn(0, 60).delta(480).noteOff(0, 60).delta(3).control(0, 64, 127);
         })},
        {36, afterNote([](SmfBuilder& b) { b.control(0, 2, 10); })},
        {38, afterNote(parameter("03 00 00 00 00"))},
        {40, afterNote([](SmfBuilder& b) { b.program(0, 1); })},
        {41, afterNote([](SmfBuilder& b) { b.control(0, 99, 1).control(0, 98, 8); })},
        {42, afterNote([](SmfBuilder& b) { b.control(0, 101, 0).control(0, 100, 0); })},
        {43, afterNote([](SmfBuilder& b) { b.control(0, 120, 0); })},
        {44, afterNote([](SmfBuilder& b) { b.channelPressure(0, 10); })},
        {45, song({.tempo = false}, [](SmfBuilder& b) { firstNote(b); })},
        {46, song({.timeSignature = false}, [](SmfBuilder& b) { firstNote(b); })},
        {47, song({.copyright = false}, [](SmfBuilder& b) { firstNote(b); })},
        {48, song({.songName = false}, [](SmfBuilder& b) { firstNote(b); })},
        {49, song({.keySignature = false}, [](SmfBuilder& b) { firstNote(b); })},
        {63, afterNote([](SmfBuilder& b) { b.control(0, 10, 64).control(0, 10, 60); })},
        {65, afterNote([](SmfBuilder& b) { b.pitchBend(0, 0, 64).pitchBend(0, 0, 64); })},
        {66,
         afterNote([](SmfBuilder& b) { b.gmSystemOn().noteOn(0, 62).delta(480).noteOff(0, 62); })},
        {67, afterNote([](SmfBuilder& b) { b.sysex(hex("43 11 4C 00 00 7E 00 F7")); })},
        {68, events([](SmfBuilder& b) { b.delta(1920).noteOn(0, 60).delta(10).noteOff(0, 60); })},
        {69, events([](SmfBuilder& b) {
             b.delta(1920).control(0, 0, 0).delta(240).noteOn(0, 60).delta(480).noteOff(0, 60);
         })},
        {70, afterNote([](SmfBuilder& b) {
             b.control(0, 101, 0).delta(10).control(0, 100, 0).delta(10).control(0, 101, 0);
         })},
        {71, afterNote([](SmfBuilder& b) { b.text(0x01, ""); })},
        {72, afterNote([](SmfBuilder& b) {
             b.sysex(hex("7F 7F 04 01 00 64 F7")).noteOn(0, 62).delta(480).noteOff(0, 62);
         })},
        {73, song({.gmOn = false}, [](SmfBuilder& b) { firstNote(b); })},
        {74, song({.rqOn = false}, [](SmfBuilder& b) { firstNote(b); })},
        {75, afterNote([](SmfBuilder& b) { b.control(0, 101, 5); })},
        {76, afterNote([](SmfBuilder& b) { b.control(0, 99, 2); })},
        {77, events([](SmfBuilder& b) {
             b.delta(1920).noteOn(0, 60).delta(480).control(0, 66, 127).delta(2).noteOff(0, 60);
         })},
        {78, afterNote([](SmfBuilder& b) { b.control(0, 99, 1).delta(10).control(0, 98, 32); })},
        {79, afterNote([](SmfBuilder& b) { b.sysex(hex("7F 7F 04 01 00 64 00 F7")); })},
        {80,
         events([](SmfBuilder& b) { b.delta(1920).noteOn(0, 60).delta(480).noteOff(0, 60, 0); })},
        {81, afterNote(masterVolumes({0, 10, 20, 30, 40}))},
        {82, afterNote(masterVolumes({100, 80, 60, 0}))},
        {83, afterNote(masterVolumes({100}))},
        {84, afterNote(parameter("08 00 03 05"))},
        {85, afterNote([](SmfBuilder& b) {
             b.control(0, 32, 0).delta(10).control(0, 0, 0).delta(10).program(0, 0);
         })},
        {86, song({.timeSignature = false}, [](SmfBuilder& b) { firstNote(b); })},
        {87, afterNote(parameter("00 00 00 00 00 00"))},
    };
}

}  // namespace vormel::test::rule_songs
